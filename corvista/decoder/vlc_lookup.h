// Lookup tables built from the code lists of vlc_tables.h, and the readers that use them.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "corvista/decoder/bitstream.h"
#include "corvista/decoder/vlc_tables.h"

namespace corvista::mpeg2 {

struct VlcEntry {
    int16_t value;
    uint8_t length;  // 0: no code starts with these bits
};

// A single-level table indexed by the next Bits bits.
template <int Bits>
struct VlcLookup {
    std::array<VlcEntry, size_t(1) << Bits> entries{};

    // The decoded value, or `invalid` (nothing consumed) when no code matches.
    int read(Bitstream& bs, int invalid) const {
        const VlcEntry e = entries[bs.show(Bits)];
        if (e.length == 0) return invalid;
        bs.skip(e.length);
        return e.value;
    }
};

// DCT coefficient codes: codes that have a 1 within their first six bits (and the escape)
// by their first 8 bits, codes that begin with six zeros by the 10 bits after them.
struct CoefficientEntry {
    uint8_t run;     // vlc::kEndOfBlock, vlc::kEscape, or the run
    uint8_t level;
    uint8_t length;  // without the sign bit; 0: not a code
};

struct CoefficientLookup {
    std::array<CoefficientEntry, 256> short_codes{};
    std::array<CoefficientEntry, 1024> long_codes{};

    const CoefficientEntry& find(uint32_t window32) const {
        return window32 >= 0x04000000u ? short_codes[window32 >> 24]
                                       : long_codes[(window32 >> 16) & 0x3FF];
    }
};

struct VlcTables {
    VlcLookup<11> address_increment;
    VlcLookup<6> macroblock_type[4];  // by picture_coding_type (index 0 unused)
    VlcLookup<9> coded_block_pattern;
    VlcLookup<10> motion_code;
    VlcLookup<2> dual_prime;
    VlcLookup<9> dc_size_luma;
    VlcLookup<10> dc_size_chroma;
    CoefficientLookup b14;
    CoefficientLookup b15;
};

// Built once, shared by every decoder (read-only).
const VlcTables& vlc_tables();

}  // namespace corvista::mpeg2
