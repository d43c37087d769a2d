#include "ntg/engine/complaints/bulk_error_messages.h"

#include "ntg/engine/complaints/complaint_sender.h"
#include "ntg/engine/complaints/message_templates.h"
#include "ntg/engine/mailbox/mailbox_session.h"
#include "ntg/engine/mailbox/session_factory.h"
#include "ntg/engine/records/data_module.h"
#include "ntg/engine/seams/seams.h"
#include "ntg/engine/settings/dialup.h"
#include "ntg/engine/settings/engine_settings.h"
#include "platform/dataset/table.h"
#include "platform/net/smtp_client.h"
#include "platform/text/text.h"

namespace ntg {
namespace {

// The SMTP time-out of the run, for connecting and for every reply.
constexpr std::chrono::milliseconds kSmtpTimeout{10000};

} // namespace

BulkErrorMessages::BulkErrorMessages(BulkEnvironment environment) : environment_(std::move(environment)) {}

std::string BulkErrorMessages::Translate(std::string_view key, std::string_view fallback) const {
    return environment_.sender.Translate(key, fallback);
}

dataset::Table& BulkErrorMessages::Box() const {
    return ForInBox ? environment_.dm.cdsInBox : environment_.dm.cdsDelBox;
}

std::optional<dataset::Record> BulkErrorMessages::FindAccount(std::int64_t id) const {
    const dataset::Table& accounts = environment_.dm.cdsAccounts;
    const auto row = accounts.Find("id", dataset::Value(id));
    if (!row) return std::nullopt;
    return accounts.Get(*row);
}

std::optional<BulkTaskStatus> BulkErrorMessages::Status(int group, Task task) const {
    const std::size_t index = static_cast<std::size_t>(group) * 4 + task;
    if (group < 0 || index >= statuses_.size()) return std::nullopt;
    return statuses_[index];
}

void BulkErrorMessages::Show() {
    if (shown_) return;
    shown_ = true;
    dataset::Table& box = Box();
    dataset::Batch quiet(box);
    box.SetIndex("idaccount");
    int selected = 0;
    for (const dataset::RowId row : box.Rows()) {
        const auto record = box.Get(row);
        if (!record || !(*record)["Selected"].AsBoolean()) continue;
        ++selected;
        const std::int64_t accountId = (*record)["idaccount"].AsInteger();
        if (!groups_.empty() && groups_.back().accountId == accountId) continue;

        const std::optional<dataset::Record> account = FindAccount(accountId);
        const auto field = [&](std::string_view name) { return account ? (*account)[name].AsText() : std::string(); };
        const std::string connect =
            text::ReplaceAllNoCase(Translate("StatusErrorMessageSend.Messages.Connect2Pop3", "Connect to <Proto> server"),
                                   "<Proto>", field("proto"));
        Group group{accountId, 0};
        group.firstTask = environment_.view.AddTask(connect + "  " + field("host"));
        environment_.view.AddTask(Translate("StatusErrorMessageSend.Messages.RetrieveHeaders", "Retrive headers from") +
                                  "  " + field("host"));
        environment_.view.AddTask(Translate("StatusErrorMessageSend.Messages.Connect2SMTP", "Connecting to SMTP") +
                                  "  " + field("smtp_host"));
        environment_.view.AddTask(Translate("StatusErrorMessageSend.Messages.SendError", "Send error messages to") +
                                  "  " + field("smtp_host"));
        groupOfAccount_[accountId] = groups_.size();
        groups_.push_back(group);
        statuses_.resize(statuses_.size() + 4);
    }
    environment_.view.SetProgressMaximum(2 * selected);
}

const BulkErrorMessages::Group* BulkErrorMessages::GroupOf(const dataset::Record& row) const {
    if (!row["Selected"].AsBoolean()) return nullptr;
    const auto group = groupOfAccount_.find(row["idaccount"].AsInteger());
    return group == groupOfAccount_.end() ? nullptr : &groups_[group->second];
}

void BulkErrorMessages::SetStatus(const Group& group, Task task, BulkTaskStatus status) {
    const std::size_t index = static_cast<std::size_t>(&group - groups_.data()) * 4 + task;
    // Each row of a group sets the group's one fetch and send row: a failure once shown stays,
    // so that a later success cannot hide it.
    if (statuses_[index] != BulkTaskStatus::Error) {
        statuses_[index] = status;
        const std::string text = status == BulkTaskStatus::Run  ? Translate("StatusErrorMessageSend.Messages.Run", "Run")
                                 : status == BulkTaskStatus::Done ? Translate("StatusErrorMessageSend.Messages.Done", "Done")
                                                                  : Translate("StatusErrorMessageSend.Messages.Error", "Error");
        environment_.view.SetTaskStatus(group.firstTask + task, status, text);
    }
    environment_.host.ProcessMessages();
}

bool BulkErrorMessages::StopForAbort() {
    if (!aborted_) return false;
    environment_.view.SetAbortEnabled(false);
    environment_.view.SetCloseEnabled(true);
    return true;
}

void BulkErrorMessages::Run() {
    if (ran_) return;
    ran_ = true;
    Show();
    running_ = true;
    struct Finish {
        BulkErrorMessages& run;
        ~Finish() {
            run.running_ = false;
            run.environment_.view.SetAbortEnabled(false);
            run.environment_.view.SetCloseEnabled(true);
        }
    } finish{*this};
    RetrieveSelected();
    SendSelected();
}

void BulkErrorMessages::RetrieveSelected() {
    dataset::Table& box = Box();
    dataset::Batch quiet(box);
    box.SetIndex("idaccount");
    const Group* current = nullptr;
    std::unique_ptr<MailboxSession> session;
    bool loggedIn = false;
    const auto closeSession = [&] {
        if (session && loggedIn) session->Logout();
        session.reset();
        loggedIn = false;
    };
    for (const dataset::RowId row : box.Rows()) {
        if (StopForAbort()) break;
        const auto record = box.Get(row);
        if (!record) continue;
        const Group* group = GroupOf(*record);
        if (!group) continue;
        if (group != current) {
            current = group;
            closeSession();
            SetStatus(*group, Connect, BulkTaskStatus::Run);
            // An account that is gone, or a protocol without a session kind, fails as a refused log-in does.
            if (const std::optional<dataset::Record> account = FindAccount(group->accountId)) {
                const std::string protocol = (*account)["proto"].AsText();
                session = environment_.createSession ? environment_.createSession(protocol)
                                                     : CreateMailboxAdapter(protocol);
                if (session) {
                    ConfigureSession(*session, *account);
                    loggedIn = session->Login();
                }
            }
            if (!loggedIn) {
                SetStatus(*group, Connect, BulkTaskStatus::Error);
                break;
            }
            SetStatus(*group, Connect, BulkTaskStatus::Done);
        }
        SetStatus(*group, Fetch, BulkTaskStatus::Run);
        const std::optional<std::string> message =
            RetrieveMessage(*session, environment_.locateMessage, group->accountId,
                            static_cast<int>((*record)["messagenum"].AsInteger()));
        if (!message) {
            SetStatus(*group, Fetch, BulkTaskStatus::Error);
            continue;
        }
        SetStatus(*group, Fetch, BulkTaskStatus::Done);
        box.SetField(row, "header", *message);
        environment_.view.StepProgress();
    }
    closeSession();
}

void BulkErrorMessages::SendSelected() {
    ComplaintSender& sender = environment_.sender;
    DialScope dial(sender.Environment().dialer);
    const bool builtIn = sender.Environment().settings.BuiltInSmtp;
    dataset::Table& box = Box();
    dataset::Batch quiet(box);
    box.SetIndex("idaccount");
    const Group* current = nullptr;
    std::optional<dataset::Record> account;
    net::SmtpClient smtp;
    smtp.SetTimeouts(kSmtpTimeout, kSmtpTimeout);
    bool smtpOpen = false;
    for (const dataset::RowId row : box.Rows()) {
        if (StopForAbort()) break;
        const auto record = box.Get(row);
        if (!record) continue;
        const Group* group = GroupOf(*record);
        if (!group) continue;
        if (group != current) {
            current = group;
            if (smtpOpen) smtp.Quit();
            smtpOpen = false;
            SetStatus(*group, Smtp, BulkTaskStatus::Run);
            account = FindAccount(group->accountId);
            // The built-in sender is used precisely when no SMTP server is: there is nobody to log in to.
            if (account && !builtIn) smtpOpen = OpenAccountSmtp(smtp, *account, sender.Environment().policy);
            if (!account || (!builtIn && !smtpOpen)) {
                smtp.Quit();
                SetStatus(*group, Smtp, BulkTaskStatus::Error);
                break;
            }
            SetStatus(*group, Smtp, BulkTaskStatus::Done);
        }
        SetStatus(*group, Send, BulkTaskStatus::Run);
        const std::string from = (*record)["from"].AsText();
        const std::vector<std::string> lines =
            sender.ErrorMessage(*account, from, DateText((*record)["date"]), (*record)["header"].TextView());
        const std::string envelopeSender = ComplaintSender::ErrorMessageSender(*account);
        const std::vector<std::string> recipients{SenderAddress(from)};
        const Delivery delivery = builtIn ? SendDirect(envelopeSender, recipients, lines)
                                          : SendOverSmtp(smtp, envelopeSender, recipients, lines);
        SetStatus(*group, Send, delivery.Delivered() ? BulkTaskStatus::Done : BulkTaskStatus::Error);
        environment_.view.StepProgress();
    }
    if (smtpOpen) smtp.Quit();
}

} // namespace ntg
