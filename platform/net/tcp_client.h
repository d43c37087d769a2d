// platform/net: TCP client and the mail and look-up protocols (POP3 lines, IMAP, SMTP, DNS MX, whois,
// HTTPMail). Uses POSIX sockets, libresolv and the platform/ layers below it, never ntg/.
//
// Blocking TCP client for the line-oriented mail and lookup protocols (POP3, IMAP, SMTP, whois, HTTP).
//
// One object holds at most one connection. Every operation blocks until it is done or until the
// time-out passes without progress: reads wait at most `timeout` after the last byte received, sends
// at most `timeout` after the last byte accepted by the kernel, so a slow but live peer is never cut
// off while a stalled one is. Errors never throw; each operation returns false and leaves the cause in
// LastError(). Bytes are bytes: no character set, no NUL handling, no TLS.
//
// Input is bounded: a line may hold at most MaxLineBytes() (kMaxLineBytes unless set), and
// everything read since the last BeginReply() at most ReplyLimit() bytes; a peer that sends more
// makes the read fail instead of eating memory.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

namespace net {

enum class Error {
    None,
    NotConnected,   // no connection open (never connected, closed, or the connect failed)
    Resolve,        // the host or service name could not be resolved
    Connect,        // every address refused or was unreachable
    Timeout,        // the peer made no progress within the time-out
    Closed,         // the peer closed the connection before the read was complete
    LineTooLong,    // a line exceeded MaxLineBytes() without CR LF
    ReplyTooLong,   // the reply exceeded ReplyLimit()
    Io,             // any other socket error
};

// A short English description of an error, for logs and error texts.
const char* ErrorText(Error error);

class TcpClient {
public:
    static constexpr std::size_t kMaxLineBytes = std::size_t{1} << 20;
    static constexpr std::size_t kDefaultReplyLimit = std::size_t{256} << 20;
    static constexpr std::chrono::milliseconds kDefaultTimeout{60000};

    TcpClient() = default;
    ~TcpClient();
    TcpClient(const TcpClient&) = delete;
    TcpClient& operator=(const TcpClient&) = delete;

    // Time-out of every connect, send and read that follows; 0 fails at once when nothing is ready.
    void SetTimeout(std::chrono::milliseconds timeout) { timeout_ = timeout; }
    std::chrono::milliseconds Timeout() const { return timeout_; }

    // Closes any open connection and drops its buffered input, then connects to `host` (name or
    // address) on `port` (a number or a service name such as "pop3"). Every address the name resolves
    // to is tried in turn within one time-out. Name resolution itself is getaddrinfo's and is not
    // bounded by the time-out.
    bool Connect(std::string_view host, std::string_view port);
    // Takes over an already connected stream socket, such as a connection a server accepted;
    // it is closed by Close() or the destructor. Any previous connection is closed first.
    void Attach(int fd);
    void Close();
    bool IsConnected() const { return fd_ >= 0; }

    // Sends every byte of `data`; SendLine appends CR LF. A closed peer is an error, never SIGPIPE.
    bool Send(std::string_view data);
    bool SendLine(std::string_view line);

    // Reads one line ending in CR LF and stores it without the CR LF; a lone LF or CR is part of the
    // line. On failure `line` is empty.
    bool ReadLine(std::string& line);
    // Reads exactly `count` bytes into `data`; on failure `data` holds what was read.
    bool ReadBytes(std::size_t count, std::string& data);
    // Reads until the peer closes the connection; `data` holds everything, also on failure.
    bool ReadUntilClose(std::string& data);

    // The longest line ReadLine accepts, CR LF not counted; a server sets it low for command lines.
    void SetMaxLineBytes(std::size_t bytes) { max_line_bytes_ = bytes; }
    std::size_t MaxLineBytes() const { return max_line_bytes_; }

    // Starts counting the bytes of a new reply against the reply limit.
    void BeginReply() { reply_bytes_ = 0; }
    void SetReplyLimit(std::size_t bytes) { reply_limit_ = bytes; }
    std::size_t ReplyLimit() const { return reply_limit_; }

    // The cause of the last failure; None after a success.
    Error LastError() const { return error_; }

private:
    bool Fail(Error error);
    // Waits for input and appends it to buffer_; false on time-out, close or error.
    bool Fill();
    // Takes `count` bytes from the front of the buffered input.
    std::string Take(std::size_t count);

    int fd_ = -1;
    std::chrono::milliseconds timeout_ = kDefaultTimeout;
    std::string buffer_;      // received, not yet consumed input starts at buffer_[start_]
    std::size_t start_ = 0;
    std::size_t scanned_ = 0;  // bytes after start_ already searched for CR LF
    std::size_t reply_bytes_ = 0;
    std::size_t reply_limit_ = kDefaultReplyLimit;
    std::size_t max_line_bytes_ = kMaxLineBytes;
    Error error_ = Error::None;
};

}  // namespace net
