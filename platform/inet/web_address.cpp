/*
 * Judges a web address by its form alone, with no look-up. IsWebAddress refuses blanks and control
 * characters, admits only the http and https schemes, and hands the text up to the first '/', '?'
 * or '#' to IsHostAndPort for the user information, host and port.
 */
#include "platform/inet/web_address.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace inet {
namespace {

bool IsPortNumber(std::string_view s) {
    return !s.empty() && s.size() <= 5 && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A host name (letters, digits, '-', '.', or non-ASCII for international names), an IPv6
// address in brackets, either with an optional port; after "scheme://" also with user
// information before an '@'.
bool IsHostAndPort(std::string_view authority, bool userInfo) {
    // The last '@' counts: "a@b@host" leaves "host".
    if (auto at = authority.rfind('@'); at != std::string_view::npos) {
        if (!userInfo) return false;
        authority.remove_prefix(at + 1);
    }
    std::string_view host = authority, port;
    if (!authority.empty() && authority.front() == '[') {
        auto close = authority.find(']');
        // A bracket at position 1 means "[]", an empty address.
        if (close == std::string_view::npos || close == 1) return false;
        host = authority.substr(1, close - 1);
        std::string_view rest = authority.substr(close + 1);
        if (!rest.empty() && (rest.front() != ':' || !IsPortNumber(rest.substr(1)))) return false;
        return std::all_of(host.begin(), host.end(), [](char c) {
            return std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.';
        });
    }
    // The first colon splits, so an IPv6 address without brackets fails: "::1" gives the port
    // ":1", which is not a number.
    if (auto colon = authority.find(':'); colon != std::string_view::npos) {
        host = authority.substr(0, colon);
        port = authority.substr(colon + 1);
        if (!IsPortNumber(port)) return false;
    }
    if (host.empty() || host.front() == '.' || host.front() == '-') return false;
    return std::all_of(host.begin(), host.end(), [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return std::isalnum(b) || c == '-' || c == '.' || b >= 0x80;
    });
}

std::string_view AuthorityOf(std::string_view rest) { return rest.substr(0, rest.find_first_of("/?#")); }

}  // namespace

bool IsWebAddress(std::string_view address, bool userInfo) {
    // The cast matters where char is signed: bytes of non-ASCII letters would be negative and
    // count as control characters.
    if (std::any_of(address.begin(), address.end(),
                    [](char c) { return static_cast<unsigned char>(c) <= 0x20 || c == 0x7F; }))
        return false;
    const std::size_t separator = address.find("://");
    if (separator == std::string_view::npos || separator != address.find(':')) return false;
    std::string scheme(address.substr(0, separator));
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
    if (scheme != "http" && scheme != "https") return false;
    return IsHostAndPort(AuthorityOf(address.substr(separator + 3)), userInfo);
}

}  // namespace inet
