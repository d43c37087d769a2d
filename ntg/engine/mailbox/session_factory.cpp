/*
 * Turns a protocol code into a new session object; the one-argument form reads the process-wide
 * edition and passes it to the two-argument form, where the choice is made.
 */
#include "ntg/engine/mailbox/session_factory.h"

#include <atomic>

#include "ntg/engine/mailbox/hotmail_session.h"
#include "ntg/engine/mailbox/imap_session.h"
#include "ntg/engine/mailbox/pop3_session.h"
#include "ntg/engine/mailbox/qex_session.h"

namespace ntg {
namespace {

// Atomic, so one thread may set the edition while another creates sessions; a change affects later
// calls, not sessions already made.
std::atomic<MailboxEdition> edition_in_use{MailboxEdition::Full};

}  // namespace

void SetMailboxEdition(MailboxEdition edition) { edition_in_use = edition; }

MailboxEdition CurrentMailboxEdition() { return edition_in_use; }

std::unique_ptr<MailboxSession> CreateMailboxAdapter(std::string_view protocol) {
    return CreateMailboxAdapter(protocol, CurrentMailboxEdition());
}

std::unique_ptr<MailboxSession> CreateMailboxAdapter(std::string_view protocol, MailboxEdition edition) {
    if (protocol == "POP3" || protocol.empty()) {
        return std::make_unique<TPOP3Send>();
    }
    if (protocol == "IMAP") {
        return std::make_unique<TIMAP>();
    }
    if (protocol == "Qex") {
        return std::make_unique<TQexSend>();
    }
    // With Edition11, "HOTM" fails this test and falls through to the null result, like an unknown
    // code.
    if (protocol == "HOTM" && edition == MailboxEdition::Full) {
        return std::make_unique<TMyHotmail>();
    }
    return nullptr;
}

}  // namespace ntg
