// Drives a mailbox session the way the engine does, against the loopback peer: log-in, STAT,
// the listings, then for the first few messages their size, id, header, whole text and deletion
// mark, and the way out.
#pragma once

#include "fuzz/support/loopback_peer.h"
#include "ntg/engine/mailbox/mailbox_session.h"

namespace fuzz {

void DriveMailbox(ntg::MailboxSession& session, const LoopbackPeer& peer);

}  // namespace fuzz
