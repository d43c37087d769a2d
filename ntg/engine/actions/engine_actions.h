// The engine's commands ("DM"): log-in and identities, accounts and their
// test, friends and black list, the in-box and DelBox commands, the jobs, the
// settings window and the two product pages; and the commands of the pages
// whose enabled states the engine switches. The window layer binds its buttons,
// menus and tool bars to these; the pages add what their own commands execute.
//
// Enabled states follow the data: every change of the in-box, the DelBox, the
// friends and the black list (once per batch of changes), of the pending
// account row and of the engine's editing switch narrows them again.
#pragma once

#include "ntg/engine/actions/account_edit.h"
#include "ntg/engine/actions/action_windows.h"
#include "ntg/engine/actions/commands.h"
#include "ntg/engine/actions/server_test.h"
#include "ntg/engine/seams/edition_policy.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace dataset {
class Record;
class Table;
}

namespace ntg {

class Clock;
class DataModule;
class Dialer;
class JobHost;
class MailJobs;
class Prompter;
class StatusViews;
class TFilterDM;
class Translator;
struct EngineSettings;

// The maker's product pages; the program may set others.
inline constexpr std::string_view kBriskletPage = "https://www.example.com/brisklet/";
inline constexpr std::string_view kTallyvanePage = "https://www.example.com/tallyvane/";

struct ActionEnvironment {
    DataModule& dm;
    TFilterDM& filters;
    MailJobs& jobs;
    const EngineSettings& settings;
    const Translator& translator;
    Dialer& dialer;
    JobHost& host;
    StatusViews& views;
    Prompter& prompter;
    const Clock& clock;
    ActionWindows& windows;
    // Whether the computer is online. Empty: online.
    std::function<bool()> isOnline{};
    // True (after showing its refusal) while the blocking mail client runs.
    // Empty: MailClientRunning of the system helpers.
    std::function<bool()> mailClientRunning{};
    // A new session for an account's protocol code, or none. Empty: CreateMailboxAdapter.
    SessionMaker createSession{};
    // Opened by "Brisklet" and "Tallyvane"; only http and https addresses are opened.
    std::string briskletPage{kBriskletPage};
    std::string tallyvanePage{kTallyvanePage};
    EditionPolicy policy{};
    // The timer's jobs once TimerFired lets them run. Empty: MailJobs::TimerFired.
    std::function<void()> timerJobs{};
};

// "Incoming mail (3)" with 5 rows is "Incoming mail (5)", without a count
// "Incoming mail ": the caption up to its first "(", then the count in
// parentheses when there is one.
std::string CountCaption(std::string_view caption, std::optional<std::size_t> count);


// The text "Retrieve body" stores in a message's `header`: the decoded header
// lines of the whole message, each ended by CR LF, then LF CR, then the
// decoded text of its last text part.
std::string RetrievedBodyText(const std::vector<std::string>& messageLines);

class EngineActions {
public:
    explicit EngineActions(ActionEnvironment environment);
    ~EngineActions();
    EngineActions(const EngineActions&) = delete;
    EngineActions& operator=(const EngineActions&) = delete;

    // The engine module's commands, in the order of their declaration.
    CommandSet& Commands() { return dm_; }
    // One of them; throws std::out_of_range for an unknown name.
    Command& operator[](std::string_view name) { return dm_[name]; }
    // The in-box page's Move2DelBox, Add2Friends, Add2Blacklist, SelectAll,
    // UnSelectAll, SendErrorMsg and SendErrorMsgAndDel; the DelBox page's
    // MoveToInBox; the filter page's two grids FilterGrid and RuleGrid.
    CommandSet& InboxFrame() { return inbox_; }
    CommandSet& DelboxFrame() { return delbox_; }
    CommandSet& FilterFrame() { return filterFrame_; }

    // The pending account row of the settings window and the wizard.
    AccountEdit& Account() { return account_; }
    // Stores the pending account as "Apply" does, showing why when it is not stored.
    dataset::PostResult PostAccount();
    // Modal windows open now. Windows that run a modal loop outside these
    // commands open a ModalScope on it too.
    ModalCount& Modals() { return modals_; }

    // The engine's editing switch, off while a job runs (the program hands it
    // to the jobs as JobEnvironment::enableEditing): sets every editing and
    // job command, the filter module's commands and the filter page's grids,
    // then runs the data-change handlers, which narrow them again.
    void EnableEditing(bool enabled);

    // The data-change handlers. They run by themselves after changes of their
    // tables and of the pending account; the pages call the first two after
    // the user marked or unmarked rows.
    void InBoxDataChange();
    void DelBoxDataChange();
    void FriendsDataChange();
    void BlackListDataChange();
    void AccountsDataChange();

    // Runs every update function of the engine's commands.
    void UpdateAll();

    // The program's timer: a check followed by processing, unless a job runs,
    // a modal window is open or an account row is pending.
    void TimerFired();

    // The server test as "Test" and the account wizard run it: refused while
    // offline or while the blocking mail client runs, otherwise run with the
    // hour-glass and its report shown in the "TEST INFO" box.
    void TestServers(const ServerTest& test);

private:
    // The first log-in or a new one after ChangeIdentities or DeleteIdentity.
    void Login();
    // Takes the identity the chooser left current, or, when it was left,
    // keeps whoever was logged in before. True when someone is logged in.
    bool TakeChosenIdentity(bool chosen, int previousId);
    void MarkDefault();
    void DeleteIdentity();
    void ToggleAutoLogin();
    void ChangePassword();
    void AddAccount();
    void DeleteAccount();
    void ApplyAccount();
    void TestAccount();
    // Shows why a server test cannot run now; true when it can.
    bool ServerTestAllowed();
    void ReportServerTest(const ServerTest& test);
    void RetrieveBody(dataset::Table& box, bool dial);
    std::optional<std::string> FetchBodyText(const dataset::Record& row);
    void Complain(dataset::Table& box);
    void OpenProductPage(const std::string& address);
    void RemoveCurrent(dataset::Table& table);

    // The logged-in identity's account of that id.
    std::optional<dataset::Record> OwnAccount(std::int64_t accountId) const;
    bool Idle() const;
    bool Online() const;
    bool MailClientBlocks();
    std::string Translate(std::string_view key, std::string_view fallback) const;
    void ShowPostProblems(const std::string& message, const std::string& saveError);
    // Runs the handler after every change of `table`, once at the end of a batch.
    void Follow(dataset::Table& table, std::function<void()> handler);

    // Boxes of the commands, each counted as a modal window.
    void Error(const std::string& text, const std::string& caption);
    void Warning(const std::string& text, const std::string& caption);
    void Information(const std::string& text, const std::string& caption);
    bool YesNo(const std::string& text, const std::string& caption);

    ActionEnvironment env_;
    CommandSet dm_{"DM"};
    CommandSet inbox_{"InboxFrame"};
    CommandSet delbox_{"DelboxFrame"};
    CommandSet filterFrame_{"FilterFrame"};
    AccountEdit account_;
    ModalCount modals_;
    std::vector<std::pair<dataset::Table*, int>> subscriptions_;
    int accountToken_ = 0;
};

} // namespace ntg
