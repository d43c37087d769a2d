/*
 * Checks the accounts of the current identity and then deals with the messages the check sorted
 * out for deletion. Check empties both tables; CheckAccount reads the headers, has Decide choose
 * the in-box or the DelBox, appends the rows and leaves the message identities with MailJobs.
 * Process works through the DelBox rows over new sessions and asks MailJobs where a message is now
 * before deleting it, so it depends on a check having run first. Both run through RunJob, and
 * dm.Stopped carries a Stop request into the running check. A failed account or message is logged
 * and the run goes on with the next.
 */
#include "ntg/edition11/edition11_jobs.h"

#include "ntg/edition11/mail_client_check.h"
#include "ntg/engine/filter/filter_engine.h"
#include "ntg/engine/mailbox/mailbox_session.h"
#include "ntg/engine/mailbox/session_factory.h"
#include "ntg/engine/records/data_module.h"
#include "ntg/engine/seams/seams.h"
#include "ntg/engine/settings/status_caption.h"
#include "ntg/engine/settings/translator.h"
#include "platform/dataset/table.h"
#include "platform/mime/mime.h"
#include "platform/net/smtp_client.h"
#include "platform/text/text.h"

#include <optional>

namespace ntg::edition11 {
namespace {

// Values of a row's idaction: 3 makes Process bounce the message before deleting it, 4 makes
// SendHeaderNotices mail a notice first. Rows with another value, such as the 1 Decide gives a
// blacklisted sender, are only deleted.
constexpr int kKillAfterErrorMessage = 3;
constexpr int kKillAndSendHeader = 4;
// How far the log scrolls after each message header.
constexpr int kScrollStep = 20;

// A text without the placeholder comes back unchanged, so a translation may leave it out. The
// inserted value is not searched again.
std::string ReplaceFirst(std::string text, std::string_view placeholder, std::string_view value) {
    if (const auto at = text.find(placeholder); at != std::string::npos) text.replace(at, placeholder.size(), value);
    return text;
}

// The check's state while it runs: Stopped false, editing off, the step log
// and the status panel shown. The destructor gives the idle state back on
// every way out.
class CheckScope {
public:
    CheckScope(DataModule& dm, StepLog& log, CheckPanel& panel, JobHost& host,
               const std::function<void(bool)>& enableEditing)
        : dm_(dm), log_(log), panel_(panel), enableEditing_(enableEditing) {
        dm_.Stopped = false;
        if (enableEditing_) enableEditing_(false);
        log_.Show();
        panel_.SetProgressPosition(0);
        panel_.SetVisible(true);
        // Gives the window a chance to show the panel and the log before the first network call
        // holds the thread.
        host.ProcessMessages();
    }
    ~CheckScope() {
        panel_.SetVisible(false);
        log_.Hide();
        if (enableEditing_) enableEditing_(true);
        // True is the idle value, so once the scope has ended the flag no longer tells whether the
        // user pressed Stop. Check has to read it before that.
        dm_.Stopped = true;
    }
    // A copy would run the destructor a second time and restore the idle state while the check
    // still runs.
    CheckScope(const CheckScope&) = delete;
    CheckScope& operator=(const CheckScope&) = delete;

private:
    DataModule& dm_;
    StepLog& log_;
    CheckPanel& panel_;
    // Refers to the caller's function object, which must outlive the scope; Check passes the one
    // held in env_.
    const std::function<void(bool)>& enableEditing_;
};

} // namespace

std::vector<std::string> OwnHeaderNoticeLines(std::string_view storedHeader) {
    std::vector<std::string> lines = mime::SplitLines(storedHeader);
    // With five lines the index is 3, so the mark becomes the fourth line and the last two stay
    // last. With a single line it is 0; subtracting there would wrap the unsigned size.
    const std::size_t marker = lines.size() < 2 ? 0 : lines.size() - 2;
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(marker), "X-Nettlegard: Filtered");
    for (std::string& line : lines) {
        // "Subject: hi" loses its first eight characters and becomes "Subject: Filtered: hi". A
        // bare "Subject:" has nothing after them and becomes "Subject: Filtered:".
        if (text::UpperCase(line).find("SUBJECT:") == std::string::npos) continue;
        line = "Subject: Filtered:" + (line.size() > 8 ? line.substr(8) : std::string());
    }
    return lines;
}

// The environment holds references, so the objects behind them must outlive this one.
Jobs::Jobs(JobsEnvironment environment) : env_(std::move(environment)) {}

// Only raises the flag. The check polls it between messages and between accounts; Process does not
// read it.
void Jobs::Stop() { env_.dm.Stopped = true; }

// The scan used when no function is given shows an error box on a hit, so a job should ask just
// once.
bool Jobs::MailClientBlocks() const {
    return env_.mailClientRunning ? env_.mailClientRunning() : MailClientRunning(env_.translator, env_.prompter);
}

// The result may be null for a protocol without a session kind; callers test it before use.
std::unique_ptr<MailboxSession> Jobs::NewSession(std::string_view protocol) const {
    return env_.createSession ? env_.createSession(protocol)
                              : CreateMailboxAdapter(protocol, MailboxEdition::Edition11);
}

TFilter* Jobs::Filter() const { return env_.filter ? env_.filter() : FilterEngine; }

std::string Jobs::Translate(std::string_view key, std::string_view fallback) const {
    return env_.translator.Translate(key, fallback);
}

void Jobs::EnableEditing(bool enabled) {
    if (env_.enableEditing) env_.enableEditing(enabled);
}

// --- The check ---------------------------------------------------------------

JobResult Jobs::ReceiveIdentityMail() {
    // The mail client test comes inside the job but before Check, so a refusal leaves the tables,
    // the log and the remembered identities as they were.
    return env_.jobs.RunJob([this] {
        if (MailClientBlocks()) return JobResult::NotStarted;
        return Check();
    });
}

JobResult Jobs::Check() {
    DataModule& dm = env_.dm;
    StepLog& log = env_.log;
    bool canceled = false;
    bool failed = false;
    {
        CheckScope scope(dm, log, env_.panel, env_.host, env_.enableEditing);
        {
            // Both tables are emptied before a server is contacted, so a check that fails or is
            // stopped leaves only rows it fetched itself. The inner block ends the two batches
            // before the slow network work begins.
            dataset::Batch inbox(dm.cdsInBox);
            dataset::Batch delbox(dm.cdsDelBox);
            dm.cdsInBox.Clear();
            env_.views.ClearSelection(MessageBox::InBox);
            dm.cdsDelBox.Clear();
            env_.views.ClearSelection(MessageBox::DelBox);
        }
        // Identities are kept by account and message number, and numbers start at 1 again in every
        // check. Old entries would otherwise stand beside the new rows.
        env_.jobs.ForgetCheckedMessages();

        log.Clear();
        log.AddLine(ReplaceFirst(Translate("ReceivingIdentityMailCaption", "Receiving \"<%IdentityName>\" identity mail"),
                                 "<%IdentityName>", dm.UserName));
        log.AddLine("");

        const auto identity = dm.cdsIdentities.Current();
        // Without a current identity the id is -1, which passes over accounts belonging to real
        // identities.
        const std::int64_t identityId = identity ? dm.cdsIdentities.Field(*identity, "id").AsInteger() : -1;
        for (const dataset::RowId row : dm.cdsAccounts.Rows()) {
            // Tested before an account is opened, so after a Stop no further server is contacted.
            if (dm.Stopped) {
                canceled = true;
                break;
            }
            const auto account = dm.cdsAccounts.Get(row);
            if (!account || (*account)["identity"].AsInteger() != identityId) continue;
            // A failed account only colours the result; the remaining accounts are still checked.
            if (!CheckAccount(*account)) failed = true;
        }
        // Catches a Stop pressed during the last account, after which the loop does not come round
        // to its own test. It has to stand inside the block, because the scope's destructor sets
        // Stopped to true and every check would then look canceled.
        canceled = canceled || dm.Stopped;
        log.AddLine(Translate("Done", "Done"));
    }
    // Runs after the scope has ended, so the caption and the tabs are renewed with the engine idle
    // and the panel hidden.
    UpdateStatus(env_.views, env_.translator, dm.UserName, env_.clock);
    env_.views.RebuildAccountTabs();
    // A cancel outranks a failure, because TimerFired skips the processing only for Canceled.
    return canceled ? JobResult::Canceled : failed ? JobResult::Failed : JobResult::Completed;
}

// Returns false when the log-in or Stat fails. A single message whose Top fails is marked in the
// log and does not change the result.
bool Jobs::CheckAccount(const dataset::Record& account) {
    DataModule& dm = env_.dm;
    StepLog& log = env_.log;
    const std::int64_t accountId = account["id"].AsInteger();
    const std::string ok = "Ok";
    const std::string error = Translate("Error", "Error");

    // An account whose protocol has no session kind fails like a refused log-in.
    std::unique_ptr<MailboxSession> session = NewSession(account["proto"].AsText());
    if (session) ConfigureSession(*session, account);
    log.SetAccountDescription(account["description"].AsText());

    int line = log.AddLine(Translate("Login_Message", "Login") + " " + account["login"].AsText() + "@" +
                           account["host"].AsText());
    env_.host.ProcessMessages();
    if (!session || !session->Login()) {
        log.SetStatus(line, error);
        return false;
    }
    log.SetStatus(line, ok);

    line = log.AddLine(Translate("Status_Information", "Status Information"));
    log.ScrollTo(line);
    if (!session->Stat()) return false;
    // Kept in a local so that the loop and the progress bar share the count of this one Stat; mail
    // arriving later waits for the next check.
    const int count = session->StatCount;
    env_.panel.SetProgressMaximum(count);
    env_.panel.SetProgressPosition(0);
    log.SetStatus(line, ok);
    log.SetMessageCount(std::to_string(count));
    log.SetTotalSize(std::to_string(session->StatSize));

    line = log.AddLine(Translate("Message_Size_Listing", "Message Size Listing"));
    log.ScrollTo(line);
    session->List(0);
    log.SetStatus(line, ok);
    // Copied, because Uidl puts its own answer into the same FullResult and Top does so again for
    // each message.
    const std::vector<std::string> listLines = session->FullResult;
    // Unique ids, where the server has them, let the processing make sure it deletes this very message.
    const std::map<int, std::string> uniqueIds =
        session->Uidl(0) ? UniqueIds(session->FullResult) : std::map<int, std::string>{};

    // Stop is tested only here, so the message in hand is still finished and the Logout below
    // still runs. A Stop during message 2 of 3 leaves two rows and asks for no third header.
    for (int number = 1; number <= count && !dm.Stopped; ++number) {
        const std::int64_t size = ListedSize(listLines, number);
        std::string caption = Translate("Retrieving_Msg_No", "Retrieving message #<%msgnum> (<%msgsize>b size)");
        // The inner call fills in the number and the outer one the size: message 2 of 340 bytes
        // reads "Retrieving message #2 (340b size)".
        caption = ReplaceFirst(ReplaceFirst(caption, "<%msgnum>", std::to_string(number)), "<%msgsize>",
                               std::to_string(size));
        line = log.AddLine(caption);
        // Pending window events are handled here, a press of Stop among them.
        env_.host.ProcessMessages();
        // Zero body lines: the decision needs only the header, so the body is not transferred.
        if (!session->Top(number, 0)) {
            log.SetStatus(line, error);
            log.ScrollTo(line);
            // A lost connection fails every further Top at once: with a count taken from a
            // hostile or broken server that would spin through billions of numbers.
            if (!session->NoOp()) break;
            // NoOp showed that the connection still works, so only this message is skipped. It
            // enters neither table and the progress bar does not move for it.
            continue;
        }
        log.SetStatus(line, ok);
        log.ScrollBy(kScrollStep);
        env_.panel.StepProgress();
        env_.host.ProcessMessages();

        const std::optional<CheckedHeader> header = ReadCheckedHeader(session->FullResult);
        // Without a readable header there is nothing to decide on. The message gets no row and so
        // can't be deleted by the processing.
        if (!header) continue;
        AppendCheckedRow(dm, *header, size, accountId, number, Decide(*header));
        // Process later hands the same account and number to LocateMessage, so both must match the
        // values stored in the row.
        env_.jobs.RememberMessage(accountId, number, uniqueIds, header->raw);
    }

    session->Logout();
    log.AddLine(Translate("Logout_Message", "Logout"));
    log.AddLine("");
    env_.host.ProcessMessages();
    return true;
}

// The first hit wins, in the order friends, blacklist, filter. A friend's message therefore stays
// out of the DelBox even when its subject would match a kill rule.
MessageDecision Jobs::Decide(const CheckedHeader& header) {
    const std::string sender = mime::ExtractAddress(header.from);
    MessageDecision decision;
    bool isFriend = false;
    try {
        isFriend = env_.dm.IsFriend(sender);
    } catch (const std::exception&) {
        // A list that cannot be read holds no friend.
    }
    if (isFriend) return decision;

    // As with the friends, a list that throws counts as no hit, and the filter still gets its say.
    bool blacklisted = false;
    try {
        blacklisted = env_.dm.IsBlacklisted(sender);
    } catch (const std::exception&) {
    }
    if (blacklisted) {
        decision.delbox = true;
        // Neither the bounce nor the notice value, so the message is deleted without any mail
        // being sent.
        decision.actionId = 1;
        decision.reason = Translate("ContainsInBlackList", "Contains in BlackList");
        return decision;
    }
    // Without a filter engine the message goes to the in-box.
    if (TFilter* filter = Filter()) {
        // Every rule hit sends the message to the DelBox, "accept" included.
        const FilterVerdict verdict = filter->CheckHeader(header.text);
        decision.actionId = verdict.actionId;
        // Action ids start at 1; the -1 of a header that no rule hit leaves the message in the
        // in-box.
        if (verdict.actionId >= 1) {
            decision.delbox = true;
            decision.reason = verdict.reason;
        }
    }
    return decision;
}

// --- The processing --------------------------------------------------------------

JobResult Jobs::ProcessDelBox() {
    return env_.jobs.RunJob([this] { return Process(); });
}

JobResult Jobs::ProcessMail() {
    // Asked before the job starts, so with an empty DelBox the mail program isn't launched either.
    if (env_.dm.cdsDelBox.Count() == 0) return JobResult::NotStarted;
    return env_.jobs.RunJob([this] {
        const JobResult result = Process();
        const auto identity = env_.dm.cdsIdentities.Current();
        // NotStarted here means that a mail client already runs, so none is started on top of it.
        // A processing that failed in part still starts the program.
        if (result != JobResult::NotStarted && identity &&
            env_.dm.cdsIdentities.Field(*identity, "startmailclient").AsBoolean() && env_.startMailClient)
            env_.startMailClient();
        UpdateStatus(env_.views, env_.translator, env_.dm.UserName, env_.clock);
        return result;
    });
}

JobResult Jobs::RunMailClient() {
    if (env_.dm.cdsDelBox.Count() == 0) return JobResult::NotStarted;
    return env_.jobs.RunJob([this] {
        const JobResult result = Process();
        if (result != JobResult::NotStarted && env_.startMailClient) env_.startMailClient();
        UpdateStatus(env_.views, env_.translator, env_.dm.UserName, env_.clock);
        return result;
    });
}

void Jobs::TimerFired() {
    // Each of the two calls below takes the job guard for itself, so the timer must not hold it
    // around them.
    if (!env_.jobs.CanStartJob()) return;
    // The check runs to its end inside this call; a check the user stopped is not followed by processing.
    if (ReceiveIdentityMail() == JobResult::Canceled) return;
    ProcessMail();
}

// Sends all notices first, then serves the DelBox row by row, keeping one session open while
// consecutive rows belong to the same account. For rows of accounts 1, 1 and 2 that is a log-in to
// 1, two deletions, a logout, a log-in to 2, one deletion and the final logout.
JobResult Jobs::Process() {
    if (MailClientBlocks()) return JobResult::NotStarted;
    DataModule& dm = env_.dm;
    StepLog& log = env_.log;
    const std::string ok = "Ok";
    const std::string error = Translate("Error", "Error");

    env_.views.ClearSelection(MessageBox::DelBox);
    // The log goes away and the cursor comes back however the processing ends.
    struct Idle {
        StepLog& log;
        JobHost& host;
        ~Idle() {
            host.SetBusy(false);
            log.Hide();
        }
    } idle{log, env_.host};
    log.Show();
    log.Clear();
    env_.host.ProcessMessages();

    env_.host.SetBusy(true);
    int line = log.AddLine(Translate("Sending_header_of_Message", "Sending header of the message"));
    // Has to come before the loop, which removes the rows the notices are made from.
    SendHeaderNotices();
    log.SetStatus(line, Translate("Done", "Done"));
    env_.host.SetBusy(false);

    // The mailbox being served: its account, session and the messages marked in it.
    std::optional<std::int64_t> current;
    std::unique_ptr<MailboxSession> session;
    bool loggedIn = false;
    // Holds the numbers given by the check, which are the keys of the remembered identities, and
    // not the positions found now.
    std::vector<int> deleted;
    bool failed = false;
    // Called when the account changes and once after the loop. It needs current to be set and must
    // run before session or deleted is replaced.
    auto logout = [&] {
        log.AddLine(Translate("Logout_Message", "Logout"));
        // A refused log-in marked nothing, so there are no numbers to move.
        if (!loggedIn) return;
        session->Logout();
        // The marked messages are gone now, and the later ones have moved up.
        env_.jobs.MessagesRemoved(*current, deleted);
    };

    for (const dataset::RowId row : dm.cdsDelBox.Rows()) {
        const auto record = dm.cdsDelBox.Get(row);
        if (!record) continue;
        const std::int64_t accountId = (*record)["idaccount"].AsInteger();
        // Only accounts of the current identity; the rows of others stay.
        const auto accountRow = dm.cdsAccounts.Find("id", dataset::Value(accountId));
        if (!accountRow) continue;
        const dataset::Record account = *dm.cdsAccounts.Get(*accountRow);

        if (current != accountId) {
            if (current) logout();
            // Set even if the log-in then fails, so further rows of this account don't try it
            // again; each is logged as an error instead.
            current = accountId;
            deleted.clear();
            session = NewSession(account["proto"].AsText());
            if (session) ConfigureSession(*session, account);
            line = log.AddLine(Translate("Login_Message", "Login") + " " + account["login"].AsText() + "@" +
                               account["host"].AsText());
            env_.host.ProcessMessages();
            loggedIn = session && session->Login();
            log.SetStatus(line, loggedIn ? ok : error);
        }

        line = log.AddLine(Translate("Retrieving_account_statistics", "Retrieving account statistics"));
        env_.host.ProcessMessages();
        // The answer only fills the log line; whether the message is deleted rests on
        // LocateMessage and Dele.
        log.SetStatus(line, loggedIn && session->Stat() ? ok : error);

        const int number = static_cast<int>((*record)["messagenum"].AsInteger());
        std::string deleting = Translate("Deleting_message", "Deleting message #<%msgnum> from account \"<%account>\"");
        deleting = text::ReplaceAllNoCase(deleting, "<%msgnum>", std::to_string(number));
        // The description goes in last, so a description that happens to contain "<%msgnum>" is
        // shown as it is.
        deleting = text::ReplaceAllNoCase(deleting, "<%account>", account["description"].TextView());
        // Kept apart from line, because a bounce adds its own log line before the deletion's
        // result is known.
        const int deletion = log.AddLine(deleting);
        env_.host.ProcessMessages();

        // Numbers shift when another client deleted meanwhile: never touch a message that is not the one checked.
        const std::optional<int> located =
            loggedIn ? env_.jobs.LocateMessage(*session, accountId, number) : std::nullopt;
        // Covers a refused log-in as well as a message that can't be confirmed. The row stays in
        // the DelBox and the other rows are still served.
        if (!located) {
            log.SetStatus(deletion, error);
            failed = true;
            continue;
        }
        // The bounce must come before Dele, since a POP3 server no longer hands out a message that
        // is marked as deleted.
        if ((*record)["idaction"].AsInteger() == kKillAfterErrorMessage) {
            env_.host.SetBusy(true);
            line = log.AddLine(Translate("Sending_Error_Message", "Sending error message"));
            // The bounce quotes the message, so it goes out only with the whole message in hand.
            if (session->Retr(*located)) {
                ComplaintSender& complaints = env_.jobs.Complaints();
                complaints.MessageText = mime::JoinLines(session->FullResult);
                complaints.SendErrorForCurrent(account, *record);
            }
            // Says that the step is over, not that the bounce was delivered; the deletion follows
            // either way.
            log.SetStatus(line, Translate("Done", "Done"));
            env_.host.SetBusy(false);
            env_.host.ProcessMessages();
        }
        if (session->Dele(*located)) {
            log.SetStatus(deletion, ok);
            // Only a row whose deletion the server accepted leaves the table; a refused one stays
            // for a later run.
            dm.cdsDelBox.Delete(row);
            deleted.push_back(number);
        } else {
            log.SetStatus(deletion, error);
            failed = true;
        }
    }
    // Ends the last account, which no change of account closes inside the loop.
    if (current && loggedIn) logout();
    return failed ? JobResult::Failed : JobResult::Completed;
}

// Returns no result: a notice that can't be sent does not keep the message from being deleted.
void Jobs::SendHeaderNotices() {
    DataModule& dm = env_.dm;
    // One session for the run, on the SMTP server of the first account that lets it open.
    std::unique_ptr<net::SmtpClient> smtp;
    {
        dataset::Batch quiet(dm.cdsDelBox);
        for (const dataset::RowId row : dm.cdsDelBox.Rows()) {
            const auto record = dm.cdsDelBox.Get(row);
            if (!record || (*record)["idaction"].AsInteger() != kKillAndSendHeader) continue;
            const auto accountRow = dm.cdsAccounts.Find("id", (*record)["idaccount"]);
            if (!accountRow) continue;
            const dataset::Record account = *dm.cdsAccounts.Get(*accountRow);
            // Opened at the first row that needs it, so a DelBox without notices makes no SMTP
            // connection. If connecting or the greeting fails, this row goes without a notice and
            // the next one tries its own account's server.
            if (!smtp) {
                auto client = std::make_unique<net::SmtpClient>();
                // No SMTP log-in in this edition.
                if (!client->Connect(text::Trim(account["smtp_host"].TextView()),
                                     std::to_string(account["smtp_host_port"].AsInteger())) ||
                    !client->Hello(net::SmtpClient::LocalHostName()))
                    continue;
                smtp = std::move(client);
            }
            // The notice goes back to the mailbox the message is in.
            const std::string sender = mime::ExtractAddress((*record)["from"].TextView());
            const std::string mailbox = account["login"].AsText() + "@" + account["host"].AsText();
            const std::string message = mime::JoinLines(OwnHeaderNoticeLines((*record)["header"].TextView()), true);
            // Evaluation stops at the first refusal, so the text is sent only after both sender
            // and recipient were accepted.
            if (!(smtp->MailFrom(sender) && smtp->RcptTo(mailbox) && smtp->Data(message))) {
                // Leave no half transaction for the next notice; a session that cannot even do that
                // is given up, and the next notice opens a new one.
                if (!smtp->Command("RSET", {250})) smtp.reset();
            }
        }
    }
    // Null when no notice was due, no server could be opened or the last session was given up.
    if (smtp) smtp->Quit();
}

} // namespace ntg::edition11
