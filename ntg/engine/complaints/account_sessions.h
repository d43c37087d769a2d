// An account's settings put on the sessions that serve it: its mailbox
// session (server, port, USER/PASS log-in) and its SMTP session, and the
// fetching of one whole message of a mailbox.
#pragma once

#include "ntg/engine/seams/edition_policy.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace dataset {
class Record;
}
namespace net {
class SmtpClient;
}

namespace ntg {

class MailboxSession;

// The account's server, port and log-in (USER/PASS with the clear password) on a new session.
void ConfigureSession(MailboxSession& session, const dataset::Record& account);

// Connects to the account's SMTP server (`smtp_host`, `smtp_host_port`),
// greets it and, when the edition has SMTP log-in, `SMTPAuth` is on and a
// user name or password is set, logs in with `SMTPUsername` and the clear form
// of `SMTPPassword`. False, with the cause in the client's LastError(), when
// any step fails.
bool OpenAccountSmtp(net::SmtpClient& smtp, const dataset::Record& account, const EditionPolicy& policy);

// Where message `number` of account `accountId`, as the last check numbered
// it, is now in the logged-in session, confirmed to be that very message
// (MailJobs::LocateMessage); nullopt when it cannot be confirmed.
using MessageLocator = std::function<std::optional<int>(MailboxSession& session, std::int64_t accountId, int number)>;

// The whole message `number` of account `accountId` from a logged-in session:
// the lines of the Retr reply, each ended by CR LF. The number goes through
// `locate` first, so that a message that moved or vanished since the check is
// never taken for another; without `locate` the number is used as it is.
// nullopt when the message is not found or cannot be fetched.
std::optional<std::string> RetrieveMessage(MailboxSession& session, const MessageLocator& locate,
                                           std::int64_t accountId, int number);

} // namespace ntg
