// Packs as a disc gives them to the navigator: any bytes must classify without reading
// outside the pack.
#include "platform/dshow/dvd/dvd_packs.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // A copy of exactly the input, so that a read past its end is caught.
    const std::vector<std::uint8_t> pack(data, data + size);
    const auto info = dshow::dvd::ClassifyPack(pack);
    (void)dshow::dvd::IsAudioOf(info, info.number);
    return 0;
}
