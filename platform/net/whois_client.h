// Whois (RFC 3912): one query line to TCP port 43, the answer read until the server closes.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

namespace net {

struct WhoisAnswer {
    bool ok = false;     // the whole answer arrived
    std::string text;    // what arrived, also when the answer broke off
    std::string error;   // why not, when !ok
};

struct WhoisOptions {
    std::string port = "43";
    std::chrono::milliseconds timeout{30000};
    std::size_t max_bytes = std::size_t{1} << 20;  // answers beyond this are refused
};

// Sends `query` to `server` and reads the answer. A query holding CR, LF or NUL is refused unsent.
WhoisAnswer WhoisQuery(std::string_view server, std::string_view query, const WhoisOptions& options = {});

}  // namespace net
