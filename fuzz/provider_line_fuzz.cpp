// Fuzz target for the lines of the account wizard's "providers.txt": the bytes are one line of
// comma text. Whatever it holds, the line splits without fault, and it is a provider exactly when
// it has six items.
#include "ntg/ui/providers.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    const bool six = ntg::SplitCommaText(line).size() == 6;
    if (ntg::ParseProviderLine(line).has_value() != six) {
        std::fprintf(stderr, "provider line: six items and a provider disagree\n");
        std::abort();
    }
    return 0;
}
