#include "ntg/engine/complaints/complaint_commands.h"

#include "ntg/engine/complaints/message_templates.h"
#include "ntg/engine/mailbox/mailbox_session.h"
#include "ntg/engine/mailbox/session_factory.h"
#include "ntg/engine/seams/seams.h"
#include "ntg/engine/settings/dialup.h"
#include "ntg/engine/settings/engine_settings.h"
#include "platform/dataset/table.h"
#include "platform/mime/mime.h"
#include "platform/regex/regex.h"
#include "platform/text/text.h"

#include <algorithm>
#include <set>

namespace ntg {
namespace {

// The hour-glass for a scope.
class BusyScope {
public:
    explicit BusyScope(JobHost& host) : host_(host) { host_.SetBusy(true); }
    ~BusyScope() { host_.SetBusy(false); }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    JobHost& host_;
};

std::string Joined(const std::vector<std::string>& parts, std::string_view separator) {
    std::string joined;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) joined += separator;
        joined += parts[i];
    }
    return joined;
}

} // namespace

std::vector<std::string> MessageRoute(std::string_view messageText) {
    const std::vector<std::string> found = ExtractPublicIPs(messageText);
    const std::set<std::string> route(found.begin(), found.end());
    return {route.begin(), route.end()};
}

std::vector<std::string> UserAddresses(std::string_view messageText) {
    static const regex::Regex kAddress(R"([_a-zA-Z\d\-\.]+@([_a-zA-Z\d\-]+(\.[_a-zA-Z\d\-]+)+))", "-ig");
    std::vector<std::string> addresses;
    for (const regex::Match& match : kAddress.FindAll(messageText)) {
        const std::string_view address = match.Str();
        const bool known = std::any_of(addresses.begin(), addresses.end(),
                                       [&](const std::string& a) { return text::SameText(a, address); });
        if (!known) addresses.emplace_back(address);
    }
    // Stable, so that equal keys keep the order they were found in.
    std::stable_sort(addresses.begin(), addresses.end(),
                     [](const std::string& a, const std::string& b) { return text::CompareText(a, b) < 0; });
    return addresses;
}

std::vector<std::string> ComplaintText(std::string_view envelopeSender, const std::vector<std::string>& recipients,
                                       const ComplaintPage& page, std::string_view originalSubject,
                                       std::string_view messageText) {
    std::string subject = page.Subject;
    if (page.AppendOriginalSubject) {
        subject += "(";
        subject += originalSubject;
        subject += ")";
    }
    std::string message = "From: " + SingleLine(envelopeSender) + "\r\n" +
                          "To: " + SingleLine(Joined(recipients, ", ")) + "\r\n" +
                          "Subject: " + SingleLine(subject) + "\r\n\r\n";
    for (const auto& line : page.Text) message += line + "\r\n";
    if (page.IncludeOriginalMessage) {
        message += "\r\n\r\n--- Below this line is a copy of the message.\r\n";
        message += messageText;
    }
    return mime::SplitLines(message);
}

ComplaintCommands::ComplaintCommands(ComplaintWindowEnvironment environment) : environment_(std::move(environment)) {}

std::string ComplaintCommands::Translate(std::string_view key, std::string_view fallback) const {
    return environment_.sender.Translate(key, fallback);
}

void ComplaintCommands::EnablePages(bool enabled) const {
    if (environment_.enablePages) environment_.enablePages(enabled);
}

std::optional<dataset::Record> ComplaintCommands::Account() const {
    const auto row = environment_.accounts.Find("id", dataset::Value(AccountId));
    if (!row) return std::nullopt;
    return environment_.accounts.Get(*row);
}

std::vector<std::string> ComplaintCommands::Check(
    std::string_view address, const std::function<void(const std::string& whoisText)>& showWhoisText) {
    EnablePages(false);
    AbuseLookup lookup;
    {
        DialScope dial(environment_.sender.Environment().dialer);
        BusyScope busy(environment_.host);
        lookup = FindAbuseAddresses(address, environment_.whois);
        if (showWhoisText) showWhoisText(lookup.WhoisText);
        if (mime::SplitLines(lookup.WhoisText).empty())
            environment_.sender.Environment().prompter.Error(Translate("no_complaint", "NO COMPLAINT"),
                                                             Translate("error", "Error"));
    }
    EnablePages(true);
    return lookup.Addresses;
}

bool ComplaintCommands::FetchMessage() {
    MessageText().clear();
    const std::optional<dataset::Record> account = Account();
    std::unique_ptr<MailboxSession> session;
    if (account) {
        const std::string protocol = (*account)["proto"].AsText();
        session = environment_.createSession ? environment_.createSession(protocol) : CreateMailboxAdapter(protocol);
        if (session) ConfigureSession(*session, *account);
    }
    if (environment_.sender.MailClientRuns()) return false;
    // A missing account or protocol fails as a refused log-in does; a message that cannot be
    // found or fetched is a failure too, never an empty success.
    if (session && session->Login()) {
        std::optional<std::string> message =
            RetrieveMessage(*session, environment_.locateMessage, AccountId, MessageNumber);
        session->Logout();
        if (message) {
            MessageText() = std::move(*message);
            return true;
        }
    }
    environment_.sender.Environment().prompter.Error(Translate("ntgComplaint.RetriveMessageError", "Retrive message error"),
                                                     Translate("ntgComplaint.Error", "Error"));
    return false;
}

SendResult ComplaintCommands::Send(const std::function<Outgoing(const dataset::Record& account)>& build,
                                   const SuccessBox& success) {
    ComplaintSender& sender = environment_.sender;
    if (sender.MailClientRuns()) return SendResult::MailClientRuns;
    // Without its account there is no server to send through, nor a host to bounce from.
    const std::optional<dataset::Record> account = Account();
    if (!account ||
        (text::Trim((*account)["smtp_host"].TextView()).empty() && !sender.Environment().settings.BuiltInSmtp)) {
        sender.ShowNoSmtpServer();
        return SendResult::NoSmtpServer;
    }
    EnablePages(false);
    if (MessageText().empty()) {
        BusyScope busy(environment_.host);
        FetchMessage();  // on failure the message stays empty, and its box said so
    }
    Delivery delivery;
    {
        DialScope dial(sender.Environment().dialer);
        {
            BusyScope busy(environment_.host);
            const Outgoing outgoing = build(*account);
            delivery = sender.Deliver(*account, outgoing.sender, outgoing.recipients, outgoing.lines);
        }
        switch (delivery.result) {
        case SendResult::Delivered:
            sender.Environment().prompter.Information(success.text, success.caption);
            break;
        case SendResult::NoSmtpServer:
            sender.ShowNoSmtpServer();
            break;
        default:
            sender.ShowSendError(delivery);
            break;
        }
    }
    EnablePages(true);
    return delivery.result;
}

SendResult ComplaintCommands::SendComplaint(const ComplaintPage& page,
                                            const std::vector<std::string>& checkedAddresses,
                                            const SuccessBox& success) {
    return Send(
        [&](const dataset::Record&) {
            const std::string from = SenderAddress(OwnEmail);
            return Outgoing{from, checkedAddresses,
                            ComplaintText(from, checkedAddresses, page, OriginalSubject, MessageText())};
        },
        success);
}

SendResult ComplaintCommands::SendAdminComplaint(const ComplaintPage& page,
                                                 const std::vector<std::string>& checkedAddresses) {
    return SendComplaint(page, checkedAddresses,
                         {Translate("ntgComplaint.AdminMessageSent", "Admin message sent."),
                          Translate("ntgComplaint.Information", "Information")});
}

SendResult ComplaintCommands::SendUserComplaint(const ComplaintPage& page,
                                                const std::vector<std::string>& checkedAddresses) {
    return SendComplaint(page, checkedAddresses,
                         {Translate("ntgComplaint.UserMessageSent", "User message sent."),
                          Translate("ntgComplaint.Information", "Information")});
}

SendResult ComplaintCommands::SendErrorMessage() {
    return Send(
        [&](const dataset::Record& account) {
            return Outgoing{ComplaintSender::ErrorMessageSender(account),
                            {SenderAddress(SenderText)},
                            environment_.sender.ErrorMessage(account, SenderText, DateText, MessageText())};
        },
        {"Error message sent.", "Information"});
}

} // namespace ntg
