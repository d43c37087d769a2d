// The HTTPMail mailbox session: the ten mailbox operations on the in-box of a Hotmail account,
// through the HTTPMail client. Message n of the session is entry n-1 of the in-box listing (the
// folder whose special name is "inbox", any case).
//
// How the operations map:
// - Login: the client's log-in with the login up to its "@", which lists the folders and the
//   in-box. Host, Port, AuthType and Timeout are not used: the service has one address.
// - Stat: the in-box listing (listed anew only after another folder); StatCount is the number
//   of its messages, StatSize the sum of their sizes.
// - List(0): "n size" for every message in list order; List(n): that line alone.
// - Retr(n): the message fetched whole. Top(n, k): three header lines made from the listing,
//   "From: ", "Subject: " and "Date: ", and an empty line; k is not used.
// - Dele(n): the message moves at once to the folder "deleteditems"; it keeps its number.
// - Logout closes the client's connection, nothing is sent. NoOp, Reset, Uidl: false.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "ntg/engine/mailbox/mailbox_session.h"
#include "platform/net/httpmail_client.h"

namespace ntg {

// The service's address: the only place that names it.
inline net::HttpMailSettings HotmailServiceSettings() {
    return {.url = "http://services.msn.com/svcs/hotmail/httpmail.asp"};
}

// A date as a mail header writes it, in this computer's time zone: "Tue, 1 Jul 2003 12:52:37
// +0200" (English names, day without leading zero, the offset from UTC as sign and four digits).
std::string HeaderDate(std::chrono::sys_seconds when);

class TMyHotmail : public MailboxSession {
public:
    explicit TMyHotmail(const net::HttpMailSettings& settings = HotmailServiceSettings());

    bool Login() override;
    void Logout() override;
    bool Reset() override;
    bool NoOp() override;
    // False when the account has no in-box or its listing failed.
    bool Stat() override;
    // False, without lines, for a number outside the listing.
    bool List(int number) override;
    // False when the message could not be fetched; FullResult is then empty, never the lines of
    // an earlier message.
    bool Retr(int number) override;
    // False when the service did not move the message, so that the caller keeps its record.
    bool Dele(int number) override;
    // The Date line is left out when the listing gave no date. Line breaks inside the sender or
    // subject become blanks, so that they make no header lines of their own.
    bool Top(int number, int bodyLines) override;
    bool Uidl(int number) override;

    // The client, for a look at its folders and last response.
    const net::THotmail& Client() const { return client_; }

private:
    // Message n of the in-box listing; none when there is no such message.
    const net::THotMailMsg* Message(int number) const;
    // Sets ResultCode and takes the client's last status line as ResultString.
    bool Done(bool ok);

    net::THotmail client_;
};

}  // namespace ntg
