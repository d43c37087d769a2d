// Fuzz entry point for the reading of address-book exchange files: any bytes decode to UTF-8,
// every value read is UTF-8, and a record written back with CsvValue reads as the same values.
#include "ntg/ui/addressbook/address_book.h"

#include "platform/text/text.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::string text = ntg::DecodeCsvText(bytes);
    if (!text::IsValidUtf8(text)) std::abort();
    ntg::CsvReader reader(text);
    std::vector<std::string> values, again;
    while (reader.Next(values)) {
        std::string line;
        for (std::size_t i = 0; i < values.size(); ++i) {
            if (!text::IsValidUtf8(values[i])) std::abort();
            line += (i ? "," : "") + ntg::CsvValue(values[i]);
        }
        // An empty last value is written as a comma ending the line, which reads as nothing.
        if (values.empty() || values.back().empty()) continue;
        line += "\r\n";
        ntg::CsvReader back(line);
        if (!back.Next(again) || again != values) std::abort();
    }
    return 0;
}
