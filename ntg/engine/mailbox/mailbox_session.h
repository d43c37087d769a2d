// ntg/engine/mailbox: the mailbox session interface, its POP3, IMAP4, HTTPMail and web-mail sessions and
// their factory. Uses platform/ only (the web-mail library links this folder).
//
// The mailbox session: one object per connection to one mailbox, whatever the protocol behind it
// (POP3, IMAP4, HTTPMail, web-mail). The engine and the web-mail library's host drive every kind
// through this interface alone, so it depends on the standard library only.
//
// Contract shared by every session kind:
// - The caller sets Host, Port, AuthType, Timeout, Username and Password, then calls Login.
// - Messages are numbered 1..StatCount in the order of the server's list.
// - Usual order: Login, Stat, List(0), then per message Top(n, 0) and Retr(n) or Dele(n), Logout.
// - After a successful Stat, StatCount and StatSize hold the mailbox figures. After List(0), line
//   n-1 of FullResult is "n size" for every message n. After a successful Top(n, 0), FullResult
//   holds the header lines of message n; after a successful Retr(n), the whole message.
// - Operations report failure by returning false, never by throwing (the web-mail session's
//   documented exceptions aside). A reply that was cut short is a failure, never a partial success.
// - Deletion marks take effect at Logout; destroying a session closes it without Logout.
// - A session belongs to the thread that created it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ntg {

// How a POP3 session logs in; the numbers are the stored account values.
enum class MailboxAuth : std::uint8_t {
    Any = 0,       // APOP when the server's greeting offers it, else USER/PASS
    UserPass = 1,  // USER/PASS only
    Apop = 2,      // APOP only
};

class MailboxSession {
public:
    virtual ~MailboxSession() = default;
    MailboxSession(const MailboxSession&) = delete;
    MailboxSession& operator=(const MailboxSession&) = delete;

    // The ten mailbox operations. `number` is a message number from 1; 0 means "all" for List and
    // Uidl. Top's `bodyLines` is the number of body lines wanted after the header.
    virtual bool Login() = 0;
    virtual void Logout() = 0;
    virtual bool Reset() = 0;
    virtual bool NoOp() = 0;
    virtual bool Stat() = 0;
    virtual bool List(int number) = 0;
    virtual bool Retr(int number) = 0;
    virtual bool Dele(int number) = 0;
    virtual bool Top(int number, int bodyLines) = 0;
    virtual bool Uidl(int number) = 0;

    MailboxAuth AuthType = MailboxAuth::Any;
    int Timeout = 300000;              // milliseconds without progress before a connect or read fails
    std::string Host = "localhost";    // host name or address
    std::string Port = "pop3";         // port number or service name, as text
    int ResultCode = 0;                // 1 when the last operation's status was positive, else 0
    std::string ResultString;          // the last status line received (empty when none came)
    std::vector<std::string> FullResult;  // the lines of the last multi-line reply
    std::string Username;
    std::string Password;              // clear text; never logged or shown
    int StatCount = 0;                 // number of messages, from Stat
    std::int64_t StatSize = 0;         // size of the mailbox in bytes, from Stat

protected:
    MailboxSession() = default;
};

}  // namespace ntg
