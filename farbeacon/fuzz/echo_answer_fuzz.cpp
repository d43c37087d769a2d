// libFuzzer entry for an IP-echo answer. Any bytes give an empty result or a dotted address that
// is the trimmed answer itself and reads as itself again.
#include "farbeacon/address.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    const std::string address = farbeacon::EchoAnswerAddress(body);
    if (address.empty())
        return 0;
    if (address.size() > 15 || body.find(address) == std::string_view::npos ||
        address.find_first_not_of("0123456789.") != std::string::npos || farbeacon::EchoAnswerAddress(address) != address)
        std::abort();
    return 0;
}
