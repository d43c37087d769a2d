// ntg/ui: the anti-spam client's windows, over platform/ui and the engine.
//
// The update window (TUpdFrm, "Nettlegard® - UpdateCenter"): asks the update page whether a
// newer version exists (ntg/ui/update: UpdateCheck), counting down its time-out on the
// button while the request runs on a worker thread. The answer and the timer arrive on the
// window thread; closing the window aborts the request, and no box follows.
//
// The main window's "Update" item:
//     TUpdFrm form(settings, nullptr, mainWindow);   // UpdateUrl, UpdateDate, the proxy of NTG.ini
//     form.ShowModal();
//     if (form.DownloadWanted()) { open settings.UpdateUrl in the browser; end the program; }
#pragma once

#include "ntg/ui/message_prompter.h"
#include "ntg/ui/update/update_check.h"
#include "platform/ui/dispatcher.h"
#include "platform/ui/form.h"
#include "platform/ui/timer.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace ntg {

class FormTranslator;

class TUpdFrm : public ui::Form, private UpdateView {
public:
    // `countdownSeconds`: the time-out (30; shorter in tests).
    explicit TUpdFrm(UpdateSettings settings, QObject* owner = nullptr, QWidget* parent = nullptr,
                     int countdownSeconds = 30);
    ~TUpdFrm() override;

    // The user chose to end the program and download the new version.
    bool DownloadWanted() const { return check_->DownloadWanted(); }

    // UpdBtnClick.
    void UpdBtnClick() { check_->Start(); }

protected:
    // FormClose: the request is aborted.
    void OnClose(bool& allow) override;

private:
    void SetStatus(const std::string& text) override;
    void SetProgress(int position) override;
    void SetButtonCaption(const std::string& text) override;
    void SetButtonEnabled(bool enabled) override;
    void SetBusy(bool busy) override;
    void SetTimerActive(bool active) override;
    void Close() override;

    QPushButton* updBtn_;
    QLabel* lblStatus_;
    QProgressBar* progressBar_;
    ui::Timer* tim_;
    FormTranslator* translator_;
    MessagePrompter prompter_;
    ui::WindowDispatcher dispatcher_;
    std::unique_ptr<UpdateCheck> check_; // after the dispatcher, which its request posts to
};

} // namespace ntg
