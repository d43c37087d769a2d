// Fuzz target for the IMAP session and client: the fuzzed bytes are everything the server says
// (greeting, CAPABILITY, LOGIN, SELECT with EXISTS, FETCH answers with literals, STORE, CLOSE...),
// played by a loopback peer.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/support/loopback_peer.h"
#include "fuzz/support/mailbox_drive.h"
#include "ntg/engine/mailbox/imap_session.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzz::LoopbackPeer peer;
    peer.Begin(std::string_view(reinterpret_cast<const char*>(data), size));
    {
        ntg::TIMAP session(peer.Port());
        fuzz::DriveMailbox(session, peer);
    }
    peer.Finish();
    return 0;
}
