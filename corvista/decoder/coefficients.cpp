// Coefficient decoding (ISO/IEC 13818-2 7.2.2.3, 7.4), the decoder's hottest loop: most of
// a stream's bits are coefficient codes. It reads through a BitCursor, whose position the
// compiler keeps in a register, and is built once for intra and once for non-intra blocks.
#include <algorithm>

#include "corvista/decoder/decoder_core.h"

namespace corvista::mpeg2 {

// A Bitstream's read position in a local object, with the ring and its end alongside.
// Reads exactly as the Bitstream does (zeros past the buffered data); commit() hands the
// position back. Nothing may write to the Bitstream in between.
class BitCursor {
public:
    explicit BitCursor(const Bitstream& bs)
        : bs_(bs), ring_(bs.ring_.get()), end_(bs.end_bits()), position_(bs.read_) {}

    uint32_t show32() const {
        if (position_ + 32 <= end_) [[likely]]
            return Bitstream::window32(ring_, position_);
        return bs_.show32_near_end(position_);
    }
    void skip(unsigned n) { position_ += n; }
    void commit(Bitstream& bs) const { bs.read_ = position_; }

private:
    const Bitstream& bs_;
    const uint8_t* ring_;
    uint64_t end_;
    uint64_t position_;
};

namespace {

// Coefficients from `position` on, dequantised (7.4.2) and saturated to [-2048, 2047], into
// `block` in raster order, then mismatch control (7.4.4). False for an invalid code or a
// run past the 64th coefficient (the code is consumed in the latter case).
template <bool Intra>
bool decode_coefficients(BitCursor& bits, const CoefficientLookup& table, const uint8_t* scan,
                         const uint16_t* weight, int16_t block[64], int position, uint64_t& escapes) {
    int parity = block[0] & 1;
    int last = position - 1;
    auto put = [&](int run, int level) {
        last += run + 1;
        if (last > 63) return false;
        const int k = scan[last];
        const int value = Intra ? (level * 2 * weight[k]) / 32
                                : ((2 * level + (level > 0) - (level < 0)) * weight[k]) / 32;
        const int16_t f = int16_t(std::clamp(value, -2048, 2047));
        block[k] = f;
        parity ^= f & 1;
        return true;
    };
    if constexpr (!Intra) {
        // First coefficient of a non-intra block: "1s" is run 0, level +-1.
        const uint32_t w = bits.show32();
        if (w >> 31) {
            bits.skip(2);
            put(0, (w >> 30) & 1 ? -1 : 1);
        }
    }
    for (;;) {
        const uint32_t w = bits.show32();
        const CoefficientEntry& e = table.find(w);
        if (e.run < vlc::kEndOfBlock && e.length != 0) [[likely]] {
            bits.skip(e.length + 1u);
            if (!put(e.run, (w >> (31 - e.length)) & 1 ? -e.level : e.level)) return false;
        } else if (e.run == vlc::kEscape) {
            ++escapes;
            bits.skip(24);
            const int raw = int((w >> 8) & 0xFFF);
            if (!put(int((w >> 20) & 63), raw >= 2048 ? raw - 4096 : raw)) return false;
        } else if (e.length != 0) {  // end of block
            bits.skip(e.length);
            break;
        } else {
            return false;
        }
    }
    if (!parity) block[63] ^= 1;
    return true;
}

}  // namespace

bool DecoderCore::read_coefficients(const CoefficientLookup& table, int position, bool intra) {
    const uint8_t* scan = pic.alternate_scan ? vlc::kAlternateScan.data() : vlc::kZigzagScan.data();
    BitCursor bits(bs);
    uint64_t escapes = 0;
    const bool ok = intra ? decode_coefficients<true>(bits, table, scan, intra_quant, block, position, escapes)
                          : decode_coefficients<false>(bits, table, scan, non_intra_quant, block, position, escapes);
    bits.commit(bs);
    stats.syntax.coefficient_escapes += escapes;
    return ok;
}

}  // namespace corvista::mpeg2
