// Fuzz entry point for the collection file reader, through the dial-up list.
// Built as a libFuzzer program with clang (target collection_fuzzer) and driven
// by a fixed series of mutations in the normal build.
#include "ntg/engine/records/connection_list.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    ntg::ConnectionList list;
    const auto result = list.LoadFromBytes(bytes);
    // An item takes at least 20 bytes after the 12 of the header, whatever count is claimed.
    if (list.Items.size() > (size < 12 ? 0 : (size - 12) / 20))
        std::abort();
    if (result == ntg::CollectionLoad::NotACollection && !list.Items.empty())
        std::abort();
    // What was kept is whole: it is written and read back unchanged.
    ntg::ConnectionList again;
    if (again.LoadFromBytes(list.SaveToBytes()) != ntg::CollectionLoad::Complete ||
        again.Items.size() != list.Items.size())
        std::abort();
    for (std::size_t i = 0; i < list.Items.size(); ++i) {
        const auto& a = list.Items[i];
        const auto& b = again.Items[i];
        if (a.Name != b.Name || a.Data1 != b.Data1 || a.Data2 != b.Data2)
            std::abort();
    }
    return 0;
}
