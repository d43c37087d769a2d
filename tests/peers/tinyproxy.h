// tinyproxy as a test peer: an HTTP proxy, with Basic authentication when logins are given,
// started by tests/peers/tinyproxy-peer inside netns-run, in the manner of the peers of peers.h.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include "tests/peers/peers.h"

namespace peers {

struct TinyproxyOptions {
    std::string address = "127.0.0.1";
    int port = 3128;
    std::vector<Login> logins{};  // when any, every request needs one; only letters, digits, "-._"
};

class Tinyproxy {
public:
    explicit Tinyproxy(TinyproxyOptions options);

    const std::string& Address() const { return options_.address; }
    int Port() const { return options_.port; }

    // The request lines it received, in order, such as "GET http://127.0.0.1/update.htm HTTP/1.1"
    // (also those it then refused for want of authentication); waits up to `wait` for at least
    // `at_least` of them.
    std::vector<std::string> Requests(std::size_t at_least = 0,
                                      std::chrono::milliseconds wait = std::chrono::seconds(5)) const;

    std::string Log() const { return daemon_.Log(); }
    Peer& Daemon() { return daemon_; }

private:
    TinyproxyOptions options_;
    Peer daemon_;
};

}  // namespace peers
