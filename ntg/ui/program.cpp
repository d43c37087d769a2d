/*
 * Builds the running client and holds its parts together. The constructor makes the main window
 * first, then the engine through CreateEngine, then the pages and dialogs that take references to
 * both, and finally attaches the pages to the window. The edition policy picks at each fork
 * between the full edition's status form and online test and edition 1.1's retrieval form, status
 * panel and own jobs. Many callbacks capture the program and read its members when they run, so
 * they can name objects that are made later in the start. The destructor takes the windows down
 * while the engine still stands.
 */
#include "ntg/ui/program.h"

#include "ntg/edition11/edition11_jobs.h"
#include "ntg/edition11/mail_client_check.h"
#include "ntg/edition11/ui/retrieval_status_form.h"
#include "ntg/edition11/ui/status_panel.h"
#include "ntg/engine/actions/engine_actions.h"
#include "ntg/engine/filter/filter_data.h"
#include "ntg/engine/jobs/mail_jobs.h"
#include "ntg/engine/mailbox/session_factory.h"
#include "ntg/engine/records/data_module.h"
#include "ntg/engine/settings/dialup.h"
#include "ntg/engine/settings/translator.h"
#include "ntg/ui/action_windows_qt.h"
#include "ntg/ui/addressbook/address_dm.h"
#include "ntg/ui/bulk_error_window.h"
#include "ntg/ui/complaint_form.h"
#include "ntg/ui/command_actions.h"
#include "ntg/ui/delbox_frame.h"
#include "ntg/ui/filter_frame.h"
#include "ntg/ui/inbox_frame.h"
#include "ntg/ui/list_frames.h"
#include "ntg/ui/main_window.h"
#include "ntg/ui/password_dialog.h"
#include "ntg/ui/settings_form.h"
#include "ntg/ui/splash_screen.h"
#include "ntg/ui/status_task_form.h"
#include "ntg/ui/translation.h"
#include "platform/sys/online.h"
#include "platform/sys/paths.h"
#include "platform/sys/phonebook.h"
#include "platform/sys/spawn.h"
#include "platform/ui/action.h"
#include "platform/ui/help_topic.h"
#include "platform/ui/messages.h"
#include "platform/ui/ownership.h"

#include <QCoreApplication>
#include <QStackedWidget>

namespace ntg {
namespace {

constexpr const char* kProgramFolderName = "Nettlegard";
constexpr const char* kConnectionFile = "netconn.qmd";
// Used by the online watcher, which is made only for the full edition and only when the options
// bring no isOnline of their own.
constexpr const char* kAddressHistoryFile = "iphist.dat";

} // namespace

// When no "notify.wav" is found, nothing is started and the call returns silently.
void PlayNotifySound()
{
    // Without a sound device aplay ends at once with an error; the timer goes on either way.
    if (const auto sound = sys::FindResource(kProgramFolderName, "notify.wav"))
        sys::RunProgram({"aplay", "-q", sound->string()}, std::chrono::seconds(10));
}

Program::Program(ProgramOptions options) : options_(std::move(options))
{
    const bool full = options_.policy.Full();
    // Edition and language folders are set before the first window or engine object is made, so
    // each of them is constructed with both in place.
    SetMailboxEdition(full ? MailboxEdition::Full : MailboxEdition::Edition11);
    SetLanguageFolders(options_.dataFolder);
    {
        // The inner block sets the splash's lifetime: it is destroyed at the closing brace, after
        // Attach, and only then is "SplashScreen.Close" recorded.
        SplashScreen splash;
        splash.show();
        // repaint draws at once instead of queuing a paint event; the pump then keeps the splash
        // up for splashTime, one second by default.
        splash.repaint();
        ui::PumpEventsFor(options_.splashTime);

        GorselWindow::Options windowOptions;
        windowOptions.mainIni = options_.dataFolder / kMainIniName;
        windowOptions.arguments = options_.arguments;
        // The window reports its own steps while it is constructed; the prefix turns "Loaded" into
        // "GorselWindow.Loaded".
        windowOptions.trace = [this](const std::string& step) { Step("GorselWindow." + step); };
        windowOptions.policy = options_.policy;
        window_ = std::make_unique<GorselWindow>(std::move(windowOptions));
        window_->endProgram = options_.endProgram ? options_.endProgram : [] { QCoreApplication::exit(0); };
        window_->openHelpTopic = ui::OpenHelpTopic;
        views_.window = window_.get();

        // views_ goes to the engine with only its window set; inbox and delbox are filled in
        // below, once those frames exist.
        CreateEngine();

        // The frames are plain new objects under the work area: the main window's destruction
        // frees them, and the QPointer members then read null.
        QWidget* workArea = window_->WorkArea();
        inbox_ = new InboxFrame(*dm_, *actions_, dmActions_, nullptr, workArea);
        Step("InboxFrame");
        delbox_ = new DelboxFrame(*dm_, *actions_, dmActions_, nullptr, workArea);
        Step("DelboxFrame");
        filterFrame_ = new TFilterFrame(*filters_, nullptr, workArea);
        Step("FilterFrame");
        friends_ = new FriendsFrame(*dm_, dmActions_, nullptr, workArea);
        Step("FriendsFrame");
        blackList_ = new BlackListFrame(*dm_, dmActions_, nullptr, workArea);
        Step("BlackListFrame");
        views_.inbox = inbox_;
        views_.delbox = delbox_;

        SettingsPaths paths;
        paths.miscIni = options_.dataFolder / "misc.ini";
        paths.programFolder = sys::ExecutableFolder();
        paths.dataFolder = options_.dataFolder;
        paths.defaultDataFolder = options_.defaultDataFolder;
        paths.policy = options_.policy;
        settingsForm_ = new TSettingsForm(*actions_, *dm_, settings_, connections_, *passwordDlg_, *window_,
                                          std::move(paths), nullptr, window_.get());
        actionWindows_->SetSettingsWindow(settingsForm_);
        Step("SettingsForm");
        // DM and FilterDM are no windows; registering their nodes here gives them their place in
        // the walk, after the settings form and before the password dialog.
        ui::Ownership::Own(nullptr, ui::Ownership::Node(QStringLiteral("DM")));
        Step("DM");
        ui::Ownership::Own(nullptr, ui::Ownership::Node(QStringLiteral("FilterDM")));
        Step("FilterDM");
        complaintForm_ = new TComplaintForm(*jobs_, *dm_, host_, WhoisSettings{}, nullptr, window_.get());
        actionWindows_->SetComplaintForm(complaintForm_);
        // The program owns this window and the inbox gets a bare pointer, so bulkErrors_ has to
        // outlive the main window and its frames.
        bulkErrors_ = std::make_unique<BulkErrorWindowQt>(*dm_, *jobs_, host_);
        inbox_->SetBulkErrorWindow(bulkErrors_.get());
        Step("ComplaintForm");
        // The dialog has existed since CreateEngine, where ActionWindowsQt needed it; it is
        // registered only now to keep its place in the order.
        ui::Ownership::Own(nullptr, passwordDlg_);
        Step("PasswordDlg");
        if (!full) {
            // Has to come before CreateEdition11Jobs, which dereferences retrievalForm_.
            retrievalForm_ = new edition11::TRetrievalStatusForm(nullptr, window_.get());
            Step("RetrievalStatusForm");
        }
        addressDM_ = std::make_unique<TAddressDM>(
            AddressBookOptions{.folder = options_.dataFolder,
                               .translate = [this](std::string_view key, std::string_view fallback) {
                                   return window_->MainTranslator().Translate(key, fallback);
                               }});
        ui::Ownership::Own(nullptr, ui::Ownership::Node(QStringLiteral("AddressDM")));
        inbox_->SetNewContactStarter(addressDM_.get());
        Step("AddressDM");
        if (full) {
            statusForm_ = new StatusTaskForm([this] { jobs_->Stop(); }, nullptr, window_.get());
            // status_ was already passed to the jobs in CreateEngine; its form can be set only
            // here.
            status_.form = statusForm_;
            Step("frmStatusTask");
            // UpdFrm comes here, with the update check.
        } else {
            CreateEdition11Jobs();
        }

        // Edition 1.1 has no online test before "Receive Mail".
        std::function<bool()> isOnline;
        if (full)
            isOnline = [this] { return IsOnline(); };
        // In edition 1.1 isOnline is an empty function and statusForm_ is null.
        window_->Attach(MainWindowEngine{*dm_, *actions_, *jobs_, settings_, dmActions_, std::move(isOnline)},
                        {inbox_, delbox_, filterFrame_, friends_, blackList_}, *filterFrame_, statusForm_);
        // After Attach, which fills the File menu: the item goes before its "Exit".
        window_->AddAddressBookItem(addressDM_->ListContact->qaction());
    }
    Step("SplashScreen.Close");
}

// Runs after window_ is made, since it takes the window's translator and parents the password
// dialog to it. Within it the order follows the references: connections before the dialer, dm_
// before the filters, jobs and action windows before the actions.
void Program::CreateEngine()
{
    const bool full = options_.policy.Full();
    settings_ = EngineSettings::Load(options_.dataFolder / "misc.ini", options_.policy);
    phonebook_ = sys::SystemPhonebook();
    connections_.LoadFromFile(options_.dataFolder / kConnectionFile);
    // The saved list is read first and then synced with the system's phonebook; the destructor
    // writes the list back.
    connections_.SyncWithPhonebook(phonebook_.get());
    dialer_ = std::make_unique<Dialer>(settings_, connections_, phonebook_.get());
    if (full && !options_.isOnline)
        online_ = std::make_unique<sys::OnlineWatcher>(options_.dataFolder / kAddressHistoryFile);

    // Engine texts follow the main window's translator, so a language change reaches them too.
    Translator& translator = window_->MainTranslator();
    // The capture refers to the window's translator itself, not to the local name, so the copies
    // kept by dm_ and the filters go on working after this method returns, for as long as the
    // window lives.
    const auto translate = [&translator](std::string_view key, std::string_view fallback) {
        return translator.Translate(key, fallback);
    };
    dm_ = std::make_unique<DataModule>(DataModuleOptions{options_.dataFolder, "", "", translate,
                                                         [](const std::string& question) {
                                                             return ui::Messages().YesNo(QString(),
                                                                                         QString::fromStdString(question));
                                                         },
                                                         options_.policy});
    FilterDataOptions filterOptions;
    filterOptions.folder = options_.dataFolder;
    filterOptions.translate = translate;
    // Asks dm_ at each call, so the filters see the flag as it stands at that moment.
    filterOptions.stopped = [this] { return dm_->Stopped; };
    filterOptions.dialogs = &filterDialogs_;
    filterOptions.prompter = &prompter_;
    filterOptions.vocabulary = full ? VocabularySet::Edition24 : VocabularySet::Edition11;
    filters_ = std::make_unique<TFilterDM>(filterOptions);

    JobEnvironment env{*dm_, settings_, translator, *dialer_, host_, status_, views_, prompter_, clock_};
    // The full edition gets the online test, edition 1.1 the test for a running mail client.
    if (full)
        env.isOnline = [this] { return IsOnline(); };
    else
        env.mailClientRunning = MailClientTest();
    env.createSession = options_.createSession;
    env.filter = [this] { return &filters_->Engine(); };
    // actions_ is made further down; the callback reads the member when called, so it must not run
    // before CreateEngine has finished.
    env.enableEditing = [this](bool enabled) { actions_->EnableEditing(enabled); };
    // The settings form is made after the engine, hence the null test: until then the call does
    // nothing.
    env.startMailClient = [this] {
        if (settingsForm_)
            settingsForm_->RunMailClient();
    };
    if (full) {
        env.notifySound = [this] {
            // The window's sound setting is read at each notification, so a change takes effect
            // without rebuilding the jobs.
            if (window_->SoundEnabled())
                PlayNotifySound();
        };
    }
    env.dataFolder = options_.dataFolder;
    env.policy = options_.policy;
    jobs_ = std::make_unique<MailJobs>(std::move(env));

    passwordDlg_ = new PasswordDlg(nullptr, window_.get());
    actionWindows_ = std::make_unique<ActionWindowsQt>(*dm_, *filters_, *passwordDlg_);
    ActionEnvironment actionEnv{*dm_,     *filters_, *jobs_,     settings_, translator,     *dialer_,
                                host_,    views_,    prompter_, clock_,    *actionWindows_};
    if (full)
        actionEnv.isOnline = [this] { return IsOnline(); };
    else
        actionEnv.mailClientRunning = MailClientTest();
    actionEnv.createSession = options_.createSession;
    actionEnv.policy = options_.policy;
    // jobs11_ does not exist yet; CreateEdition11Jobs makes it before the constructor ends, and
    // the timer may fire only after that.
    if (!full)
        actionEnv.timerJobs = [this] { jobs11_->TimerFired(); };
    actions_ = std::make_unique<EngineActions>(std::move(actionEnv));
    // These actions hang on the DM node, not on a window, so the main window's end does not free
    // them and the destructor deletes them.
    dmActions_ = CommandActions(ui::Ownership::Node(QStringLiteral("DM")), actions_->Commands());
}

// A test given in the options wins; otherwise the returned callback does the real check with the
// main translator and the prompter. The jobs, the actions and edition 1.1's jobs each get their
// own copy.
std::function<bool()> Program::MailClientTest()
{
    if (options_.mailClientRunning)
        return options_.mailClientRunning;
    return [this] { return edition11::MailClientRunning(window_->MainTranslator(), prompter_); };
}

// Dereferences jobs_, dm_ and retrievalForm_, so it runs after CreateEngine and after the
// retrieval form is made. It also replaces the execute handlers of three commands, which therefore
// must exist in actions_ by now.
void Program::CreateEdition11Jobs()
{
    statusPanel_ = new edition11::StatusPanel(window_.get());
    window_->AddStatusPanel(statusPanel_);
    edition11::JobsEnvironment env{*jobs_,       *dm_,   window_->MainTranslator(), host_, *retrievalForm_,
                                   *statusPanel_, views_, prompter_,                 clock_};
    env.mailClientRunning = MailClientTest();
    env.createSession = options_.createSession;
    env.filter = [this] { return &filters_->Engine(); };
    env.enableEditing = [this](bool enabled) { actions_->EnableEditing(enabled); };
    env.startMailClient = [this] {
        if (settingsForm_)
            settingsForm_->RunMailClient();
    };
    jobs11_ = std::make_unique<edition11::Jobs>(std::move(env));

    // The panel had to exist before the jobs that write to it, so its callbacks are set
    // afterwards, when jobs11_ is there to be stopped.
    statusPanel_->OnStop = [this] { jobs11_->Stop(); };
    statusPanel_->OnView = [this] {
        if (retrievalForm_->isVisible())
            retrievalForm_->Hide();
        else
            retrievalForm_->Show();
    };
    // The same commands (buttons, menus, tray menu and timer) run edition 1.1's jobs.
    (*actions_)["ReceiveIdentityMail"].execute = [this] { jobs11_->ReceiveIdentityMail(); };
    (*actions_)["ProcessMail"].execute = [this] { jobs11_->ProcessMail(); };
    (*actions_)["RunMailClient"].execute = [this] { jobs11_->RunMailClient(); };
}

Program::~Program()
{
    // A window closing now must not end an event loop that is no longer the program's.
    if (window_)
        window_->endProgram = nullptr;
    // Frees the main window with its children while the engine is still alive: the settings form's
    // destructor, for one, unsubscribes from actions_.
    window_.reset();
    // The engine's window actions belong to a module node that outlives the program.
    qDeleteAll(dmActions_);
    // The pointers dangle after qDeleteAll, which frees the actions but leaves the vector as it
    // was.
    dmActions_.clear();
    connections_.SaveToFile(options_.dataFolder / kConnectionFile);
}

// These accessors are defined here because QPointer casts from QObject to the class, which needs
// its full definition; the header only declares the names.
InboxFrame& Program::Inbox() const
{
    return *inbox_;
}

DelboxFrame& Program::Delbox() const
{
    return *delbox_;
}

TFilterFrame& Program::FilterFrame() const
{
    return *filterFrame_;
}

TSettingsForm& Program::SettingsForm() const
{
    return *settingsForm_;
}

// For the full edition only: in edition 1.1 statusForm_ stays null and must not be dereferenced.
StatusTaskForm& Program::StatusForm() const
{
    return *statusForm_;
}

edition11::TRetrievalStatusForm* Program::RetrievalStatusForm() const
{
    return retrievalForm_;
}

edition11::StatusPanel* Program::CheckPanel() const
{
    return statusPanel_;
}

// The command gives no result of its own; the outcome is read from the flag in dm_ once Run has
// returned.
bool Program::Login()
{
    (*actions_)["Login"].Run();
    return !dm_->LoginCancelled;
}

void Program::Show()
{
    window_->ShowAtStart(options_.trayWait);
}

// The position of each call is visible through StartOrder, so moving one changes the order that
// callers read.
void Program::Step(const std::string& name)
{
    startOrder_.push_back(name);
}

// online_ may be dereferenced because this method is wired up only in the full edition, where
// either the option or the watcher is present.
bool Program::IsOnline() const
{
    return options_.isOnline ? options_.isOnline() : online_->IsOnline();
}

} // namespace ntg
