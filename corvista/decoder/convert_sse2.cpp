// SSE2 conversion routines: 16 pixels of a line at a time, the rest with the plain line code.
// pavgb is exactly avg(a, b) = (a + b + 1) >> 1 and paddusb/psubusb are the saturating
// brightness, so each routine writes the bytes of its plain twin (tests/simd checks them).
#include <emmintrin.h>

#include "corvista/decoder/convert_lines.h"
#include "corvista/decoder/convert_x86.h"

namespace corvista::mpeg2 {
namespace {

using namespace convert_detail;

template <BrightnessSign Sign>
__m128i brighten(__m128i luma, __m128i magnitude) {
    return Sign == kAddBrightness ? _mm_adds_epu8(luma, magnitude) : _mm_subs_epu8(luma, magnitude);
}

__m128i load16(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
__m128i load8(const uint8_t* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); }

template <LumaFilter Luma, bool ChromaAverage, BrightnessSign Sign>
void convert_line(const LineSources& s, uint8_t* out, int width, uint8_t brightness) {
    const __m128i magnitude = _mm_set1_epi8(char(brightness));
    int x = 0;
    for (; x + 16 <= width; x += 16) {
        __m128i y;
        if constexpr (Luma == LumaFilter::Blend)
            y = _mm_avg_epu8(_mm_avg_epu8(load16(s.y[0] + x), load16(s.y[2] + x)), load16(s.y[1] + x));
        else
            y = load16(s.y[0] + x);
        y = brighten<Sign>(y, magnitude);
        const int k = x / 2;
        __m128i cb = load8(s.cb[0] + k);
        __m128i cr = load8(s.cr[0] + k);
        if constexpr (ChromaAverage) {
            cb = _mm_avg_epu8(cb, load8(s.cb[1] + k));
            cr = _mm_avg_epu8(cr, load8(s.cr[1] + k));
        }
        const __m128i chroma = _mm_unpacklo_epi8(cb, cr);  // Cb0 Cr0 Cb1 Cr1 ...
        __m128i* dst = reinterpret_cast<__m128i*>(out + 2 * x);
        _mm_storeu_si128(dst, _mm_unpacklo_epi8(y, chroma));
        _mm_storeu_si128(dst + 1, _mm_unpackhi_epi8(y, chroma));
    }
    if (x < width) convert_line_plain(s, out, x, width, brightness, Sign);
}

template <Filter F, BrightnessSign Sign>
void convert_sse2(const Yuy2Conversion& c) {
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

const ConvertKernels kSse2 = {
    "sse2",
    {convert_sse2<Filter::Progressive, kAddBrightness>, convert_sse2<Filter::Progressive, kSubtractBrightness>},
    {convert_sse2<Filter::Blending, kAddBrightness>, convert_sse2<Filter::Blending, kSubtractBrightness>},
};

}  // namespace

const ConvertKernels& sse2_convert_kernels() { return kSse2; }

}  // namespace corvista::mpeg2
