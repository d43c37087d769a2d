// ntg/ui: the anti-spam client's windows, over platform/ui and the engine.
//
// "Send error messages" (StatusErrorMessageSend): sends the "User unknown"
// error message to the senders of every marked row of a message box in one
// run and shows the progress as a task list of four rows per account. The
// run is the engine's BulkErrorMessages; this window shows its task list and
// progress, offers "Abort" while it runs and "Close" once it has ended.
// The in-box page's "Send error message" commands open it through
// BulkErrorWindowQt.
#pragma once

#include "ntg/engine/complaints/bulk_error_messages.h"
#include "ntg/ui/inbox_frame.h"
#include "platform/ui/form.h"

#include <QIcon>

#include <array>

class QProgressBar;
class QPushButton;
class QTreeWidget;

namespace ntg {

class DataModule;
class FormTranslator;
class JobHost;
class MailJobs;

class TStatusErrorMessageSend : public ui::Form, private BulkTaskView {
public:
    // Works on the rows of `dm` with the error template and sender of
    // `jobs.Complaints()`; `host` hands window events a turn after every
    // status change (where "Abort" is seen). All must outlive the window.
    TStatusErrorMessageSend(DataModule& dm, MailJobs& jobs, JobHost& host, QObject* owner = nullptr,
                            QWidget* parent = nullptr);

    // The in-box (true, the default) or the DelBox; set before showing.
    void SetForInBox(bool forInBox) { run_.ForInBox = forInBox; }
    bool ForInBox() const { return run_.ForInBox; }
    bool Aborted() const { return run_.Aborted(); }
    // Twice the number of marked rows (the bar itself shows at least 1).
    int ProgressMaximum() const { return progressMaximum_; }

protected:
    // The task rows, at the first showing.
    void OnShow() override;
    // Both passes, once.
    void OnFirstActivate() override;
    // Nothing closes the window while the passes run.
    void OnClose(bool& allow) override;

private:
    int AddTask(const std::string& caption) override;
    void SetTaskStatus(int index, BulkTaskStatus status, const std::string& text) override;
    void SetProgressMaximum(int maximum) override;
    void StepProgress() override;
    void SetAbortEnabled(bool enabled) override;
    void SetCloseEnabled(bool enabled) override;
    void TranslatorLanguageChanged();

    BulkErrorMessages run_;
    // The images of BulkTaskStatus: Run, Done, Error.
    std::array<QIcon, 3> pictures_;
    int progressMaximum_ = 0;
    FormTranslator* translator_;
    QPushButton* btnAbort_;
    QPushButton* btnClose_;
    QProgressBar* progressBar_;
    QTreeWidget* lvTasks_;
};

// The in-box page's way to the window: a new one for each run, freed when it closes.
class BulkErrorWindowQt : public BulkErrorWindow {
public:
    // All three must outlive this object.
    BulkErrorWindowQt(DataModule& dm, MailJobs& jobs, JobHost& host) : dm_(dm), jobs_(jobs), host_(host) {}

    // Owned by `page`, over the main window when there is one.
    void ShowForInBox(QWidget* page) override;

private:
    DataModule& dm_;
    MailJobs& jobs_;
    JobHost& host_;
};

} // namespace ntg
