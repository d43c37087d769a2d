/*
 * Answers HTTP requests as the web-mail service would, building the pages from accounts kept in
 * memory. A request first loses the prefix, then is matched by path: the log-in pages need no
 * cookie, while the inbox, message, delete and log-out requests need the sid cookie that a
 * successful log-in hands out. That cookie leads to a user name and from there to the account,
 * whose set of deleted ids decides what the inbox lists. The server's threads and the test share
 * this state, so the entry points take the mutex and the helpers below them rely on it being held.
 */
#include "ntg/engine/mailbox/tests/fake_webmail.h"

#include <algorithm>
#include <cctype>

#include "platform/text/text.h"

namespace ntg::testing {
namespace {

using inet::testing::HttpReply;
using inet::testing::HttpRequest;
using inet::testing::Page;

// Works character by character on the source text, so the "&" of an entity just written is not
// escaped again: "a<b&c" becomes "a&lt;b&amp;c".
std::string Escape(std::string_view text) {
    std::string html;
    for (const char c : text) {
        switch (c) {
            case '<': html += "&lt;"; break;
            case '>': html += "&gt;"; break;
            case '"': html += "&quot;"; break;
            case '&': html += "&amp;"; break;
            default: html += c;
        }
    }
    return html;
}

// A "%" without two hex digits after it stays as it is: "a+b%26c%4" gives "a b&c%4".
std::string PercentDecode(std::string_view text) {
    std::string decoded;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            decoded += ' ';
        } else if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
                   std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            decoded += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else {
            decoded += text[i];
        }
    }
    return decoded;
}

std::string CookieOf(const HttpRequest& request) {
    const std::string cookie = request.Header("Cookie");
    const auto at = cookie.find("sid=");
    // When no ";" follows, find gives npos and the count stays huge, which substr cuts down to the
    // end of the text.
    return at == std::string::npos ? std::string() : cookie.substr(at + 4, cookie.find(';', at) - at - 4);
}

}  // namespace

// Splits at "&" and "=" before decoding, so an encoded "%26" inside a value does not start a new
// pair. "msg=1&msg=3&x" gives msg twice and x with an empty value; repeated names are why the
// result is a multimap.
std::multimap<std::string, std::string> DecodeForm(std::string_view form) {
    std::multimap<std::string, std::string> fields;
    while (!form.empty()) {
        const std::string_view pair = form.substr(0, form.find('&'));
        // The last pair has no "&" behind it, so the extra 1 is capped at what is left.
        form.remove_prefix(std::min(form.size(), pair.size() + 1));
        const auto equals = pair.find('=');
        fields.emplace(PercentDecode(pair.substr(0, equals)),
                       equals == std::string_view::npos ? std::string() : PercentDecode(pair.substr(equals + 1)));
    }
    return fields;
}

// Members are built in the order of their declaration, so the options, the mutex and the maps
// exist before the server can call Answer.
FakeWebmail::FakeWebmail(FakeWebmailOptions options)
    : options_(std::move(options)), server_([this](const HttpRequest& r) { return Answer(r); }) {}

void FakeWebmail::AddAccount(const std::string& user, const std::string& password, std::vector<FakeMessage> messages) {
    std::lock_guard lock(mutex_);
    // Adding a user again replaces the whole account: its deleted ids and its retry flag start
    // afresh.
    accounts_[user] = Account{password, std::move(messages), {}, false};
}

// An id is the message's place in the account, from 1, and does not move when others are deleted:
// with three messages and id 1 deleted, the result is 2, 3. The caller holds the mutex.
std::vector<int> FakeWebmail::Listed(const Account& account) const {
    std::vector<int> ids;
    for (int id = 1; id <= static_cast<int>(account.messages.size()); ++id) {
        if (!account.deleted.contains(id)) {
            ids.push_back(id);
        }
    }
    return ids;
}

std::vector<int> FakeWebmail::Remaining(const std::string& user) {
    std::lock_guard lock(mutex_);
    return Listed(accounts_[user]);
}

// The hidden field's blank and "&amp;" make the session carry a value that needs form encoding.
// The action is written without the prefix, because the session puts "/..." links on its base
// address, which already has it.
HttpReply FakeWebmail::LoginPage(const std::string& action) const {
    return Page(std::string("<html><body><p>Log in to Qex Mail</p>\n") + "<form name=\"login\" " +
                (options_.postForm ? "method=\"post\" " : "") + "action=\"" + action + "\">\n" +
                "<input type=\"text\" name=\"username\" size=20>\n"
                "<input type=\"password\" name=\"password\" size=20>\n"
                "<input type=\"hidden\" name=\"lang\" value=\"en us&amp;gb\">\n"
                "<input type=\"submit\" value=\"Log in\">\n"
                "</form></body></html>\n");
}

// Called with the mutex held, so it must not lock again.
HttpReply FakeWebmail::Inbox(const std::string& user) {
    const std::vector<int> listed = Listed(accounts_[user]);
    // The offset changes the welcome text alone. With three messages and an offset of -1 the text
    // says 2 above three links, the mismatch that makes Login return false.
    const int count = static_cast<int>(listed.size()) + options_.countOffset;
    std::string page = "<html><body>\n<b>Welcome " + user + "! You have " + std::to_string(count) + " new message" +
                       (count == 1 ? "" : "s") + ".</b>\n<table>\n";
    for (const int id : listed) {
        page += "<tr><td><a href=\"/mail.dci?id=" + std::to_string(id) + "&box=inbox&read=1\">Message " +
                std::to_string(id) + "</a></td></tr>\n";
    }
    page += "</table>\n<form name=\"inbox\" method=\"post\" action=\"/mail.dci\">\n"
            "<input type=\"hidden\" name=\"count\" value=\"" + std::to_string(listed.size()) + "\">\n"
            "<input type=\"hidden\" name=\"number\" value=\"0\">\n"
            "<input type=\"hidden\" name=\"box\" value=\"inbox\">\n"
            "<input type=\"hidden\" name=\"list\" value=\"new mail\">\n"
            "</form>\n</body></html>\n";
    return Page(page);
}

HttpReply FakeWebmail::Answer(const HttpRequest& request) {
    std::lock_guard lock(mutex_);
    // The lambda gives the many returns one way out, so that the contentLength switch is applied
    // to whichever reply was chosen.
    HttpReply reply = [&]() -> HttpReply {
        std::string target = request.target;
        if (!target.starts_with(options_.prefix)) {
            return Page("not here", 404);
        }
        target.erase(0, options_.prefix.size());
        const std::string path = target.substr(0, target.find('?'));
        // "/mail.dci?id=3&box=inbox" splits into "/mail.dci" and "id=3&box=inbox"; without a "?"
        // the path is the whole target and the query stays empty.
        const std::string query = path.size() < target.size() ? target.substr(path.size() + 1) : "";

        if (path.empty() || path == "/") {
            // With endlessForms the form leads to /again.dci, which answers with a form leading to
            // itself, so the session can stop only at its own page limit.
            return LoginPage(options_.endlessForms ? "/again.dci" : "/login.dci");
        }
        if (path == "/again.dci") {
            return LoginPage("/again.dci");
        }
        if (path.starts_with("/login/")) {
            return LoginPage("/login.dci");
        }
        if (path == "/login.dci") {
            // The fields arrive in the body or the query, depending on whether the form named the
            // post method.
            const auto fields = DecodeForm(request.method == "POST" ? request.body : query);
            const auto user = fields.find("username");
            const auto password = fields.find("password");
            const auto account = user == fields.end() ? accounts_.end() : accounts_.find(user->second);
            if (account == accounts_.end() || password == fields.end() || account->second.password != password->second) {
                return Page("<p>Incorrect name and/or password, please re-enter</p>");
            }
            if (options_.retryFirst && !account->second.retried) {
                // Set before the retry page goes out, so the log-in made through its link gets
                // past this branch.
                account->second.retried = true;
                return Page("<p>Your session expired. Click <a href=\"" + BaseUrl() +
                            "/login/0123456789ABCDEF0123456789ABCDEF\">here</a> to try again.<br></p>");
            }
            const std::string sid = "s" + std::to_string(nextSession_++);
            sessions_[sid] = user->second;
            // Unlike the page links, the redirect carries the prefix, since its path starts at the
            // server's root rather than at the session's base address.
            HttpReply redirect = inet::testing::Redirect(options_.prefix + "/mail.dci?box=inbox&tabs=yes");
            redirect.headers.emplace_back("Set-Cookie", "sid=" + sid + "; Path=/");
            return redirect;
        }
        const auto session = sessions_.find(CookieOf(request));
        if (path != "/mail.dci" || session == sessions_.end()) {
            // A request without a live cookie gets the log-in form instead of an error, also after
            // log-out.
            return LoginPage("/login.dci");
        }
        Account& account = accounts_[session->second];
        if (query == "logout&langid=1") {
            sessions_.erase(session);
            return Page("<p>You have logged out.</p>");
        }
        if (request.method == "POST") {
            // The posted msg values are places in the inbox as listed, not ids, and the list is
            // taken once before any deletion. With id 1 already gone the list is 2, 3, so msg=1
            // and msg=2 delete ids 2 and 3.
            const std::vector<int> listed = Listed(account);
            const auto fields = DecodeForm(request.body);
            for (auto [at, end] = fields.equal_range("msg"); at != end; ++at) {
                account.deleted.insert(listed.at(static_cast<std::size_t>(std::stoi(at->second)) - 1));
            }
            return Inbox(session->second);
        }
        if (query == "box=inbox&tabs=yes") {
            return Inbox(session->second);
        }
        const auto fields = DecodeForm(query);
        const auto id = fields.find("id");
        if (id == fields.end()) {
            return Page("?", 404);
        }
        const int number = std::stoi(id->second);
        // Answered ahead of the failure count, so a "keep as new" request does not use up a
        // planned failure.
        if (fields.contains("keep")) {
            return Page("<p>Kept as new.</p>");
        }
        if (failures_[number] > 0) {
            // A count of 2 gives two cut pages, and the third request gets the whole one.
            --failures_[number];
            HttpReply cut = Page("<html><body><pre>--------------------Headers --------------------\n");
            cut.cutAfter = 20;
            return cut;
        }
        const FakeMessage& message = account.messages.at(static_cast<std::size_t>(number) - 1);
        std::string page = "<html><body>\n";
        if (message.rows) {
            page += "<table>\n";
            for (const auto& [name, value] : message.header) {
                page += "<tr>\n<td valign=top><tt><nobr>" + Escape(name) + ":</nobr></tt></td>\n<td width=5>&nbsp;</td>\n"
                        "<td valign=top><tt>" + Escape(value) + "</tt></td>\n</tr>\n";
            }
            page += "</table>\n";
        } else {
            page += "<pre>--------------------Headers --------------------\n";
            for (std::size_t i = 0; i < message.header.size(); ++i) {
                // The break stands before every field but the first, so none trails the last one.
                page += (i ? "\n<br>" : "") + Escape(message.header[i].first) + ": " + Escape(message.header[i].second);
            }
            page += "\n</pre>\n";
        }
        page += "<a href=\"/mail.dci?id=" + id->second +
                "&amp;box=inbox&amp;keep=1\"><img src=\"/img/keep.gif\" border=\"0\" alt=\"Keep Message as New\"></a>\n"
                "</body></html>\n";
        // The finished page is converted as a whole, so the session has to recognise the bytes
        // without being told a charset.
        HttpReply reply = Page(message.cp1251 ? text::ToCp1251(page) : page);
        return reply;
    }();
    reply.contentLength = options_.contentLength;
    return reply;
}

}  // namespace ntg::testing
