// DecoderControl: brightness, modes, aspect override, rectangles, the current frame, callback
// and captions, null out pointers, and two filters in one process.
#include "filter_testing.h"

#include <string>
#include <vector>

namespace corvista::testing {
namespace {

ComPtr<DecoderControl> ControlOf(CVideoDecoderFilter& filter)
{
    // Asks for the control interface by way of IBaseFilter, the way an application holding the
    // filter would reach it.
    return ComPtr<IBaseFilter>(&filter).As<DecoderControl>();
}

TEST(DecoderControl, BrightnessIsTheLowByteAsMagnitudeAndSign)
{
    // `get` is the signed value the getter reports, `magnitude` and `sign` what the conversion
    // receives. The magnitude is unsigned because -128 needs 128, which a signed byte cannot hold.
    struct Case {
        std::int32_t set;
        std::int8_t get;
        std::uint8_t magnitude;
        mpeg2::BrightnessSign sign;
    };
    // Only the low byte counts, read as a signed number: 200 is 0xC8, so 200 - 256 = -56,
    // subtracted with magnitude 56; 0x1FF keeps 0xFF, which is -1. Zero belongs to the adding
    // side.
    const Case cases[] = {{-128, -128, 128, mpeg2::kSubtractBrightness},
                          {127, 127, 127, mpeg2::kAddBrightness},
                          {0, 0, 0, mpeg2::kAddBrightness},
                          {200, -56, 56, mpeg2::kSubtractBrightness},
                          {0x1FF, -1, 1, mpeg2::kSubtractBrightness}};
    const auto filter = CVideoDecoderFilter::Create();
    const auto control = ControlOf(*filter.Get());
    const mpeg2::ProcessorClass processor = filter->Decoder().ActiveProcessorClass();
    // One filter goes through all cases, so each value must fully replace the one before,
    // including a change of sign.
    for (const Case& test : cases) {
        ASSERT_EQ(control->SetBrightness(test.set), com::S_OK);
        std::int8_t value = 0;
        ASSERT_EQ(control->GetBrightness(&value), com::S_OK);
        EXPECT_EQ(value, test.get) << test.set;
        // The conversion is chosen again with the new sign and magnitude.
        const auto conversion = filter->CurrentConversion();
        EXPECT_EQ(conversion.brightness, test.magnitude) << test.set;
        // The interpolation argument is true because this filter has not met any pull-down, so the
        // automatic mode still deinterlaces.
        EXPECT_EQ(conversion.convert, mpeg2::ChooseConversion(mpeg2::kConversionAutomatic, true, test.sign, processor))
            << test.set;
    }
}

TEST(DecoderControl, ConversionModeChoosesTheRoutine)
{
    const auto filter = CVideoDecoderFilter::Create();
    const auto control = ControlOf(*filter.Get());
    const mpeg2::ProcessorClass processor = filter->Decoder().ActiveProcessorClass();
    const auto& kernels = mpeg2::convert_kernels_for(processor);
    // The expected routine is taken from the kernel tables directly instead of from
    // ChooseConversion, so this test also checks that choice. The plain processor class
    // interpolates; the others use their blending kernel.
    const mpeg2::ConvertFn deinterlace = processor == mpeg2::ProcessorClass::Plain
                                             ? mpeg2::interpolating_conversion(mpeg2::kAddBrightness)
                                             : kernels.blending[mpeg2::kAddBrightness];
    // A new filter deinterlaces until pull-down is found.
    EXPECT_EQ(filter->CurrentConversion().convert, deinterlace);
    struct Case {
        std::int32_t mode;
        mpeg2::ConvertFn want;
    };
    // Mode 2 comes first and last to show that the choice can be reversed. Modes 1 and 0 give the
    // same routine here only because no pull-down has been found;
    // ModesStartThePulldownDetectionAgain shows mode 0 switching to the progressive one.
    for (const Case& test : {Case{2, kernels.progressive[mpeg2::kAddBrightness]}, Case{1, deinterlace},
                             Case{0, deinterlace}, Case{2, kernels.progressive[mpeg2::kAddBrightness]}}) {
        ASSERT_EQ(control->SetConversionMode(test.mode), com::S_OK);
        // Starts at -1, which no case uses, so a getter that writes nothing cannot pass by chance.
        std::int32_t mode = -1;
        ASSERT_EQ(control->GetConversionMode(&mode), com::S_OK);
        EXPECT_EQ(mode, test.mode);
        EXPECT_EQ(filter->CurrentConversion().convert, test.want) << test.mode;
    }
}

TEST(DecoderControl, RateModeIsStored)
{
    const auto filter = CVideoDecoderFilter::Create();
    const auto control = ControlOf(*filter.Get());
    // Negative and unusual values come back unchanged: the setter neither clamps nor refuses them.
    for (std::int32_t value : {3, 0, -7}) {
        ASSERT_EQ(control->SetRateMode(value), com::S_OK);
        std::int32_t stored = 0;
        ASSERT_EQ(control->GetRateMode(&stored), com::S_OK);
        EXPECT_EQ(stored, value);
    }
}

TEST(DecoderControl, FramePeriodsOfTheFrameRateCodes)
{
    // Periods in 100-ns units, indexed by frame rate code; entries 9 to 15 are not listed and so
    // are 0. The fractions do not follow one rounding rule: 30000/1001 Hz gives 333666.67 and is
    // stored as 333667, while 24 Hz gives 416666.67 and is stored as 416666. Keep the exact
    // numbers.
    const dshow::REFERENCE_TIME periods[16] = {0, 417083, 416666, 400000, 333667, 333333, 200000, 166833, 166666};
    // Runs from -1 to 16 to include one code on each side of the table; both must give 0 without
    // reading outside it.
    for (int code = -1; code <= 16; ++code)
        EXPECT_EQ(CVideoDecoderFilter::FramePeriodFor(code), code >= 0 && code < 16 ? periods[code] : 0) << code;
}

// Pull-down found in a 29.97 Hz stream: progressive conversion and the film frame duration,
// until the modes start the detection again.
TEST(DecoderControl, ModesStartThePulldownDetectionAgain)
{
    const auto filter = CVideoDecoderFilter::Create();
    const auto control = ControlOf(*filter.Get());
    const mpeg2::ProcessorClass processor = filter->Decoder().ActiveProcessorClass();
    const auto routine = [&](std::int32_t mode, bool interpolation) {
        return mpeg2::ChooseConversion(mode, interpolation, mpeg2::kAddBrightness, processor);
    };
    const mpeg2::ConvertFn deinterlace = routine(0, true);
    const mpeg2::ConvertFn progressive = routine(2, false);
    // Were both routines the same, the checks below could not tell whether a switch took place.
    ASSERT_NE(deinterlace, progressive);

    // Code 4 is the 29.97 Hz rate, with a period of 333667.
    filter->SetFrameRate(4);
    EXPECT_EQ(filter->FrameDuration(), 333667);
    EXPECT_FALSE(filter->DetectPulldown(false));
    EXPECT_EQ(filter->CurrentConversion().convert, deinterlace);
    EXPECT_TRUE(filter->DetectPulldown(true));
    EXPECT_EQ(filter->CurrentConversion().convert, progressive);
    // Film at 24000/1001 Hz: 417083, the same as frame rate code 1. Four such frames last as long
    // as five periods of 333667, apart from rounding.
    EXPECT_EQ(filter->FrameDuration(), 417083);
    EXPECT_FALSE(filter->DetectPulldown(true)); // found once until armed again

    // The automatic mode again: interpolating until the next repeat_first_field frame.
    ASSERT_EQ(control->SetConversionMode(0), com::S_OK);
    EXPECT_EQ(filter->CurrentConversion().convert, deinterlace);
    EXPECT_TRUE(filter->DetectPulldown(true));
    EXPECT_EQ(filter->CurrentConversion().convert, progressive);

    // Rate mode 0 ends the compensation and arms the detection; the conversion stays.
    ASSERT_EQ(control->SetRateMode(0), com::S_OK);
    EXPECT_EQ(filter->FrameDuration(), 333667);
    EXPECT_EQ(filter->CurrentConversion().convert, progressive);
    // Detection reports true again although the progressive routine was already in use, so what
    // matters is that rate mode 0 armed it, not which routine is active.
    EXPECT_TRUE(filter->DetectPulldown(true));
    EXPECT_EQ(filter->FrameDuration(), 417083);

    // Other rate modes leave the detection as it is; always deinterlacing compensates.
    ASSERT_EQ(control->SetConversionMode(2), com::S_OK);
    ASSERT_EQ(control->SetRateMode(3), com::S_OK);
    // The film duration of 417083 found just above is gone, because mode 2 with rate mode 3 does
    // not compensate.
    EXPECT_EQ(filter->FrameDuration(), 333667);
    // The last find used up the detection, and neither conversion mode 2 nor rate mode 3 arms it,
    // so a repeat_first_field picture is not reported.
    EXPECT_FALSE(filter->DetectPulldown(true));
    ASSERT_EQ(control->SetConversionMode(1), com::S_OK);
    EXPECT_EQ(filter->CurrentConversion().convert, deinterlace);
    // The same rate mode as before now leads to 417083 instead of 333667, since the conversion
    // mode in force is 1 rather than 2.
    ASSERT_EQ(control->SetRateMode(3), com::S_OK);
    EXPECT_EQ(filter->FrameDuration(), 417083);
}

TEST(DecoderControl, AspectOverrideAndItsEndReachTheOutputType)
{
    ConnectedFilter connected(Mpeg2Input(720, 480, 4, 3));
    CVideoDecoderFilter& filter = *connected.filter.Get();
    const auto control = ControlOf(filter);
    // `inUse` is the ratio the getter reports and `type` the one written to the output type. For a
    // usable ratio the latter keeps the width of 720 and derives the height as 720 * y / x, so
    // 16:9 gives 720 * 9 / 16 = 405 and 4:3 gives 540.
    struct Case {
        std::int32_t enabled, x, y;
        std::int32_t inUseX, inUseY;
        std::uint32_t typeX, typeY;
    };
    // Two negative numbers cancel out, so -16:-9 still gives 405. A ratio that yields no usable
    // height, including the division by zero of 0:9, leaves 0:0 in the type, yet the getter
    // reports the numbers as they were passed.
    const Case cases[] = {
        {1, 16, 9, 16, 9, 720, 405},
        {0, 16, 9, 4, 3, 720, 540},                    // off: the stream's ratio, whatever is passed
        {1, -16, -9, -16, -9, 720, 405},
        {1, -4, 3, -4, 3, 0, 0},                       // a negative ratio is no ratio
        {1, 1, 2147483647, 1, 2147483647, 0, 0},       // does not fit 32 bits
        {1, 2147483647, 1, 2147483647, 1, 0, 0},       // rounds to 0
        {1, 0, 9, 0, 9, 0, 0},
        {2, 1, 1, 1, 1, 720, 720},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(std::to_string(test.enabled) + " " + std::to_string(test.x) + ":" + std::to_string(test.y));
        ASSERT_EQ(control->SetAspectOverride(test.enabled, test.x, test.y), com::S_OK);
        // Taking the announcement clears it: the first call reports that the output type has to be
        // sent again, the second finds nothing pending. Each case must raise it anew.
        EXPECT_TRUE(filter.TakeAnnounceFormat());
        EXPECT_FALSE(filter.TakeAnnounceFormat());
        std::int32_t enabled = -1, x = 0, y = 0;
        ASSERT_EQ(control->GetAspectOverride(&enabled, &x, &y), com::S_OK);
        // Every nonzero switch value counts as on and reads back as 1, as the last case with 2
        // shows.
        EXPECT_EQ(enabled, test.enabled != 0 ? 1 : 0);
        EXPECT_EQ(x, test.inUseX);
        EXPECT_EQ(y, test.inUseY);
        const VIDEOINFOHEADER2 format = OutputFormat(filter);
        EXPECT_EQ(format.dwPictAspectRatioX, test.typeX);
        EXPECT_EQ(format.dwPictAspectRatioY, test.typeY);
    }
}

TEST(DecoderControl, AnOverrideOutlastsANewStreamFormat)
{
    ConnectedFilter connected(Mpeg2Input(720, 480, 4, 3));
    CVideoDecoderFilter& filter = *connected.filter.Get();
    const auto control = ControlOf(filter);
    ASSERT_EQ(control->SetAspectOverride(1, 16, 9), com::S_OK);
    // The new format brings both a new height and a ratio of 1:1. The ratio stays hidden behind
    // the override, so the type still says 405.
    EXPECT_EQ(filter.UpdateInputFormat(Mpeg2Input(720, 576, 1, 1)), CVideoDecoderFilter::FormatUpdate::SizeChanged);
    EXPECT_EQ(OutputFormat(filter).dwPictAspectRatioY, 405u);
    ASSERT_EQ(control->SetAspectOverride(0, 0, 0), com::S_OK);
    // Ending the override uncovers the ratio of the newest format, not the one present when the
    // override was set: 720 * 1 / 1 = 720, where the first format would give 540.
    EXPECT_EQ(OutputFormat(filter).dwPictAspectRatioY, 720u);
    EXPECT_EQ(OutputFormat(filter).bmiHeader.biHeight, 576);
    // Only width and height decide between SameSize and SizeChanged; the ratio changes here from
    // 1:1 to 4:3 without counting as a new size.
    EXPECT_EQ(filter.UpdateInputFormat(Mpeg2Input(720, 576, 4, 3)), CVideoDecoderFilter::FormatUpdate::SameSize);
    EXPECT_EQ(filter.UpdateInputFormat(Mpeg2Input(720, 5760, 4, 3)), CVideoDecoderFilter::FormatUpdate::Refused);
    EXPECT_EQ(OutputFormat(filter).dwPictAspectRatioY, 540u);
    // The output line layout comes from the first format only.
    const auto layout = filter.Layout();
    // YUY2 takes two bytes a pixel, so 720 pixels make 1,440 bytes. The pixel count still uses 480
    // lines although the input now has 576.
    EXPECT_EQ(layout.stridePixels, 720);
    EXPECT_EQ(layout.strideBytes, 1440);
    EXPECT_EQ(layout.pixelCount, 720 * 480);
}

TEST(DecoderControl, RectanglesReachTheOutputTypeAndTheTargetStaysInsideThePicture)
{
    ConnectedFilter connected(Mpeg2Input(720, 480, 4, 3));
    CVideoDecoderFilter& filter = *connected.filter.Get();
    const auto control = ControlOf(filter);

    // Before decoding has started no rectangle but the empty one fits.
    EXPECT_EQ(control->SetTargetRect(RECT{0, 0, 1, 1}), com::E_FAIL);
    EXPECT_FALSE(filter.TakeAnnounceFormat());
    // Supplies the picture size that target rectangles are checked against from here on.
    filter.SetOutputPicture(720, 480);

    const RECT source{-5, 10, 9000, 20};
    ASSERT_EQ(control->SetSourceRect(source), com::S_OK); // taken as it is
    EXPECT_TRUE(filter.TakeAnnounceFormat());
    // Right and bottom are exclusive edges, so 720 and 480 are the largest values that fit. The
    // left edge of 8 makes this differ from the full picture, so a default could not pass for it.
    const RECT target{8, 0, 720, 480};
    ASSERT_EQ(control->SetTargetRect(target), com::S_OK);
    EXPECT_TRUE(filter.TakeAnnounceFormat());
    struct Case {
        const char* what;
        RECT rect;
    };
    // Each rectangle breaks exactly one of the four limits, by a single pixel, so a missing
    // comparison fails under its own name.
    for (const Case& refused : {Case{"one wider", {0, 0, 721, 480}}, Case{"one higher", {0, 0, 720, 481}},
                                Case{"left of it", {-1, 0, 10, 10}}, Case{"above it", {0, -1, 10, 10}}}) {
        EXPECT_EQ(control->SetTargetRect(refused.rect), com::E_FAIL) << refused.what;
        EXPECT_FALSE(filter.TakeAnnounceFormat()) << refused.what;
    }
    RECT stored;
    ASSERT_EQ(control->GetSourceRect(&stored), com::S_OK);
    EXPECT_EQ(stored, source);
    // Still the accepted rectangle: the four refused calls in between must not have changed it.
    ASSERT_EQ(control->GetTargetRect(&stored), com::S_OK);
    EXPECT_EQ(stored, target);
    const VIDEOINFOHEADER2 format = OutputFormat(filter);
    EXPECT_EQ(format.rcSource, source);
    EXPECT_EQ(format.rcTarget, target);
}

// Planes as the decoder keeps them: lines longer than the picture.
struct TestPlanes {
    // The extra bytes per line, 16 for luma and 8 for chroma, reveal a copy that ignores the
    // stride. Chroma has half the width and half the height, so its picture part is 16 by 8.
    static constexpr int kWidth = 32, kHeight = 16, kYStride = 48, kCStride = 24;
    std::vector<std::uint8_t> y = std::vector<std::uint8_t>(kYStride * kHeight);
    std::vector<std::uint8_t> cb = std::vector<std::uint8_t>(kCStride * kHeight / 2);
    std::vector<std::uint8_t> cr = std::vector<std::uint8_t>(kCStride * kHeight / 2);
    TestPlanes()
    {
        for (std::size_t i = 0; i < y.size(); ++i)
            y[i] = static_cast<std::uint8_t>(i * 7);
        // Both chroma planes have the same size, so one loop fills them. At equal index the two
        // values differ by 2 * i + 1, which is odd and thus never 0 modulo 256, so exchanged
        // planes are noticed at every pixel.
        for (std::size_t i = 0; i < cb.size(); ++i) {
            cb[i] = static_cast<std::uint8_t>(i * 3);
            cr[i] = static_cast<std::uint8_t>(i * 5 + 1);
        }
    }
    // The result points into the vectors of this object, so it must not be used after the object
    // is gone.
    mpeg2::Planes Planes() const
    {
        return {y.data(), cb.data(), cr.data(), kWidth, kHeight, kYStride, kCStride};
    }
};

TEST(DecoderControl, CurrentFrameIsACopyOwnedByTheFilter)
{
    const auto filter = CVideoDecoderFilter::Create();
    const auto control = ControlOf(*filter.Get());
    std::uint8_t** planes = nullptr;
    std::int32_t width = -1, height = -1, aspectX = -1, aspectY = -1;

    // Before decoding: no picture.
    ASSERT_EQ(control->GetCurrentFrame(&planes, &width, &height, &aspectX, &aspectY), com::S_OK);
    // The plane table itself exists even without a picture; only its first entry is null. Callers
    // have to test planes[0], not the table.
    ASSERT_NE(planes, nullptr);
    EXPECT_EQ(planes[0], nullptr);
    EXPECT_EQ(width, 0);
    EXPECT_EQ(height, 0);

    // Decoding started, nothing delivered: black.
    constexpr int kW = TestPlanes::kWidth, kH = TestPlanes::kHeight;
    filter->SetOutputPicture(kW, kH);
    // No input is connected in this test, so the override is what provides the 16:9 checked below.
    ASSERT_EQ(control->SetAspectOverride(1, 16, 9), com::S_OK);
    ASSERT_EQ(control->GetCurrentFrame(&planes, &width, &height, &aspectX, &aspectY), com::S_OK);
    ASSERT_EQ(width, kW);
    ASSERT_EQ(height, kH);
    EXPECT_EQ(aspectX, 16);
    EXPECT_EQ(aspectY, 9);
    // Black in video range: luma 16 here, and the neutral value 128 in both chroma planes, each a
    // quarter of the luma size (32 * 16 / 4 = 128 bytes).
    EXPECT_EQ(std::vector<std::uint8_t>(planes[0], planes[0] + kW * kH), std::vector<std::uint8_t>(kW * kH, 16));
    for (int c = 1; c <= 2; ++c)
        EXPECT_EQ(std::vector<std::uint8_t>(planes[c], planes[c] + kW * kH / 4),
                  std::vector<std::uint8_t>(kW * kH / 4, 128));

    // A delivered picture: its planes with lines of width and width / 2 bytes.
    TestPlanes picture;
    filter->SetDeliveredPicture(picture.Planes());
    // The size and aspect pointers are optional; only the plane pointer is required.
    ASSERT_EQ(control->GetCurrentFrame(&planes, nullptr, nullptr, nullptr, nullptr), com::S_OK);
    for (int line = 0; line < kH; ++line)
        for (int x = 0; x < kW; ++x)
            ASSERT_EQ(planes[0][line * kW + x], picture.y[std::size_t(line * TestPlanes::kYStride + x)]);
    for (int line = 0; line < kH / 2; ++line)
        for (int k = 0; k < kW / 2; ++k) {
            // `line * kW / 2` is evaluated from the left, giving lines of 16 bytes in the copy
            // against 24 in the source.
            ASSERT_EQ(planes[1][line * kW / 2 + k], picture.cb[std::size_t(line * TestPlanes::kCStride + k)]);
            ASSERT_EQ(planes[2][line * kW / 2 + k], picture.cr[std::size_t(line * TestPlanes::kCStride + k)]);
        }
    // The copy does not change when decoding overwrites the planes.
    const std::uint8_t first = planes[0][0];
    // Adding 1 guarantees a different value, so the unchanged byte below proves that the copy has
    // its own storage.
    picture.y[0] = static_cast<std::uint8_t>(first + 1);
    EXPECT_EQ(planes[0][0], first);
    EXPECT_NE(planes[0], picture.y.data());
}

TEST(DecoderControl, CallbackAndCaptionsAreStored)
{
    const auto filter = CVideoDecoderFilter::Create();
    const auto control = ControlOf(*filter.Get());
    // A lambda without captures converts to a plain function pointer, which is what allows the
    // comparison with the stored callback.
    const FrameCallback callback = [](std::uint8_t*, std::int32_t, std::int32_t, std::int32_t, std::int32_t) {};
    ASSERT_EQ(control->SetFrameCallback(callback), com::S_OK);
    EXPECT_EQ(filter->FrameCallbackInUse(), callback);
    ASSERT_EQ(control->SetFrameCallback(nullptr), com::S_OK);
    EXPECT_EQ(filter->FrameCallbackInUse(), nullptr);
    // As with brightness, only the low byte counts: 0x100 ends in 00 and switches captions off,
    // 0x1FF ends in FF and switches them on.
    for (const auto& [enabled, want] : {std::pair{1, true}, std::pair{0x100, false}, std::pair{0x1FF, true},
                                         std::pair{0, false}}) {
        ASSERT_EQ(control->EnableClosedCaptions(enabled), com::S_OK);
        EXPECT_EQ(filter->ClosedCaptionsEnabled(), want) << enabled;
    }
}

TEST(DecoderControl, NullOutPointersAreRefused)
{
    const auto filter = CVideoDecoderFilter::Create();
    const auto control = ControlOf(*filter.Get());
    std::int32_t value = 0;
    EXPECT_EQ(control->GetBrightness(nullptr), com::E_POINTER);
    EXPECT_EQ(control->GetConversionMode(nullptr), com::E_POINTER);
    EXPECT_EQ(control->GetRateMode(nullptr), com::E_POINTER);
    // One pointer at a time is null while the other two are valid, so each needs its own check.
    EXPECT_EQ(control->GetAspectOverride(nullptr, &value, &value), com::E_POINTER);
    EXPECT_EQ(control->GetAspectOverride(&value, nullptr, &value), com::E_POINTER);
    EXPECT_EQ(control->GetAspectOverride(&value, &value, nullptr), com::E_POINTER);
    EXPECT_EQ(control->GetSourceRect(nullptr), com::E_POINTER);
    EXPECT_EQ(control->GetTargetRect(nullptr), com::E_POINTER);
    // Gives the filter a picture to return, so the E_POINTER below comes from the null argument
    // and not from having nothing to copy.
    filter->SetOutputPicture(16, 16);
    EXPECT_EQ(control->GetCurrentFrame(nullptr, &value, &value, &value, &value), com::E_POINTER);
}

TEST(DecoderControl, TwoFiltersKeepTheirOwnSettings)
{
    // The two inputs differ in size and in ratio, so each value read back later can be traced to
    // one filter.
    ConnectedFilter first(Mpeg2Input(720, 480, 4, 3));
    ConnectedFilter second(Mpeg2Input(352, 288, 16, 9));
    const auto one = ControlOf(*first.filter.Get());
    const auto two = ControlOf(*second.filter.Get());
    first.filter->SetOutputPicture(720, 480);
    second.filter->SetOutputPicture(352, 288);
    // Both filters are set before either is read. If they shared a setting, the later write would
    // win and the first filter would return 40 instead of -30.
    ASSERT_EQ(one->SetBrightness(-30), com::S_OK);
    ASSERT_EQ(two->SetBrightness(40), com::S_OK);
    ASSERT_EQ(one->SetConversionMode(2), com::S_OK);
    ASSERT_EQ(two->SetConversionMode(1), com::S_OK);
    ASSERT_EQ(one->SetTargetRect(RECT{0, 0, 720, 480}), com::S_OK);
    ASSERT_EQ(two->SetTargetRect(RECT{0, 0, 352, 288}), com::S_OK);
    ASSERT_EQ(one->SetAspectOverride(1, 2, 1), com::S_OK);

    std::int8_t brightness = 0;
    std::int32_t mode = 0;
    RECT target;
    std::int32_t enabled = 0, x = 0, y = 0;
    one->GetBrightness(&brightness);
    EXPECT_EQ(brightness, -30);
    two->GetBrightness(&brightness);
    EXPECT_EQ(brightness, 40);
    one->GetConversionMode(&mode);
    EXPECT_EQ(mode, 2);
    two->GetConversionMode(&mode);
    EXPECT_EQ(mode, 1);
    one->GetTargetRect(&target);
    EXPECT_EQ(target, (RECT{0, 0, 720, 480}));
    two->GetTargetRect(&target);
    EXPECT_EQ(target, (RECT{0, 0, 352, 288}));
    // The override was set on the first filter only, so the second still reports it as off,
    // together with the 16:9 of its own stream.
    two->GetAspectOverride(&enabled, &x, &y);
    EXPECT_EQ(enabled, 0);
    EXPECT_EQ(x, 16);
    EXPECT_EQ(y, 9);
    // Each height follows from its own width and ratio: 720 * 1 / 2 = 360 with the override, 352 *
    // 9 / 16 = 198 from the stream.
    EXPECT_EQ(OutputFormat(*first.filter.Get()).dwPictAspectRatioY, 360u);
    EXPECT_EQ(OutputFormat(*second.filter.Get()).dwPictAspectRatioY, 198u);
    // The conversion takes the magnitude alone, 30 for -30; the sign shows in the choice of
    // routine.
    EXPECT_EQ(first.filter->CurrentConversion().brightness, 30);
    EXPECT_EQ(second.filter->CurrentConversion().brightness, 40);
    EXPECT_NE(first.filter->CurrentConversion().convert, second.filter->CurrentConversion().convert);
    EXPECT_NE(&first.filter->Decoder(), &second.filter->Decoder());
}

} // namespace
} // namespace corvista::testing
