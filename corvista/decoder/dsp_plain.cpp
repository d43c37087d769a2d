// Plain C++ kernels: the reference that every faster kernel must match bit for bit.
#include <algorithm>

#include "corvista/decoder/dsp.h"

namespace corvista::mpeg2 {
namespace {

// round(2^14 * sqrt(2) * cos(k * pi / 16)); C4 is exactly 2^14.
constexpr int32_t C1 = 22725, C2 = 21407, C3 = 19265, C4 = 16384, C5 = 12873, C6 = 8867, C7 = 4520;

// Used by the row pass only: 8 * 4096 = 32768 would become -32768 in a plain cast, but here gives
// 32767.
int16_t saturate16(int32_t v) { return int16_t(std::clamp<int32_t>(v, -32768, 32767)); }

// 32-bit lane arithmetic: wraps like a SIMD register does, without signed overflow.
int32_t wrap_add(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }
int32_t wrap_sub(int32_t a, int32_t b) { return int32_t(uint32_t(a) - uint32_t(b)); }

// In-place 8-point transform of one row. The a sums hold the even coefficients and the b sums the
// odd ones; a + b gives output n and a - b gives output 7 - n. These sums are ordinary signed
// additions, so they rely on the coefficient range promised in dsp.h to stay within 32 bits.
void idct_row(int16_t* r) {
    // An all-zero row also ends here. With x0 = 100 both paths give 800: (1638400 + 1024) >> 11.
    if (!(r[1] | r[2] | r[3] | r[4] | r[5] | r[6] | r[7])) {
        // Same value the full row gives: (C4 * x0 + 2^10) >> 11 == 8 * x0.
        const int16_t dc = saturate16(r[0] * 8);
        std::fill(r, r + 8, dc);
        return;
    }
    const int32_t x0 = r[0], x1 = r[1], x2 = r[2], x3 = r[3], x4 = r[4], x5 = r[5], x6 = r[6],
                  x7 = r[7];
    // Half of 2^11, so the shift rounds to nearest. Only the a sums carry it, so a + b and a - b
    // each contain it exactly once.
    const int32_t round = 1 << 10;
    const int32_t a0 = C4 * x0 + C2 * x2 + C4 * x4 + C6 * x6 + round;
    const int32_t a1 = C4 * x0 + C6 * x2 - C4 * x4 - C2 * x6 + round;
    const int32_t a2 = C4 * x0 - C6 * x2 - C4 * x4 + C2 * x6 + round;
    const int32_t a3 = C4 * x0 - C2 * x2 + C4 * x4 - C6 * x6 + round;
    const int32_t b0 = C1 * x1 + C3 * x3 + C5 * x5 + C7 * x7;
    const int32_t b1 = C3 * x1 - C7 * x3 - C1 * x5 - C5 * x7;
    const int32_t b2 = C5 * x1 - C1 * x3 + C7 * x5 + C3 * x7;
    const int32_t b3 = C7 * x1 - C5 * x3 + C3 * x5 - C1 * x7;
    r[0] = saturate16((a0 + b0) >> 11);
    r[7] = saturate16((a0 - b0) >> 11);
    r[1] = saturate16((a1 + b1) >> 11);
    r[6] = saturate16((a1 - b1) >> 11);
    r[2] = saturate16((a2 + b2) >> 11);
    r[5] = saturate16((a2 - b2) >> 11);
    r[3] = saturate16((a3 + b3) >> 11);
    r[4] = saturate16((a3 - b3) >> 11);
}

// Same transform down a column, elements 8 apart. The largest even sum is 63042 * 32768 + 2^19 =
// 2066284544, just below 2^31.
void idct_column(int16_t* c) {
    // Inputs are 16-bit, so every even or odd sum below fits in 32 bits; only their sum
    // and difference may wrap.
    const int32_t x0 = c[0], x1 = c[8], x2 = c[16], x3 = c[24], x4 = c[32], x5 = c[40],
                  x6 = c[48], x7 = c[56];
    const int32_t round = 1 << 19;
    const int32_t a0 = C4 * x0 + C2 * x2 + C4 * x4 + C6 * x6 + round;
    const int32_t a1 = C4 * x0 + C6 * x2 - C4 * x4 - C2 * x6 + round;
    const int32_t a2 = C4 * x0 - C6 * x2 - C4 * x4 + C2 * x6 + round;
    const int32_t a3 = C4 * x0 - C2 * x2 + C4 * x4 - C6 * x6 + round;
    const int32_t b0 = C1 * x1 + C3 * x3 + C5 * x5 + C7 * x7;
    const int32_t b1 = C3 * x1 - C7 * x3 - C1 * x5 - C5 * x7;
    const int32_t b2 = C5 * x1 - C1 * x3 + C7 * x5 + C3 * x7;
    const int32_t b3 = C7 * x1 - C5 * x3 + C3 * x5 - C1 * x7;
    // A 32-bit value shifted right by 20 lies in [-2048, 2047], so the cast loses nothing and no
    // saturation is needed.
    c[0] = int16_t(wrap_add(a0, b0) >> 20);
    c[56] = int16_t(wrap_sub(a0, b0) >> 20);
    c[8] = int16_t(wrap_add(a1, b1) >> 20);
    c[48] = int16_t(wrap_sub(a1, b1) >> 20);
    c[16] = int16_t(wrap_add(a2, b2) >> 20);
    c[40] = int16_t(wrap_sub(a2, b2) >> 20);
    c[24] = int16_t(wrap_add(a3, b3) >> 20);
    c[32] = int16_t(wrap_sub(a3, b3) >> 20);
}

// Rows must come first: the two passes round differently and only the row pass saturates, so
// swapping them would change low bits. A lone block[0] = 8 becomes 64 across row 0, then (16384 *
// 64 + 2^19) >> 20 = 1 in all 64 samples.
void idct_plain(int16_t block[64]) {
    for (int row = 0; row < 8; ++row) idct_row(block + 8 * row);
    for (int col = 0; col < 8; ++col) idct_column(block + col);
}

uint8_t clamp_pixel(int v) { return uint8_t(std::clamp(v, 0, 255)); }

void put_block_plain(const int16_t block[64], uint8_t* dst, ptrdiff_t stride) {
    for (int y = 0; y < 8; ++y, dst += stride)
        for (int x = 0; x < 8; ++x) dst[x] = clamp_pixel(block[8 * y + x]);
}

// dst must already hold the prediction. The sum is formed as int, so 250 + 10 is clamped to 255
// instead of wrapping to 4.
void add_block_plain(const int16_t block[64], uint8_t* dst, ptrdiff_t stride) {
    for (int y = 0; y < 8; ++y, dst += stride)
        for (int x = 0; x < 8; ++x) dst[x] = clamp_pixel(dst[x] + block[8 * y + x]);
}

// One kernel per width, half-sample position and put/avg, all from this template.
template <int W, int HalfX, int HalfY, bool Avg>
void mc_plain(uint8_t* dst, ptrdiff_t dst_stride, const uint8_t* src, ptrdiff_t src_stride,
              int height) {
    for (int y = 0; y < height; ++y, dst += dst_stride, src += src_stride) {
        for (int x = 0; x < W; ++x) {
            // The two-dimensional case rounds once over four samples: 0, 0, 0, 1 gives 3 >> 2 = 0,
            // while averaging two rounded averages would give 1.
            int p;
            if constexpr (HalfX && HalfY)
                p = (src[x] + src[x + 1] + src[x + src_stride] + src[x + src_stride + 1] + 2) >> 2;
            else if constexpr (HalfX)
                p = (src[x] + src[x + 1] + 1) >> 1;
            else if constexpr (HalfY)
                p = (src[x] + src[x + src_stride] + 1) >> 1;
            else
                p = src[x];
            // This is a second rounding, applied after the prediction's own: dst 10 and p 13 give
            // 12.
            if constexpr (Avg) p = (dst[x] + p + 1) >> 1;
            dst[x] = uint8_t(p);
        }
    }
}

// Works on a copy of the table, so the caller must assign the result back. The row positions are
// the mc_index values.
template <int W, bool Avg>
constexpr DspKernels fill_mc(DspKernels k) {
    auto& row = Avg ? k.avg[W == 16 ? kMc16 : kMc8] : k.put[W == 16 ? kMc16 : kMc8];
    row[0] = mc_plain<W, 0, 0, Avg>;
    row[1] = mc_plain<W, 1, 0, Avg>;
    row[2] = mc_plain<W, 0, 1, Avg>;
    row[3] = mc_plain<W, 1, 1, Avg>;
    return k;
}

// k{} starts with null pointers; the four fill_mc calls together set all 16 motion compensation
// entries.
const DspKernels kPlain = [] {
    DspKernels k{};
    k.name = "plain";
    k.idct = idct_plain;
    k.put_block = put_block_plain;
    k.add_block = add_block_plain;
    k = fill_mc<16, false>(k);
    k = fill_mc<8, false>(k);
    k = fill_mc<16, true>(k);
    k = fill_mc<8, true>(k);
    return k;
}();

}  // namespace

const DspKernels& plain_kernels() { return kPlain; }

}  // namespace corvista::mpeg2
