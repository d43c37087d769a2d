// A small HTTP/1.1 server on 127.0.0.1 for the tests of HTTP clients: every request goes to a
// handler that makes the reply, and every request is kept for the test to compare. Each
// connection has a thread of its own, so clients that keep connections open may interleave.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace inet::testing {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
    std::string method;
    std::string target;  // as sent: a path with its query, or a whole URL when sent to a proxy
    HeaderList headers;
    std::string body;

    // The first header of that name (case-insensitive); empty when absent.
    std::string Header(std::string_view name) const;
    std::string Path() const { return target.substr(0, target.find('?')); }
};

struct HttpReply {
    int status = 200;
    HeaderList headers;
    std::string body;
    // False: no Content-Length; the body ends when the server closes the connection.
    bool contentLength = true;
    // Stop after this many body bytes and close, though Content-Length promised the whole body.
    std::size_t cutAfter = std::string::npos;
    // Send nothing at all, and close the connection.
    bool hangUp = false;
};

class HttpServer {
public:
    using Handler = std::function<HttpReply(const HttpRequest&)>;

    explicit HttpServer(Handler handler);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    int Port() const { return port_; }
    // "http://127.0.0.1:<port>"
    std::string Url() const;
    // Every request answered so far, in order.
    std::vector<HttpRequest> Requests() const;
    void ClearRequests();

private:
    void Accept();
    void Serve(int fd);

    Handler handler_;
    int listener_ = -1;
    int port_ = 0;
    mutable std::mutex mutex_;  // guards the fields below and serialises the handler
    bool stopping_ = false;
    std::vector<int> connections_;
    std::vector<std::thread> threads_;
    std::vector<HttpRequest> requests_;
    std::thread acceptor_;
};

// A short reply with a body.
inline HttpReply Page(std::string body, int status = 200) {
    HttpReply reply;
    reply.status = status;
    reply.headers = {{"Content-Type", "text/html"}};
    reply.body = std::move(body);
    return reply;
}

inline HttpReply Redirect(std::string location, int status = 302) {
    HttpReply reply;
    reply.status = status;
    reply.headers = {{"Location", std::move(location)}};
    return reply;
}

}  // namespace inet::testing
