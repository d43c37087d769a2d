// SSE2 kernels, the x86-64 baseline. Each one computes exactly what its plain twin in
// dsp_plain.cpp computes (tests/simd checks them against each other on random and extreme
// input at every alignment); only the order of the work differs.
#include <emmintrin.h>

#include "corvista/decoder/dsp_x86.h"

namespace corvista::mpeg2 {
namespace {

using namespace idct_constant;

// ---- IDCT ------------------------------------------------------------------------------
// Both passes are the plain transform on 32-bit lanes. Integer sums do not depend on their
// order, and 32-bit lanes wrap exactly as the plain column pass does, so the result is the
// plain one bit for bit. Inputs of a pass are regrouped as pairs of 16-bit values whose
// indices differ by 4, (x0,x4) (x1,x5) (x2,x6) (x3,x7), so that one pmaddwd gives two
// products of a sum; each pass works on 8 lanes held as two registers of 4.

__m128i pair(int16_t first, int16_t second) {
    return _mm_set1_epi32(int32_t(uint32_t(uint16_t(first)) | (uint32_t(uint16_t(second)) << 16)));
}

struct IdctPairs {
    __m128i x04, x15, x26, x37;
};

// One 8-point transform on 4 lanes: out[n] = (sum_n + 2^(Shift-1)) >> Shift in 32 bits.
template <int Shift>
void idct_pass(const IdctPairs& in, __m128i out[8]) {
    const __m128i round = _mm_set1_epi32(1 << (Shift - 1));
    const __m128i e0 = _mm_add_epi32(_mm_madd_epi16(in.x04, pair(C4, C4)), round);
    const __m128i e1 = _mm_add_epi32(_mm_madd_epi16(in.x04, pair(C4, -C4)), round);
    const __m128i f0 = _mm_madd_epi16(in.x26, pair(C2, C6));
    const __m128i f1 = _mm_madd_epi16(in.x26, pair(C6, -C2));
    const __m128i a0 = _mm_add_epi32(e0, f0), a3 = _mm_sub_epi32(e0, f0);
    const __m128i a1 = _mm_add_epi32(e1, f1), a2 = _mm_sub_epi32(e1, f1);
    const __m128i b0 = _mm_add_epi32(_mm_madd_epi16(in.x15, pair(C1, C5)), _mm_madd_epi16(in.x37, pair(C3, C7)));
    const __m128i b1 = _mm_add_epi32(_mm_madd_epi16(in.x15, pair(C3, -C1)), _mm_madd_epi16(in.x37, pair(-C7, -C5)));
    const __m128i b2 = _mm_add_epi32(_mm_madd_epi16(in.x15, pair(C5, C7)), _mm_madd_epi16(in.x37, pair(-C1, C3)));
    const __m128i b3 = _mm_add_epi32(_mm_madd_epi16(in.x15, pair(C7, C3)), _mm_madd_epi16(in.x37, pair(-C5, -C1)));
    out[0] = _mm_srai_epi32(_mm_add_epi32(a0, b0), Shift);
    out[7] = _mm_srai_epi32(_mm_sub_epi32(a0, b0), Shift);
    out[1] = _mm_srai_epi32(_mm_add_epi32(a1, b1), Shift);
    out[6] = _mm_srai_epi32(_mm_sub_epi32(a1, b1), Shift);
    out[2] = _mm_srai_epi32(_mm_add_epi32(a2, b2), Shift);
    out[5] = _mm_srai_epi32(_mm_sub_epi32(a2, b2), Shift);
    out[3] = _mm_srai_epi32(_mm_add_epi32(a3, b3), Shift);
    out[4] = _mm_srai_epi32(_mm_sub_epi32(a3, b3), Shift);
}

// Four vectors of dwords (p, q, r, s) -> the first dwords of each, the second ones, ...
IdctPairs transpose_dwords(__m128i p, __m128i q, __m128i r, __m128i s) {
    const __m128i pq_lo = _mm_unpacklo_epi32(p, q), pq_hi = _mm_unpackhi_epi32(p, q);
    const __m128i rs_lo = _mm_unpacklo_epi32(r, s), rs_hi = _mm_unpackhi_epi32(r, s);
    return {_mm_unpacklo_epi64(pq_lo, rs_lo), _mm_unpackhi_epi64(pq_lo, rs_lo),
            _mm_unpacklo_epi64(pq_hi, rs_hi), _mm_unpackhi_epi64(pq_hi, rs_hi)};
}

// A row (x0 .. x7) as the dwords (x0,x4) (x1,x5) (x2,x6) (x3,x7).
__m128i row_pairs(const int16_t* row) {
    const __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row));
    return _mm_unpacklo_epi16(r, _mm_srli_si128(r, 8));
}

void idct_sse2(int16_t block[64]) {
    // Row pass, lanes in the row order 0 4 1 5 (first half) and 2 6 3 7 (second half).
    __m128i rows[2][8];
    for (int half = 0; half < 2; ++half) {
        const int16_t* b = block + 16 * half;  // rows 0, 1 or 2, 3, and those 4 further down
        idct_pass<11>(transpose_dwords(row_pairs(b), row_pairs(b + 32), row_pairs(b + 8), row_pairs(b + 40)),
                      rows[half]);
    }
    // Column n of the row results, saturated to 16 bits, in that row order is the dwords
    // (r0,r4) (r1,r5) (r2,r6) (r3,r7): the pairs of the column pass, after a transpose.
    __m128i columns[8];
    for (int n = 0; n < 8; ++n) columns[n] = _mm_packs_epi32(rows[0][n], rows[1][n]);
    __m128i out[2][8];
    idct_pass<20>(transpose_dwords(columns[0], columns[1], columns[2], columns[3]), out[0]);
    idct_pass<20>(transpose_dwords(columns[4], columns[5], columns[6], columns[7]), out[1]);
    // Every output is (32-bit value) >> 20 and fits 16 bits: packing only narrows.
    for (int m = 0; m < 8; ++m)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(block + 8 * m), _mm_packs_epi32(out[0][m], out[1][m]));
}

// ---- Block store and add ---------------------------------------------------------------

void store_two_lines(__m128i pixels, uint8_t* dst, ptrdiff_t stride) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), pixels);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + stride), _mm_srli_si128(pixels, 8));
}

__m128i load_line(const int16_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

void put_block_sse2(const int16_t block[64], uint8_t* dst, ptrdiff_t stride) {
    for (int y = 0; y < 8; y += 2, dst += 2 * stride)
        store_two_lines(_mm_packus_epi16(load_line(block + 8 * y), load_line(block + 8 * y + 8)), dst, stride);
}

// pixel + r saturates at 32767 only when r > 32512, where the clamp gives 255 anyway.
__m128i add_line(const uint8_t* dst, const int16_t* r) {
    const __m128i pixels = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(dst));
    return _mm_adds_epi16(_mm_unpacklo_epi8(pixels, _mm_setzero_si128()), load_line(r));
}

void add_block_sse2(const int16_t block[64], uint8_t* dst, ptrdiff_t stride) {
    for (int y = 0; y < 8; y += 2, dst += 2 * stride)
        store_two_lines(_mm_packus_epi16(add_line(dst, block + 8 * y), add_line(dst + stride, block + 8 * y + 8)),
                        dst, stride);
}

// ---- Motion compensation ---------------------------------------------------------------
// pavgb is (a + b + 1) >> 1 exactly. For the 2-D half sample, with s = avg(a, b) and
// t = avg(c, d), avg(s, t) exceeds (a + b + c + d + 2) >> 2 by one exactly when s + t is odd
// and a + b or c + d is odd; that bit is subtracted.

template <int W>
__m128i load_px(const uint8_t* p) {
    if constexpr (W == 16) return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    else return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
}

template <int W>
void store_px(uint8_t* p, __m128i v) {
    if constexpr (W == 16) _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
    else _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v);
}

template <int W, int HalfX, int HalfY, bool Avg>
void mc_sse2(uint8_t* dst, ptrdiff_t dst_stride, const uint8_t* src, ptrdiff_t src_stride, int height) {
    // Horizontal step of a line: its samples, or the average with their right neighbours,
    // and (for the 2-D case) the parity of each sum.
    auto line = [](const uint8_t* p, __m128i& odd) {
        const __m128i a = load_px<W>(p);
        if constexpr (!HalfX) {
            return a;
        } else {
            const __m128i b = load_px<W>(p + 1);
            if constexpr (HalfY) odd = _mm_xor_si128(a, b);
            return _mm_avg_epu8(a, b);
        }
    };
    __m128i odd_above = _mm_setzero_si128();
    __m128i above = HalfY ? line(src, odd_above) : _mm_setzero_si128();
    for (int y = 0; y < height; ++y, dst += dst_stride, src += src_stride) {
        __m128i p;
        if constexpr (HalfY) {
            __m128i odd_below = _mm_setzero_si128();
            const __m128i below = line(src + src_stride, odd_below);
            p = _mm_avg_epu8(above, below);
            if constexpr (HalfX) {
                const __m128i carry = _mm_and_si128(_mm_and_si128(_mm_or_si128(odd_above, odd_below),
                                                                  _mm_xor_si128(above, below)),
                                                    _mm_set1_epi8(1));
                p = _mm_sub_epi8(p, carry);
            }
            above = below;
            odd_above = odd_below;
        } else {
            __m128i unused;
            p = line(src, unused);
        }
        if constexpr (Avg) p = _mm_avg_epu8(p, load_px<W>(dst));
        store_px<W>(dst, p);
    }
}

template <int W, bool Avg>
void fill_mc(DspKernels& k) {
    McFn* row = Avg ? k.avg[W == 16 ? kMc16 : kMc8] : k.put[W == 16 ? kMc16 : kMc8];
    row[mc_index(0, 0)] = mc_sse2<W, 0, 0, Avg>;
    row[mc_index(1, 0)] = mc_sse2<W, 1, 0, Avg>;
    row[mc_index(0, 1)] = mc_sse2<W, 0, 1, Avg>;
    row[mc_index(1, 1)] = mc_sse2<W, 1, 1, Avg>;
}

}  // namespace

const DspKernels& sse2_kernels() {
    static const DspKernels table = [] {
        DspKernels k{};
        k.name = "sse2";
        k.idct = idct_sse2;
        k.put_block = put_block_sse2;
        k.add_block = add_block_sse2;
        fill_mc<16, false>(k);
        fill_mc<8, false>(k);
        fill_mc<16, true>(k);
        fill_mc<8, true>(k);
        return k;
    }();
    return table;
}

}  // namespace corvista::mpeg2
