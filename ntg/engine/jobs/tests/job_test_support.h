// A whole engine without windows for the job tests and the check benchmark:
// records in a temporary folder, filter rules in memory, the headless job
// host, and scripted mailboxes for tests that need a server to misbehave.
#pragma once

#include "ntg/engine/actions/action_windows.h"
#include "ntg/engine/filter/filter_data.h"
#include "ntg/engine/filter/filter_engine.h"
#include "ntg/engine/jobs/mail_jobs.h"
#include "ntg/engine/mailbox/mailbox_session.h"
#include "ntg/engine/records/connection_list.h"
#include "ntg/engine/records/data_module.h"
#include "ntg/engine/seams/headless.h"
#include "ntg/engine/settings/dialup.h"
#include "ntg/engine/settings/engine_settings.h"
#include "ntg/engine/settings/translator.h"
#include "platform/sys/phonebook.h"

#include <filesystem>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace ntg::jobtest {

class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// The mailboxes behind the scripted sessions, shared by every session, so
// that a test can change them between jobs like another mail client would.
struct FakeServer {
    struct Mailbox {
        std::string password;
        std::vector<std::string> messages; // whole messages, CR LF line ends
        std::vector<std::string> uids;     // one per message
        bool uidl = true;                  // the server answers UIDL
    };
    std::map<std::string, Mailbox> boxes; // by login
    // Every operation as "<login> <OP> <n>", in order.
    std::vector<std::string> log;
    std::set<std::string> failStat;        // logins whose STAT fails
    std::set<int> failTop;                 // message numbers whose TOP fails
    std::set<int> failRetr;                // message numbers whose RETR fails
    std::function<void(int number)> onTop; // runs inside each Top, before it answers
    int nextUid = 1;

    Mailbox& Add(const std::string& login, const std::string& password, std::vector<std::string> messages);
    // Another client deleting message `number` (from 1) of `login` for good.
    void RemoveMessage(const std::string& login, int number);
};

// A POP3-like session over a FakeServer: deletions take effect at Logout.
class FakeSession : public MailboxSession {
public:
    explicit FakeSession(FakeServer& server) : server_(server) {}
    bool Login() override;
    void Logout() override;
    bool Reset() override;
    bool NoOp() override { return box_ != nullptr; }
    bool Stat() override;
    bool List(int number) override;
    bool Retr(int number) override;
    bool Dele(int number) override;
    bool Top(int number, int bodyLines) override;
    bool Uidl(int number) override;

private:
    bool Known(int number) const;
    void Log(const std::string& op, int number = 0);

    FakeServer& server_;
    FakeServer::Mailbox* box_ = nullptr;
    std::set<int> marked_;
};

struct AccountSpec {
    std::string description = "Home";
    std::string proto = "POP3";
    std::string host = "127.0.0.1";
    int port = 110;
    std::string login = "alice";
    std::string password = "secret";
    std::string email = "alice@example.org";
    std::string smtpHost = "127.0.0.1";
    int smtpPort = 25;
};

// The engine, headless. Online, no mail client running, built-in sender off,
// no "Auto process mail" (so processing ends with its information box).
class JobRig {
public:
    // The records, filter vocabulary and jobs of that edition.
    explicit JobRig(EditionPolicy policy = {});
    ~JobRig();

    TempFolder folder;
    EngineSettings settings;
    ConnectionList connections;
    sys::MemoryPhonebook phonebook;
    Dialer dialer;
    std::unique_ptr<Translator> translator;
    std::unique_ptr<DataModule> dm;
    std::unique_ptr<TFilterDM> filters;
    HeadlessJobHost host;
    MemoryStatusTaskWindow status;
    MemoryStatusViews views;
    RecordingPrompter prompter;
    SystemClock clock;

    bool online = true;
    bool mailClientRuns = false;
    std::vector<bool> editing; // every EnableEditing call
    // Called with every EnableEditing call (the engine's actions switch their commands).
    std::function<void(bool)> onEnableEditing;
    int mailClientStarts = 0;
    // Called at every start of the mail client after the count (the settings window's "Run now").
    std::function<void()> onStartMailClient;
    // Sessions for protocol codes; empty: the real session factory.
    std::function<std::unique_ptr<MailboxSession>(std::string_view)> sessions;
    // Called by every online test (to see the order against dialling).
    std::function<void()> onOnlineTest;

    std::unique_ptr<MailJobs> jobs;

    // Scripted sessions for "POP3" over `server`; other codes give none.
    void UseFakeServer(FakeServer& server);

    int AddIdentity(const std::string& name);
    int AddAccount(const AccountSpec& spec);
    void AddFriend(const std::string& address);
    void AddBlackListed(const std::string& text);
    int AddCategory(const std::string& name, int action);
    // `fields` like "1,3" (From, Subject); `op` 1 is "Contains". Without regard to case.
    void AddRule(int category, const std::string& fields, int op, const std::string& content);

    // One text per row: "<subject> | <idaction> | <Prichina>", in the table's order.
    static std::vector<std::string> Describe(const dataset::Table& table);
};

// The windows of the engine's actions, scripted: each modal dialog answers
// from its queue (an empty queue leaves or cancels it) and every call is kept.
class ScriptedActionWindows : public ActionWindows {
public:
    // What the user does in each identity chooser, in order: make an identity
    // current (or not) and answer true to continue, false to leave.
    std::deque<std::function<bool()>> chooser;
    std::deque<std::optional<std::string>> currentPasswords; // AskCurrentPassword
    std::deque<std::optional<std::string>> newPasswords;     // ChangePassword
    // Runs inside every modal window, as the program's timer would meanwhile.
    std::function<void()> whileModal;

    bool ChooseIdentity() override;
    std::optional<std::string> AskCurrentPassword(const std::string& userName) override;
    std::optional<std::string> ChangePassword() override;
    void ShowSettings() override;
    void AddToFilter(const std::string& headerText) override;
    void Complain(const ComplaintFields& fields) override;
    void EditNewRow(ListPage page) override;
    void CloseMainWindow() override;
    void OpenUrl(const std::string& url) override;

    // Every call, in order: its name and, where it has one, a blank and its argument
    // ("AskCurrentPassword anna", "EditNewRow Friends", "OpenUrl https://...").
    std::vector<std::string> calls;
    std::vector<std::string> filterHeaders;
    std::vector<ComplaintFields> complaints;

private:
    void Modal(const std::string& call);
};

// A plain message: the given header lines, an empty line, a body.
std::string Message(const std::vector<std::string>& headerLines, const std::string& body = "Hello.");

} // namespace ntg::jobtest
