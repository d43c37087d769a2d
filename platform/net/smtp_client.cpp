#include "platform/net/smtp_client.h"

#include "platform/mime/mime.h"

#include <algorithm>

#include <unistd.h>

namespace net {
namespace {

bool HasLineBreakOrNul(std::string_view s) {
    return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

std::string Upper(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return out;
}

}  // namespace

std::string SmtpReply::Text() const {
    std::string text;
    for (const auto& line : lines) {
        if (!text.empty()) {
            text += ' ';
        }
        text += line;
    }
    return text;
}

void SmtpClient::SetTimeouts(std::chrono::milliseconds connect, std::chrono::milliseconds reply) {
    connect_timeout_ = connect;
    reply_timeout_ = reply;
}

bool SmtpClient::Fail(std::string error) {
    error_ = std::move(error);
    return false;
}

bool SmtpClient::ReadReply() {
    reply_ = {};
    socket_.BeginReply();
    socket_.SetReplyLimit(kMaxReplyBytes);
    std::string line;
    for (;;) {
        if (!socket_.ReadLine(line)) {
            return Fail(ErrorText(socket_.LastError()));
        }
        // "ddd-text" continues the reply, "ddd text" or "ddd" ends it.
        const bool digits = line.size() >= 3 && std::all_of(line.begin(), line.begin() + 3, [](char c) {
            return c >= '0' && c <= '9';
        });
        if (!digits || (line.size() > 3 && line[3] != ' ' && line[3] != '-')) {
            return Fail("malformed SMTP reply");
        }
        const int code = std::stoi(line.substr(0, 3));
        if (reply_.code != 0 && code != reply_.code) {
            return Fail("malformed SMTP reply");
        }
        reply_.code = code;
        reply_.lines.push_back(line.size() > 4 ? line.substr(4) : std::string());
        if (line.size() == 3 || line[3] == ' ') {
            return true;
        }
    }
}

bool SmtpClient::Expect(std::initializer_list<int> accepted) {
    if (!ReadReply()) {
        return false;
    }
    if (accepted.size() != 0 && std::find(accepted.begin(), accepted.end(), reply_.code) == accepted.end()) {
        return Fail("refused: " + std::to_string(reply_.code) + " " + reply_.Text());
    }
    error_.clear();
    return true;
}

bool SmtpClient::Connect(std::string_view host, std::string_view port) {
    extensions_.clear();
    socket_.SetTimeout(connect_timeout_);
    if (!socket_.Connect(host, port)) {
        return Fail(ErrorText(socket_.LastError()));
    }
    socket_.SetTimeout(reply_timeout_);
    if (!Expect({220})) {
        socket_.Close();
        return false;
    }
    return true;
}

bool SmtpClient::Command(std::string_view line, std::initializer_list<int> accepted) {
    if (HasLineBreakOrNul(line)) {
        return Fail("refused to send a command holding a line break");
    }
    if (!socket_.SendLine(line)) {
        return Fail(ErrorText(socket_.LastError()));
    }
    return Expect(accepted);
}

bool SmtpClient::Hello(std::string_view name) {
    extensions_.clear();
    auth_mechanisms_.clear();
    if (Command("EHLO " + std::string(name), {250})) {
        // Lines after the first name the extensions: "AUTH PLAIN LOGIN", "SIZE 1000", ...
        for (std::size_t i = 1; i < reply_.lines.size(); ++i) {
            const std::string line = Upper(reply_.lines[i]);
            extensions_.push_back(line.substr(0, line.find(' ')));
            if (extensions_.back() == "AUTH") {
                auth_mechanisms_ = " " + line.substr(4) + " ";
            }
        }
        return true;
    }
    if (!socket_.IsConnected() || reply_.code == 0) {
        return false;
    }
    return Command("HELO " + std::string(name), {250});
}

bool SmtpClient::HasExtension(std::string_view keyword) const {
    return std::find(extensions_.begin(), extensions_.end(), Upper(keyword)) != extensions_.end();
}

bool SmtpClient::Authenticate(std::string_view user, std::string_view password) {
    if (HasLineBreakOrNul(user) || HasLineBreakOrNul(password)) {
        return Fail("refused to send credentials holding a line break or NUL");
    }
    const auto offers = [&](std::string_view mechanism) {
        return auth_mechanisms_.find(" " + std::string(mechanism) + " ") != std::string::npos;
    };
    if (offers("PLAIN")) {
        std::string token;
        token += '\0';
        token += user;
        token += '\0';
        token += password;
        return Command("AUTH PLAIN " + mime::EncodeBase64(token), {235});
    }
    if (offers("LOGIN")) {
        return Command("AUTH LOGIN", {334}) && Command(mime::EncodeBase64(user), {334}) &&
               Command(mime::EncodeBase64(password), {235});
    }
    return Fail("the server offers no supported authentication");
}

bool SmtpClient::IsSafeAddress(std::string_view address) {
    return address.find_first_of(std::string_view("\r\n\0<>", 5)) == std::string_view::npos;
}

bool SmtpClient::MailFrom(std::string_view address) {
    if (!IsSafeAddress(address)) {
        return Fail("refused an unsafe sender address");
    }
    return Command("MAIL FROM:<" + std::string(address) + ">", {250});
}

bool SmtpClient::RcptTo(std::string_view address) {
    if (!IsSafeAddress(address)) {
        return Fail("refused an unsafe recipient address");
    }
    return Command("RCPT TO:<" + std::string(address) + ">", {250, 251});
}

std::string SmtpClient::DataBytes(std::string_view message) {
    std::string out;
    out.reserve(message.size() + message.size() / 16 + 8);
    std::size_t start = 0;
    const auto emit = [&](std::string_view line) {
        if (!line.empty() && line.front() == '.') {
            out += '.';
        }
        out += line;
        out += "\r\n";
    };
    for (std::size_t i = 0; i < message.size(); ++i) {
        if (message[i] == '\r' || message[i] == '\n') {
            emit(message.substr(start, i - start));
            if (message[i] == '\r' && i + 1 < message.size() && message[i + 1] == '\n') {
                ++i;
            }
            start = i + 1;
        }
    }
    if (start < message.size()) {
        emit(message.substr(start));
    }
    out += ".\r\n";
    return out;
}

bool SmtpClient::Data(std::string_view message) {
    if (!Command("DATA", {354})) {
        return false;
    }
    if (!socket_.Send(DataBytes(message))) {
        return Fail(ErrorText(socket_.LastError()));
    }
    return Expect({250});
}

void SmtpClient::Quit() {
    if (socket_.IsConnected()) {
        socket_.SendLine("QUIT");
    }
    socket_.Close();
}

std::string SmtpClient::LocalHostName() {
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') {
        return "localhost";
    }
    return name;
}

}  // namespace net
