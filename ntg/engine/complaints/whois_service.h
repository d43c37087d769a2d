// Whom to complain to about a message: the public IPv4 addresses of its header, and the e-mail
// addresses that whois gives for one of them, less the domains the user listed as white.
#pragma once

#include "platform/net/whois_client.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace ntg {

struct WhoisSettings {
    // Appended to a top-level domain, names the whois server of that domain.
    std::string DirectorySuffix = ".whois-servers.net";
    // Asked about addresses that have no usable reverse name.
    std::string RegistryServer = "whois.arin.net";
    // Section "White domains": domains whose addresses are never returned.
    std::filesystem::path WhiteDomainsFile = "wdlist.ini";
    net::WhoisOptions Query;  // port, time-out and answer cap of every query
};

// The public IPv4 addresses written in `text` (dotted numbers read as inet_addr reads them, so a
// part above 255 or an octal form that leaves the private ranges counts as public), the one found
// last in the text first; duplicates kept.
std::vector<std::string> ExtractPublicIPs(std::string_view text);

struct AbuseLookup {
    std::vector<std::string> Addresses;  // sorted, without duplicates
    std::string WhoisText;               // the last whois answer
};

// Asks whois about `address` and collects the e-mail addresses of the answer. Never throws; any
// failure ends the look-up quietly with what was found.
AbuseLookup FindAbuseAddresses(std::string_view address, const WhoisSettings& settings = {});

}  // namespace ntg
