/*
 * Finds whom to complain to about a message in two independent steps. ExtractPublicIPs pulls
 * dotted numbers out of a header and drops those in private ranges; FindAbuseAddresses takes one
 * address, turns it into a domain through reverse DNS, and asks a whois server chosen by the
 * top-level domain. Without a usable host name the address itself goes to the registry server.
 * Each query writes into the same WhoisText, so the mail addresses are collected from the last
 * answer that had text.
 */
#include "ntg/engine/complaints/whois_service.h"

#include "platform/ini/ini.h"
#include "platform/net/dns.h"
#include "platform/regex/regex.h"
#include "platform/text/text.h"

#include <arpa/inet.h>

#include <algorithm>
#include <set>

namespace ntg {
namespace {

bool IsPrivate(std::string_view dotted) {
    struct Range {
        std::uint32_t network;
        std::uint32_t mask;
    };
    static constexpr Range kPrivate[] = {
        {0x7F000000, 0xFF000000},  // 127.0.0.0/8
        {0x0A000000, 0xFF000000},  // 10.0.0.0/8
        {0xAC100000, 0xFFF00000},  // 172.16.0.0/12
        {0xC0A80000, 0xFFFF0000},  // 192.168.0.0/16
    };
    // inet_addr on purpose: it reads "010" as octal and gives all ones for an invalid address.
    const std::uint32_t address = ntohl(::inet_addr(std::string(dotted).c_str()));
    return std::any_of(std::begin(kPrivate), std::end(kPrivate),
                       [&](const Range& r) { return (address & r.mask) == r.network; });
}

// A reverse name is chosen by whoever owns the address; only a plain host name may become a
// whois query and a server name.
bool IsPlainHostName(std::string_view name) {
    return !name.empty() && name.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-") ==
                                std::string_view::npos;
}

bool IsDottedQuad(std::string_view address) {
    return !address.empty() && address.find_first_not_of("0123456789.") == std::string_view::npos &&
           std::count(address.begin(), address.end(), '.') == 3;
}

std::vector<std::string> WhiteDomains(const std::filesystem::path& file) {
    std::vector<std::string> domains;
    const ini::IniFile ini(file);
    for (const auto& [name, value] : ini.ReadSectionValues("White domains")) {
        // The domains are the values of the section; the key names are ignored.
        domains.push_back(value.empty() ? "@!@" : value);  // "@!@" matches no domain
    }
    return domains;
}

// Sets `text` to the answer of `server` about `query`; false when nothing usable came.
bool Ask(const std::string& server, const std::string& query, const WhoisSettings& settings, std::string& text) {
    const net::WhoisAnswer answer = net::WhoisQuery(server, query, settings.Query);
    // A failed query that still brought text is kept: `text` is set although the result is false.
    // With no text at all, `text` stays untouched, so an earlier answer survives a later failure.
    if (!answer.ok && answer.text.empty()) {
        return false;
    }
    text = answer.text;
    return answer.ok;
}

}  // namespace

std::vector<std::string> ExtractPublicIPs(std::string_view text) {
    static const regex::Regex kAddress(R"(([\d]{1,3}\.){3}[\d]{1,3})", "-ig");
    const std::vector<std::string> found = kAddress.GroupTexts(text);
    std::vector<std::string> result;
    // Walks backwards because mail servers put their Received lines on top, which leaves the
    // addresses nearest the sender at the end.
    for (auto it = found.rbegin(); it != found.rend(); ++it) {
        if (!IsPrivate(*it)) {
            result.push_back(*it);
        }
    }
    return result;
}

AbuseLookup FindAbuseAddresses(std::string_view address, const WhoisSettings& settings) {
    AbuseLookup lookup;
    const std::vector<std::string> white = WhiteDomains(settings.WhiteDomainsFile);

    std::string hostName;
    if (IsDottedQuad(address)) {
        hostName = net::ReverseName(address).value_or("");
    }
    bool answered = false;
    if (IsPlainHostName(hostName)) {
        // The last label is the top-level domain, the last two the domain.
        const std::size_t lastDot = hostName.rfind('.');
        // For "mx2.example.org" the dots are at 11 and 3, so tld is "org", domain is "example.org"
        // and the server asked is "org" plus DirectorySuffix. A name with one dot is its own
        // domain.
        const std::size_t secondDot = lastDot == std::string::npos ? std::string::npos : hostName.rfind('.', lastDot - 1);
        const std::string tld = lastDot == std::string::npos ? std::string() : hostName.substr(lastDot + 1);
        const std::string domain = lastDot == std::string::npos ? std::string()
                                   : secondDot == std::string::npos ? hostName
                                                                    : hostName.substr(secondDot + 1);
        std::string server = tld + settings.DirectorySuffix;
        answered = Ask(server, domain, settings, lookup.WhoisText);
        // Such an answer asks for a prefixed query, so the same server is asked again, for
        // instance with "=example.org", and the new answer replaces the first.
        if (answered && lookup.WhoisText.find("=xxx") != std::string::npos) {
            answered = Ask(server, "=" + domain, settings, lookup.WhoisText);
        } else if (answered && lookup.WhoisText.find("!xxx") != std::string::npos) {
            answered = Ask(server, "!" + domain, settings, lookup.WhoisText);
        }
        static const regex::Regex kReferral(R"(Domain name: ([_a-zA-Z0-9\-\.]*).*Whois Server: ([_a-zA-Z0-9\-\.]*))",
                                            "igms-x");
        if (answered) {
            // The referral is followed once. If the referred server sends nothing, the text that
            // named it is still there for the mail search below.
            if (const auto referral = kReferral.Find(lookup.WhoisText); referral && !(*referral)[2].empty()) {
                server = std::string((*referral)[2]);
                answered = Ask(server, domain, settings, lookup.WhoisText);
            }
        }
    } else {
        answered = Ask(settings.RegistryServer, std::string(address), settings, lookup.WhoisText);
    }

    static const regex::Regex kMail(R"([_a-zA-Z\d\-\.]+@([_a-zA-Z\d\-]+(\.[_a-zA-Z\d\-]+)+))", "-ig");
    // Sorted and without duplicates, letters compared without regard to case.
    const auto byText = [](const std::string& a, const std::string& b) { return text::CompareText(a, b) < 0; };
    std::set<std::string, decltype(byText)> addresses(byText);
    for (const regex::Match& match : kMail.FindAll(lookup.WhoisText)) {
        const std::string_view domain = match[1];
        // The whole captured domain is compared: a white entry "example.org" does not cover
        // "mail.example.org".
        if (std::none_of(white.begin(), white.end(), [&](const std::string& w) { return text::SameText(w, domain); })) {
            addresses.emplace(match.Str());
        }
    }
    lookup.Addresses.assign(addresses.begin(), addresses.end());
    return lookup;
}

}  // namespace ntg
