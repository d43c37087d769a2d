// The computer's current public IPv4 address: one of its own addresses (dial-up access, and the
// change watch in either access mode), or the answer of the IP-echo service (network access).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace farbeacon {

// False for the addresses that cannot be the public one, compared as text at the start:
// "0.", "127.", "10.", "192.168.", "169.254.", "192.0.2." and "172.16." to "172.31.".
bool IsPublicAddress(std::string_view dotted);

// The first public address of the list; empty when there is none.
std::string FirstPublicAddress(const std::vector<std::string>& addresses);

// The computer's own IPv4 addresses, in the kernel's order. Tests put their own in its place.
class AddressSource {
public:
    virtual ~AddressSource() = default;
    virtual std::vector<std::string> LocalIPv4Addresses() = 0;
};

class SystemAddresses : public AddressSource {
public:
    std::vector<std::string> LocalIPv4Addresses() override;
};

// FirstPublicAddress of the source's addresses.
std::string GetLocalPublicIp(AddressSource& source);

// The address an IP-echo answer carries: the body trimmed of ASCII white space, when that is a
// dotted IPv4 address of four decimal parts 0..255 without leading zeros; empty for any other
// body. The answer comes from the network and ends up in the user's web page, so nothing else
// passes.
std::string EchoAnswerAddress(std::string_view body);

} // namespace farbeacon
