// The POP3 mailbox session (RFC 1939): USER/PASS or APOP log-in and the ten mailbox operations.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "ntg/engine/mailbox/mailbox_session.h"
#include "platform/net/tcp_client.h"

namespace ntg {

class TPOP3Send : public MailboxSession {
public:
    // Largest multi-line reply taken (a whole message with RETR); a bigger one fails.
    static constexpr std::size_t kMaxReplyBytes = std::size_t{256} << 20;

    TPOP3Send();

    // Connects, reads the greeting and logs in: APOP with the greeting's time stamp unless
    // AuthType is UserPass; when APOP is refused and AuthType is Any, USER/PASS on a new connection.
    // A user name or password holding CR, LF or NUL fails before anything is sent.
    bool Login() override;
    // Sends QUIT (the server then removes the messages marked by Dele) and closes the connection.
    void Logout() override;
    bool Reset() override;
    bool NoOp() override;
    // STAT; StatCount and StatSize are 0 where the answer holds no plain decimal number.
    bool Stat() override;
    // With 0 the multi-line listing goes to FullResult; with a number only ResultString is set.
    bool List(int number) override;
    bool Retr(int number) override;
    bool Dele(int number) override;
    bool Top(int number, int bodyLines) override;
    bool Uidl(int number) override;

    // RETR that hands each line of the message to `sink` as it arrives instead of keeping it:
    // the line as the server sent it (a "." it doubled at the line's start stays doubled),
    // without its CR LF. Memory stays small whatever the message's size, so no reply limit
    // applies. False for a refused RETR, a reply cut short (the connection is then closed, as
    // for Retr) and a sink that returns false (it gets no more lines; the connection is closed,
    // since the rest of the reply is still on its way). FullResult stays empty.
    bool RetrTo(int number, const std::function<bool(std::string_view line)>& sink);

    // Why the connection failed at the last failure that was no refusal by the server (time-out,
    // closed by the server, ...); empty when the last operation got its reply.
    std::string ConnectionError() const;

    // The greeting's APOP time stamp, angle brackets included; empty when it offered none.
    std::string TimeStamp;

private:
    bool Connect();
    bool Command(std::string_view line);
    bool ReadStatus();
    bool ReadMultiLine();
    // Closes the connection after a failure and returns false. After a lost or cut reply the
    // connection is useless anyway: what follows on it could not be told apart from new answers.
    bool Drop();

    net::TcpClient socket_;
};

}  // namespace ntg
