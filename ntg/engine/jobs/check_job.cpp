// The check of all accounts: every waiting message of every account of the
// current identity, by its header alone, into the in-box or the DelBox.
#include "ntg/engine/complaints/messaging.h"
#include "ntg/engine/filter/filter_engine.h"
#include "ntg/engine/jobs/mail_jobs_internal.h"
#include "ntg/engine/records/data_module.h"
#include "ntg/engine/seams/seams.h"
#include "ntg/engine/settings/dialup.h"
#include "ntg/engine/settings/engine_settings.h"
#include "ntg/engine/settings/status_caption.h"
#include "ntg/engine/settings/translator.h"
#include "platform/mime/mime.h"
#include "platform/text/text.h"

namespace ntg {
namespace {

constexpr int kCheckTimeoutMs = 100000;

// Content-Type up to its first ";" is multipart/mixed, in any case.
bool HasAttachments(const mime::Headers& headers) {
    const std::string type = headers.Get("Content-Type").value_or("");
    // Without a ";" find returns npos and substr keeps the whole value. "Multipart/Mixed ;
    // boundary=x" is cut to "Multipart/Mixed " and matches after trimming; a missing header gives
    // an empty text and no match.
    return text::SameText(text::Trim(std::string_view(type).substr(0, type.find(';'))), "multipart/mixed");
}

} // namespace

// Turns the lines of a Top reply into the parts the check needs, or nullopt for a message carrying
// the marker line that HeaderNoticeLines writes. Without that test, the engine's own notices could
// be filtered and answered with further notices.
std::optional<CheckedHeader> ReadCheckedHeader(std::vector<std::string> topLines) {
    CheckedHeader header;
    header.headers = mime::Headers::Parse(topLines);
    // A notice this engine sent: never filtered.
    if (header.headers.Get("X-Nettlegard") == "Filtered") return std::nullopt;
    header.from = header.headers.Decoded("From");
    header.text = mime::JoinLines(TMessaging::DecodedHeaderLines(topLines));
    // Moved last, because the parsing and decoding above still read topLines.
    header.raw = std::move(topLines);
    return header;
}

// Writes the decision as one row in exactly one of the two tables. The account id and message
// number stored here are what the DelBox processing later uses to find the message on its server.
void AppendCheckedRow(DataModule& dm, const CheckedHeader& header, std::int64_t size, std::int64_t accountId,
                      int number, const MessageDecision& decision) {
    const mime::Headers& headers = header.headers;
    dataset::Table& target = decision.delbox ? dm.cdsDelBox : dm.cdsInBox;
    dataset::Record row = target.NewRecord();
    row.Set("size", size);
    row.Set("from", header.from);
    row.Set("attachment", HasAttachments(headers));
    row.Set("subject", headers.Decoded("Subject"));
    const auto to = mime::ExtractAddressList(headers.Decoded("To"));
    // Only the first recipient is kept; with no usable address, or a date that cannot be parsed
    // below, the field is left unset.
    if (!to.empty() && !to.front().empty()) row.Set("to", to.front());
    if (const auto date = mime::ParseDate(headers.Get("Date").value_or("")))
        row.Set("date", dataset::DateTime(std::chrono::seconds(*date)));
    row.Set("organization", headers.Decoded("Organization"));
    row.Set("idaccount", accountId);
    row.Set("messagenum", number);
    row.Set("header", header.text);
    row.Set("idaction", decision.actionId);
    if (decision.delbox && !decision.reason.empty()) row.Set("Prichina", decision.reason);
    target.Append(std::move(row));
}

void MailJobs::ForgetCheckedMessages() {
    messageKeys_.clear();
    removed_.clear();
}

// Stores the key by which the processing can recognise this message after the numbers have
// shifted. The server's unique id is preferred; if it gave none for this number, the key is made
// from the raw header lines, not the decoded text.
void MailJobs::RememberMessage(std::int64_t accountId, int number, const std::map<int, std::string>& uniqueIds,
                               const std::vector<std::string>& rawHeader) {
    const auto id = uniqueIds.find(number);
    messageKeys_[{accountId, number}] = id != uniqueIds.end() ? UniqueIdKey(id->second) : HeaderKey(rawHeader);
}

// Checks the preconditions, then hands over to CheckAllAccounts. Every NotStarted return comes
// before the tables are cleared, so a refused check leaves the previous result in place.
JobResult MailJobs::ReceiveIdentityMail() {
    if (!CanStartJob()) return JobResult::NotStarted;
    Running running(*this);
    return Guarded([this] {
        // Dialling comes first: a user who dials to get online is offline until then.
        std::optional<DialScope> dial;
        dial.emplace(env_.dialer);
        if (!Online()) {
            env_.prompter.Warning(Translate("NoConnection", "Build the connection please"), "");
            return JobResult::NotStarted;
        }
        if (MailClientBlocks()) return JobResult::NotStarted;
        env_.status.SetStopEnabled(true);
        env_.status.SetVisible(env_.settings.ShowStatusWindow);
        return CheckAllAccounts(dial);
    });
}

// Empties both boxes, checks the current identity's accounts one after another and reports the
// result. The dial scope belongs to the caller but is passed by reference so that it can be ended
// here.
JobResult MailJobs::CheckAllAccounts(std::optional<DialScope>& dial) {
    ActiveJob job(*this, TrayState::Checking);
    DataModule& dm = env_.dm;

    env_.status.SetProgressPosition(0);
    env_.host.ProcessMessages();
    {
        // The batches cover only the clearing and end with this block; the rows appended during
        // the check fall outside them.
        dataset::Batch inbox(dm.cdsInBox);
        dataset::Batch delbox(dm.cdsDelBox);
        dm.cdsInBox.ClearFilter();
        dm.cdsInBox.Clear();
        env_.views.ClearSelection(MessageBox::InBox);
        dm.cdsDelBox.Clear();
        env_.views.ClearSelection(MessageBox::DelBox);
    }
    env_.status.ClearTasks();
    // The remembered keys belong to the rows just cleared, and the same account and number may now
    // mean another message.
    ForgetCheckedMessages();

    const auto identity = dm.cdsIdentities.Current();
    const std::int64_t identityId = identity ? dm.cdsIdentities.Field(*identity, "id").AsInteger() : -1;
    bool failed = false;
    bool canceled = false;
    for (const dataset::RowId row : dm.cdsAccounts.Rows()) {
        if (dm.Stopped) break;
        const auto account = dm.cdsAccounts.Get(row);
        if (!account || (*account)["identity"].AsInteger() != identityId) continue;
        if (CheckAccount(*account) == AccountOutcome::Failed) failed = true;
        // CheckAccount returns early on a stop without closing its task, so the last task is
        // marked as canceled here. The test at the top of the loop then keeps further accounts
        // from starting.
        if (dm.Stopped) {
            canceled = true;
            if (const int tasks = env_.status.TaskCount(); tasks > 0)
                env_.status.SetTask(tasks - 1, TaskImage::Failed, Translate("Canceled", "Canceled"));
            Say(Translate("TasksCanceled", "The processing of requested tasks was interrupted."), true);
            env_.host.ProcessMessages();
            env_.host.Sleep(std::chrono::milliseconds(2000));
        }
    }
    if (!canceled) {
        // An account that could not be checked is not reported as success.
        Say(failed ? Translate("TasksFailed", "The processing of requested tasks was failed.")
                   : Translate("TasksSuccess", "The requested tasks were completed successfully."),
            true);
        env_.host.ProcessMessages();
    }

    job.Finish();
    UpdateStatus(env_.views, env_.translator, dm.UserName, env_.clock);
    env_.views.RebuildAccountTabs();
    // Ends the dial scope before the last pause instead of when the caller returns.
    dial.reset();
    env_.host.Sleep(std::chrono::milliseconds(1000));
    // A stop outranks a failure: if one account failed and the user then stopped the next, the
    // result is Canceled.
    return canceled ? JobResult::Canceled : failed ? JobResult::Failed : JobResult::Completed;
}

// Reads one mailbox in a fixed order: log-in, Stat for the count, List for the sizes, Uidl for the
// ids, then Top for each message. Each command replaces the session's FullResult, so a reply must
// be used or copied before the next one is sent.
MailJobs::AccountOutcome MailJobs::CheckAccount(const dataset::Record& account) {
    DataModule& dm = env_.dm;
    const std::string host = account["host"].AsText();
    const std::int64_t accountId = account["id"].AsInteger();

    Say(Translate("ConnectToServer", "Connecting to server '") + host + "'", true);
    env_.host.ProcessMessages();

    // An account whose protocol has no session kind fails like a refused log-in.
    std::unique_ptr<MailboxSession> session = NewSession(account["proto"].AsText());
    if (session) {
        ConfigureSession(*session, account);
        // Set after ConfigureSession, so this limit is the one in force for the log-in and all
        // that follows.
        session->Timeout = kCheckTimeoutMs;
    }
    if (!session || !session->Login()) {
        const int task = env_.status.AddTask(Translate("ConnectToServer", "Connecting to server '") + host + "'");
        env_.status.SetTask(task, TaskImage::Failed, Translate("Failed", "Failed"));
        Say(Translate("TasksFailed", "The processing of requested tasks was failed."), true);
        env_.host.ProcessMessages();
        env_.host.Sleep(std::chrono::milliseconds(3000));
        return AccountOutcome::Failed;
    }

    env_.host.ProcessMessages();
    if (!session->Stat()) return AccountOutcome::Skipped;

    const int count = session->StatCount;
    env_.status.SetProgressMaximum(count);
    Say(Translate("CheckingMessage", "Checking for new messages on '") + host + "'");
    const int task = env_.status.AddTask(Translate("CheckingMessageTask", "Checking for new messages on '") + host +
                                         "' - " + std::to_string(count) + " (" +
                                         std::to_string(session->StatSize / 1024) + "Kb)");
    env_.host.ProcessMessages();
    session->List(0);
    env_.host.ProcessMessages();
    // A copy, because the Uidl below replaces FullResult while the sizes are still needed in the
    // loop.
    const std::vector<std::string> listLines = session->FullResult;
    env_.status.SetProgressPosition(0);
    // Unique ids, where the server has them, let the processing make sure it deletes this very message.
    const std::map<int, std::string> uniqueIds =
        session->Uidl(0) ? UniqueIds(session->FullResult) : std::map<int, std::string>{};

    // Mailbox numbers start at 1. The count was taken once, so mail arriving during the loop waits
    // for the next check.
    for (int number = 1; number <= count && !dm.Stopped; ++number) {
        const std::int64_t size = ListedSize(listLines, number);
        Say(Translate("ReceivingMessage", "Receiving message ") + " " + std::to_string(number) + " of " +
            std::to_string(count));
        env_.host.ProcessMessages();
        // Zero body lines: only the header is transferred.
        if (!session->Top(number, 0)) {
            env_.host.ProcessMessages();
            // A lost connection fails every further Top at once: with a count taken from a
            // hostile or broken server that would spin through billions of numbers.
            if (!session->NoOp()) break;
            // The connection still answers, so only this message is left out.
            continue;
        }
        env_.status.StepProgress();
        env_.host.ProcessMessages();
        const std::optional<CheckedHeader> header = ReadCheckedHeader(session->FullResult);
        // An own notice gets neither a row nor a key, so the processing does not touch it.
        if (!header) continue;
        // Decide may fetch the whole message and so replace FullResult; the header has to be a
        // copy of its own by now.
        const MessageDecision decision = Decide(*session, number, header->from, header->text);
        AppendCheckedRow(dm, *header, size, accountId, number, decision);
        RememberMessage(accountId, number, uniqueIds, header->raw);
    }

    session->Logout();
    // After a stop the task is left open for CheckAllAccounts to mark.
    if (!dm.Stopped) env_.status.SetTask(task, TaskImage::Done, Translate("Completed", "Completed"));
    env_.host.ProcessMessages();
    return AccountOutcome::Done;
}

// Judges one message in order of precedence: friend, blacklist, header rules, attachment rules. A
// friend skips the blacklist and the header rules but not the attachment rules. Without a filter
// only the blacklist can send a message to the DelBox.
MessageDecision MailJobs::Decide(MailboxSession& session, int number, const std::string& from,
                                 const std::string& header) {
    const std::string sender = mime::ExtractAddress(from);
    MessageDecision decision;
    TFilter* filter = Filter();

    bool isFriend = false;
    try {
        isFriend = env_.dm.IsFriend(sender);
    } catch (const std::exception&) {
        // A list that cannot be read holds no friend.
    }
    bool blacklisted = false;
    if (!isFriend) {
        try {
            // A list that cannot be read blocks nobody: the exception leaves blacklisted false and
            // the filter still decides.
            blacklisted = env_.dm.IsBlacklisted(sender);
        } catch (const std::exception&) {
        }
    }

    if (blacklisted) {
        decision.delbox = true;
        // The DelBox processing sends a bounce for action 3 and a header notice for action 4; with
        // 1 the message is deleted without either.
        decision.actionId = 1;
        decision.reason = Translate("ContainsInBlackList", "Contains in BlackList");
        return decision;
    }
    if (!isFriend && filter) {
        const FilterVerdict verdict = filter->CheckHeader(header);
        decision.actionId = verdict.actionId;
        // These actions settle the matter. With another id, such as 2, the message goes on to the
        // attachment step.
        if (verdict.actionId == 1 || verdict.actionId == 3 || verdict.actionId == 4) {
            decision.delbox = true;
            decision.reason = verdict.reason;
            return decision;
        }
    }
    // Whatever goes to the in-box, friends' mail too, may still carry a forbidden attachment.
    if (filter && env_.settings.CheckAttachments && filter->HasAttachmentRules()) {
        session.Retr(number);
        const FilterVerdict verdict = filter->CheckAttachments(session.FullResult);
        decision.actionId = verdict.actionId;
        if (verdict.hit) {
            decision.delbox = true;
            decision.reason = verdict.reason;
        }
    }
    return decision;
}

} // namespace ntg
