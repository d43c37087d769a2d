// IMAP4rev1 client (RFC 3501) for reading one mailbox: log-in, select, fetch, store, close, noop,
// logout.
//
// Every command gets a tag of its own ("A001", "A002", ...) and succeeds when its tagged answer is
// "OK"; Status() then holds that answer without the tag. Untagged answers are kept whole, literals
// included, and the ones this client understands (CAPABILITY, EXISTS, FETCH) are read from them.
//
// Strings go out quoted, with '"' and '\' escaped, or as synchronizing literals when they hold 8-bit
// bytes. A string holding CR, LF or NUL can be sent neither way safely and is refused before
// anything goes out, so no argument can smuggle a command of its own.
//
// Input is bounded: every answer of one command, literals included, may hold at most
// kMaxReplyBytes, a literal's announced size is checked before it is read, and a line at most
// TcpClient::kMaxLineBytes. A cut, over-long or garbled answer closes the connection, since what
// follows on it could not be told apart from new answers. Nothing throws.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/net/tcp_client.h"

namespace net {

// A string argument as it goes on the wire: quoted ("a \"b\""), or a literal ("{3}\r\nabc") when
// it holds bytes above 0x7F; nothing when it holds CR, LF or NUL.
std::optional<std::string> ImapString(std::string_view text);

// The value of `item` (such as "BODY[]", "RFC822.HEADER" or "RFC822.SIZE", any case) in one
// untagged answer "* <number> FETCH (...)", as received: literals and quoted strings give their
// text, NIL an empty text, numbers and atoms their letters, lists their text between the
// parentheses. Nothing when the answer is of another kind, for another message, lacks the item or
// is malformed.
std::optional<std::string> ImapFetchItem(std::string_view response, std::int64_t number, std::string_view item);

class ImapClient {
public:
    // The largest answer of one command taken, a whole message with its FETCH framing.
    static constexpr std::size_t kMaxReplyBytes = std::size_t{256} << 20;

    // Time-out of every connect, send and read that follows.
    void SetTimeout(std::chrono::milliseconds timeout) { socket_.SetTimeout(timeout); }

    // Connects and reads the greeting, which must be "* OK" or "* PREAUTH"; "* BYE" and anything
    // else fail. Forgets the capabilities and the selected count of an earlier connection.
    bool Connect(std::string_view host, std::string_view port = "143");
    // CAPABILITY, then LOGIN, unless the greeting was PREAUTH. Fails without sending the
    // credentials when the user name or password holds CR, LF or NUL, when the server announced
    // LOGINDISABLED, or when CAPABILITY succeeded but listed nothing starting with "IMAP4rev1"
    // (any case). A refused CAPABILITY does not stop the log-in.
    bool Login(std::string_view user, std::string_view password);
    // CAPABILITY; replaces Capabilities() with the names the server listed.
    bool Capability();
    // A capability the server named, compared without regard to case.
    bool HasCapability(std::string_view name) const;
    const std::vector<std::string>& Capabilities() const { return capabilities_; }
    // The greeting said the connection is logged in already.
    bool Preauthenticated() const { return preauthenticated_; }

    // SELECT of the mailbox (the name goes out as an IMAP string: SELECT "INBOX"). On success
    // SelectedCount() is the number of messages the server reported with EXISTS.
    bool Select(std::string_view mailbox);
    std::int64_t SelectedCount() const { return selected_count_; }

    // FETCH <number> <items> and the value of `item` in the server's answer for that message.
    // `items` is the fetch attribute text as sent, such as "(BODY.PEEK[])"; it must not hold CR, LF
    // or NUL. False when the command fails or the answer lacks the item.
    bool Fetch(std::int64_t number, std::string_view items, std::string_view item, std::string& value);
    // The whole message, with BODY.PEEK[] so that reading it does not set \Seen.
    bool FetchMessage(std::int64_t number, std::string& message);
    // The header with its closing empty line (RFC822.HEADER, which sets no flag either).
    bool FetchHeader(std::int64_t number, std::string& header);
    // RFC822.SIZE; -1 when it fails or is not a number.
    std::int64_t FetchSize(std::int64_t number);
    // STORE <number> <change>, such as "+FLAGS.SILENT (\Deleted)"; `change` must not hold CR, LF or NUL.
    bool Store(std::int64_t number, std::string_view change);
    // CLOSE: the server removes the messages marked \Deleted and leaves the mailbox.
    bool Close();
    bool Noop();
    // LOGOUT, its answer, then closes the connection; closes it also when nothing is connected.
    void Logout();
    // Closes the connection without a word.
    void Disconnect() { socket_.Close(); }
    bool IsConnected() const { return socket_.IsConnected(); }

    // The tagged answer of the last command without its tag ("OK ...", "NO ...", "BAD ..."), or
    // the greeting after Connect ("OK ...", "PREAUTH ..."); empty when none came.
    const std::string& Status() const { return status_; }
    // The untagged answers of the last command, each as received, literals included, CR LF
    // between its lines, without the final CR LF.
    const std::vector<std::string>& Untagged() const { return untagged_; }
    // Why the last operation failed on this side (connection, time-out, garbled answer, refused
    // argument); empty after a success or when the server itself answered NO or BAD.
    const std::string& LastError() const { return error_; }

private:
    // Sends one command (its text without tag and CR LF; literals as ImapString makes them) and
    // reads every answer up to its tagged one. True when that answer is OK.
    bool Command(std::string_view text);
    // Reads one whole answer: a line and, for every literal it announces, the literal's bytes and
    // the line that continues it.
    bool ReadResponse(std::string& response);
    // Reads answers until a continuation request ("+ ..."), keeping untagged ones; false when the
    // tagged answer or an error comes instead.
    bool AwaitContinuation(const std::string& tag);
    void Remember(std::string response);
    // Closes the connection after a broken exchange and returns false.
    bool Drop(std::string error);
    bool Refuse(std::string error);

    TcpClient socket_;
    unsigned tag_number_ = 0;
    std::string status_;
    std::vector<std::string> untagged_;
    std::string error_;
    std::vector<std::string> capabilities_;
    bool preauthenticated_ = false;
    std::int64_t selected_count_ = 0;
};

}  // namespace net
