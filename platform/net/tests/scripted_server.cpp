/*
 * Plays a fixed list of scripts to a client over loopback TCP and records the bytes the client
 * sends. The constructor opens the listener and starts one thread; Run accepts one connection per
 * script, in order, and Play carries out the steps on a non-blocking socket. The test and the
 * thread share stop_ and, under mutex_, received_. Received ends the thread before it hands out
 * the records, so a test asks for them after its last exchange.
 */
#include "platform/net/tests/scripted_server.h"

#include <cerrno>
#include <stdexcept>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace net::testing {
namespace {

constexpr int kSliceMs = 10;
// No step of a script waits longer than this for the client.
constexpr auto kStepLimit = std::chrono::seconds(20);

}  // namespace

ScriptedServer::ScriptedServer(std::vector<Script> connections) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The port stays 0, so the system picks a free one and getsockname reads it back for port_.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 8) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        throw std::runtime_error("scripted server: cannot listen on loopback");
    }
    port_ = ntohs(address.sin_port);
    thread_ = std::thread(&ScriptedServer::Run, this, std::move(connections));
}

ScriptedServer::~ScriptedServer() {
    // Joins the thread first, since Run may still be polling or accepting on the listener.
    Received();
    ::close(listener_);
}

std::vector<std::string> ScriptedServer::Received() {
    // A running script stops at its next check, takes in what has already arrived and is still
    // recorded. A second call finds no thread to join and returns the same records.
    stop_ = true;
    if (thread_.joinable()) {
        thread_.join();
    }
    std::lock_guard lock(mutex_);
    return received_;
}

std::string ScriptedServer::AllReceived() {
    std::string all;
    for (const auto& bytes : Received()) {
        all += bytes;
    }
    return all;
}

void ScriptedServer::Run(std::vector<Script> connections) {
    for (const Script& script : connections) {
        pollfd entry{listener_, POLLIN, 0};
        while (!stop_ && ::poll(&entry, 1, kSliceMs) == 0) {
        }
        if (stop_) {
            return;
        }
        int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            return;
        }
        std::string received;
        Play(fd, script, received);
        ::close(fd);
        std::lock_guard lock(mutex_);
        received_.push_back(std::move(received));
    }
}

// Reads what is available into `received`; with `wait`, first waits one slice for input.
// False when the client closed the connection.
bool ScriptedServer::ReadSome(int fd, std::string& received, bool wait) {
    pollfd entry{fd, POLLIN, 0};
    if (::poll(&entry, 1, wait ? kSliceMs : 0) <= 0) {
        return true;
    }
    char chunk[65536];
    ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
    if (got <= 0) {
        // A recv of 0 is the client's orderly close; an empty or interrupted read leaves the
        // connection open.
        return got < 0 && (errno == EAGAIN || errno == EINTR);
    }
    received.append(chunk, static_cast<std::size_t>(got));
    return true;
}

void ScriptedServer::Drain(int fd, std::string& received, bool open) {
    while (open) {
        // ReadSome also returns true when there is nothing to read, so without this check the loop
        // would spin until the client closed.
        pollfd entry{fd, POLLIN, 0};
        if (::poll(&entry, 1, 0) <= 0) {
            return;
        }
        open = ReadSome(fd, received, false);
    }
}

void ScriptedServer::Play(int fd, const Script& script, std::string& received) {
    std::size_t lines_read = 0;  // client lines consumed by ReadLine steps
    auto line_count = [&received] {
        std::size_t count = 0;
        for (std::size_t at = received.find("\r\n"); at != std::string::npos; at = received.find("\r\n", at + 2)) {
            ++count;
        }
        return count;
    };
    bool open = true;
    for (const Step& step : script) {
        const auto limit = std::chrono::steady_clock::now() + kStepLimit;
        switch (step.kind) {
        case Step::Kind::Send: {
            std::string_view data = step.bytes;
            while (!data.empty() && !stop_) {
                ssize_t sent = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
                if (sent < 0 && errno == EAGAIN) {
                    pollfd entry{fd, POLLOUT, 0};
                    ::poll(&entry, 1, kSliceMs);
                    continue;
                }
                if (sent <= 0) {
                    return;
                }
                data.remove_prefix(static_cast<std::size_t>(sent));
            }
            break;
        }
        case Step::Kind::ReadLine:
            // Compares with all line ends recorded so far: if one read brought two lines,
            // line_count() is 2 and two ReadLine steps pass without waiting.
            while (open && !stop_ && line_count() <= lines_read && std::chrono::steady_clock::now() < limit) {
                open = ReadSome(fd, received, true);
            }
            ++lines_read;
            break;
        case Step::Kind::Pause: {
            const auto until = std::chrono::steady_clock::now() + step.pause;
            while (!stop_ && std::chrono::steady_clock::now() < until) {
                std::this_thread::sleep_for(std::chrono::milliseconds(kSliceMs));
            }
            break;
        }
        case Step::Kind::HangUp:
            // Closing with unread input can make TCP reset the connection and lose replies the
            // client has yet to read, so the input is emptied first.
            Drain(fd, received, open);
            return;
        }
        if (stop_) {
            break;
        }
    }
    // Keep recording until the client closes; once stopped, take only what already arrived.
    while (open && !stop_) {
        open = ReadSome(fd, received, true);
    }
    Drain(fd, received, open);
}

}  // namespace net::testing
