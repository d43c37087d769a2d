// Colour conversion of decoded pictures: planar 4:2:0 into packed YUY2 (bytes Y0 Cb Y1 Cr per
// pair of pixels), with a brightness offset on luma and, for interlaced material, a vertical
// filter; and the logo that is ORed into the top-right corner of a delivered picture.
//
// Routines come in tables per processor class, chosen like the decoding kernels (dsp.h): every
// routine of every class writes exactly the bytes of its plain twin.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "corvista/decoder/cpu.h"

namespace corvista::mpeg2 {

// One conversion. Chroma sample k of a line serves pixels 2k and 2k + 1, so the chroma planes
// hold (width + 1) / 2 samples of (height + 1) / 2 lines. Output line n is written at
// out + n * out_stride, 2 * width bytes long (an odd last pixel gets its Y and Cb).
struct Yuy2Conversion {
    const uint8_t* y = nullptr;
    const uint8_t* cb = nullptr;
    const uint8_t* cr = nullptr;
    ptrdiff_t y_stride = 0;
    ptrdiff_t c_stride = 0;
    int width = 0;   // pixels converted per line
    int height = 0;  // lines of the source picture: the vertical filters' H
    int lines = 0;   // output lines written, from the top; at most height
    uint8_t* out = nullptr;
    ptrdiff_t out_stride = 0;
    uint8_t brightness = 0;  // magnitude, added or subtracted with saturation to 0..255
};

// The vertical filters, per output line n of a picture of H lines (avg(a, b) = (a + b + 1) >> 1):
//   progressive:   luma Y[n]; chroma C[n / 2].
//   interpolating: luma Y[n] for even n, (Y[n - 1] + Y[n + 1]) >> 1 for odd n; the last two
//                  lines Y[H - 2] (Y[0] when H is 1); chroma C[n / 2].
//   blending:      lines 0 and 1 Y[0]; the last two lines (from line 2 on) Y[H - 2]; the others
//                  avg(avg(Y[n - 1], Y[n + 1]), Y[n]). Chroma C[n / 2] on lines 0 and 1 and the
//                  last two; else avg(C[n / 2 - 1], C[n / 2]) for even n and
//                  avg(C[(n - 1) / 2], C[(n + 1) / 2]) for odd n.
// Then every luma byte gets the brightness added or subtracted; chroma never changes.
using ConvertFn = void (*)(const Yuy2Conversion& conversion);

enum BrightnessSign { kAddBrightness = 0, kSubtractBrightness = 1 };

struct ConvertKernels {
    const char* name;
    ConvertFn progressive[2];  // [BrightnessSign]
    ConvertFn blending[2];
};

const ConvertKernels& plain_convert_kernels();

// The routines of a processor class, lowered to the best class this processor runs.
const ConvertKernels& convert_kernels_for(ProcessorClass c);

// The interpolating filter, for processors without a byte-average instruction; plain only.
ConvertFn interpolating_conversion(BrightnessSign sign);

// Brightness as the control interface sets it: a signed byte becomes a magnitude and a sign
// (-128 subtracts 128, 127 adds 127).
struct Brightness {
    uint8_t magnitude = 0;
    BrightnessSign sign = kAddBrightness;
};
Brightness BrightnessFromValue(int8_t value);
int8_t BrightnessValue(Brightness brightness);

// Conversion modes of the control interface.
inline constexpr int32_t kConversionAutomatic = 0;
inline constexpr int32_t kConversionDeinterlace = 1;
inline constexpr int32_t kConversionProgressive = 2;
// Modes other than 1 and 2 count as automatic.
constexpr bool IsAutomaticConversion(int32_t mode) {
    return mode != kConversionDeinterlace && mode != kConversionProgressive;
}

// The routine for a conversion mode: progressive for mode 2, or for the automatic mode with the
// interpolation flag clear (pull-down detected); else the class's vertical filter, interpolating
// for the plain class and blending for the others.
ConvertFn ChooseConversion(int32_t mode, bool interpolation, BrightnessSign sign, ProcessorClass c);

// How much of a width x height picture fits a YUY2 buffer with lines of `stride` bytes, at most
// `type_height` lines (the output type's) and `buffer_bytes` in all (whole lines of the stride):
// whole pixels of a line, lines from the top.
struct Yuy2Area {
    int pixels = 0;
    int lines = 0;
};
Yuy2Area FitYuy2(int width, int height, ptrdiff_t stride, int type_height, size_t buffer_bytes);

// The logo: 9 rows of 64 YUY2 pixels (128 bytes each).
inline constexpr int kLogoRows = 9;
inline constexpr int kLogoRowBytes = 128;
inline constexpr size_t kLogoBytes = size_t(kLogoRows) * kLogoRowBytes;
using LogoBitmap = std::array<uint8_t, kLogoBytes>;

// The product's logo bitmap.
const LogoBitmap& logo_bitmap();

// ORs the logo into output lines 2 to 10 from pixel pixels - 72 on, in a picture of `pixels` x
// `lines` converted pixels; nothing when fewer than 72 pixels or 11 lines were converted.
void OverlayLogo(uint8_t* out, ptrdiff_t stride, int pixels, int lines, const LogoBitmap& logo);

}  // namespace corvista::mpeg2
