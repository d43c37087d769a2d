// An HTTP server as a test peer: Python's http.server answering each path with a fixed status,
// headers and body (or, silent, never answering), started by tests/peers/http-peer inside
// netns-run, in the manner of the peers of peers.h. For the clients of the HTTP request: the
// update check, the IP publisher's address request, the launcher's downloader.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/peers/peers.h"

namespace peers {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

struct HttpPage {
    std::string path;      // compared with the request's path without its query; no blanks
    int status = 200;
    HttpHeaders headers{}; // Content-Type is text/html unless given; Content-Length always comes
    std::string body{};    // any bytes
};

struct HttpServerOptions {
    std::string address = "127.0.0.1";
    int port = 80;
    std::vector<HttpPage> pages{};  // every other path answers 404
    // Takes connections and requests but never answers, until the client hangs up.
    bool silent = false;
};

// One request as the server logged it.
struct HttpRequestEntry {
    std::string method;
    std::string target;  // as sent: the path with its query
    int status = 0;      // the answer's status; 0 when silent
    HttpHeaders headers;
    bool closed = false; // silent: the client has closed the connection

    // The first header of that name (case-insensitive); empty when absent.
    std::string Header(std::string_view name) const;
};

class HttpServer {
public:
    explicit HttpServer(HttpServerOptions options);

    const std::string& Address() const { return options_.address; }
    int Port() const { return options_.port; }
    // "http://<address>:<port>"
    std::string Url() const;

    // The requests so far, in order; waits up to `wait` for at least `at_least` of them.
    std::vector<HttpRequestEntry> Requests(std::size_t at_least = 0,
                                           std::chrono::milliseconds wait = std::chrono::seconds(5)) const;
    // Silent: waits up to `wait` until the client of every request so far has hung up.
    bool AllClosed(std::chrono::milliseconds wait = std::chrono::seconds(5)) const;

    std::string Log() const { return daemon_.Log(); }
    Peer& Daemon() { return daemon_; }

private:
    HttpServerOptions options_;
    Peer daemon_;
};

}  // namespace peers
