// Fuzz target for the POP3 session: the fuzzed bytes are everything the server says (greeting,
// STAT, LIST, UIDL, TOP, RETR...), played by a loopback peer; a second connection, for the USER/PASS
// log-in after a refused APOP, gets the part after LoopbackPeer::kNextConnection. The length of
// the input chooses the log-in kind (either, USER/PASS only, APOP only).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/support/loopback_peer.h"
#include "fuzz/support/mailbox_drive.h"
#include "ntg/engine/mailbox/pop3_session.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzz::LoopbackPeer peer;
    peer.Begin(std::string_view(reinterpret_cast<const char*>(data), size));
    {
        ntg::TPOP3Send session;
        static constexpr ntg::MailboxAuth kAuth[] = {ntg::MailboxAuth::Any, ntg::MailboxAuth::UserPass,
                                                     ntg::MailboxAuth::Apop};
        session.AuthType = kAuth[size % 3];
        fuzz::DriveMailbox(session, peer);
    }
    peer.Finish();
    return 0;
}
