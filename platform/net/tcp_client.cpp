#include "platform/net/tcp_client.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace net {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kReadChunk = 64 * 1024;

// Waits until `fd` is ready for `events` or `deadline` passes. Returns 1 when ready, 0 on time-out,
// -1 on error (errno set).
int WaitUntil(int fd, short events, Clock::time_point deadline) {
    for (;;) {
        auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd entry{fd, events, 0};
        int ready = ::poll(&entry, 1, static_cast<int>(std::clamp<long long>(left.count(), 0, 1 << 30)));
        if (ready >= 0 || errno != EINTR) {
            return ready;
        }
    }
}

// Connects a non-blocking socket to one address; returns the socket or -1.
int ConnectOne(const addrinfo& address, Clock::time_point deadline) {
    int fd = ::socket(address.ai_family, address.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, address.ai_protocol);
    if (fd < 0) {
        return -1;
    }
    if (::connect(fd, address.ai_addr, address.ai_addrlen) == 0) {
        return fd;
    }
    if (errno == EINPROGRESS && WaitUntil(fd, POLLOUT, deadline) == 1) {
        int error = 0;
        socklen_t length = sizeof error;
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0) {
            return fd;
        }
    }
    ::close(fd);
    return -1;
}

}  // namespace

const char* ErrorText(Error error) {
    switch (error) {
    case Error::None: return "no error";
    case Error::NotConnected: return "not connected";
    case Error::Resolve: return "host or service name not found";
    case Error::Connect: return "connection refused or host unreachable";
    case Error::Timeout: return "connection timed out";
    case Error::Closed: return "connection closed by the server";
    case Error::LineTooLong: return "line too long";
    case Error::ReplyTooLong: return "reply too long";
    case Error::Io: return "network error";
    }
    return "unknown error";
}

TcpClient::~TcpClient() { Close(); }

bool TcpClient::Fail(Error error) {
    error_ = error;
    return false;
}

void TcpClient::Close() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    buffer_.clear();
    start_ = 0;
    scanned_ = 0;
}

void TcpClient::Attach(int fd) {
    Close();
    // Every wait goes through poll, so the socket must never block on its own.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    fd_ = fd;
    error_ = Error::None;
}

bool TcpClient::Connect(std::string_view host, std::string_view port) {
    Close();
    const auto deadline = Clock::now() + timeout_;

    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(std::string(host).c_str(), std::string(port).c_str(), &hints, &found) != 0) {
        return Fail(Error::Resolve);
    }
    for (const addrinfo* address = found; address != nullptr && fd_ < 0; address = address->ai_next) {
        fd_ = ConnectOne(*address, deadline);
    }
    ::freeaddrinfo(found);
    if (fd_ < 0) {
        return Fail(Clock::now() >= deadline ? Error::Timeout : Error::Connect);
    }
    // Commands are single writes followed by a wait for the answer: Nagle only adds latency.
    int on = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    error_ = Error::None;
    return true;
}

bool TcpClient::Send(std::string_view data) {
    if (fd_ < 0) {
        return Fail(Error::NotConnected);
    }
    while (!data.empty()) {
        ssize_t sent = ::send(fd_, data.data(), data.size(), MSG_NOSIGNAL);
        if (sent > 0) {
            data.remove_prefix(static_cast<std::size_t>(sent));
            continue;
        }
        if (sent < 0 && errno == EINTR) {
            continue;
        }
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            int ready = WaitUntil(fd_, POLLOUT, Clock::now() + timeout_);
            if (ready == 0) {
                return Fail(Error::Timeout);
            }
            if (ready > 0) {
                continue;
            }
        }
        return Fail(sent < 0 && (errno == EPIPE || errno == ECONNRESET) ? Error::Closed : Error::Io);
    }
    error_ = Error::None;
    return true;
}

bool TcpClient::SendLine(std::string_view line) {
    std::string data;
    data.reserve(line.size() + 2);
    data.append(line).append("\r\n");
    return Send(data);
}

bool TcpClient::Fill() {
    if (fd_ < 0) {
        return Fail(Error::NotConnected);
    }
    // Drop consumed input before it grows the buffer.
    if (start_ > 0 && start_ >= buffer_.size() / 2) {
        buffer_.erase(0, start_);
        start_ = 0;
    }
    for (;;) {
        int ready = WaitUntil(fd_, POLLIN, Clock::now() + timeout_);
        if (ready == 0) {
            return Fail(Error::Timeout);
        }
        if (ready < 0) {
            return Fail(Error::Io);
        }
        // Received into a chunk of its own: growing the buffer first would clear a whole chunk
        // for every short command line a server reads.
        char chunk[kReadChunk];
        ssize_t got = ::recv(fd_, chunk, sizeof chunk, 0);
        if (got > 0) {
            buffer_.append(chunk, static_cast<std::size_t>(got));
            return true;
        }
        if (got == 0) {
            return Fail(Error::Closed);
        }
        if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) {
            return Fail(errno == ECONNRESET ? Error::Closed : Error::Io);
        }
    }
}

std::string TcpClient::Take(std::size_t count) {
    std::string taken = buffer_.substr(start_, count);
    start_ += count;
    scanned_ = 0;
    if (start_ == buffer_.size()) {
        buffer_.clear();
        start_ = 0;
    }
    return taken;
}

bool TcpClient::ReadLine(std::string& line) {
    line.clear();
    for (;;) {
        std::string_view pending(buffer_.data() + start_, buffer_.size() - start_);
        // Resume one byte early: the CR of a CR LF may have arrived at the end of the last chunk.
        std::size_t end = pending.find("\r\n", scanned_ > 0 ? scanned_ - 1 : 0);
        if (end != std::string_view::npos) {
            if (end > max_line_bytes_) {
                return Fail(Error::LineTooLong);
            }
            if (end + 2 > reply_limit_ - std::min(reply_limit_, reply_bytes_)) {
                return Fail(Error::ReplyTooLong);
            }
            reply_bytes_ += end + 2;
            line = Take(end + 2);
            line.resize(end);
            error_ = Error::None;
            return true;
        }
        scanned_ = pending.size();
        if (pending.size() > max_line_bytes_ + 1) {
            return Fail(Error::LineTooLong);
        }
        if (!Fill()) {
            return false;
        }
    }
}

bool TcpClient::ReadBytes(std::size_t count, std::string& data) {
    data.clear();
    if (count > reply_limit_ - std::min(reply_limit_, reply_bytes_)) {
        return Fail(Error::ReplyTooLong);
    }
    for (;;) {
        const std::size_t wanted = count - data.size();
        const std::size_t take = std::min(wanted, buffer_.size() - start_);
        data += Take(take);
        reply_bytes_ += take;
        if (data.size() == count) {
            error_ = Error::None;
            return true;
        }
        if (!Fill()) {
            return false;
        }
    }
}

bool TcpClient::ReadUntilClose(std::string& data) {
    data.clear();
    for (;;) {
        const std::size_t room = reply_limit_ - std::min(reply_limit_, reply_bytes_);
        const std::size_t take = std::min(room, buffer_.size() - start_);
        data += Take(take);
        reply_bytes_ += take;
        if (start_ < buffer_.size()) {
            return Fail(Error::ReplyTooLong);
        }
        if (!Fill()) {
            if (error_ != Error::Closed) {
                return false;
            }
            Close();
            error_ = Error::None;
            return true;
        }
    }
}

}  // namespace net
