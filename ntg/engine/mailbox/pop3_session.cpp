#include "ntg/engine/mailbox/pop3_session.h"

#include <charconv>
#include <chrono>

#include "platform/crypto/crypto.h"

namespace ntg {
namespace {

// Strips blanks and control characters from both ends.
std::string_view Trim(std::string_view text) {
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ') {
        text.remove_prefix(1);
    }
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') {
        text.remove_suffix(1);
    }
    return text;
}

// A plain decimal number, or 0 for anything else (signs, words, overflow).
template <typename Number>
Number DecimalOrZero(std::string_view text) {
    Number value = 0;
    if (text.empty() || text.front() < '0' || text.front() > '9') {
        return 0;
    }
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() ? value : 0;
}

// "<...>" from the greeting, the text inside trimmed; empty when there is no "<" with a later ">".
std::string TimeStampOf(std::string_view greeting) {
    const auto open = greeting.find('<');
    if (open == std::string_view::npos) {
        return {};
    }
    const auto close = greeting.find('>', open + 1);
    if (close == std::string_view::npos) {
        return {};
    }
    return "<" + std::string(Trim(greeting.substr(open + 1, close - open - 1))) + ">";
}

// A CR, LF or NUL would end the command early and let the rest run as a command of its own.
bool CanGoInCommand(std::string_view text) { return text.find_first_of(std::string_view("\r\n\0", 3)) == text.npos; }

}  // namespace

TPOP3Send::TPOP3Send() { socket_.SetReplyLimit(kMaxReplyBytes); }

bool TPOP3Send::Connect() {
    StatCount = 0;
    StatSize = 0;
    socket_.SetTimeout(std::chrono::milliseconds(Timeout));
    if (socket_.Connect(Host, Port)) {
        return true;
    }
    ResultCode = 0;
    ResultString.clear();
    FullResult.clear();
    return false;
}

bool TPOP3Send::Drop() {
    socket_.Close();
    ResultCode = 0;
    return false;
}

bool TPOP3Send::Command(std::string_view line) {
    if (socket_.SendLine(line)) {
        return true;
    }
    ResultString.clear();
    FullResult.clear();
    return Drop();
}

bool TPOP3Send::ReadStatus() {
    FullResult.clear();
    socket_.BeginReply();
    if (!socket_.ReadLine(ResultString)) {
        return Drop();
    }
    ResultCode = ResultString.starts_with("+OK") ? 1 : 0;
    return ResultCode == 1;
}

bool TPOP3Send::ReadMultiLine() {
    if (!ReadStatus()) {
        return false;
    }
    std::string line;
    while (socket_.ReadLine(line)) {
        if (line == ".") {
            return true;
        }
        // Undo the byte-stuffing: the server doubled the "." that starts a line of the data.
        if (line.starts_with('.')) {
            line.erase(0, 1);
        }
        FullResult.push_back(std::move(line));
    }
    // Cut short: the lines received stay for inspection, but the reply is not whole.
    return Drop();
}

bool TPOP3Send::Login() {
    TimeStamp.clear();
    if (!CanGoInCommand(Username) || !CanGoInCommand(Password)) {
        ResultString = "-ERR user name or password holds a line break or NUL character";
        FullResult.clear();
        return Drop();
    }
    if (!Connect() || !ReadStatus()) {
        return Drop();
    }
    TimeStamp = TimeStampOf(ResultString);

    bool logged_in = false;
    if (!TimeStamp.empty() && AuthType != MailboxAuth::UserPass) {
        logged_in = Command("APOP " + Username + " " + crypto::Md5Hex(TimeStamp + Password)) && ReadStatus();
        // Some servers close or stall after a refused APOP: USER/PASS gets a fresh connection.
        if (!logged_in && AuthType != MailboxAuth::Apop && (!Connect() || !ReadStatus())) {
            return Drop();
        }
    }
    if (!logged_in && AuthType != MailboxAuth::Apop) {
        logged_in = Command("USER " + Username) && ReadStatus() && Command("PASS " + Password) && ReadStatus();
    }
    return logged_in || Drop();
}

void TPOP3Send::Logout() {
    if (socket_.IsConnected() && Command("QUIT")) {
        ReadStatus();
    }
    socket_.Close();
}

bool TPOP3Send::Reset() { return Command("RSET") && ReadStatus(); }

bool TPOP3Send::NoOp() { return Command("NOOP") && ReadStatus(); }

bool TPOP3Send::Dele(int number) { return Command("DELE " + std::to_string(number)) && ReadStatus(); }

bool TPOP3Send::Stat() {
    if (!Command("STAT") || !ReadStatus()) {
        return false;
    }
    const auto after = ResultString.find("+OK ");
    const std::string_view figures = after == std::string::npos
                                         ? std::string_view()
                                         : Trim(std::string_view(ResultString).substr(after + 4));
    const auto blank = figures.find(' ');
    StatCount = DecimalOrZero<int>(Trim(figures.substr(0, blank)));
    StatSize = blank == figures.npos ? 0 : DecimalOrZero<std::int64_t>(Trim(figures.substr(blank + 1)));
    return true;
}

bool TPOP3Send::List(int number) {
    if (number != 0) {
        return Command("LIST " + std::to_string(number)) && ReadStatus();
    }
    return Command("LIST") && ReadMultiLine();
}

bool TPOP3Send::Uidl(int number) {
    if (number != 0) {
        return Command("UIDL " + std::to_string(number)) && ReadStatus();
    }
    return Command("UIDL") && ReadMultiLine();
}

bool TPOP3Send::Retr(int number) { return Command("RETR " + std::to_string(number)) && ReadMultiLine(); }

bool TPOP3Send::RetrTo(int number, const std::function<bool(std::string_view line)>& sink) {
    if (!Command("RETR " + std::to_string(number)) || !ReadStatus()) {
        return false;
    }
    std::string line;
    for (;;) {
        socket_.BeginReply();  // nothing is kept, so only the length of a line is bounded
        if (!socket_.ReadLine(line)) {
            return Drop();
        }
        if (line == ".") {
            return true;
        }
        if (!sink(line)) {
            return Drop();
        }
    }
}

std::string TPOP3Send::ConnectionError() const {
    return socket_.LastError() == net::Error::None ? std::string() : net::ErrorText(socket_.LastError());
}

bool TPOP3Send::Top(int number, int bodyLines) {
    return Command("TOP " + std::to_string(number) + " " + std::to_string(bodyLines)) && ReadMultiLine();
}

}  // namespace ntg
