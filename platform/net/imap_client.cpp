#include "platform/net/imap_client.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <limits>

namespace net {
namespace {

constexpr std::string_view kLineBreakOrNul("\r\n\0", 3);
// Deeper nesting than any real BODYSTRUCTURE; beyond it an answer counts as garbled.
constexpr int kMaxListDepth = 64;

bool HasLineBreakOrNul(std::string_view text) { return text.find_first_of(kLineBreakOrNul) != text.npos; }

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool EqualNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return Upper(x) == Upper(y);
           });
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && EqualNoCase(text.substr(0, prefix.size()), prefix);
}

// The first word of a status text ("OK", "NO", "BAD", "PREAUTH", "BYE").
std::string_view FirstWord(std::string_view text) { return text.substr(0, text.find(' ')); }

// A plain decimal number without sign; nothing for anything else, overflow included.
std::optional<std::int64_t> Decimal(std::string_view text) {
    std::int64_t value = 0;
    if (text.empty() || text.front() < '0' || text.front() > '9') {
        return std::nullopt;
    }
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// The size announced by a line that ends in a literal marker "{n}"; nothing when it has none. A
// size too big to hold reads as the largest number, which the reply limit then refuses.
std::optional<std::uint64_t> LiteralSize(std::string_view line) {
    if (line.size() < 3 || line.back() != '}') {
        return std::nullopt;
    }
    const auto open = line.rfind('{');
    if (open == line.npos || open + 2 > line.size() - 1) {
        return std::nullopt;
    }
    const std::string_view digits = line.substr(open + 1, line.size() - open - 2);
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    std::uint64_t size = 0;
    if (std::from_chars(digits.data(), digits.data() + digits.size(), size).ec != std::errc()) {
        return std::numeric_limits<std::uint64_t>::max();
    }
    return size;
}

// The blank-separated names of a capability list.
std::vector<std::string> Names(std::string_view list) {
    std::vector<std::string> names;
    for (std::size_t at = 0; at < list.size();) {
        const std::size_t end = std::min(list.find(' ', at), list.size());
        if (end > at) {
            names.emplace_back(list.substr(at, end - at));
        }
        at = end + 1;
    }
    return names;
}

// The names of a "[CAPABILITY ...]" response code at the start of a status text.
std::optional<std::vector<std::string>> CapabilityCode(std::string_view status) {
    const auto space = status.find(' ');
    if (space == status.npos) {
        return std::nullopt;
    }
    std::string_view rest = status.substr(space + 1);
    if (!StartsWithNoCase(rest, "[CAPABILITY ")) {
        return std::nullopt;
    }
    const auto close = rest.find(']');
    return Names(rest.substr(12, close == rest.npos ? rest.npos : close - 12));
}

// Reads the parts of one untagged answer, literals included.
class Cursor {
public:
    explicit Cursor(std::string_view text) : text_(text) {}

    bool AtEnd() const { return at_ == text_.size(); }
    bool Take(char c) {
        if (at_ < text_.size() && text_[at_] == c) {
            ++at_;
            return true;
        }
        return false;
    }

    std::optional<std::int64_t> Number() {
        const std::size_t start = at_;
        while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') {
            ++at_;
        }
        return Decimal(text_.substr(start, at_ - start));
    }

    // An atom, with any "[...]" section it holds read whole: "RFC822.SIZE", "BODY[HEADER.FIELDS
    // (FROM)]<0>", "\Seen", "NIL", "442".
    bool Atom(std::string_view& atom) {
        const std::size_t start = at_;
        while (at_ < text_.size()) {
            const char c = text_[at_];
            if (c == '[') {
                const auto close = text_.find(']', at_);
                if (close == text_.npos || HasLineBreakOrNul(text_.substr(at_, close - at_))) {
                    return false;
                }
                at_ = close + 1;
                continue;
            }
            if (static_cast<unsigned char>(c) <= ' ' || c == 0x7f || c == '(' || c == ')' || c == '{' ||
                c == '"') {
                break;
            }
            ++at_;
        }
        atom = text_.substr(start, at_ - start);
        return !atom.empty();
    }

    // One value: a quoted string or literal (its text), NIL (empty), an atom or number (its
    // letters) or a parenthesised list (its text between the parentheses).
    bool Value(std::string& value, int depth = 0) {
        value.clear();
        if (at_ >= text_.size()) {
            return false;
        }
        switch (text_[at_]) {
        case '"': return Quoted(value);
        case '{': return Literal(value);
        case '(': {
            if (depth >= kMaxListDepth) {
                return false;
            }
            const std::size_t start = ++at_;
            std::string element;
            while (!Take(')')) {
                if (at_ > start && !Take(' ')) {
                    return false;
                }
                if (!Value(element, depth + 1)) {
                    return false;
                }
            }
            value.assign(text_.substr(start, at_ - 1 - start));
            return true;
        }
        default: {
            std::string_view atom;
            if (!Atom(atom)) {
                return false;
            }
            if (!EqualNoCase(atom, "NIL")) {
                value.assign(atom);
            }
            return true;
        }
        }
    }

private:
    bool Quoted(std::string& value) {
        for (++at_; at_ < text_.size(); ++at_) {
            char c = text_[at_];
            if (c == '"') {
                ++at_;
                return true;
            }
            if (c == '\\') {
                if (++at_ == text_.size()) {
                    return false;
                }
                c = text_[at_];
            }
            if (c == '\r' || c == '\n' || c == '\0') {
                return false;
            }
            value += c;
        }
        return false;
    }

    bool Literal(std::string& value) {
        ++at_;
        const auto size = Number();
        if (!size || !Take('}') || !Take('\r') || !Take('\n') ||
            static_cast<std::uint64_t>(*size) > text_.size() - at_) {
            return false;
        }
        value.assign(text_.substr(at_, static_cast<std::size_t>(*size)));
        at_ += static_cast<std::size_t>(*size);
        return true;
    }

    std::string_view text_;
    std::size_t at_ = 0;
};

// "* <n> EXISTS": the number of messages in the mailbox.
std::optional<std::int64_t> ExistsCount(std::string_view response) {
    if (!response.starts_with("* ")) {
        return std::nullopt;
    }
    response.remove_prefix(2);
    const auto space = response.find(' ');
    if (space == response.npos || !EqualNoCase(response.substr(space + 1), "EXISTS")) {
        return std::nullopt;
    }
    return Decimal(response.substr(0, space));
}

}  // namespace

std::optional<std::string> ImapString(std::string_view text) {
    if (HasLineBreakOrNul(text)) {
        return std::nullopt;
    }
    if (std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) > 0x7f; })) {
        return "{" + std::to_string(text.size()) + "}\r\n" + std::string(text);
    }
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') {
            quoted += '\\';
        }
        quoted += c;
    }
    return quoted + "\"";
}

std::optional<std::string> ImapFetchItem(std::string_view response, std::int64_t number, std::string_view item) {
    Cursor cursor(response);
    std::string_view word;
    if (!cursor.Take('*') || !cursor.Take(' ') || cursor.Number() != number || !cursor.Take(' ') ||
        !cursor.Atom(word) || !EqualNoCase(word, "FETCH") || !cursor.Take(' ') || !cursor.Take('(')) {
        return std::nullopt;
    }
    std::optional<std::string> found;
    std::string value;
    for (bool first = true; !cursor.Take(')'); first = false) {
        std::string_view name;
        if ((!first && !cursor.Take(' ')) || !cursor.Atom(name) || !cursor.Take(' ') || !cursor.Value(value)) {
            return std::nullopt;
        }
        if (!found && EqualNoCase(name, item)) {
            found = std::move(value);
        }
    }
    if (!cursor.AtEnd()) {
        return std::nullopt;
    }
    return found;
}

bool ImapClient::Drop(std::string error) {
    socket_.Close();
    error_ = std::move(error);
    return false;
}

bool ImapClient::Refuse(std::string error) {
    error_ = std::move(error);
    return false;
}

bool ImapClient::ReadResponse(std::string& response) {
    response.clear();
    std::string line;
    std::string literal;
    for (;;) {
        if (!socket_.ReadLine(line)) {
            return Drop(ErrorText(socket_.LastError()));
        }
        response += line;
        const auto size = LiteralSize(line);
        if (!size) {
            return true;
        }
        const auto count = std::min<std::uint64_t>(*size, std::numeric_limits<std::size_t>::max());
        if (!socket_.ReadBytes(static_cast<std::size_t>(count), literal)) {
            return Drop(ErrorText(socket_.LastError()));
        }
        response += "\r\n";
        response += literal;
    }
}

void ImapClient::Remember(std::string response) {
    if (StartsWithNoCase(response, "* CAPABILITY ")) {
        capabilities_ = Names(std::string_view(response).substr(13));
    } else if (StartsWithNoCase(response, "* OK ")) {
        if (auto names = CapabilityCode(std::string_view(response).substr(2))) {
            capabilities_ = std::move(*names);
        }
    }
    untagged_.push_back(std::move(response));
}

bool ImapClient::AwaitContinuation(const std::string& tag) {
    std::string response;
    for (;;) {
        if (!ReadResponse(response)) {
            return false;
        }
        if (response.starts_with("+")) {
            return true;
        }
        if (response.starts_with(tag + " ")) {
            status_ = response.substr(tag.size() + 1);
            return Refuse("");
        }
        if (!response.starts_with("* ")) {
            return Drop("garbled answer from the server");
        }
        Remember(std::move(response));
    }
}

bool ImapClient::Command(std::string_view text) {
    status_.clear();
    untagged_.clear();
    error_.clear();
    if (!socket_.IsConnected()) {
        return Refuse(ErrorText(Error::NotConnected));
    }
    char tag_text[16];
    std::snprintf(tag_text, sizeof tag_text, "A%03u", ++tag_number_);
    const std::string tag = tag_text;
    socket_.BeginReply();

    // The text holds CR LF only after a literal's "{n}": send up to there, wait for the server's
    // go-ahead, send the literal's bytes and go on with the rest.
    std::string pending = tag + " ";
    for (;;) {
        const auto line_end = text.find("\r\n");
        if (line_end == text.npos) {
            pending.append(text).append("\r\n");
            if (!socket_.Send(pending)) {
                return Drop(ErrorText(socket_.LastError()));
            }
            break;
        }
        const std::size_t size = static_cast<std::size_t>(LiteralSize(text.substr(0, line_end)).value_or(0));
        pending.append(text.substr(0, line_end + 2));
        if (!socket_.Send(pending)) {
            return Drop(ErrorText(socket_.LastError()));
        }
        pending.clear();
        if (!AwaitContinuation(tag)) {
            return false;
        }
        text.remove_prefix(line_end + 2);
        if (!socket_.Send(text.substr(0, size))) {
            return Drop(ErrorText(socket_.LastError()));
        }
        text.remove_prefix(std::min(size, text.size()));
    }

    std::string response;
    for (;;) {
        if (!ReadResponse(response)) {
            return false;
        }
        if (response.starts_with(tag + " ")) {
            status_ = response.substr(tag.size() + 1);
            if (auto names = CapabilityCode(status_)) {
                capabilities_ = std::move(*names);
            }
            return EqualNoCase(FirstWord(status_), "OK");
        }
        if (!response.starts_with("* ")) {
            return Drop("garbled answer from the server");
        }
        Remember(std::move(response));
    }
}

bool ImapClient::Connect(std::string_view host, std::string_view port) {
    status_.clear();
    untagged_.clear();
    error_.clear();
    capabilities_.clear();
    preauthenticated_ = false;
    selected_count_ = 0;
    socket_.SetReplyLimit(kMaxReplyBytes);
    if (!socket_.Connect(host, port)) {
        return Drop(ErrorText(socket_.LastError()));
    }
    socket_.BeginReply();
    std::string greeting;
    if (!ReadResponse(greeting)) {
        return false;
    }
    if (!greeting.starts_with("* ")) {
        return Drop("garbled greeting from the server");
    }
    status_ = greeting.substr(2);
    const std::string_view word = FirstWord(status_);
    preauthenticated_ = EqualNoCase(word, "PREAUTH");
    if (!preauthenticated_ && !EqualNoCase(word, "OK")) {
        return Drop("the server refused the connection");
    }
    if (auto names = CapabilityCode(status_)) {
        capabilities_ = std::move(*names);
    }
    return true;
}

bool ImapClient::Capability() { return Command("CAPABILITY"); }

bool ImapClient::HasCapability(std::string_view name) const {
    return std::any_of(capabilities_.begin(), capabilities_.end(),
                       [name](const std::string& capability) { return EqualNoCase(capability, name); });
}

bool ImapClient::Login(std::string_view user, std::string_view password) {
    const auto quoted_user = ImapString(user);
    const auto quoted_password = ImapString(password);
    if (!quoted_user || !quoted_password) {
        status_.clear();
        return Refuse("the user name or password holds a line break or NUL character");
    }
    const bool listed = Capability();
    if (!socket_.IsConnected()) {
        return false;
    }
    if (listed && std::none_of(capabilities_.begin(), capabilities_.end(), [](const std::string& capability) {
            return StartsWithNoCase(capability, "IMAP4rev1");
        })) {
        return Refuse("the server does not speak IMAP4rev1");
    }
    if (preauthenticated_) {
        return true;
    }
    // The server takes no plain-text password on this connection: sending it anyway would only
    // expose it.
    if (HasCapability("LOGINDISABLED")) {
        return Refuse("the server does not allow LOGIN on this connection (LOGINDISABLED)");
    }
    return Command("LOGIN " + *quoted_user + " " + *quoted_password);
}

bool ImapClient::Select(std::string_view mailbox) {
    selected_count_ = 0;
    const auto name = ImapString(mailbox);
    if (!name) {
        return Refuse("the mailbox name holds a line break or NUL character");
    }
    if (!Command("SELECT " + *name)) {
        return false;
    }
    for (const std::string& response : untagged_) {
        if (auto count = ExistsCount(response)) {
            selected_count_ = *count;
        }
    }
    return true;
}

bool ImapClient::Fetch(std::int64_t number, std::string_view items, std::string_view item, std::string& value) {
    value.clear();
    if (HasLineBreakOrNul(items)) {
        return Refuse("the fetch items hold a line break or NUL character");
    }
    if (!Command("FETCH " + std::to_string(number) + " " + std::string(items))) {
        return false;
    }
    for (const std::string& response : untagged_) {
        if (auto found = ImapFetchItem(response, number, item)) {
            value = std::move(*found);
            return true;
        }
    }
    return Refuse("the answer holds no " + std::string(item) + " of message " + std::to_string(number));
}

bool ImapClient::FetchMessage(std::int64_t number, std::string& message) {
    return Fetch(number, "(BODY.PEEK[])", "BODY[]", message);
}

bool ImapClient::FetchHeader(std::int64_t number, std::string& header) {
    return Fetch(number, "(RFC822.HEADER)", "RFC822.HEADER", header);
}

std::int64_t ImapClient::FetchSize(std::int64_t number) {
    std::string size;
    if (!Fetch(number, "(RFC822.SIZE)", "RFC822.SIZE", size)) {
        return -1;
    }
    return Decimal(size).value_or(-1);
}

bool ImapClient::Store(std::int64_t number, std::string_view change) {
    if (HasLineBreakOrNul(change)) {
        return Refuse("the flag change holds a line break or NUL character");
    }
    return Command("STORE " + std::to_string(number) + " " + std::string(change));
}

bool ImapClient::Close() { return Command("CLOSE"); }

bool ImapClient::Noop() { return Command("NOOP"); }

void ImapClient::Logout() {
    if (socket_.IsConnected()) {
        Command("LOGOUT");
    }
    socket_.Close();
}

}  // namespace net
