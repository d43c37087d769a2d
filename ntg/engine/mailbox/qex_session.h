// The web-mail session: the mailbox operations over the pages of the Qex web-mail service, which
// has no mail protocol. Log-in goes through the service's HTML forms, the welcome page lists the
// new messages, a message's page shows its header, and log-out posts the inbox's delete form for
// the messages marked by Dele.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ntg/engine/mailbox/mailbox_session.h"
#include "ntg/engine/mailbox/session_assertion.h"
#include "platform/inet/http_client.h"
#include "platform/regex/regex.h"

namespace ntg {

// Where the service lives until a setting says otherwise. The placeholder is in the domain kept
// for examples, so that nothing (no password above all) goes anywhere before the address is set.
inline constexpr std::string_view kQexDefaultServiceUrl = "https://mail.qex.example";

// The service's base address for log-ins from now on: an http:// or https:// URL; trailing "/"
// are dropped and an empty text restores the default. Shared by every session of the process.
void SetQexServiceUrl(std::string_view url);
std::string QexServiceUrl();

// The value of name= in an HTML tag text: the first "name=" (exact case); a quoted value runs to
// the next double quote, any other to the next blank, either to the end of the text when that is
// missing. Blanks of the value become "+". Empty when the tag has no such attribute.
std::string GetAttributeValue(std::string_view tag, std::string_view name);

// Where the session reads attribute values; the web-mail library's host supplies its own.
using AttributeReader = std::string (*)(std::string_view tag, std::string_view name);

struct TQexMessage {
    bool Retrieved = false;   // Header holds what the message's page showed
    bool DeleteMark = false;  // delete at Logout
    std::string Url;          // the message's page
    std::string Header;       // its header lines, CR LF between them
};

class TQexSend : public MailboxSession {
public:
    // Pages are followed at most this often in one log-in before it fails.
    static constexpr int kMaxLoginPages = 10;
    // A page larger than this is not read.
    static constexpr std::size_t kMaxPageBytes = std::size_t{8} << 20;
    // Texts of the errors raised by List(n) and Top(n, k) for what the service cannot do.
    static constexpr const char* kListAssertion = "Supported only \"LIST 0\" or \"LIST\" commands.";
    static constexpr const char* kTopAssertion = "Supported only \"TOP N 0\" command.";

    explicit TQexSend(AttributeReader attributeValue = GetAttributeValue);

    // Forgets every cookie, then follows the service's pages (forms, retry links) up to the
    // welcome page and takes the message links from it. True when there is one link per new
    // message the welcome text counts.
    bool Login() override;
    // Posts the delete form when a message is marked, leaves the service and forgets the
    // messages and cookies.
    void Logout() override;
    bool Reset() override;  // clears every delete mark
    bool NoOp() override;   // true; the service has nothing to keep alive
    bool Stat() override;   // size = count: the pages tell no sizes
    // Only List(0): "n 1" for every message, then "."; any other number throws SessionAssertion.
    bool List(int number) override;
    // Reads message n's header from its page (once per log-in; later calls use the copy) into
    // FullResult and ResultString. False for an unknown number or a page that could not be fetched.
    bool Retr(int number) override;
    bool Dele(int number) override;  // marks message n for Logout
    // Only Top(n, 0): the header lines, then "."; other line counts throw SessionAssertion.
    bool Top(int number, int bodyLines) override;
    bool Uidl(int number) override;  // true, nothing done: the pages give no unique ids

    const std::vector<TQexMessage>& Messages() const { return messages_; }

private:
    // The page text (UTF-8); nullopt when the transfer failed. `formBody` makes it a form POST.
    std::optional<std::string> Fetch(const std::string& url, const std::string* formBody = nullptr);

    struct Form {
        bool post = false;
        std::string action;
        std::string fields;  // name=value pairs joined by "&", form-encoded
    };
    Form ParseForm(std::string_view page, std::string_view pageUrl);
    std::string Attribute(std::string_view tag, std::string_view name) const;
    // The link as an absolute URL: "/..." on the base address, "" the page itself, "x" beside it.
    std::string Resolve(std::string_view link, std::string_view pageUrl) const;
    // Finds `pattern` with the session's modifiers as they stand.
    std::optional<regex::Match> Find(std::string_view pattern, std::string_view page) const;
    bool Fail(std::string reason);

    AttributeReader attributeValue_;
    inet::HttpSession http_;
    // Modifiers carry over from step to step, as on one expression object used by every step.
    regex::Modifiers modifiers_;
    std::string baseUrl_;   // taken at log-in
    std::string pageUrl_;   // where the last page came from, after redirects
    std::string fetchError_;  // why the last page did not arrive; never holds its URL
    std::vector<TQexMessage> messages_;
};

}  // namespace ntg
