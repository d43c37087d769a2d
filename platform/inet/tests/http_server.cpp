/*
 * Accepts loopback TCP connections on one thread and answers the HTTP/1.1 requests of each
 * connection on a thread of its own. Accept registers a connection and starts Serve, which loops:
 * ReadRequest takes one request out of a per-connection buffer, the handler makes the reply under
 * mutex_, and SendAll writes it once the lock is released. The destructor sets stopping_ and shuts
 * the sockets down, which wakes the blocked calls, and then joins the acceptor before the
 * connection threads.
 */
#include "platform/inet/tests/http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace inet::testing {
namespace {

bool SameName(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) {
        // tolower is defined only for unsigned char values and EOF, so a negative char must be
        // cast first.
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

// Reads more bytes into `buffer`; false when the peer closed or the server stops.
bool ReadMore(int fd, std::string& buffer) {
    char chunk[16384];
    const ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
    if (got <= 0) {
        return false;
    }
    buffer.append(chunk, static_cast<std::size_t>(got));
    return true;
}

bool SendAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        // send may take only part of the bytes, hence the loop. Without MSG_NOSIGNAL, a client
        // that has already closed would raise SIGPIPE and end the test process.
        const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent <= 0) {
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

// Parses one request from the front of `buffer`, reading more as needed; false at the end of the
// connection. Only Content-Length bodies are understood (what the clients under test send).
bool ReadRequest(int fd, std::string& buffer, HttpRequest& request) {
    std::size_t end;
    // The buffer may already hold the next request, left over from the previous read; then nothing
    // is received here.
    while ((end = buffer.find("\r\n\r\n")) == std::string::npos) {
        if (!ReadMore(fd, buffer)) {
            return false;
        }
    }
    const std::string head = buffer.substr(0, end);
    // The 4 is the length of the blank-line mark. What stays in the buffer is the body, followed
    // perhaps by the next request.
    buffer.erase(0, end + 4);
    std::size_t lineEnd = head.find("\r\n");
    const std::string first = head.substr(0, lineEnd);
    const auto blank1 = first.find(' ');
    // For "GET /a?b=1 HTTP/1.1" the blanks are at 3 and 10, so the target is the 6 characters from
    // position 4.
    const auto blank2 = first.find(' ', blank1 + 1);
    request.method = first.substr(0, blank1);
    request.target = first.substr(blank1 + 1, blank2 - blank1 - 1);
    // lineEnd is the line break before the next header. The head was cut before its final line
    // break, so the last header finds none and ends the loop.
    while (lineEnd != std::string::npos) {
        const std::size_t start = lineEnd + 2;
        lineEnd = head.find("\r\n", start);
        const std::string line = head.substr(start, lineEnd == std::string::npos ? std::string::npos : lineEnd - start);
        const auto colon = line.find(':');
        if (colon == std::string::npos) {
            continue;
        }
        std::string value = line.substr(colon + 1);
        // A value of blanks alone finds npos here and is erased whole, which leaves it empty.
        value.erase(0, value.find_first_not_of(' '));
        request.headers.emplace_back(line.substr(0, colon), value);
    }
    const std::string length = request.Header("Content-Length");
    const std::size_t size = length.empty() ? 0 : std::stoul(length);
    while (buffer.size() < size) {
        if (!ReadMore(fd, buffer)) {
            return false;
        }
    }
    // Only the promised bytes are taken; any beyond them start the next request on this
    // connection.
    request.body = buffer.substr(0, size);
    buffer.erase(0, size);
    return true;
}

}  // namespace

std::string HttpRequest::Header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
        if (SameName(key, name)) {
            return value;
        }
    }
    return {};
}

HttpServer::HttpServer(Handler handler) : handler_(std::move(handler)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The port stays 0, which lets the kernel choose a free one; getsockname then puts the chosen
    // port into this structure.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 16) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        throw std::runtime_error("test HTTP server: cannot listen on loopback");
    }
    port_ = ntohs(address.sin_port);
    // Started last, because Accept uses listener_ from its first step.
    acceptor_ = std::thread(&HttpServer::Accept, this);
}

HttpServer::~HttpServer() {
    {
        // With the lock held, a new connection is either in connections_ already and shut down
        // here, or Accept sees stopping_ afterwards and closes it.
        std::lock_guard lock(mutex_);
        stopping_ = true;
        for (const int fd : connections_) {
            ::shutdown(fd, SHUT_RDWR);
        }
    }
    ::shutdown(listener_, SHUT_RDWR);
    // Only the acceptor adds to threads_, so the list is final once it has ended. The joins run
    // without mutex_, which Serve needs in order to finish.
    acceptor_.join();
    for (std::thread& thread : threads_) {
        thread.join();
    }
    ::close(listener_);
}

std::string HttpServer::Url() const { return "http://127.0.0.1:" + std::to_string(port_); }

std::vector<HttpRequest> HttpServer::Requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

void HttpServer::ClearRequests() {
    std::lock_guard lock(mutex_);
    requests_.clear();
}

void HttpServer::Accept() {
    for (;;) {
        const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        // Locked only after accept4 returns; waiting for a client with the lock held would block
        // every running Serve.
        std::lock_guard lock(mutex_);
        if (fd < 0 || stopping_) {
            if (fd >= 0) {
                ::close(fd);
            }
            if (stopping_) {
                return;
            }
            continue;
        }
        connections_.push_back(fd);
        threads_.emplace_back(&HttpServer::Serve, this, fd);
    }
}

void HttpServer::Serve(int fd) {
    std::string buffer;
    for (;;) {
        HttpRequest request;
        if (!ReadRequest(fd, buffer, request)) {
            break;
        }
        HttpReply reply;
        {
            std::lock_guard lock(mutex_);
            if (stopping_) {
                break;
            }
            // Stored before the handler runs, so a request answered by hanging up is kept too. The
            // handler runs with mutex_ held and must not call Requests or ClearRequests, which
            // lock it again.
            requests_.push_back(request);
            reply = handler_(request);
        }
        if (reply.hangUp) {
            break;
        }
        std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " Test\r\n";
        for (const auto& [name, value] : reply.headers) {
            head += name + ": " + value + "\r\n";
        }
        head += reply.contentLength ? "Content-Length: " + std::to_string(reply.body.size()) + "\r\n"
                                    : std::string("Connection: close\r\n");
        head += "\r\n";
        // With cutAfter 10 and a body of 100 bytes, the head promises 100, 10 are sent and the
        // connection closes. The default npos is never below the size, so nothing is cut.
        const bool cut = reply.cutAfter < reply.body.size();
        const std::string_view body = std::string_view(reply.body).substr(0, cut ? reply.cutAfter : std::string::npos);
        if (!SendAll(fd, head) || !SendAll(fd, body) || !reply.contentLength || cut) {
            break;
        }
    }
    // Closing and forgetting the descriptor under one lock keeps the destructor from shutting down
    // a number that the system has since given to another file.
    std::lock_guard lock(mutex_);
    ::shutdown(fd, SHUT_RDWR);
    ::close(fd);
    std::erase(connections_, fd);
}

}  // namespace inet::testing
