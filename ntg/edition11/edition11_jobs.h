// The check of all accounts and the DelBox processing of edition 1.1: the
// same sessions, tables and decisions as edition 2.4's jobs, in a simpler
// frame. Each writes a step log (its "Retrieval Status" window, StepLog), the
// check also drives the main window's status panel. Both run on the window
// thread under MailJobs' one job guard, so neither starts while any job runs,
// and both share MailJobs' per-message steps and message identities: the
// processing deletes only a message confirmed to be the one the check saw.
#pragma once

#include "ntg/engine/jobs/mail_jobs.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace dataset {
class Record;
}

namespace ntg {

class Clock;
class DataModule;
class JobHost;
class MailboxSession;
class Prompter;
class StatusViews;
class StepLog;
class TFilter;
class Translator;

namespace edition11 {

// The main window's status panel during a check: a progress bar beside Stop
// and View, shown only while the check runs.
class CheckPanel {
public:
    virtual ~CheckPanel() = default;
    virtual void SetVisible(bool visible) = 0;
    virtual void SetProgressMaximum(int maximum) = 0;
    virtual void SetProgressPosition(int position) = 0;
    virtual void StepProgress() = 0;
};

struct JobsEnvironment {
    // The job guard, the message identities and the bounce sender.
    MailJobs& jobs;
    DataModule& dm;
    const Translator& translator;
    JobHost& host;
    StepLog& log;
    CheckPanel& panel;
    StatusViews& views;
    Prompter& prompter;
    const Clock& clock;
    // True (after showing its refusal) while an installed mail client runs.
    // Empty: MailClientRunning of mail_client_check.h.
    std::function<bool()> mailClientRunning{};
    // A new session for an account's protocol code, or none. Empty: edition 1.1's factory.
    std::function<std::unique_ptr<MailboxSession>(std::string_view protocol)> createSession{};
    // The filter engine. Empty: the global FilterEngine.
    std::function<TFilter*()> filter{};
    // Switches every editing and job action of the windows ("Receive Mail" too).
    std::function<void(bool enabled)> enableEditing{};
    // Starts the identity's mail program.
    std::function<void()> startMailClient{};
};

class Jobs {
public:
    explicit Jobs(JobsEnvironment environment);

    // "Receive Mail": every account of the current identity, into the in-box and the DelBox.
    JobResult ReceiveIdentityMail();
    // The processing: header notices, bounces and deletions of the DelBox messages.
    JobResult ProcessDelBox();
    // "Process Mail": the processing, then the mail program when the identity wants it.
    JobResult ProcessMail();
    // "Process&Run": the processing, then always the mail program.
    JobResult RunMailClient();
    // The timer: while idle, "Receive Mail" and then "Process Mail".
    void TimerFired();
    // The Stop button: the check ends after its current message, with the account's Logout.
    void Stop();

private:
    JobResult Check();
    bool CheckAccount(const dataset::Record& account);
    MessageDecision Decide(const CheckedHeader& header);
    JobResult Process();
    void SendHeaderNotices();

    bool MailClientBlocks() const;
    std::unique_ptr<MailboxSession> NewSession(std::string_view protocol) const;
    TFilter* Filter() const;
    std::string Translate(std::string_view key, std::string_view fallback) const;
    void EnableEditing(bool enabled);

    JobsEnvironment env_;
};

// The lines of edition 1.1's header notice: the stored header's lines (split
// at CR LF, LF or a lone CR), "X-Nettlegard: Filtered" inserted before the
// last two of them (first when there are fewer than two), and every line
// whose upper case holds "SUBJECT:" replaced by "Subject: Filtered:" and the
// line from its ninth character on.
std::vector<std::string> OwnHeaderNoticeLines(std::string_view storedHeader);

} // namespace edition11
} // namespace ntg
