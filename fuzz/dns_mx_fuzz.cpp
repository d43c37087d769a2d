// Fuzz target for the MX answer parser: the fuzzed bytes are a whole DNS answer message.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/net/dns.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto hosts = net::ParseMxAnswer(data, size);
    if (!hosts) {
        return 0;
    }
    for (const net::MxHost& host : *hosts) {
        // A preference is 16 bits, a presentation name at most 1025 bytes (every byte escaped).
        if (host.preference < 0 || host.preference > 0xFFFF || host.host.size() > 1025) {
            std::abort();
        }
    }
    return 0;
}
