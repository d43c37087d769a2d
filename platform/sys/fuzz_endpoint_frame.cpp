// libFuzzer entry for the endpoint's frame reader: the bytes another process
// sent. Every frame read must encode back to exactly the bytes it was read
// from; reading never looks past the input.
#include "platform/sys/endpoint.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    for (;;) {
        sys::EndpointMessage message;
        std::size_t used = 0;
        if (sys::DecodeEndpointFrame(bytes, message, used) != sys::FrameRead::Complete)
            return 0;
        if (used == 0 || used > bytes.size() || sys::EncodeEndpointFrame(message) != bytes.substr(0, used))
            std::abort();
        bytes.remove_prefix(used);
    }
}
