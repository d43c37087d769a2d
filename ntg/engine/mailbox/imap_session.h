// The IMAP4 mailbox session: the ten mailbox operations on the folder "INBOX" of an IMAP4rev1
// server, so that the engine treats IMAP accounts like POP3 ones.
//
// How the operations map:
// - Login: CAPABILITY and LOGIN (none after a PREAUTH greeting), always on port 143.
// - Stat: SELECT "INBOX"; StatCount is the number of messages, StatSize the same number (sizes are
//   not asked for, each message counts as 1).
// - List(0): "n 1" for every message of the last SELECT, without asking the server; List(n): one
//   line "n size" from FETCH n (RFC822.SIZE), the size -1 when that fails. Always true, except
//   that Stat and List(0) fail when the server reports more than a million messages.
// - Retr(n): SELECT "INBOX" again, then FETCH n (BODY.PEEK[]): the whole message, which stays
//   unread on the server. Top(n, k): FETCH n (RFC822.HEADER), whatever k.
// - Dele(n): STORE n +FLAGS.SILENT (\Deleted); message numbers stay valid until the session ends.
// - Logout: CLOSE, which removes the marked messages, then LOGOUT. Reset: CLOSE (the marks are
//   carried out, not undone, and no mailbox stays selected).
// - NoOp: NOOP. Uidl: false, nothing sent.
// ResultString holds the server's last tagged answer without its tag ("OK ...", "NO ..."), or
// why the operation failed on this side.
#pragma once

#include <string>

#include "ntg/engine/mailbox/mailbox_session.h"
#include "platform/net/imap_client.h"

namespace ntg {

class TIMAP : public MailboxSession {
public:
    // Stored IMAP accounts carry a POP3-style port field that was never used: every IMAP account
    // connects to 143, and Port is ignored.
    static constexpr const char* kImapPort = "143";

    // `imap_port` lets tests reach a server that cannot listen on 143.
    explicit TIMAP(std::string imap_port = kImapPort);

    // Fails without connecting when the user name or password holds CR, LF or NUL, and without
    // sending them when the server announces LOGINDISABLED or speaks no IMAP4rev1.
    bool Login() override;
    void Logout() override;
    bool Reset() override;
    bool NoOp() override;
    bool Stat() override;
    bool List(int number) override;
    bool Retr(int number) override;
    bool Dele(int number) override;
    bool Top(int number, int bodyLines) override;
    bool Uidl(int number) override;

private:
    // Takes the outcome of the client's last command into ResultCode and ResultString.
    bool Done(bool ok);
    // The fetched text as lines of FullResult; FullResult stays empty when the fetch failed.
    bool TakeLines(bool fetched, const std::string& text);

    net::ImapClient imap_;
    std::string imap_port_;
};

}  // namespace ntg
