// The session factory: the one place where an account's protocol code becomes a mailbox session.
#pragma once

#include <memory>
#include <string_view>

#include "ntg/engine/mailbox/mailbox_session.h"

namespace ntg {

// Which session kinds the running program knows. Edition 1.1 has no HTTPMail sessions.
enum class MailboxEdition {
    Full,       // edition 2.4: "POP3", "IMAP", "Qex", "HOTM"
    Edition11,  // "POP3", "IMAP", "Qex"
};

// Set once at program start by the edition-1.1 program; Full until then.
void SetMailboxEdition(MailboxEdition edition);
MailboxEdition CurrentMailboxEdition();

// A new, unconnected session with the defaults of MailboxSession for the protocol code, compared
// exactly (case and length): "POP3" or "" gives a POP3 session, "IMAP" an IMAP4 session, "Qex" a
// web-mail session, "HOTM" an HTTPMail session (not in edition 1.1). Any other code gives none;
// the factory never throws for a code.
std::unique_ptr<MailboxSession> CreateMailboxAdapter(std::string_view protocol);
std::unique_ptr<MailboxSession> CreateMailboxAdapter(std::string_view protocol, MailboxEdition edition);

}  // namespace ntg
