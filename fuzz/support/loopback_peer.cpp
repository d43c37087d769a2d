/*
 * A background thread plays the server: it accepts connections, sends each its scripted reply,
 * discards what arrives and closes a socket once the client has closed. The calling thread
 * brackets a run with Begin, which loads the replies, and Finish, which blocks until the serving
 * thread finds no connection left. mutex_ guards the state both threads change, and a byte in the
 * wake pipe ends a blocked poll so that new flags are seen.
 */
#include "fuzz/support/loopback_peer.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace fuzz {
namespace {

[[noreturn]] void Fatal(const char* what) {
    std::fprintf(stderr, "loopback peer: %s\n", what);
    std::abort();
}

}  // namespace

LoopbackPeer::LoopbackPeer() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // Port 0 in the zeroed address lets the kernel pick a free port, which getsockname then writes
    // back for port_.
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 64) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        ::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) {
        Fatal("cannot listen on 127.0.0.1");
    }
    port_ = std::to_string(ntohs(address.sin_port));
    thread_ = std::thread(&LoopbackPeer::Serve, this);
}

LoopbackPeer::~LoopbackPeer() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    (void)!::write(wake_[1], "x", 1);
    thread_.join();
    for (const Connection& connection : open_) {
        ::close(connection.fd);
    }
    ::close(listener_);
    ::close(wake_[0]);
    ::close(wake_[1]);
}

void LoopbackPeer::Begin(std::string_view input) {
    std::lock_guard lock(mutex_);
    replies_.clear();
    for (;;) {
        const std::size_t marker = input.find(kNextConnection);
        // Input that ends in a marker gets an empty last reply; without a marker the whole input
        // is the single reply.
        replies_.emplace_back(input.substr(0, marker));
        if (marker == std::string_view::npos) {
            break;
        }
        input.remove_prefix(marker + kNextConnection.size());
    }
    accepted_ = 0;
    finishing_ = false;
}

void LoopbackPeer::Finish() {
    std::unique_lock lock(mutex_);
    finishing_ = true;
    (void)!::write(wake_[1], "x", 1);
    if (!settled_.wait_for(lock, std::chrono::seconds(20), [this] { return !finishing_; })) {
        Fatal("the client left a connection open");
    }
}

// Takes every connection waiting on the listener. Called with mutex_ held.
void LoopbackPeer::Accept() {
    for (;;) {
        const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            return;
        }
        // With two replies, accepted_ of 0, 1 and 2 picks replies 0, 1 and 1. The view points into
        // replies_, so that list must stay unchanged while the connection is open.
        const std::string_view reply =
            replies_.empty() ? std::string_view() : std::string_view(replies_[std::min(accepted_, replies_.size() - 1)]);
        ++accepted_;
        open_.push_back({fd, reply});
        // Serve ends a stream only after sending its last byte, so an empty reply has to be ended
        // here or the client would wait for more.
        if (reply.empty()) {
            ::shutdown(fd, SHUT_WR);
        }
    }
}

void LoopbackPeer::Serve() {
    std::vector<pollfd> watched;
    for (;;) {
        {
            std::lock_guard lock(mutex_);
            if (stopping_) {
                return;
            }
            // Accepting before the test below counts clients still in the listen queue, so Finish
            // does not return ahead of them.
            Accept();
            if (finishing_ && open_.empty()) {
                finishing_ = false;
                settled_.notify_all();
            }
            watched.assign({{wake_[0], POLLIN, 0}, {listener_, POLLIN, 0}});
            for (const Connection& connection : open_) {
                watched.push_back({connection.fd, static_cast<short>(POLLIN | (connection.pending.empty() ? 0 : POLLOUT)), 0});
            }
        }
        if (::poll(watched.data(), watched.size(), -1) < 0 && errno != EINTR) {
            Fatal("poll failed");
        }
        char drop[65536];
        // Emptied before the flags are read again at the top, so a wake-up written after this
        // still ends the next poll.
        while (::read(wake_[0], drop, sizeof drop) > 0) {
        }
        std::lock_guard lock(mutex_);
        for (std::size_t i = 0; i < open_.size();) {
            Connection& connection = open_[i];
            if (!connection.pending.empty()) {
                const ssize_t sent = ::send(connection.fd, connection.pending.data(), connection.pending.size(), MSG_NOSIGNAL);
                if (sent > 0) {
                    connection.pending.remove_prefix(static_cast<std::size_t>(sent));
                    if (connection.pending.empty()) {
                        ::shutdown(connection.fd, SHUT_WR);
                    }
                } else if (sent < 0 && errno != EAGAIN && errno != EINTR) {
                    connection.pending = {};  // the client went away; wait for its close
                }
            }
            // Only the sending direction was shut down, so the client's bytes can still be read; 0
            // means it has closed its side.
            const ssize_t got = ::recv(connection.fd, drop, sizeof drop, 0);
            const bool closed = got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR);
            if (closed) {
                ::close(connection.fd);
                // erase moves the next connection into slot i, so i stays put.
                open_.erase(open_.begin() + static_cast<std::ptrdiff_t>(i));
            } else {
                ++i;
            }
        }
    }
}

}  // namespace fuzz
