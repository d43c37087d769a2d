// Plain C++ conversion routines: the reference every faster routine must match byte for byte,
// and the helpers every class shares (line sources, choice of routine, fitting, logo).
#include <algorithm>

#include "corvista/decoder/convert.h"
#include "corvista/decoder/convert_lines.h"

namespace corvista::mpeg2 {
namespace convert_detail {

// A negative line count or height gives 0, so the loops over n do not run.
int output_lines(const Yuy2Conversion& c) { return std::max(0, std::min(c.lines, c.height)); }

LineSources line_sources(Filter filter, const Yuy2Conversion& c, int n) {
    const auto luma = [&](int line) { return c.y + ptrdiff_t(line) * c.y_stride; };
    const auto chroma = [&](const uint8_t* plane, int line) { return plane + ptrdiff_t(line) * c.c_stride; };
    const int h = c.height;
    LineSources s;
    s.y[0] = luma(n);
    int first_chroma = n / 2;
    int second_chroma = n / 2;
    switch (filter) {
        case Filter::Progressive:
            break;
        case Filter::Interpolating:
            if (n >= h - 2) {
                s.y[0] = luma(std::max(h - 2, 0));
            } else if (n % 2 == 1) {
                s.luma = LumaFilter::Halve;
                s.y[0] = luma(n - 1);
                s.y[1] = luma(n + 1);
            }
            break;
        case Filter::Blending:
            // Tested before the bottom edge, so a picture of one or two lines never reaches luma(h
            // - 2) with a negative line.
            if (n <= 1) {
                s.y[0] = luma(0);
            } else if (n >= h - 2) {
                s.y[0] = luma(h - 2);
            } else {
                s.luma = LumaFilter::Blend;
                s.y[0] = luma(n - 1);
                s.y[1] = luma(n);
                s.y[2] = luma(n + 1);
                s.chroma_average = true;
                first_chroma = n % 2 == 0 ? n / 2 - 1 : (n - 1) / 2;
                second_chroma = n % 2 == 0 ? n / 2 : (n + 1) / 2;
            }
            break;
    }
    s.cb[0] = chroma(c.cb, first_chroma);
    s.cb[1] = chroma(c.cb, second_chroma);
    s.cr[0] = chroma(c.cr, first_chroma);
    s.cr[1] = chroma(c.cr, second_chroma);
    return s;
}

namespace {

uint8_t average(uint8_t a, uint8_t b) { return uint8_t((a + b + 1) >> 1); }

// The sum is formed in int and then clamped, so it saturates instead of wrapping: 250 + 10 gives
// 255, 5 - 10 gives 0.
template <BrightnessSign Sign>
uint8_t brighten(int value, int magnitude) {
    return uint8_t(Sign == kAddBrightness ? std::min(value + magnitude, 255) : std::max(value - magnitude, 0));
}

// x counts from the start of the line, not from `from`, so a call may begin at any pixel. Even
// pixels carry Cb and odd ones Cr: x = 5 writes luma to out[10] and cr[0][2] to out[11].
template <LumaFilter Luma, bool ChromaAverage, BrightnessSign Sign>
void convert_line(const LineSources& s, uint8_t* out, int from, int width, uint8_t brightness) {
    for (int x = from; x < width; ++x) {
        uint8_t luma;
        if constexpr (Luma == LumaFilter::Copy)
            luma = s.y[0][x];
        else if constexpr (Luma == LumaFilter::Halve)
            luma = uint8_t((s.y[0][x] + s.y[1][x]) >> 1);
        else
            luma = average(average(s.y[0][x], s.y[2][x]), s.y[1][x]);
        const int k = x / 2;
        const uint8_t* const* plane = x % 2 == 0 ? s.cb : s.cr;
        out[2 * x] = brighten<Sign>(luma, brightness);
        out[2 * x + 1] = ChromaAverage ? average(plane[0][k], plane[1][k]) : plane[0][k];
    }
}

// Turns the run-time filter choice into template arguments once per line, which keeps these tests
// out of the pixel loop.
template <BrightnessSign Sign>
void convert_line_signed(const LineSources& s, uint8_t* out, int from, int width, uint8_t brightness) {
    switch (s.luma) {
        case LumaFilter::Copy:
            return s.chroma_average ? convert_line<LumaFilter::Copy, true, Sign>(s, out, from, width, brightness)
                                    : convert_line<LumaFilter::Copy, false, Sign>(s, out, from, width, brightness);
        case LumaFilter::Halve:
            return s.chroma_average ? convert_line<LumaFilter::Halve, true, Sign>(s, out, from, width, brightness)
                                    : convert_line<LumaFilter::Halve, false, Sign>(s, out, from, width, brightness);
        case LumaFilter::Blend:
            return s.chroma_average ? convert_line<LumaFilter::Blend, true, Sign>(s, out, from, width, brightness)
                                    : convert_line<LumaFilter::Blend, false, Sign>(s, out, from, width, brightness);
    }
}

}  // namespace

void convert_line_plain(const LineSources& s, uint8_t* out_line, int from, int width, uint8_t brightness,
                        BrightnessSign sign) {
    if (sign == kAddBrightness)
        convert_line_signed<kAddBrightness>(s, out_line, from, width, brightness);
    else
        convert_line_signed<kSubtractBrightness>(s, out_line, from, width, brightness);
}

}  // namespace convert_detail

namespace {

using namespace convert_detail;

template <Filter F, BrightnessSign Sign>
void convert_plain(const Yuy2Conversion& c) {
    const int lines = output_lines(c);
    for (int n = 0; n < lines; ++n)
        convert_line_plain(line_sources(F, c, n), c.out + ptrdiff_t(n) * c.out_stride, 0, c.width, c.brightness,
                           Sign);
}

// Each pair is indexed by BrightnessSign in ChooseConversion(), so its order must follow the enum
// values. The interpolating filter has no slot here and is reached through
// interpolating_conversion().
const ConvertKernels kPlain = {
    "plain",
    {convert_plain<Filter::Progressive, kAddBrightness>, convert_plain<Filter::Progressive, kSubtractBrightness>},
    {convert_plain<Filter::Blending, kAddBrightness>, convert_plain<Filter::Blending, kSubtractBrightness>},
};

}  // namespace

const ConvertKernels& plain_convert_kernels() { return kPlain; }

ConvertFn interpolating_conversion(BrightnessSign sign) {
    return sign == kAddBrightness ? convert_plain<Filter::Interpolating, kAddBrightness>
                                  : convert_plain<Filter::Interpolating, kSubtractBrightness>;
}

// Negating as int keeps -128 intact: it becomes magnitude 128 with the subtract sign, and
// BrightnessValue() turns that back into -128.
Brightness BrightnessFromValue(int8_t value) {
    if (value < 0) return {uint8_t(-int(value)), kSubtractBrightness};
    return {uint8_t(value), kAddBrightness};
}

// A magnitude can exceed what int8_t holds, so the result is clamped: adding 200 reports 127,
// subtracting 200 reports -128.
int8_t BrightnessValue(Brightness brightness) {
    const int value = brightness.sign == kSubtractBrightness ? -int(brightness.magnitude) : int(brightness.magnitude);
    return int8_t(std::clamp(value, -128, 127));
}

// An explicit progressive mode wins over the interpolation flag; the flag decides only for
// automatic modes. Other modes are filtered.
ConvertFn ChooseConversion(int32_t mode, bool interpolation, BrightnessSign sign, ProcessorClass c) {
    const bool progressive = mode == kConversionProgressive || (IsAutomaticConversion(mode) && !interpolation);
    const ConvertKernels& kernels = convert_kernels_for(c);
    if (progressive) return kernels.progressive[sign];
    // Without a byte-average instruction the plain class keeps the cheaper interpolation.
    return c == ProcessorClass::Plain ? interpolating_conversion(sign) : kernels.blending[sign];
}

// Limits the picture to what the output buffer holds at two bytes per pixel. With stride 1440, a
// buffer of 691,199 bytes has 479 whole lines, so a 480-line picture loses its last one. Strides
// below 2, negative ones included, give the empty result, which also keeps the division valid.
Yuy2Area FitYuy2(int width, int height, ptrdiff_t stride, int type_height, size_t buffer_bytes) {
    if (width <= 0 || height <= 0 || type_height <= 0 || stride < 2) return {};
    const size_t whole_lines = buffer_bytes / size_t(stride);
    const size_t lines = std::min({size_t(height), size_t(type_height), whole_lines});
    if (lines == 0) return {};
    return {int(std::min<ptrdiff_t>(width, stride / 2)), int(lines)};
}

void OverlayLogo(uint8_t* out, ptrdiff_t stride, int pixels, int lines, const LogoBitmap& logo) {
    constexpr int kLogoPixels = kLogoRowBytes / 2;
    constexpr int kRightMargin = 8;  // pixels between the logo and the right edge
    constexpr int kTopLine = 2;
    if (pixels < kLogoPixels + kRightMargin || lines < kTopLine + kLogoRows) return;
    // The logo ends 8 pixels, or 16 bytes, before the right edge. The size check above keeps this
    // offset from going negative and the last row inside the picture.
    uint8_t* row = out + kTopLine * stride + 2 * ptrdiff_t(pixels - kLogoPixels - kRightMargin);
    for (int r = 0; r < kLogoRows; ++r, row += stride)
        for (int b = 0; b < kLogoRowBytes; ++b) row[b] |= logo[size_t(r * kLogoRowBytes + b)];
}

}  // namespace corvista::mpeg2
