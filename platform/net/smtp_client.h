// SMTP client (RFC 5321) for the mail the programs send: notices, bounces, complaints.
//
// Every step returns false on a refused or broken reply and keeps the reply in LastReply(), the
// cause in LastError(). Addresses and AUTH credentials that could smuggle protocol lines (CR, LF,
// NUL, angle brackets in addresses) are refused before anything is sent. Message text goes out with
// CR LF line ends only and with the transparency dot, so no line of it can end DATA early.
#pragma once

#include "platform/net/tcp_client.h"

#include <chrono>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace net {

struct SmtpReply {
    int code = 0;                    // 0 when no well-formed reply arrived
    std::vector<std::string> lines;  // texts after the code and separator
    std::string Text() const;        // the lines joined with blanks
};

class SmtpClient {
public:
    // RFC 5321 section 4.5.3.2: generous waits, since a busy server may take minutes for DATA.
    static constexpr std::chrono::milliseconds kConnectTimeout{30000};
    static constexpr std::chrono::milliseconds kReplyTimeout{300000};
    static constexpr std::size_t kMaxReplyBytes = 64 * 1024;

    void SetTimeouts(std::chrono::milliseconds connect, std::chrono::milliseconds reply);

    // Connects and reads the greeting, which must be 220.
    bool Connect(std::string_view host, std::string_view port = "25");
    // "EHLO name"; when that is refused, "HELO name". Both need 250.
    bool Hello(std::string_view name);
    // The EHLO keywords the server announced, upper case ("AUTH", "SIZE", ...).
    bool HasExtension(std::string_view keyword) const;
    // AUTH PLAIN when offered, else AUTH LOGIN; false when neither is offered or both fail.
    bool Authenticate(std::string_view user, std::string_view password);

    // One command line and its reply, accepted when the code is one of `accepted` (any when empty).
    // The line must not hold CR, LF or NUL.
    bool Command(std::string_view line, std::initializer_list<int> accepted);
    bool MailFrom(std::string_view address);   // "MAIL FROM:<address>", 250
    bool RcptTo(std::string_view address);     // "RCPT TO:<address>", 250 or 251
    // "DATA" (354), the message, "." (250). Bare CR and LF count as line ends.
    bool Data(std::string_view message);
    // Sends "QUIT" without waiting for the answer and closes.
    void Quit();

    const SmtpReply& LastReply() const { return reply_; }
    const std::string& LastError() const { return error_; }

    // An envelope address that can go into "<...>" unchanged: no CR, LF, NUL, "<" or ">".
    static bool IsSafeAddress(std::string_view address);
    // The message with every line end made CR LF, lines starting with "." given one more, and the
    // terminating ".": exactly the bytes DATA sends.
    static std::string DataBytes(std::string_view message);
    // The host name this computer greets with.
    static std::string LocalHostName();

private:
    bool ReadReply();
    bool Fail(std::string error);
    bool Expect(std::initializer_list<int> accepted);

    TcpClient socket_;
    std::chrono::milliseconds connect_timeout_ = kConnectTimeout;
    std::chrono::milliseconds reply_timeout_ = kReplyTimeout;
    SmtpReply reply_;
    std::vector<std::string> extensions_;
    std::string auth_mechanisms_;  // " PLAIN LOGIN " as announced, blank-delimited
    std::string error_;
};

}  // namespace net
