/*
 * Runs one fixed sequence of mailbox operations on a session and aborts when a reported success
 * contradicts the session's own fields. After log-in a failed operation does not stop the
 * sequence, so later ones also run on a session that has already seen an error.
 */
#include "fuzz/support/mailbox_drive.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace fuzz {
namespace {

// The session contract: a failed operation reports failure in ResultCode too.
void Check(const ntg::MailboxSession& session, bool ok, const char* operation) {
    // A false result passes whatever the code is; only success with a code other than 1 aborts.
    if (ok && session.ResultCode != 1) {
        std::fprintf(stderr, "%s succeeded with ResultCode %d\n", operation, session.ResultCode);
        std::abort();
    }
}

}  // namespace

void DriveMailbox(ntg::MailboxSession& session, const LoopbackPeer& peer) {
    session.Host = "127.0.0.1";
    session.Port = peer.Port();
    session.Timeout = 5000;  // the peer always ends its stream, so no read waits this long
    session.Username = "user";
    session.Password = "secret";
    if (!session.Login()) {
        return;
    }
    const bool counted = session.Stat();
    Check(session, counted, "Stat");
    if (counted && (session.StatCount < 0 || session.StatSize < 0)) {
        std::fprintf(stderr, "Stat gave %d messages, %lld bytes\n", session.StatCount,
                     static_cast<long long>(session.StatSize));
        std::abort();
    }
    Check(session, session.List(0), "List(0)");
    Check(session, session.Uidl(0), "Uidl(0)");
    // The server chooses StatCount, so it is capped: 5000 gives 3 rounds, and a negative count
    // left by a failed Stat gives none.
    const int messages = std::clamp(session.StatCount, 0, 3);
    for (int number = 1; number <= messages; ++number) {
        Check(session, session.List(number), "List(n)");
        Check(session, session.Uidl(number), "Uidl(n)");
        Check(session, session.Top(number, 0), "Top");
        Check(session, session.Retr(number), "Retr");
        Check(session, session.Dele(number), "Dele");
    }
    Check(session, session.NoOp(), "NoOp");
    Check(session, session.Reset(), "Reset");
    session.Logout();
}

}  // namespace fuzz
