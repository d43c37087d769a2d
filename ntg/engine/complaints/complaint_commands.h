// The complaint window's work without its widgets: the lists it shows for a
// message, the whois check, fetching the message, and its three send commands
// with their message boxes. The window owns one, sets the message fields
// before it is shown (the Complain actions fill them), and hands in what its
// edits, memos and check lists hold; it only shows results and switches its
// pages on and off through the environment.
#pragma once

#include "ntg/engine/complaints/account_sessions.h"
#include "ntg/engine/complaints/complaint_sender.h"
#include "ntg/engine/complaints/whois_service.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dataset {
class Record;
class Table;
}

namespace ntg {

class JobHost;
class MailboxSession;

// What one complaint page holds.
struct ComplaintPage {
    std::string Subject;                 // the subject edit
    std::vector<std::string> Text;       // the lines of the text memo
    bool AppendOriginalSubject = true;   // "Appned original subject"
    bool IncludeOriginalMessage = true;  // "Include original message"
};

// The message route of the admin page: the public IPv4 addresses written in
// `messageText`, in ascending text order, each once.
std::vector<std::string> MessageRoute(std::string_view messageText);

// The user page's addresses: every distinct e-mail address written in
// `messageText`, sorted without regard to case. Addresses that differ only in
// case are one mailbox to the user, so they are listed once, as first written.
std::vector<std::string> UserAddresses(std::string_view messageText);

// The complaint message, header and body: "From: " the envelope sender, "To: "
// the recipients joined by ", ", "Subject: " the page's subject (followed
// directly by "(" + the original subject + ")" when the page says so), an empty
// line and the page's text; when the page includes the original message, an
// empty line, "--- Below this line is a copy of the message." and the message.
// The From, To and Subject values are single lines, so text from a decoded
// header cannot add a header line.
std::vector<std::string> ComplaintText(std::string_view envelopeSender, const std::vector<std::string>& recipients,
                                       const ComplaintPage& page, std::string_view originalSubject,
                                       std::string_view messageText);

struct ComplaintWindowEnvironment {
    // MessageText, the error template, the delivery and the boxes (MailJobs::Complaints()).
    ComplaintSender& sender;
    // The current identity's accounts (cdsAccounts), where AccountId is found.
    const dataset::Table& accounts;
    // The hour-glass cursor.
    JobHost& host;
    // The window's page control, off while a command works.
    std::function<void(bool enabled)> enablePages{};
    // A new session for an account's protocol code, or none. Empty: CreateMailboxAdapter.
    std::function<std::unique_ptr<MailboxSession>(std::string_view protocol)> createSession{};
    // The program passes MailJobs::LocateMessage, so that a message that moved
    // since the check is never quoted in its place. Empty: the number as it is.
    MessageLocator locateMessage{};
    WhoisSettings whois{};
};

class ComplaintCommands {
public:
    explicit ComplaintCommands(ComplaintWindowEnvironment environment);

    // The message the window answers, set by its caller before showing it.
    std::string SenderText;       // the From text
    std::string DateText;         // the date as text
    std::int64_t AccountId = 0;   // the account that holds the message
    int MessageNumber = 0;        // its number there, as the last check numbered it
    std::string OwnEmail;         // that account's address, sender of the complaints
    std::string OriginalSubject;  // the message's subject
    // The stored header, or the whole message once fetched.
    std::string& MessageText() { return environment_.sender.MessageText; }

    // The whois check of one address of the route: pages off, dial, ask whois;
    // `showWhoisText` gets the answer, and an empty answer then gets the
    // "NO COMPLAINT" box; hang up, pages on. Returns the abuse addresses.
    std::vector<std::string> Check(std::string_view address,
                                   const std::function<void(const std::string& whoisText)>& showWhoisText);

    // Fetches the whole message into MessageText (emptied first). On failure
    // the "Retrive message error" box and false; while the blocking mail
    // client runs, false after its refusal alone.
    bool FetchMessage();

    // The three send commands: refuse while the blocking mail client runs, or
    // without an SMTP server for the account and without the built-in sender
    // ("SMTP_Error" box); pages off; fetch the message when MessageText is
    // empty; dial; send; the success box only when every recipient and the
    // message were accepted, else the "SMTP send error" box with the refused
    // address and the server's reply; hang up; pages on.
    // The complaints go from the address of OwnEmail to the checked addresses.
    SendResult SendAdminComplaint(const ComplaintPage& page, const std::vector<std::string>& checkedAddresses);
    SendResult SendUserComplaint(const ComplaintPage& page, const std::vector<std::string>& checkedAddresses);
    // The "User unknown" error message to the address of SenderText.
    SendResult SendErrorMessage();

private:
    struct Outgoing {
        std::string sender;
        std::vector<std::string> recipients;
        std::vector<std::string> lines;
    };
    struct SuccessBox {
        std::string text;
        std::string caption;
    };

    SendResult Send(const std::function<Outgoing(const dataset::Record& account)>& build, const SuccessBox& success);
    SendResult SendComplaint(const ComplaintPage& page, const std::vector<std::string>& checkedAddresses,
                             const SuccessBox& success);
    std::optional<dataset::Record> Account() const;
    void EnablePages(bool enabled) const;
    std::string Translate(std::string_view key, std::string_view fallback) const;

    ComplaintWindowEnvironment environment_;
};

} // namespace ntg
