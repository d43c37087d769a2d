// ntg/engine/jobs: the check of all accounts and the DelBox processing, behind one job guard.
// Uses every other engine folder; no window code.
//
// The engine's two network jobs and their entry points: the check of all
// accounts of the current identity (check_job.cpp), which sorts every waiting
// message into the in-box or the DelBox, and the DelBox processing
// (delbox_processing.cpp), which sends header notices and bounces and deletes
// the DelBox messages on their servers.
//
// Both run on the window thread and hand control to the window's event
// handling after every step (JobHost), so the Stop button works. Whatever runs
// from there may try to start a job; one job guard refuses every start while a
// job runs, and scope guards give back the idle state (DataModule::Stopped,
// editing, tray, Stop button) on every way out of a job.
#pragma once

#include "ntg/engine/complaints/complaint_sender.h"
#include "platform/mime/mime.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace dataset {
class Record;
}

namespace ntg {

class Clock;
class DataModule;
class DialScope;
class Dialer;
class JobHost;
class MailboxSession;
class Prompter;
class StatusTaskWindow;
class StatusViews;
class TFilter;
class Translator;
enum class TrayState;
struct EngineSettings;

struct JobEnvironment {
    DataModule& dm;
    const EngineSettings& settings;
    const Translator& translator;
    Dialer& dialer;
    JobHost& host;
    StatusTaskWindow& status;
    StatusViews& views;
    Prompter& prompter;
    const Clock& clock;
    // Whether the computer is online; asked after dialling, so it should look
    // afresh. Empty: online.
    std::function<bool()> isOnline{};
    // True (after showing its refusal) while the blocking mail client runs.
    // Empty: MailClientRunning of the system helpers.
    std::function<bool()> mailClientRunning{};
    // A new session for an account's protocol code, or none. Empty: CreateMailboxAdapter.
    std::function<std::unique_ptr<MailboxSession>(std::string_view protocol)> createSession{};
    // The filter engine. Empty: the global FilterEngine.
    std::function<TFilter*()> filter{};
    // Switches every editing and job action of the windows (TDM.EnableEditing).
    std::function<void(bool enabled)> enableEditing{};
    // Starts the identity's mail program (the settings window's "Run now").
    std::function<void()> startMailClient{};
    // The timer's notification sound, played before its jobs.
    std::function<void()> notifySound{};
    // The folder of "error.txt"; empty: the built-in template, no file.
    std::filesystem::path dataFolder{};
    EditionPolicy policy{};
};

enum class JobResult {
    NotStarted, // a job ran already, or a refusal (offline, mail client, nothing to do)
    Completed,
    Canceled,   // stopped by the user
    Failed,     // some account could not be served; its rows stayed
};

// Where a checked message goes, and why.
struct MessageDecision {
    bool delbox = false;
    int actionId = -1;
    std::string reason; // DelBox only
};

// A message's header as a check reads it with Top(n, 0).
struct CheckedHeader {
    std::vector<std::string> raw; // the reply's lines
    mime::Headers headers;
    std::string from;             // the decoded From
    std::string text;             // the decoded header lines joined by CR LF: what the rules judge
};

// The header in the lines of a Top reply; nullopt for a header notice that
// this engine sent ("X-Nettlegard: Filtered"), which no check judges.
std::optional<CheckedHeader> ReadCheckedHeader(std::vector<std::string> topLines);

// Appends the row of a checked message to the in-box or, as the decision
// says, to the DelBox: sender, subject, first recipient, date, organization,
// attachment flag, the account and message number, the header, the action and reason.
void AppendCheckedRow(DataModule& dm, const CheckedHeader& header, std::int64_t size, std::int64_t accountId,
                      int number, const MessageDecision& decision);

class MailJobs {
public:
    explicit MailJobs(JobEnvironment environment);
    ~MailJobs();
    MailJobs(const MailJobs&) = delete;
    MailJobs& operator=(const MailJobs&) = delete;

    // "Receive Mail": dial (when dialling is set), refuse when offline or
    // while the blocking mail client runs, then check every account of the
    // current identity, refilling the in-box and the DelBox.
    JobResult ReceiveIdentityMail();
    // The processing of the DelBox: notices, bounces, deletions.
    JobResult ProcessDelBox();
    // "Process Mail": when the DelBox has rows, dial, process, start the mail
    // program when the identity wants it, and update the caption.
    JobResult ProcessMail();
    // "Process&Run": like "Process Mail" without dialling; always starts the mail program.
    JobResult RunMailClient();
    // The timer: while idle, a check and then "Process Mail".
    void TimerFired();

    // The Stop button and the closing of the main window: the running job
    // ends after its current message or row.
    void Stop();
    // A job runs (also while it is finishing after Stop).
    bool JobRunning() const { return running_; }
    // No job runs and none is asked to: the actions and the timer may start one.
    bool CanStartJob() const;

    // Where message `number` of account `accountId`, as the last check
    // numbered it, is now in the logged-in `session`, confirmed to be that
    // very message: by the server's unique id where it gave ids, else by a
    // digest of its header. Numbers move when messages are removed: by this
    // engine (MessagesRemoved) or by another client, which the confirmation
    // catches. nullopt when the message cannot be confirmed.
    std::optional<int> LocateMessage(MailboxSession& session, std::int64_t accountId, int number);
    // Messages of the last check (by its numbers) that a session of the
    // account removed for good (its deletions took effect at its Logout).
    void MessagesRemoved(std::int64_t accountId, const std::vector<int>& numbers);
    // A check begins: what identified the last check's messages is forgotten.
    void ForgetCheckedMessages();
    // What identifies message `number` of the account for LocateMessage: its
    // unique id among `uniqueIds` (from UIDL) when the server gave one, else its header.
    void RememberMessage(std::int64_t accountId, int number, const std::map<int, std::string>& uniqueIds,
                         const std::vector<std::string>& rawHeader);

    // Runs another job (edition 1.1's check and processing) under the one job
    // guard: nothing starts while a job runs or one was asked to stop and has
    // not ended. An exception that escapes is shown and ends it as failed.
    JobResult RunJob(const std::function<JobResult()>& body);

    ComplaintSender& Complaints() { return complaints_; }

private:
    class Running;
    class ActiveJob;
    struct AccountRun;
    enum class AccountOutcome { Done, Failed, Skipped };

    // Runs a job body; an exception that escapes it is shown and ends the job as failed.
    JobResult Guarded(const std::function<JobResult()>& body);
    JobResult CheckAllAccounts(std::optional<DialScope>& dial);
    AccountOutcome CheckAccount(const dataset::Record& account);
    MessageDecision Decide(MailboxSession& session, int number, const std::string& from,
                           const std::string& header);
    JobResult RunProcessing();
    void SendHeaderNotices();
    void FinishAccount(AccountRun& run, bool last);

    bool Online() const;
    bool MailClientBlocks() const;
    std::unique_ptr<MailboxSession> NewSession(std::string_view protocol) const;
    TFilter* Filter() const;
    std::string Translate(std::string_view key, std::string_view fallback) const;
    // The status window's description, also in the main window's status bar when `statusBar`.
    void Say(const std::string& text, bool statusBar = false);
    void EnableEditing(bool enabled);

    JobEnvironment env_;
    ComplaintSender complaints_;
    bool running_ = false;
    // What identifies each message of the last check: "U" and the server's
    // unique id, or "H" and a digest of its header; by account and number.
    std::map<std::pair<std::int64_t, int>, std::string> messageKeys_;
    // By account: the numbers (of the last check) of messages removed since.
    std::map<std::int64_t, std::set<int>> removed_;
};

// The account's server, port and log-in (USER/PASS with the clear password) on a new session.
void ConfigureSession(MailboxSession& session, const dataset::Record& account);

// Message number to unique id, from UIDL lines ("n id"); lines that are not of that form are skipped.
std::map<int, std::string> UniqueIds(const std::vector<std::string>& uidlLines);

// The size of message `number` from the lines of List(0) ("n size"); 0 when
// the line is missing or its size is no plain decimal number.
std::int64_t ListedSize(const std::vector<std::string>& listLines, int number);

// The lines of a header notice for a DelBox row: "From:" and the row's
// `from`, "Subject: Filtered :" and its `subject`, "To: " and its `to`,
// "X-Nettlegard: Filtered", an empty line and the row's `header` lines. CR and
// LF inside the three values become blanks, so no value adds a header line.
std::vector<std::string> HeaderNoticeLines(const dataset::Record& row);

} // namespace ntg
