// AVX2 conversion routines, compiled with -mavx2 and reached only through
// avx2_convert_kernels(): 32 pixels of a line at a time, then 16 with 128-bit registers, the rest
// with the plain line code. The same operations as the SSE2 routines, so the same bytes.
//
// This file calls no inline function of any header but the intrinsics: an out-of-line copy
// compiled here with AVX2 could be the one the linker keeps for every other caller.
#include <immintrin.h>

#include "corvista/decoder/convert_lines.h"
#include "corvista/decoder/convert_x86.h"

namespace corvista::mpeg2 {
namespace {

using namespace convert_detail;

__m256i load32(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
__m128i load16(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
__m128i load8(const uint8_t* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); }

template <LumaFilter Luma, bool ChromaAverage, BrightnessSign Sign>
void convert_line(const LineSources& s, uint8_t* out, int width, uint8_t brightness) {
    const __m256i magnitude = _mm256_set1_epi8(char(brightness));
    int x = 0;
    for (; x + 32 <= width; x += 32) {
        __m256i y;
        if constexpr (Luma == LumaFilter::Blend)
            y = _mm256_avg_epu8(_mm256_avg_epu8(load32(s.y[0] + x), load32(s.y[2] + x)), load32(s.y[1] + x));
        else
            y = load32(s.y[0] + x);
        y = Sign == kAddBrightness ? _mm256_adds_epu8(y, magnitude) : _mm256_subs_epu8(y, magnitude);
        const int k = x / 2;
        __m128i cb = load16(s.cb[0] + k);
        __m128i cr = load16(s.cr[0] + k);
        if constexpr (ChromaAverage) {
            cb = _mm_avg_epu8(cb, load16(s.cb[1] + k));
            cr = _mm_avg_epu8(cr, load16(s.cr[1] + k));
        }
        // Chroma of pixels 0-15 in the low lane, 16-31 in the high one, matching the luma lanes;
        // the in-lane unpacks then give pixels 0-7 | 16-23 and 8-15 | 24-31.
        const __m256i chroma = _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_unpacklo_epi8(cb, cr)),
                                                       _mm_unpackhi_epi8(cb, cr), 1);
        const __m256i low = _mm256_unpacklo_epi8(y, chroma);
        const __m256i high = _mm256_unpackhi_epi8(y, chroma);
        __m256i* dst = reinterpret_cast<__m256i*>(out + 2 * x);
        _mm256_storeu_si256(dst, _mm256_permute2x128_si256(low, high, 0x20));
        _mm256_storeu_si256(dst + 1, _mm256_permute2x128_si256(low, high, 0x31));
    }
    if (x + 16 <= width) {
        const __m128i magnitude16 = _mm256_castsi256_si128(magnitude);
        __m128i y;
        if constexpr (Luma == LumaFilter::Blend)
            y = _mm_avg_epu8(_mm_avg_epu8(load16(s.y[0] + x), load16(s.y[2] + x)), load16(s.y[1] + x));
        else
            y = load16(s.y[0] + x);
        y = Sign == kAddBrightness ? _mm_adds_epu8(y, magnitude16) : _mm_subs_epu8(y, magnitude16);
        const int k = x / 2;
        __m128i cb = load8(s.cb[0] + k);
        __m128i cr = load8(s.cr[0] + k);
        if constexpr (ChromaAverage) {
            cb = _mm_avg_epu8(cb, load8(s.cb[1] + k));
            cr = _mm_avg_epu8(cr, load8(s.cr[1] + k));
        }
        const __m128i chroma = _mm_unpacklo_epi8(cb, cr);
        __m128i* dst = reinterpret_cast<__m128i*>(out + 2 * x);
        _mm_storeu_si128(dst, _mm_unpacklo_epi8(y, chroma));
        _mm_storeu_si128(dst + 1, _mm_unpackhi_epi8(y, chroma));
        x += 16;
    }
    if (x < width) convert_line_plain(s, out, x, width, brightness, Sign);
}

template <Filter F, BrightnessSign Sign>
void convert_avx2(const Yuy2Conversion& c) {
    const int lines = output_lines(c);
    for (int n = 0; n < lines; ++n) {
        const LineSources s = line_sources(F, c, n);
        uint8_t* out = c.out + ptrdiff_t(n) * c.out_stride;
        // Progressive and blending lines either copy both or filter both.
        if (s.luma == LumaFilter::Blend)
            convert_line<LumaFilter::Blend, true, Sign>(s, out, c.width, c.brightness);
        else
            convert_line<LumaFilter::Copy, false, Sign>(s, out, c.width, c.brightness);
    }
}

const ConvertKernels kAvx2 = {
    "avx2",
    {convert_avx2<Filter::Progressive, kAddBrightness>, convert_avx2<Filter::Progressive, kSubtractBrightness>},
    {convert_avx2<Filter::Blending, kAddBrightness>, convert_avx2<Filter::Blending, kSubtractBrightness>},
};

}  // namespace

const ConvertKernels& avx2_convert_kernels() { return kAvx2; }

}  // namespace corvista::mpeg2
