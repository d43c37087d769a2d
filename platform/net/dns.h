// DNS look-ups the mail engine needs beyond getaddrinfo: the system's name servers, MX records
// through one chosen server, and reverse names of IPv4 addresses.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace net {

struct MxHost {
    int preference = 0;
    std::string host;
    bool operator==(const MxHost&) const = default;
};

// The IPv4 name servers of /etc/resolv.conf, in their order.
std::vector<std::string> SystemDnsServers();

// The MX records of a DNS answer message, in answer order; nullopt when the message is malformed
// or reports an error. Records of other types are skipped.
std::optional<std::vector<MxHost>> ParseMxAnswer(const unsigned char* message, std::size_t length);

// Asks `server` (an IPv4 address, port 53) for the MX records of `domain`, recursion desired.
// nullopt when the query fails (no answer, error reply, malformed name or answer); an empty list when
// the domain has none.
std::optional<std::vector<MxHost>> QueryMx(std::string_view domain, std::string_view server,
                                           std::chrono::milliseconds timeout = std::chrono::seconds(5));

// The host name of an IPv4 address by its PTR record; nullopt when there is none.
std::optional<std::string> ReverseName(std::string_view ipv4);

}  // namespace net
