// YUY2 conversion: the vertical filters and the brightness on hand-computed pictures for every
// processor class this machine runs, the choice of routine, fitting into an output buffer, and
// the logo's place.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "corvista/decoder/convert.h"

namespace corvista::mpeg2 {
namespace {

// A planar 4:2:0 picture with plane strides wider than its lines, as the decoder's are.
struct Picture {
    int width = 0;
    int height = 0;
    ptrdiff_t y_stride = 0;
    ptrdiff_t c_stride = 0;
    std::vector<uint8_t> y, cb, cr;

    // For a width of 58 the strides are 63 and 32, so a routine that steps by the width instead of
    // the stride reads the wrong samples. Odd sizes round the chroma planes up.
    Picture(int w, int h) : width(w), height(h), y_stride(w + 5), c_stride((w + 1) / 2 + 3) {
        y.assign(size_t(y_stride * h), 0);
        cb.assign(size_t(c_stride * ((h + 1) / 2)), 0);
        cr.assign(cb.size(), 0);
    }
    uint8_t& Y(int line, int x) { return y[size_t(line * y_stride + x)]; }
    uint8_t& Cb(int line, int k) { return cb[size_t(line * c_stride + k)]; }
    uint8_t& Cr(int line, int k) { return cr[size_t(line * c_stride + k)]; }
};

// Fills output buffers before a conversion. A converted byte may happen to have this value, so it
// can only prove that bytes meant to stay untouched did so.
constexpr uint8_t kGuard = 0xA5;

// The output of `fn` over the whole picture, lines of exactly 2 * width bytes.
std::vector<uint8_t> Convert(ConvertFn fn, const Picture& p, uint8_t brightness = 0) {
    // The stride has no slack, so every byte of the result belongs to a pixel. The height is
    // passed twice, as the picture's height and as the number of lines to write, because the whole
    // picture is converted.
    const ptrdiff_t stride = 2 * ptrdiff_t(p.width);
    std::vector<uint8_t> out(size_t(stride * p.height), kGuard);
    fn({p.y.data(), p.cb.data(), p.cr.data(), p.y_stride, p.c_stride, p.width, p.height, p.height, out.data(), stride,
        brightness});
    return out;
}

// A pixel's luma and the chroma byte stored after it, which is Cb for even pixels and Cr for odd
// ones.
struct Pixel {
    uint8_t y, chroma;
    friend bool operator==(const Pixel&, const Pixel&) = default;
};
std::ostream& operator<<(std::ostream& os, const Pixel& p) {
    // The casts matter: a uint8_t would be printed as a character.
    return os << "(Y " << int(p.y) << ", C " << int(p.chroma) << ")";
}
Pixel At(const std::vector<uint8_t>& out, int width, int line, int x) {
    const size_t i = size_t(line) * size_t(2 * width) + size_t(2 * x);
    return {out[i], out[i + 1]};
}

// Every class this machine runs.
std::vector<ProcessorClass> Classes() {
    std::vector<ProcessorClass> classes;
    // Relies on the classes being ordered from the least to the most demanding, so that everything
    // up to the detected class can run here.
    for (auto c : {ProcessorClass::Plain, ProcessorClass::Sse2, ProcessorClass::Avx2})
        if (c <= classify_processor(read_cpu_features())) classes.push_back(c);
    return classes;
}

// Wide enough for a whole AVX2 vector, a whole SSE2 one and a plain tail.
constexpr int kWide = 58;

TEST(Convert, ProgressiveLineOneHasLumaOfLineOneAndChromaOfChromaLineZero) {
    Picture p(kWide, 8);
    for (int line = 0; line < 8; ++line)
        for (int x = 0; x < kWide; ++x) p.Y(line, x) = uint8_t(10 * line + x);
    for (int line = 0; line < 4; ++line)
        for (int k = 0; k < kWide / 2; ++k) {
            p.Cb(line, k) = uint8_t(100 + 10 * line + k);
            p.Cr(line, k) = uint8_t(200 + 10 * line + k);
        }
    for (ProcessorClass c : Classes()) {
        SCOPED_TRACE(std::string(processor_class_name(c)));
        // The interpolation flag is set on purpose: the progressive mode has to win over it.
        const auto out = Convert(ChooseConversion(kConversionProgressive, true, kAddBrightness, c), p);
        for (int x = 0; x < kWide; ++x) {
            const uint8_t chroma = x % 2 == 0 ? uint8_t(100 + x / 2) : uint8_t(200 + x / 2);
            ASSERT_EQ(At(out, kWide, 1, x), (Pixel{uint8_t(10 + x), chroma})) << "pixel " << x;
        }
    }
}

// Six lines; each pair of pixels repeats the same column values, so every pixel of a line is
// checked against two hand-computed columns.
TEST(Convert, BlendingFilterByHand) {
    const uint8_t even_luma[6] = {0, 100, 50, 200, 30, 90};
    const uint8_t odd_luma[6] = {255, 0, 254, 1, 128, 77};
    const uint8_t cb[3] = {10, 21, 40};
    const uint8_t cr[3] = {11, 22, 41};
    // Lines 0, 1: Y[0]. Line 2: avg(avg(Y1, Y3), Y2). Line 3: avg(avg(Y2, Y4), Y3). Lines 4, 5: Y[4].
    const uint8_t want_even[6] = {0, 0, 100, 120, 30, 30};
    const uint8_t want_odd[6] = {255, 255, 128, 96, 128, 128};
    // Lines 0, 1: C0. Line 2: avg(C0, C1). Line 3: avg(C1, C2). Lines 4, 5: C2.
    const uint8_t want_cb[6] = {10, 10, 16, 31, 40, 40};
    // The averages round up here too: 11 and 22 give 17, 22 and 41 give 32.
    const uint8_t want_cr[6] = {11, 11, 17, 32, 41, 41};

    Picture p(kWide, 6);
    for (int line = 0; line < 6; ++line)
        for (int x = 0; x < kWide; ++x) p.Y(line, x) = x % 2 ? odd_luma[line] : even_luma[line];
    for (int line = 0; line < 3; ++line)
        for (int k = 0; k < kWide / 2; ++k) {
            p.Cb(line, k) = cb[line];
            p.Cr(line, k) = cr[line];
        }
    for (ProcessorClass c : Classes()) {
        SCOPED_TRACE(std::string(processor_class_name(c)));
        // Brightness stays at 0, so the adding routine shows the filter alone.
        const auto out = Convert(convert_kernels_for(c).blending[kAddBrightness], p);
        for (int line = 0; line < 6; ++line)
            for (int x = 0; x < kWide; ++x) {
                const Pixel want = x % 2 ? Pixel{want_odd[line], want_cr[line]} : Pixel{want_even[line], want_cb[line]};
                ASSERT_EQ(At(out, kWide, line, x), want) << "line " << line << " pixel " << x;
            }
    }
}

TEST(Convert, InterpolationRoundsDownAndRepeatsTheLastEvenLine) {
    Picture p(4, 4);
    // The odd lines hold values that must not turn up in the output, since this routine replaces
    // them from the even lines.
    const uint8_t column0[4] = {10, 99, 30, 77};
    const uint8_t column1[4] = {11, 0, 30, 5};
    for (int line = 0; line < 4; ++line) {
        // Columns 0 and 2, and 1 and 3, are alike, so the expected table needs only two entries a
        // line, picked by x % 2.
        p.Y(line, 0) = p.Y(line, 2) = column0[line];
        p.Y(line, 1) = p.Y(line, 3) = column1[line];
    }
    for (int k = 0; k < 2; ++k) p.Cb(0, k) = 1, p.Cb(1, k) = 2, p.Cr(0, k) = 3, p.Cr(1, k) = 4;
    // The plain class takes the interpolating routine when deinterlacing is forced, even with the
    // interpolation flag off. The next check makes sure that it is the one being tested.
    const ConvertFn fn = ChooseConversion(kConversionDeinterlace, false, kAddBrightness, ProcessorClass::Plain);
    ASSERT_EQ(fn, interpolating_conversion(kAddBrightness));
    const auto out = Convert(fn, p);
    // Line 1 lies between 10 and 30 (and between 11 and 30, rounded down); lines 2 and 3 are Y[2].
    const Pixel want[4][2] = {{{10, 1}, {11, 3}}, {{20, 1}, {20, 3}}, {{30, 2}, {30, 4}}, {{30, 2}, {30, 4}}};
    for (int line = 0; line < 4; ++line)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(At(out, 4, line, x), want[line][x % 2]) << "line " << line << " pixel " << x;
}

TEST(Convert, BrightnessSaturatesLumaAndLeavesChroma) {
    struct Case {
        int8_t value;
        uint8_t luma, want;
    };
    // Sums are clamped, not wrapped: 250 + 20 gives 255 and 10 - 20 gives 0. The other cases stay
    // in range, among them the largest steps each way, 200 - 128 = 72 and 0 + 127 = 127.
    const Case cases[] = {{20, 250, 255}, {20, 100, 120}, {-20, 10, 0}, {-20, 100, 80}, {-128, 200, 72}, {127, 0, 127}};
    for (ProcessorClass c : Classes()) {
        const ConvertKernels& kernels = convert_kernels_for(c);
        for (const Case& test : cases) {
            SCOPED_TRACE(std::string(processor_class_name(c)) + " brightness " + std::to_string(test.value));
            Picture p(kWide, 6);
            // With flat planes both filters give back their input, so the same expected values
            // serve the progressive and the blending routine. Chroma of 250 and 5 would visibly
            // change if brightness were applied to it.
            std::fill(p.y.begin(), p.y.end(), test.luma);
            std::fill(p.cb.begin(), p.cb.end(), uint8_t(250));
            std::fill(p.cr.begin(), p.cr.end(), uint8_t(5));
            // The sign selects the routine and the magnitude is passed to it, so both must come
            // from the same conversion.
            const Brightness b = BrightnessFromValue(test.value);
            for (ConvertFn fn : {kernels.progressive[b.sign], kernels.blending[b.sign]}) {
                const auto out = Convert(fn, p, b.magnitude);
                for (int line = 0; line < 6; ++line)
                    for (int x = 0; x < kWide; ++x)
                        ASSERT_EQ(At(out, kWide, line, x), (Pixel{test.want, uint8_t(x % 2 ? 5 : 250)}))
                            << "line " << line << " pixel " << x;
            }
        }
    }
}

TEST(Convert, BrightnessIsAMagnitudeAndASign) {
    struct Case {
        int8_t value;
        uint8_t magnitude;
        BrightnessSign sign;
    };
    // -128 has the magnitude 128, which fits the unsigned byte but no signed one. Zero counts as
    // adding. The byte 200 read as signed is -56, so it subtracts 56.
    const Case cases[] = {{-128, 128, kSubtractBrightness}, {-1, 1, kSubtractBrightness}, {0, 0, kAddBrightness},
                          {127, 127, kAddBrightness}, {int8_t(200), 56, kSubtractBrightness}};
    for (const Case& test : cases) {
        const Brightness b = BrightnessFromValue(test.value);
        EXPECT_EQ(b.magnitude, test.magnitude) << int(test.value);
        EXPECT_EQ(b.sign, test.sign) << int(test.value);
        // Joining magnitude and sign again must give the starting value, including -128.
        EXPECT_EQ(BrightnessValue(b), test.value);
    }
}

TEST(Convert, ChoiceFollowsModeFlagSignAndClass) {
    struct Case {
        int32_t mode;
        bool interpolation;
        bool progressive;
    };
    // Only the automatic mode follows the interpolation flag; the two forced modes ignore it.
    // Unknown modes such as 7 and -1 act like the automatic one.
    const Case cases[] = {{kConversionAutomatic, true, false}, {kConversionAutomatic, false, true},
                          {kConversionDeinterlace, false, false}, {kConversionDeinterlace, true, false},
                          {kConversionProgressive, true, true}, {kConversionProgressive, false, true},
                          {7, true, false}, {-1, false, true}};
    // All classes are tried, whatever this machine runs, because routines are only compared here
    // and not called.
    for (auto c : {ProcessorClass::Plain, ProcessorClass::Sse2, ProcessorClass::Avx2}) {
        const ConvertKernels& kernels = convert_kernels_for(c);
        for (const Case& test : cases)
            for (BrightnessSign sign : {kAddBrightness, kSubtractBrightness}) {
                // Without interpolation every class uses its progressive routine. With it, the
                // plain class gets the interpolating routine and the others their blending one.
                const ConvertFn want = test.progressive               ? kernels.progressive[sign]
                                       : c == ProcessorClass::Plain ? interpolating_conversion(sign)
                                                                     : kernels.blending[sign];
                EXPECT_EQ(ChooseConversion(test.mode, test.interpolation, sign, c), want)
                    << processor_class_name(c) << " mode " << test.mode << " interpolation " << test.interpolation
                    << " sign " << sign;
            }
    }
    // Keeps the check above meaningful: if the two plain routines were the same, a wrong choice
    // for the plain class would go unnoticed.
    EXPECT_NE(interpolating_conversion(kAddBrightness), plain_convert_kernels().blending[kAddBrightness]);
}

TEST(Convert, FitTakesTheSmallestOfPictureStrideTypeAndBuffer) {
    struct Case {
        int width, height;
        ptrdiff_t stride;
        int type_height;
        size_t buffer;
        int pixels, lines;
    };
    // Pixels are the smaller of the width and half the stride; lines are the smallest of the
    // height, the type's height and the whole strides in the buffer. A stride of 1001 gives 500
    // pixels, and a buffer of 1439 bytes holds no line of 1440. If either count comes to nothing,
    // both are 0, and this has to hold for a zero or negative stride too.
    const Case cases[] = {
        {720, 480, 1440, 480, 691200, 720, 480},  // exact
        {720, 576, 1440, 480, 691200, 720, 480},  // the type is shorter
        {720, 480, 1440, 576, 1440 * 100, 720, 100},  // the buffer holds 100 lines
        {720, 480, 1441, 480, 1441 * 480, 720, 480},  // a wider stride
        {720, 480, 1001, 480, 1001 * 480, 500, 480},  // a narrow odd stride: whole pixels
        {720, 480, 1440, 480, 1439, 0, 0},           // not one line
        {720, 480, 1, 480, 691200, 0, 0},            // no pixel fits
        {720, 480, 0, 480, 691200, 0, 0},
        {720, 480, -1440, 480, 691200, 0, 0},
        {720, 480, 1440, 0, 691200, 0, 0},
        {0, 480, 1440, 480, 691200, 0, 0},
    };
    for (const Case& test : cases) {
        const Yuy2Area area = FitYuy2(test.width, test.height, test.stride, test.type_height, test.buffer);
        EXPECT_EQ(area.pixels, test.pixels) << test.stride << " " << test.buffer;
        EXPECT_EQ(area.lines, test.lines) << test.stride << " " << test.buffer;
    }
}

// A picture converted into a clipped area of a buffer with guard bytes on both sides: every
// byte outside the converted pixels, also between the lines, keeps its guard value, and the
// logo lands inside.
TEST(Convert, ClippedConversionAndLogoStayInsideTheSample) {
    struct Case {
        const char* what;
        ptrdiff_t stride;
        int type_height;
        size_t buffer;
    };
    constexpr int kWidth = 96, kHeight = 32;
    // The areas come out as 75 pixels by 32 lines, 96 by 20 and 96 by 12. The last buffer ends in
    // 100 spare bytes, too few for another line, which must stay untouched.
    const Case cases[] = {
        {"narrow odd stride", 151, kHeight, 151 * kHeight},
        {"short type", 2 * kWidth + 8, 20, (2 * kWidth + 8) * kHeight},
        {"small sample", 2 * kWidth, kHeight, 2 * kWidth * 12 + 100},
    };
    Picture p(kWidth, kHeight);
    for (size_t i = 0; i < p.y.size(); ++i) p.y[i] = uint8_t(i * 7);
    for (size_t i = 0; i < p.cb.size(); ++i) p.cb[i] = uint8_t(i * 3), p.cr[i] = uint8_t(i * 5);
    LogoBitmap logo;
    logo.fill(0xFF);
    // Wider than an AVX2 vector of 32 bytes, so a store that overruns by one vector lands in
    // checked memory.
    constexpr size_t kMargin = 64;
    for (ProcessorClass c : Classes())
        for (const Case& test : cases) {
            SCOPED_TRACE(std::string(processor_class_name(c)) + " " + test.what);
            const Yuy2Area area = FitYuy2(kWidth, kHeight, test.stride, test.type_height, test.buffer);
            ASSERT_GT(area.lines, 10);
            std::vector<uint8_t> buffer(kMargin + test.buffer + kMargin, kGuard);
            uint8_t* sample = buffer.data() + kMargin;
            for (ConvertFn fn : {convert_kernels_for(c).progressive[kAddBrightness],
                                 convert_kernels_for(c).blending[kSubtractBrightness]}) {
                // The width is the clipped one, while the picture's full height goes in beside the
                // clipped line count.
                fn({p.y.data(), p.cb.data(), p.cr.data(), p.y_stride, p.c_stride, area.pixels, kHeight, area.lines, sample,
                    test.stride, 3});
                OverlayLogo(sample, test.stride, area.pixels, area.lines, logo);
                for (size_t i = 0; i < buffer.size(); ++i) {
                    const ptrdiff_t offset = ptrdiff_t(i) - ptrdiff_t(kMargin);
                    const bool written = offset >= 0 && offset / test.stride < area.lines &&
                                         offset % test.stride < 2 * area.pixels;
                    if (!written) {
                        ASSERT_EQ(buffer[i], kGuard) << "byte " << offset << " of the sample";
                    }
                }
                // The logo covers lines 2 to 10, from pixel pixels - 72 to pixels - 9.
                for (int line = 2; line <= 10; ++line)
                    for (int x = area.pixels - 72; x < area.pixels - 8; ++x)
                        ASSERT_EQ(sample[line * test.stride + 2 * x], 0xFF) << "line " << line << " pixel " << x;
            }
        }
}

TEST(Convert, LogoLandsOnLinesTwoToTenAtTheRightEdge) {
    constexpr int kWidth = 720, kHeight = 480;
    constexpr ptrdiff_t kStride = 2 * kWidth;
    LogoBitmap logo;
    // The values run from 1 to 251 and are never 0, so each logo byte differs from the black
    // background, and the changing pattern shows a shifted row or column.
    for (size_t i = 0; i < logo.size(); ++i) logo[i] = uint8_t(1 + i % 251);
    std::vector<uint8_t> picture(size_t(kStride * kHeight), 0);
    OverlayLogo(picture.data(), kStride, kWidth, kHeight, logo);
    for (int line = 0; line < kHeight; ++line)
        for (int x = 0; x < kWidth; ++x)
            for (int byte = 0; byte < 2; ++byte) {
                // Pixels 648 to 711 are 64 columns that end 8 short of the right edge at 720.
                // Every byte of the picture is compared, so a stray write outside the logo fails
                // as well.
                const bool inside = line >= 2 && line <= 10 && x >= 648 && x <= 711;
                const uint8_t want =
                    inside ? logo[size_t((line - 2) * kLogoRowBytes + 2 * (x - 648) + byte)] : uint8_t(0);
                ASSERT_EQ(picture[size_t(line * kStride + 2 * x + byte)], want) << "line " << line << " pixel " << x;
            }
}

TEST(Convert, LogoNeedsSeventyTwoPixelsAndElevenLines) {
    LogoBitmap logo;
    logo.fill(0xFF);
    struct Case {
        int pixels, lines;
        bool drawn;
    };
    // The first two cases are one short of a single limit each, and the third meets both exactly.
    // The limits are the logo's 64 columns plus the 8 beside it, and its last line, 10.
    for (const Case& test : {Case{71, 11, false}, Case{72, 10, false}, Case{72, 11, true}}) {
        // The buffer has room for 72 x 11 pixels in every case, whatever size OverlayLogo is told,
        // so even a logo drawn against the rule stays inside it.
        std::vector<uint8_t> picture(size_t(2 * 72 * 11), 0);
        OverlayLogo(picture.data(), 2 * 72, test.pixels, test.lines, logo);
        const bool drawn = std::any_of(picture.begin(), picture.end(), [](uint8_t b) { return b != 0; });
        EXPECT_EQ(drawn, test.drawn) << test.pixels << " x " << test.lines;
        if (test.drawn) {
            EXPECT_EQ(picture[size_t(2 * 2 * 72)], 0xFF);  // line 2, pixel 0
        }
    }
}

}  // namespace
}  // namespace corvista::mpeg2
