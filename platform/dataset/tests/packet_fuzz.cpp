// Fuzz entry point for the record file reader. Built as a libFuzzer program
// with clang (target dataset_packet_fuzzer) and driven by a deterministic
// mutation test in the normal build.
//
// Any input may be refused, but never crash; an input that is read and can
// be written again must read back to the same table.
#include "platform/dataset/table.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

bool SameTable(const dataset::Table& a, const dataset::Table& b) {
    if (a.fields().size() != b.fields().size()) return false;
    bool has_autoinc = false;
    for (std::size_t i = 0; i < a.fields().size(); ++i) {
        const auto &x = a.fields()[i], &y = b.fields()[i];
        has_autoinc |= x.type == dataset::FieldType::AutoInc;
        if (x.name != y.name || x.type != y.type || x.width != y.width || x.read_only != y.read_only ||
            x.required != y.required)
            return false;
    }
    // The id counter is written only for tables with an AutoInc field.
    if (has_autoinc && a.NextAutoInc() != b.NextAutoInc()) return false;
    auto rows_a = a.AllRows(), rows_b = b.AllRows();
    if (rows_a.size() != rows_b.size()) return false;
    for (std::size_t r = 0; r < rows_a.size(); ++r)
        if (a.Get(rows_a[r])->values() != b.Get(rows_b[r])->values()) return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    auto table = dataset::Table::FromBytes("fuzz", bytes);
    if (!table) return 0;
    std::string written;
    if (!table->ToBytes(written)) return 0;  // byte-string columns are read, never written
    auto again = dataset::Table::FromBytes("fuzz", written);
    if (!again || !SameTable(*table, *again)) std::abort();
    return 0;
}
