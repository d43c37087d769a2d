// libFuzzer entry for reading a stored scrambled text. Any bytes must read back without error,
// one byte per whole group before the key; what was read must scramble and read back unchanged.
#include "farbeacon/settings.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view stored(reinterpret_cast<const char*>(data), size);
    const std::string plain = farbeacon::ScrambleSettingsText(stored, false);
    const std::size_t groups = size < 4 ? 0 : (size - 1) / 4;
    if (plain.size() != groups)
        std::abort();
    const std::string again = farbeacon::ScrambleSettingsText(plain, true);
    if (again.size() != 4 * (plain.size() + 1) || farbeacon::ScrambleSettingsText(again, false) != plain)
        std::abort();
    return 0;
}
