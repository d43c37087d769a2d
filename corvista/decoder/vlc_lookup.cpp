/*
 * Expands the lists of variable-length codes into flat tables, so that a reader finds a code with
 * one index instead of testing it bit by bit. Each code fills every place whose leading bits equal
 * it; places no code claims keep length 0. DCT coefficient codes are split over two smaller
 * tables. The first call of vlc_tables builds everything, and later calls return the same object.
 */
#include "corvista/decoder/vlc_lookup.h"

#include <stdexcept>

namespace corvista::mpeg2 {
namespace {

template <int Bits>
VlcLookup<Bits> build(std::span<const vlc::Code> codes) {
    VlcLookup<Bits> t;
    for (const vlc::Code& c : codes) {
        const int len = vlc::code_length(c.bits);
        if (len > Bits) throw std::logic_error("VLC code longer than its table");
        // The code is moved to the top of the index and every value of the bits below it gets the
        // same entry: in a 6-bit table the 4-bit code 0101 fills places 20 to 23.
        const uint32_t first = vlc::code_value(c.bits) << (Bits - len);
        for (uint32_t i = 0; i < (1u << (Bits - len)); ++i)
            t.entries[first + i] = {int16_t(c.value), uint8_t(len)};
    }
    return t;
}

void fill(std::span<CoefficientEntry> table, int index_bits, uint32_t code, int len,
          CoefficientEntry e) {
    const uint32_t first = code << (index_bits - len);
    for (uint32_t i = 0; i < (1u << (index_bits - len)); ++i) table[first + i] = e;
}

CoefficientLookup build_coefficients(std::span<const vlc::CoefficientCode> codes) {
    CoefficientLookup t;
    for (const vlc::CoefficientCode& c : codes) {
        const int len = vlc::code_length(c.bits);
        const uint32_t value = vlc::code_value(c.bits);
        const CoefficientEntry e{uint8_t(c.run), uint8_t(c.level), uint8_t(len)};
        // The shift leaves the first six bits of a longer code: 00000010 gives 2 >> 2 = 0 and goes
        // to the long table.
        if (len <= 8 && (value >> (len > 6 ? len - 6 : 0)) != 0) {
            // Has a 1 within its first six bits (or is the six-bit escape).
            fill(t.short_codes, 8, value, len, e);
        } else if (len > 6 && len <= 16) {
            // The six leading zeros are dropped from the index, while e keeps the full length for
            // skipping. The 10-bit code 0000001011 becomes 1011 and fills 64 places from 704.
            fill(t.long_codes, 10, value & ((1u << (len - 6)) - 1), len - 6, e);
        } else {
            throw std::logic_error("coefficient code does not fit the lookup");
        }
    }
    return t;
}

VlcTables build_all() {
    VlcTables t;
    t.address_increment = build<11>(vlc::kAddressIncrement);
    t.macroblock_type[1] = build<6>(vlc::kMacroblockTypeI);
    t.macroblock_type[2] = build<6>(vlc::kMacroblockTypeP);
    t.macroblock_type[3] = build<6>(vlc::kMacroblockTypeB);
    t.coded_block_pattern = build<9>(vlc::kCodedBlockPattern);
    t.motion_code = build<10>(vlc::kMotionCode);
    t.dual_prime = build<2>(vlc::kDualPrimeVector);
    t.dc_size_luma = build<9>(vlc::kDcSizeLuma);
    t.dc_size_chroma = build<10>(vlc::kDcSizeChroma);
    t.b14 = build_coefficients(vlc::kCoefficientsB14);
    t.b15 = build_coefficients(vlc::kCoefficientsB15);
    return t;
}

}  // namespace

const VlcTables& vlc_tables() {
    // A local static is initialised once even when several threads make the first call.
    static const VlcTables tables = build_all();
    return tables;
}

}  // namespace corvista::mpeg2
