// The DelBox processing: header notices for the rows marked "kill and send
// header", bounces for "kill after error message", then the deletion of every
// DelBox message on its server, account by account.
#include "ntg/engine/complaints/message_templates.h"
#include "ntg/engine/complaints/vx_sender.h"
#include "ntg/engine/jobs/mail_jobs_internal.h"
#include "ntg/engine/records/data_module.h"
#include "ntg/engine/seams/seams.h"
#include "ntg/engine/settings/dialup.h"
#include "ntg/engine/settings/engine_settings.h"
#include "ntg/engine/settings/translator.h"
#include "platform/mime/mime.h"
#include "platform/net/smtp_client.h"
#include "platform/text/text.h"

namespace ntg {
namespace {

constexpr int kKillAfterErrorMessage = 3;
constexpr int kKillAndSendHeader = 4;

} // namespace

std::vector<std::string> HeaderNoticeLines(const dataset::Record& row) {
    std::vector<std::string> lines = {
        "From:" + SingleLine(row["from"].AsText()),
        "Subject: Filtered :" + SingleLine(row["subject"].AsText()),
        "To: " + SingleLine(row["to"].AsText()),
        "X-Nettlegard: Filtered",
        "",
    };
    for (auto& line : mime::SplitLines(row["header"].TextView())) lines.push_back(std::move(line));
    return lines;
}

JobResult MailJobs::RunProcessing() {
    if (MailClientBlocks()) return JobResult::NotStarted;
    DataModule& dm = env_.dm;
    ActiveJob job(*this, TrayState::Processing);
    env_.views.ClearSelection(MessageBox::DelBox);
    env_.status.SetVisible(env_.settings.ShowStatusWindow);
    env_.status.SetProgressPosition(0);
    env_.status.ClearTasks();
    env_.host.ProcessMessages();

    env_.host.SetBusy(true);
    Say(Translate("Sending_header_of_Message", "Sending header of the message"));
    SendHeaderNotices();
    env_.host.SetBusy(false);

    const std::vector<dataset::RowId> rows = dm.cdsDelBox.Rows();
    env_.status.SetProgressMaximum(static_cast<int>(rows.size()));
    std::optional<AccountRun> run;
    bool failed = false;
    for (std::size_t i = 0; i < rows.size() && !dm.Stopped; ++i) {
        const dataset::RowId row = rows[i];
        const auto record = dm.cdsDelBox.Get(row);
        if (!record) continue;
        const std::int64_t accountId = (*record)["idaccount"].AsInteger();
        // Only accounts of the current identity; the rows of others stay.
        const auto accountRow = dm.cdsAccounts.Find("id", dataset::Value(accountId));
        if (!accountRow) {
            env_.status.StepProgress();
            continue;
        }
        const dataset::Record account = *dm.cdsAccounts.Get(*accountRow);

        if (!run || run->id != accountId) {
            if (run) {
                failed = failed || run->failed;
                FinishAccount(*run, false);
            }
            run.emplace();
            run->id = accountId;
            std::size_t left = 0;
            for (std::size_t j = i; j < rows.size(); ++j) left += dm.cdsDelBox.Contains(rows[j]) ? 1 : 0;
            const std::string caption =
                text::ReplaceAllNoCase(Translate("DeleteingMessage", "Deleting message from <account> "), "<account>",
                               account["description"].TextView()) +
                " (" + std::to_string(left) + ")";
            run->task = env_.status.AddTask(caption);
            env_.views.SetStatusText(caption);
            run->session = NewSession(account["proto"].AsText());
            if (run->session) {
                ConfigureSession(*run->session, account);
                Say(Translate("Login_Message", "Login") + " " + run->session->Username);
                run->loggedIn = run->session->Login();
            }
            // A mailbox that cannot be reached keeps all its rows, and the run says so.
            if (!run->loggedIn) run->failed = true;
        }
        if (!run->loggedIn) {
            env_.status.StepProgress();
            continue;
        }

        MailboxSession& session = *run->session;
        const int number = static_cast<int>((*record)["messagenum"].AsInteger());
        env_.host.ProcessMessages();
        session.Stat();
        std::string deleting = Translate("Deleting_message", "Deleting message #<%msgnum> from account \"<%account>\"");
        deleting = text::ReplaceAllNoCase(deleting, "<%msgnum>", std::to_string(number));
        deleting = text::ReplaceAllNoCase(deleting, "<%account>", account["description"].TextView());
        Say(deleting);

        // Numbers shift when another client deleted meanwhile: never touch a message that is not the one checked.
        const std::optional<int> current = LocateMessage(session, accountId, number);
        if (!current) {
            run->failed = true;
            env_.status.StepProgress();
            continue;
        }
        if ((*record)["idaction"].AsInteger() == kKillAfterErrorMessage) {
            env_.host.SetBusy(true);
            Say(Translate("Sending_Error_Message", "Sending error message"));
            // The bounce quotes the message, so it goes out only with the whole message in hand.
            const bool fetched = session.Retr(*current);
            if (fetched) {
                complaints_.MessageText = mime::JoinLines(session.FullResult);
                complaints_.SendErrorForCurrent(account, *record);
            }
            env_.host.SetBusy(false);
            env_.host.ProcessMessages();
            if (!fetched) {
                run->failed = true;
                env_.status.StepProgress();
                continue;
            }
        }
        if (session.Dele(*current)) {
            dm.cdsDelBox.Delete(row);
            run->deleted.push_back(number);
        } else {
            run->failed = true;
        }
        env_.status.StepProgress();
    }

    const bool canceled = dm.Stopped;
    if (run) {
        failed = failed || run->failed;
        FinishAccount(*run, canceled);
    }
    if (canceled)
        Say(Translate("TasksCanceled", "The processing of requested tasks was interrupted."));
    else if (failed)
        Say(Translate("TasksFailed", "The processing of requested tasks was failed."), true);
    else
        Say(Translate("TasksSuccess", "The requested tasks were completed successfully."));

    job.Finish();
    if (!env_.settings.TimerEnabled) {
        if (failed && !canceled)
            env_.prompter.Warning(Translate("TasksFailed", "The processing of requested tasks was failed."), "");
        else
            env_.prompter.Information(Translate("Erfolg", "The processing of requested tasks is complete."), "");
    }
    return canceled ? JobResult::Canceled : failed ? JobResult::Failed : JobResult::Completed;
}

void MailJobs::FinishAccount(AccountRun& run, bool canceled) {
    if (run.session && run.loggedIn) {
        if (!canceled) Say(Translate("Logout_Message", "Logout"));
        run.session->Logout();
        // The marked messages are gone now, and the later ones have moved up.
        MessagesRemoved(run.id, run.deleted);
    }
    run.session.reset();
    if (canceled)
        env_.status.SetTask(run.task, TaskImage::Failed, Translate("Canceled", "Canceled"));
    else if (run.failed)
        env_.status.SetTask(run.task, TaskImage::Failed, Translate("Failed", "Failed"));
    else
        env_.status.SetTask(run.task, TaskImage::Done, Translate("Complete", "Complete"));
}

void MailJobs::SendHeaderNotices() {
    DataModule& dm = env_.dm;
    DialScope dial(env_.dialer);
    std::unique_ptr<net::SmtpClient> smtp; // set while the notice session is open
    bool mailClientRefused = false;
    {
        dataset::Batch quiet(dm.cdsDelBox);
        for (const dataset::RowId row : dm.cdsDelBox.Rows()) {
            const auto record = dm.cdsDelBox.Get(row);
            if (!record || (*record)["idaction"].AsInteger() != kKillAndSendHeader) continue;
            const auto accountRow = dm.cdsAccounts.Find("id", (*record)["idaccount"]);
            if (!accountRow) continue;
            const dataset::Record account = *dm.cdsAccounts.Get(*accountRow);
            const std::vector<std::string> lines = HeaderNoticeLines(*record);
            // The account's own address on both sides of the envelope: a notice that cannot be
            // delivered comes back to the user, never to the stranger named in the spam.
            const std::string own = mime::ExtractAddress(account["email"].TextView());

            if (env_.settings.BuiltInSmtp) {
                TvxSender vx;
                vx.From = own;
                vx.ToList = {own};
                try {
                    vx.Send(lines);
                } catch (const std::exception&) {
                    // A notice that cannot be delivered is dropped; the deletion goes on.
                }
                continue;
            }
            if (!smtp && !mailClientRefused) {
                // Asked again because the notices may follow a long wait; after a refusal no notice
                // goes out in this run, and the refusal is shown once.
                if (MailClientBlocks()) {
                    mailClientRefused = true;
                } else {
                    auto client = std::make_unique<net::SmtpClient>();
                    if (OpenAccountSmtp(*client, account, env_.policy)) smtp = std::move(client);
                }
            }
            if (!smtp) continue;
            if (!(smtp->MailFrom(own) && smtp->RcptTo(own) && smtp->Data(mime::JoinLines(lines, true)))) {
                // Leave no half transaction for the next notice; a session that cannot even do that is
                // given up, and the next notice opens a new one with its own account.
                if (!smtp->Command("RSET", {250})) smtp.reset();
            }
        }
    }
    if (smtp) smtp->Quit();
}

} // namespace ntg
