/*
 * Carries out the mailbox operations as IMAP commands on the folder INBOX. Login only connects and
 * authenticates; Stat or Retr selects the folder, and List(0) counts on the selected count being
 * there. Message sizes are not fetched for the totals: each message counts as 1. Dele merely sets
 * a flag, and the messages go when the folder is closed.
 */
#include "ntg/engine/mailbox/imap_session.h"

#include <chrono>

#include "platform/mime/mime.h"

namespace ntg {
namespace {

constexpr const char* kInbox = "INBOX";
// The ".SILENT" form asks the server not to send the changed flags back.
constexpr const char* kMarkDeleted = "+FLAGS.SILENT (\\Deleted)";
// The largest mailbox taken. A server announcing more is broken or hostile, and listing its
// messages one line each would exhaust memory.
constexpr std::int64_t kMaxMessages = 1'000'000;
constexpr const char* kTooManyMessages = "NO the server reports more messages than this client takes";

}  // namespace

TIMAP::TIMAP(std::string imap_port) : imap_port_(std::move(imap_port)) {}

bool TIMAP::Done(bool ok) {
    ResultCode = ok ? 1 : 0;
    // An error text from the client takes precedence over the last server status.
    ResultString = imap_.LastError().empty() ? imap_.Status() : imap_.LastError();
    return ok;
}

bool TIMAP::TakeLines(bool fetched, const std::string& text) {
    // Cleared even on failure, so lines of an earlier message never remain.
    FullResult.clear();
    if (fetched) {
        FullResult = mime::SplitLines(text);
    }
    return Done(fetched);
}

bool TIMAP::Login() {
    StatCount = 0;
    StatSize = 0;
    FullResult.clear();
    // Checked before connecting, because a line break inside a name or password would end the
    // command line early. Any earlier connection is dropped as well.
    if (!net::ImapString(Username) || !net::ImapString(Password)) {
        imap_.Disconnect();
        ResultCode = 0;
        ResultString = "NO user name or password holds a line break or NUL character";
        return false;
    }
    imap_.SetTimeout(std::chrono::milliseconds(Timeout));
    if (!imap_.Connect(Host, imap_port_)) {
        return Done(false);
    }
    if (!imap_.Login(Username, Password)) {
        // The result is recorded before disconnecting, while the client still holds the reply to
        // the failed log-in.
        Done(false);
        imap_.Disconnect();
        return false;
    }
    return Done(true);
}

void TIMAP::Logout() {
    if (imap_.IsConnected()) {
        // In IMAP, CLOSE removes the messages marked \Deleted while LOGOUT alone does not, so it
        // has to come first.
        imap_.Close();
        imap_.Logout();
        ResultString = imap_.Status();
    }
    imap_.Disconnect();
}

bool TIMAP::Reset() { return Done(imap_.Close()); }

bool TIMAP::NoOp() { return Done(imap_.Noop()); }

bool TIMAP::Stat() {
    if (!imap_.Select(kInbox)) {
        return Done(false);
    }
    // The limit is tested before the count is narrowed to int below, so the cast cannot overflow.
    if (imap_.SelectedCount() > kMaxMessages) {
        ResultCode = 0;
        ResultString = kTooManyMessages;
        return false;
    }
    StatCount = static_cast<int>(imap_.SelectedCount());
    // With one unit per message, 12 messages give a size of 12, matching the "n 1" lines of
    // List(0).
    StatSize = imap_.SelectedCount();
    return Done(true);
}

bool TIMAP::List(int number) {
    FullResult.clear();
    if (number == 0) {
        if (imap_.SelectedCount() > kMaxMessages) {
            ResultCode = 0;
            ResultString = kTooManyMessages;
            return false;
        }
        for (std::int64_t n = 1; n <= imap_.SelectedCount(); ++n) {
            FullResult.push_back(std::to_string(n) + " 1");
        }
    } else {
        const std::int64_t size = imap_.FetchSize(number);
        Done(size >= 0);
        FullResult.push_back(std::to_string(number) + " " + std::to_string(size));
    }
    ResultCode = 1;
    return true;
}

bool TIMAP::Retr(int number) {
    // Selecting again keeps the \Deleted marks and the numbering: no expunge happens.
    imap_.Select(kInbox);
    std::string message;
    const bool fetched = imap_.FetchMessage(number, message);
    return TakeLines(fetched, message);
}

bool TIMAP::Top(int number, int /*bodyLines*/) {
    std::string header;
    const bool fetched = imap_.FetchHeader(number, header);
    return TakeLines(fetched, header);
}

bool TIMAP::Dele(int number) { return Done(imap_.Store(number, kMarkDeleted)); }

bool TIMAP::Uidl(int /*number*/) {
    ResultCode = 0;
    return false;
}

}  // namespace ntg
