#include "platform/net/tcp_server.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <system_error>

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace net {
namespace {

void SetError(std::string* error, std::string text) {
    if (error) {
        *error = std::move(text);
    }
}

std::string BindErrorText(int error) {
    switch (error) {
    case EADDRINUSE: return "address already in use";
    case EACCES: return "permission denied (ports below 1024 need privilege)";
    case EADDRNOTAVAIL: return "address not available on this machine";
    default: return std::strerror(error);
    }
}

void Wake(int fd) {
    const std::uint64_t one = 1;
    // A full counter already wakes the listener; nothing else can go wrong here.
    [[maybe_unused]] ssize_t written = ::write(fd, &one, sizeof one);
}

PeerAddress PeerOf(const sockaddr_storage& address, socklen_t length) {
    char host[NI_MAXHOST] = "";
    char service[NI_MAXSERV] = "";
    PeerAddress peer;
    if (::getnameinfo(reinterpret_cast<const sockaddr*>(&address), length, host, sizeof host, service,
                      sizeof service, NI_NUMERICHOST | NI_NUMERICSERV) == 0) {
        peer.Address = host;
        peer.Port = std::atoi(service);
    }
    return peer;
}

// Ends our side of the stream and reads what the peer still sends for a short while, so that
// closing with unread input does not reset the connection and destroy our last reply before the
// peer has read it (the answer to an over-long line, say).
void LingerClose(int fd) {
    constexpr auto kLinger = std::chrono::seconds(1);
    ::shutdown(fd, SHUT_WR);
    const auto deadline = std::chrono::steady_clock::now() + kLinger;
    char scratch[4096];
    for (;;) {
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        pollfd entry{fd, POLLIN, 0};
        if (left <= 0 || ::poll(&entry, 1, static_cast<int>(left)) <= 0) {
            return;
        }
        const ssize_t got = ::recv(fd, scratch, sizeof scratch, 0);
        if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN)) {
            return;
        }
    }
}

}  // namespace

TcpServer::TcpServer(Handler handler, ServerLimits limits)
    : handler_(std::move(handler)), limits_(limits), wake_fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

TcpServer::~TcpServer() {
    Stop();
    if (wake_fd_ >= 0) {
        ::close(wake_fd_);
    }
}

std::size_t TcpServer::SessionCount() const {
    std::lock_guard lock(mutex_);
    std::size_t count = 0;
    for (const Session& session : sessions_) {
        count += session.done ? 0 : 1;
    }
    return count;
}

bool TcpServer::Bind(std::string_view address, int port, std::string* error) {
    Stop();
    if (port < 0 || port > 65535) {
        SetError(error, "port out of range");
        return false;
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV | AI_PASSIVE;
    addrinfo* found = nullptr;
    const std::string host = address.empty() ? "0.0.0.0" : std::string(address);
    if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0 || found == nullptr) {
        SetError(error, "not an IP address");
        return false;
    }
    const int fd = ::socket(found->ai_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    int failure = fd < 0 ? errno : 0;
    if (fd >= 0) {
        // A restarted server must not wait for the old connections' TIME_WAIT to pass.
        int on = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        if (::bind(fd, found->ai_addr, found->ai_addrlen) != 0 || ::listen(fd, SOMAXCONN) != 0) {
            failure = errno;
        }
    }
    ::freeaddrinfo(found);
    if (failure != 0) {
        if (fd >= 0) {
            ::close(fd);
        }
        SetError(error, BindErrorText(failure));
        return false;
    }
    sockaddr_storage bound{};
    socklen_t length = sizeof bound;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length);
    listen_fd_ = fd;
    port_ = PeerOf(bound, length).Port;
    return true;
}

bool TcpServer::Start() {
    if (Running()) {
        return true;
    }
    if (listen_fd_ < 0 || wake_fd_ < 0) {
        return false;
    }
    stopping_ = false;
    listener_ = std::thread(&TcpServer::Listen, this);
    return true;
}

void TcpServer::Stop() {
    if (!Running()) {
        CloseListener();
        return;
    }
    stopping_ = true;
    Wake(wake_fd_);
    listener_.join();
    CloseListener();

    std::list<Session> ending;
    {
        std::lock_guard lock(mutex_);
        for (const Session& session : sessions_) {
            if (session.fd >= 0) {
                ::shutdown(session.fd, SHUT_RDWR);
            }
        }
        ending.splice(ending.end(), sessions_);
    }
    for (Session& session : ending) {
        session.thread.join();
    }
}

void TcpServer::CloseListener() {
    if (listen_fd_ >= 0) {
        ::close(listen_fd_);
        listen_fd_ = -1;
    }
    port_ = 0;
}

void TcpServer::Listen() {
    while (!stopping_) {
        pollfd entries[2] = {{listen_fd_, POLLIN, 0}, {wake_fd_, POLLIN, 0}};
        if (::poll(entries, 2, -1) < 0) {
            continue;  // EINTR; nothing else can fail with these two descriptors
        }
        if (entries[1].revents != 0) {
            std::uint64_t count = 0;
            [[maybe_unused]] ssize_t got = ::read(wake_fd_, &count, sizeof count);
            JoinFinished();
        }
        if (entries[0].revents != 0 && !stopping_) {
            Accept();
        }
    }
    JoinFinished();
}

void TcpServer::Accept() {
    for (;;) {
        sockaddr_storage address{};
        socklen_t length = sizeof address;
        const int fd = ::accept4(listen_fd_, reinterpret_cast<sockaddr*>(&address), &length,
                                 SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                // Out of descriptors or memory: the waiting connection stays queued; look again
                // shortly (or when a session ends) instead of spinning on it.
                pollfd wake{wake_fd_, POLLIN, 0};
                ::poll(&wake, 1, 100);
            }
            return;
        }
        // Replies are single writes followed by a wait for the next command: Nagle only adds latency.
        int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        PeerAddress peer = PeerOf(address, length);

        std::lock_guard lock(mutex_);
        std::size_t open = 0;
        for (const Session& session : sessions_) {
            open += session.done ? 0 : 1;
        }
        if (open >= limits_.MaxSessions) {
            const std::string line = busy_line_ + "\r\n";
            [[maybe_unused]] ssize_t sent = ::send(fd, line.data(), line.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            ::close(fd);
            continue;
        }
        const auto session = sessions_.insert(sessions_.end(), Session{});
        session->fd = fd;
        try {
            session->thread = std::thread(&TcpServer::RunSession, this, session, fd, std::move(peer));
        } catch (const std::system_error&) {
            sessions_.erase(session);
            ::close(fd);
        }
    }
}

void TcpServer::RunSession(std::list<Session>::iterator session, int fd, PeerAddress peer) {
    TcpClient client;
    client.SetTimeout(limits_.IdleTimeout);
    client.SetMaxLineBytes(limits_.MaxLineBytes);
    client.Attach(fd);
    try {
        handler_(client, peer);
    } catch (const std::exception&) {
        // A failed session must not end the server; the connection just closes.
    }
    LingerClose(fd);
    {
        // Forget the descriptor before closing it, so Stop() never shuts down a reused number.
        std::lock_guard lock(mutex_);
        session->fd = -1;
    }
    client.Close();
    {
        std::lock_guard lock(mutex_);
        session->done = true;
    }
    Wake(wake_fd_);
}

void TcpServer::JoinFinished() {
    std::list<Session> finished;
    {
        std::lock_guard lock(mutex_);
        for (auto it = sessions_.begin(); it != sessions_.end();) {
            const auto next = std::next(it);
            if (it->done) {
                finished.splice(finished.end(), sessions_, it);
            }
            it = next;
        }
    }
    for (Session& session : finished) {
        session.thread.join();
    }
}

}  // namespace net
