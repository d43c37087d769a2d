// ntg/ui: the anti-spam client's windows, over platform/ui and the engine.
//
// The status window (frmStatusTask) in which the check and the DelBox
// processing show their progress: the current step, a progress bar, Hide,
// Stop and Details, and under Details one line per account with its picture
// (done, failed) and status. It is the engine's StatusTaskWindow; it shows
// without being modal, over the main window.
#pragma once

#include "ntg/engine/seams/seams.h"
#include "platform/ui/form.h"

#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QTreeWidget;

namespace ntg {

class FormTranslator;

class StatusTaskForm : public ui::Form, public StatusTaskWindow {
    Q_OBJECT
public:
    // `stop` runs at a click on Stop (the jobs' Stop).
    StatusTaskForm(std::function<void()> stop, QObject* owner = nullptr, QWidget* parent = nullptr);

    void SetDescription(const std::string& text) override;
    std::string Description() const override;
    void SetProgressMaximum(int maximum) override;
    void SetProgressPosition(int position) override;
    void StepProgress() override;
    void SetStopEnabled(bool enabled) override;
    void SetVisible(bool visible) override;
    void ClearTasks() override;
    int AddTask(const std::string& caption) override;
    void SetTask(int index, TaskImage image, const std::string& status) override;
    int TaskCount() const override;

    // Details: shows or hides the task list, then ChangeDetailCaption.
    void btnDetailsClick();
    bool DetailsShown() const;

protected:
    void OnShow() override;

private:
    // "<< Details" while the details show, "Details >>" otherwise.
    void ChangeDetailCaption();

    std::function<void()> stop_;
    FormTranslator* translator_ = nullptr;
    QLabel* description_ = nullptr;    // lDescr
    QProgressBar* progress_ = nullptr; // ProgressBar
    QPushButton* stopButton_ = nullptr;
    QPushButton* detailsButton_ = nullptr;
    QWidget* bottomPanel_ = nullptr;   // BottomPanel
    QTabWidget* pages_ = nullptr;      // PageControl
    QTreeWidget* tasks_ = nullptr;     // TaskListView
};

} // namespace ntg
