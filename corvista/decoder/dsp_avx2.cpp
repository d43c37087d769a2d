// AVX2 kernels, compiled with -mavx2 and reached only through avx2_kernels(), which
// kernels_for() hands out when the processor reports AVX2. Where a wider register does not
// pay (motion compensation works on 16 or 8 samples a line) the SSE2 kernels stay.
//
// This file calls no inline function of any header but the intrinsics: an out-of-line copy
// compiled here with AVX2 could be the one the linker keeps for every other caller.
#include <immintrin.h>

#include "corvista/decoder/dsp_x86.h"

namespace corvista::mpeg2 {
namespace {

using namespace idct_constant;

// The transform of idct_sse2 (see there for why it equals the plain one) on all 8 lanes of
// a pass at once.

__m256i pair(int16_t first, int16_t second) {
    return _mm256_set1_epi32(int32_t(uint32_t(uint16_t(first)) | (uint32_t(uint16_t(second)) << 16)));
}

struct IdctPairs {
    __m256i x04, x15, x26, x37;
};

template <int Shift>
void idct_pass(const IdctPairs& in, __m256i out[8]) {
    const __m256i round = _mm256_set1_epi32(1 << (Shift - 1));
    const __m256i e0 = _mm256_add_epi32(_mm256_madd_epi16(in.x04, pair(C4, C4)), round);
    const __m256i e1 = _mm256_add_epi32(_mm256_madd_epi16(in.x04, pair(C4, -C4)), round);
    const __m256i f0 = _mm256_madd_epi16(in.x26, pair(C2, C6));
    const __m256i f1 = _mm256_madd_epi16(in.x26, pair(C6, -C2));
    const __m256i a0 = _mm256_add_epi32(e0, f0), a3 = _mm256_sub_epi32(e0, f0);
    const __m256i a1 = _mm256_add_epi32(e1, f1), a2 = _mm256_sub_epi32(e1, f1);
    const __m256i b0 =
        _mm256_add_epi32(_mm256_madd_epi16(in.x15, pair(C1, C5)), _mm256_madd_epi16(in.x37, pair(C3, C7)));
    const __m256i b1 =
        _mm256_add_epi32(_mm256_madd_epi16(in.x15, pair(C3, -C1)), _mm256_madd_epi16(in.x37, pair(-C7, -C5)));
    const __m256i b2 =
        _mm256_add_epi32(_mm256_madd_epi16(in.x15, pair(C5, C7)), _mm256_madd_epi16(in.x37, pair(-C1, C3)));
    const __m256i b3 =
        _mm256_add_epi32(_mm256_madd_epi16(in.x15, pair(C7, C3)), _mm256_madd_epi16(in.x37, pair(-C5, -C1)));
    out[0] = _mm256_srai_epi32(_mm256_add_epi32(a0, b0), Shift);
    out[7] = _mm256_srai_epi32(_mm256_sub_epi32(a0, b0), Shift);
    out[1] = _mm256_srai_epi32(_mm256_add_epi32(a1, b1), Shift);
    out[6] = _mm256_srai_epi32(_mm256_sub_epi32(a1, b1), Shift);
    out[2] = _mm256_srai_epi32(_mm256_add_epi32(a2, b2), Shift);
    out[5] = _mm256_srai_epi32(_mm256_sub_epi32(a2, b2), Shift);
    out[3] = _mm256_srai_epi32(_mm256_add_epi32(a3, b3), Shift);
    out[4] = _mm256_srai_epi32(_mm256_sub_epi32(a3, b3), Shift);
}

// Rows `low` and `high` of the block in one register, each as the dwords (x0,x4) (x1,x5)
// (x2,x6) (x3,x7).
__m256i two_rows_as_pairs(const int16_t* block, int low, int high) {
    const __m256i rows = _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 8 * low))),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 8 * high)), 1);
    const __m256i to_pairs = _mm256_setr_epi8(0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15,  //
                                              0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15);
    return _mm256_shuffle_epi8(rows, to_pairs);
}

// In each 128-bit half, the 4 x 4 dword transpose of (p, q, r, s).
IdctPairs transpose_dwords(__m256i p, __m256i q, __m256i r, __m256i s) {
    const __m256i pq_lo = _mm256_unpacklo_epi32(p, q), pq_hi = _mm256_unpackhi_epi32(p, q);
    const __m256i rs_lo = _mm256_unpacklo_epi32(r, s), rs_hi = _mm256_unpackhi_epi32(r, s);
    return {_mm256_unpacklo_epi64(pq_lo, rs_lo), _mm256_unpackhi_epi64(pq_lo, rs_lo),
            _mm256_unpacklo_epi64(pq_hi, rs_hi), _mm256_unpackhi_epi64(pq_hi, rs_hi)};
}

void idct_avx2(int16_t block[64]) {
    // Row pass, lanes in the row order 0 4 1 5 | 2 6 3 7.
    __m256i rows[8];
    idct_pass<11>(transpose_dwords(two_rows_as_pairs(block, 0, 2), two_rows_as_pairs(block, 4, 6),
                                   two_rows_as_pairs(block, 1, 3), two_rows_as_pairs(block, 5, 7)),
                  rows);
    // Saturated to 16 bits, columns n and n + 2 become the dwords
    //   A_n B_n A_(n+2) B_(n+2) | C_n D_n C_(n+2) D_(n+2)
    // with A = (r0,r4), B = (r1,r5), C = (r2,r6), D = (r3,r7); regrouped below so that each
    // register holds one kind of pair for columns 0 .. 7.
    const __m256i c02 = _mm256_packs_epi32(rows[0], rows[2]), c13 = _mm256_packs_epi32(rows[1], rows[3]);
    const __m256i c46 = _mm256_packs_epi32(rows[4], rows[6]), c57 = _mm256_packs_epi32(rows[5], rows[7]);
    const __m256i ab01 = _mm256_unpacklo_epi32(c02, c13), ab23 = _mm256_unpackhi_epi32(c02, c13);
    const __m256i ab45 = _mm256_unpacklo_epi32(c46, c57), ab67 = _mm256_unpackhi_epi32(c46, c57);
    const __m256i ac0123 = _mm256_unpacklo_epi64(ab01, ab23);  // A0-3 | C0-3
    const __m256i bd0123 = _mm256_unpackhi_epi64(ab01, ab23);  // B0-3 | D0-3
    const __m256i ac4567 = _mm256_unpacklo_epi64(ab45, ab67);
    const __m256i bd4567 = _mm256_unpackhi_epi64(ab45, ab67);
    const IdctPairs columns{_mm256_permute2x128_si256(ac0123, ac4567, 0x20),
                            _mm256_permute2x128_si256(bd0123, bd4567, 0x20),
                            _mm256_permute2x128_si256(ac0123, ac4567, 0x31),
                            _mm256_permute2x128_si256(bd0123, bd4567, 0x31)};
    __m256i out[8];
    idct_pass<20>(columns, out);
    // Every output is (32-bit value) >> 20 and fits 16 bits: packing only narrows.
    for (int m = 0; m < 8; m += 2)
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(block + 8 * m),
                            _mm256_permute4x64_epi64(_mm256_packs_epi32(out[m], out[m + 1]), 0xD8));
}

}  // namespace

const DspKernels& avx2_kernels() {
    static const DspKernels table = [] {
        DspKernels k = sse2_kernels();
        k.name = "avx2";
        k.idct = idct_avx2;
        return k;
    }();
    return table;
}

}  // namespace corvista::mpeg2
