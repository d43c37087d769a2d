// A TCP server for the line protocols: one listening socket, a listener thread, and one thread
// per accepted connection that runs the caller's handler with the connection as a TcpClient, so
// line reading, time-outs and the line bound are the client layer's.
//
// Limits keep a misbehaving peer from holding resources for ever: each connection's client gets
// the idle time-out (no byte read or sent for that long fails the read or send) and the longest
// line; a connection beyond the most sessions at once gets the busy line and is closed at once.
//
// When a handler returns, the server ends its side of the stream and reads what the peer still
// sends for at most a second before it closes, so that the handler's last reply is not lost to a
// connection reset; a session counts against the most sessions until then.
//
// Threads: Bind, Start and Stop belong to one owner thread. Stop closes the listening socket,
// shuts down every open connection (a handler blocked in a read or send then fails at once) and
// joins every thread; the handlers must then return promptly.
#pragma once

#include "platform/net/tcp_client.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace net {

struct ServerLimits {
    // RFC 1939's minimum autologout time.
    std::chrono::milliseconds IdleTimeout{600000};
    // The longest line read from a peer, CR LF not counted.
    std::size_t MaxLineBytes = 1000;
    std::size_t MaxSessions = 256;
};

// Where a connection comes from, for logs: the numeric address and the port.
struct PeerAddress {
    std::string Address;
    int Port = 0;
};

class TcpServer {
public:
    // Runs one session. The connection is closed when the handler returns, so a handler ends its
    // session by returning and never closes the client itself.
    using Handler = std::function<void(TcpClient& connection, const PeerAddress& peer)>;

    explicit TcpServer(Handler handler, ServerLimits limits = {});
    // Stop().
    ~TcpServer();
    TcpServer(const TcpServer&) = delete;
    TcpServer& operator=(const TcpServer&) = delete;

    // The line sent to a connection beyond MaxSessions before it is closed (without CR LF).
    void SetBusyLine(std::string line) { busy_line_ = std::move(line); }
    const ServerLimits& Limits() const { return limits_; }

    // Opens the listening socket on a numeric IPv4 or IPv6 address (empty: every IPv4
    // interface) and a port (0: one the system picks, see Port()). Replaces a previous binding
    // and stops a running server first. False, with a short reason in `error` (address in use,
    // permission denied for a privileged port, not an IP address...), when it cannot listen.
    bool Bind(std::string_view address, int port, std::string* error = nullptr);
    // Starts accepting on the bound socket. False when nothing is bound.
    bool Start();
    // Stops accepting, ends every session and joins every thread. The binding is given up:
    // Bind again before the next Start.
    void Stop();

    bool Running() const { return listener_.joinable(); }
    // True from the start of Stop(): handlers waiting on something other than their connection
    // look at it to give up early.
    bool Stopping() const { return stopping_.load(); }
    // The bound port, 0 when nothing is bound.
    int Port() const { return port_; }
    // Sessions whose handler is running.
    std::size_t SessionCount() const;

private:
    struct Session {
        std::thread thread;
        int fd = -1;        // -1 once the session's thread closes it
        bool done = false;  // the thread has finished its work and may be joined
    };

    void Listen();
    void Accept();
    void RunSession(std::list<Session>::iterator session, int fd, PeerAddress peer);
    void JoinFinished();
    void CloseListener();

    const Handler handler_;
    const ServerLimits limits_;
    std::string busy_line_ = "-ERR too many connections";
    int listen_fd_ = -1;
    int wake_fd_ = -1;  // eventfd: Stop() and ending sessions wake the listener
    int port_ = 0;
    std::thread listener_;
    std::atomic<bool> stopping_{false};
    mutable std::mutex mutex_;
    std::list<Session> sessions_;
};

}  // namespace net
