// ntg/ui: the anti-spam client's windows, over platform/ui and the engine.
//
// The client's start: the splash window, then every window and the engine in
// their order, the splash closes, and the log-in. The windows are registered
// (ui::Ownership) in this order, which is the order the translator walks them
// in: GorselWindow, InboxFrame, DelboxFrame, FilterFrame, FriendsFrame,
// BlackListFrame, SettingsForm, DM, FilterDM, PasswordDlg, frmStatusTask. The
// engine's objects are made right after the main window, since every page
// takes them; the password dialog is made with the engine, whose dialogs use it.
//
// Edition 1.1 (ntg11) runs on the same windows and engine, told by the
// policy: its windows follow in the order GorselWindow ... FilterDM,
// PasswordDlg, RetrievalStatusForm, AddressDM (no status or update window);
// its check and processing are edition11::Jobs, with the step log and the
// main window's status panel, behind the same commands and the timer.
//
// The program's main routine and the in-process tests both run this.
#pragma once

#include "ntg/engine/actions/server_test.h"
#include "ntg/engine/records/connection_list.h"
#include "ntg/engine/seams/edition_policy.h"
#include "ntg/engine/seams/headless.h"
#include "ntg/engine/settings/engine_settings.h"
#include "ntg/ui/filter_dialogs.h"
#include "ntg/ui/main_window_views.h"
#include "ntg/ui/message_prompter.h"
#include "ntg/ui/qt_job_host.h"

#include <QPointer>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace sys {
class OnlineWatcher;
class Phonebook;
}
namespace ui {
class Action;
}

namespace ntg {
namespace edition11 {
class Jobs;
class StatusPanel;
class TRetrievalStatusForm;
}

class ActionWindowsQt;
class TAddressDM;
class TComplaintForm;
class BulkErrorWindowQt;
class BlackListFrame;
class DataModule;
class DelboxFrame;
class Dialer;
class EngineActions;
class FriendsFrame;
class GorselWindow;
class InboxFrame;
class MailJobs;
class PasswordDlg;
class StatusTaskForm;
class TFilterDM;
class TFilterFrame;
class TSettingsForm;

struct ProgramOptions {
    // The data folder, already the current directory.
    std::filesystem::path dataFolder = ".";
    // The one the program takes without --home and NTG_HOME (for the start-up entry).
    std::filesystem::path defaultDataFolder;
    // The command line without the program's name.
    std::vector<std::string> arguments;
    std::chrono::milliseconds splashTime{1000};
    // How long a "/tray" start waits for a notification area.
    std::chrono::milliseconds trayWait{5000};
    // Empty: the system's online watcher.
    std::function<bool()> isOnline;
    // Empty: the real sessions.
    SessionMaker createSession;
    // Ends the event loop; empty: QCoreApplication::exit(0).
    std::function<void()> endProgram;
    // Which edition of the client runs.
    EditionPolicy policy{};
    // Edition 1.1: true (after its refusal) while a mail client runs. Empty: the installed clients are asked.
    std::function<bool()> mailClientRunning;
};

// The notification sound of the timer: "notify.wav" through aplay, at most 10 s.
void PlayNotifySound();

class Program {
public:
    // Shows the splash window, creates everything, closes the splash window.
    explicit Program(ProgramOptions options);
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // The engine's log-in; false when the identity chooser was cancelled.
    bool Login();
    // Shows the main window (or the tray icon at a "/tray" start).
    void Show();

    // The steps of the start in order: "GorselWindow.Loaded", "GorselWindow.FormCreate", then the
    // name of every window and module as it takes its place.
    const std::vector<std::string>& StartOrder() const { return startOrder_; }

    GorselWindow& Window() const { return *window_; }
    InboxFrame& Inbox() const;
    DelboxFrame& Delbox() const;
    TFilterFrame& FilterFrame() const;
    TSettingsForm& SettingsForm() const;
    StatusTaskForm& StatusForm() const;
    // Edition 1.1 only (null otherwise): its step log, status panel and jobs.
    edition11::TRetrievalStatusForm* RetrievalStatusForm() const;
    edition11::StatusPanel* CheckPanel() const;
    edition11::Jobs* Edition11Jobs() const { return jobs11_.get(); }
    DataModule& DM() const { return *dm_; }
    TFilterDM& FilterDM() const { return *filters_; }
    MailJobs& Jobs() const { return *jobs_; }
    EngineActions& Actions() const { return *actions_; }
    EngineSettings& Settings() { return settings_; }
    const std::vector<ui::Action*>& DmActions() const { return dmActions_; }

private:
    void Step(const std::string& name);
    void CreateEngine();
    void CreateEdition11Jobs();
    std::function<bool()> MailClientTest();
    bool IsOnline() const;

    ProgramOptions options_;
    std::vector<std::string> startOrder_;

    MainWindowViews views_;
    StatusTaskRelay status_;
    QtJobHost host_;
    MessagePrompter prompter_;
    SystemClock clock_;
    QtFilterDialogs filterDialogs_;
    std::unique_ptr<sys::OnlineWatcher> online_;

    EngineSettings settings_;
    ConnectionList connections_;
    std::unique_ptr<sys::Phonebook> phonebook_;
    std::unique_ptr<Dialer> dialer_;
    std::unique_ptr<DataModule> dm_;
    std::unique_ptr<TFilterDM> filters_;
    std::unique_ptr<MailJobs> jobs_;
    std::unique_ptr<ActionWindowsQt> actionWindows_;
    std::unique_ptr<BulkErrorWindowQt> bulkErrors_;
    std::unique_ptr<EngineActions> actions_;
    std::vector<ui::Action*> dmActions_;

    // The windows go before the engine they show; the main window's children go with it.
    std::unique_ptr<GorselWindow> window_;
    // Declared after the window, so it is freed first.
    std::unique_ptr<TAddressDM> addressDM_;
    QPointer<InboxFrame> inbox_;
    QPointer<DelboxFrame> delbox_;
    QPointer<TFilterFrame> filterFrame_;
    QPointer<FriendsFrame> friends_;
    QPointer<BlackListFrame> blackList_;
    QPointer<TSettingsForm> settingsForm_;
    QPointer<TComplaintForm> complaintForm_;
    QPointer<PasswordDlg> passwordDlg_;
    QPointer<StatusTaskForm> statusForm_;
    QPointer<edition11::TRetrievalStatusForm> retrievalForm_;
    QPointer<edition11::StatusPanel> statusPanel_;
    // After the windows it writes to, so it goes first.
    std::unique_ptr<edition11::Jobs> jobs11_;
};

} // namespace ntg
