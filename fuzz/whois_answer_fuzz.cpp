// Fuzz target for whois answers: the fuzzed bytes are what the whois server answers, read by the
// look-up of abuse addresses (its registry branch, which needs no DNS), and also searched for
// public addresses as a message header would be.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include <unistd.h>

#include "fuzz/support/loopback_peer.h"
#include "ntg/engine/complaints/whois_service.h"

namespace {

void Require(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "whois: %s\n", what);
        std::abort();
    }
}

ntg::WhoisSettings Settings(const fuzz::LoopbackPeer& peer) {
    ntg::WhoisSettings settings;
    settings.RegistryServer = "127.0.0.1";
    settings.DirectorySuffix = ".invalid";
    settings.Query.port = peer.Port();
    settings.Query.timeout = std::chrono::seconds(5);
    const auto folder = std::filesystem::temp_directory_path() / ("whois-fuzz-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    settings.WhiteDomainsFile = folder / "wdlist.ini";
    std::ofstream(settings.WhiteDomainsFile) << "[White domains]\nd1=example.net\nd2=\n";
    return settings;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzz::LoopbackPeer peer;
    static const ntg::WhoisSettings settings = Settings(peer);
    const std::string_view answer(reinterpret_cast<const char*>(data), size);
    peer.Begin(answer);
    // Not a dotted address, so no reverse name is looked up: the registry is asked at once.
    const ntg::AbuseLookup lookup = ntg::FindAbuseAddresses("fuzz.invalid", settings);
    peer.Finish();
    Require(lookup.WhoisText.size() <= answer.size(), "more text than was sent");
    for (const std::string& address : lookup.Addresses) {
        Require(address.find('@') != std::string::npos, "an address without @");
        Require(answer.find(address) != std::string_view::npos, "an address not in the answer");
    }
    for (const std::string& ip : ntg::ExtractPublicIPs(answer)) {
        Require(answer.find(ip) != std::string_view::npos, "an IP address not in the text");
    }
    return 0;
}
