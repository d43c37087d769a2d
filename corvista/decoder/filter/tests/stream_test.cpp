// The decoder filter's streaming: packs and elementary streams through the filter into a
// renderer, display order and time stamps, pull-down, the time window, the still-picture timer,
// refused streams, size changes, stops, two filters at once, the current frame and the frame
// callback.
#include "stream_testing.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <fstream>
#include <future>
#include <mutex>
#include <thread>

namespace corvista::testing {
namespace {

using namespace std::chrono_literals;

constexpr REFERENCE_TIME kPalPeriod = 400000;

// --- Packs ---------------------------------------------------------------------------------

// A pack of `size` bytes with a video PES header at `pes` (when it fits) whose
// PES_packet_length is `length` and PES_header_data_length `headerLength`; `padding` puts a
// padding packet right after the PES packet.
std::vector<std::uint8_t> Pack(std::size_t size, std::size_t pes, std::uint8_t headerLength, std::uint16_t length,
                               bool padding = false, std::uint8_t stream = 0xE0)
{
    std::vector<std::uint8_t> pack(size);
    for (std::size_t i = 0; i < size; ++i)
        pack[i] = static_cast<std::uint8_t>(0x10 + i % 200);
    const std::uint8_t header[] = {0x00, 0x00, 0x01, stream, std::uint8_t(length >> 8), std::uint8_t(length), 0x81,
                                   0x80, headerLength};
    std::copy_n(header, std::min(sizeof header, size - std::min(size, pes)), pack.begin() + std::ptrdiff_t(pes));
    if (padding) {
        const std::size_t end = pes + 6 + length;
        const std::uint8_t code[] = {0x00, 0x00, 0x01, 0xBE};
        std::copy_n(code, 4, pack.begin() + std::ptrdiff_t(end));
        std::fill(pack.begin() + std::ptrdiff_t(end) + 6, pack.end(), 0xFF);
    }
    return pack;
}

TEST(DecoderStream, PackPayloadIsTheVideoPacketsData)
{
    struct Case {
        const char* what;
        std::vector<std::uint8_t> pack;
        std::size_t begin, size; // size 0: dropped
    };
    const Case cases[] = {
        {"DVD pack, PES at 14 with 5 header bytes", Pack(2048, 14, 5, 2028), 28, 2048 - 28},
        {"259 bytes", Pack(259, 14, 5, 0), 0, 0},
        {"260 bytes, length 0: to the end", Pack(260, 14, 5, 0), 28, 232},
        {"start code at offset 255", Pack(2048, 255, 0, 0), 264, 2048 - 264},
        {"start code at offset 256", Pack(2048, 256, 0, 0), 0, 0},
        {"padding packet after the video packet", Pack(2048, 14, 5, 1000, true), 28, 1020 - 28},
        {"packet length past the pack", Pack(2048, 14, 5, 5000), 28, 2048 - 28},
        {"header past the pack", Pack(260, 14, 255, 0), 0, 0},
        {"header length byte past the pack", Pack(260, 255, 0, 0), 0, 0},
        {"header ends the packet", Pack(2048, 14, 5, 8), 0, 0},
        {"no video packet", Pack(2048, 14, 5, 2028, false, 0xBD), 0, 0},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        const std::span<const std::uint8_t> payload = PackVideoPayload(test.pack);
        ASSERT_EQ(payload.size(), test.size);
        if (test.size) {
            EXPECT_EQ(payload.data(), test.pack.data() + test.begin);
        }
    }
}

// --- Whole streams -------------------------------------------------------------------------

double Psnr(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b)
{
    double squares = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        squares += (double(a[i]) - b[i]) * (double(a[i]) - b[i]);
    return squares == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 * double(a.size()) / squares);
}

// The DVD stream as the navigator delivers it: every picture arrives, as the core decodes the
// same video, close to ffmpeg's decoding, in display order with the packs' PTS as start times.
TEST(DecoderStream, DvdPacksArriveAsTheCoreDecodesThemWithTheirTimes)
{
    std::string error;
    auto source = PackSource::Open(StreamPath("pal.vob"), {}, &error);
    ASSERT_TRUE(source) << error;
    Playback play(source);
    const auto clock = ManualClock::Create(0);
    ASSERT_EQ(play.graph->SetSyncSource(clock.Get()), com::S_OK);
    ASSERT_EQ(play.filter->SetConversionMode(mpeg2::kConversionProgressive), com::S_OK);
    play.RunToEnd();

    const auto reference = ReferencePictures(StreamBytes("pal.m2v"));
    const auto pictures = play.Pictures();
    ASSERT_EQ(pictures.size(), reference.size());
    ASSERT_EQ(pictures.size(), 75u);
    std::ifstream ffmpeg(StreamPath("pal.ffmpeg.yuv"), std::ios::binary);
    for (std::size_t n = 0; n < pictures.size(); ++n) {
        SCOPED_TRACE(n);
        EXPECT_TRUE(pictures[n] == reference[n]);
        std::vector<std::uint8_t> decoded(reference[n].size());
        ASSERT_TRUE(ffmpeg.read(reinterpret_cast<char*>(decoded.data()), std::streamsize(decoded.size())));
        EXPECT_GE(Psnr(pictures[n], decoded), 50.0);
    }

    // Start times: ffprobe's PTS in display order, relative to the first video pack's.
    std::vector<REFERENCE_TIME> pts;
    std::ifstream list(StreamPath("pal.video-pts"));
    std::optional<std::int64_t> first;
    for (std::string line; std::getline(list, line);) {
        if (line.empty() || line == "N/A")
            continue;
        first = first.value_or(std::stoll(line));
        pts.push_back((std::stoll(line) - *first) * 1000 / 9);
    }
    std::sort(pts.begin(), pts.end());
    const auto samples = play.renderer->Samples();
    ASSERT_EQ(pts.size(), samples.size());
    for (std::size_t n = 0; n < samples.size(); ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(samples[n].timeResult, com::S_OK);
        EXPECT_TRUE(samples[n].syncPoint);
        EXPECT_EQ(samples[n].start, pts[n]);
        EXPECT_EQ(samples[n].stop - samples[n].start, kPalPeriod);
    }
}

// The DVD muxer stamps the packs in coded order (an I or P picture's time comes before those of
// the B pictures shown ahead of it), so the source's times go back and forth; the pictures leave
// the filter in display order, each one frame period after the one before.
TEST(DecoderStream, DvdStartTimesAdvanceOneFrameAtATime)
{
    std::vector<std::int64_t> packetPts; // in file order
    std::ifstream list(StreamPath("pal.video-pts"));
    for (std::string line; std::getline(list, line);)
        if (!line.empty() && line != "N/A")
            packetPts.push_back(std::stoll(line));
    ASSERT_EQ(packetPts.size(), 75u);
    EXPECT_FALSE(std::is_sorted(packetPts.begin(), packetPts.end()));

    std::string error;
    auto source = PackSource::Open(StreamPath("pal.vob"), {}, &error);
    ASSERT_TRUE(source) << error;
    Playback play(source);
    ASSERT_EQ(play.graph->SetSyncSource(ManualClock::Create(0).Get()), com::S_OK);
    play.RunToEnd();
    const auto samples = play.renderer->Samples();
    ASSERT_EQ(samples.size(), packetPts.size());
    for (std::size_t n = 0; n < samples.size(); ++n) {
        SCOPED_TRACE(n);
        ASSERT_EQ(samples[n].timeResult, com::S_OK);
        EXPECT_EQ(samples[n].start, REFERENCE_TIME(n) * kPalPeriod);
        EXPECT_EQ(samples[n].stop, samples[n].start + kPalPeriod);
    }
}

// Without time stamps each picture starts where the one before stopped, and reference pictures
// wait for the B pictures shown before them.
TEST(DecoderStream, UnstampedPicturesFollowOnInDisplayOrder)
{
    const auto stream = StreamBytes("small.m2v");
    const auto decoded = mpeg2::decode_stream(stream);
    ASSERT_GE(decoded.frames.size(), 4u);
    // Coded I0 P3 B1 B2: displayed I B B P.
    EXPECT_EQ(decoded.frames[0].coding_type, mpeg2::kIPicture);
    EXPECT_EQ(decoded.frames[1].coding_type, mpeg2::kBPicture);
    EXPECT_EQ(decoded.frames[2].coding_type, mpeg2::kBPicture);
    EXPECT_EQ(decoded.frames[3].coding_type, mpeg2::kPPicture);

    Playback play(ElementaryFile("small.m2v"));
    ASSERT_EQ(play.graph->SetSyncSource(ManualClock::Create(0).Get()), com::S_OK);
    ASSERT_EQ(play.filter->SetConversionMode(mpeg2::kConversionProgressive), com::S_OK);
    play.RunToEnd();
    const auto pictures = play.Pictures();
    ASSERT_EQ(pictures.size(), decoded.frames.size());
    const auto samples = play.renderer->Samples();
    for (std::size_t n = 0; n < samples.size(); ++n) {
        SCOPED_TRACE(n);
        EXPECT_TRUE(pictures[n] == PackedPlanes(decoded.frames[n]));
        EXPECT_EQ(samples[n].timeResult, com::S_OK);
        EXPECT_EQ(samples[n].start, REFERENCE_TIME(n) * kPalPeriod);
        EXPECT_EQ(samples[n].stop, REFERENCE_TIME(n + 1) * kPalPeriod);
    }
}

// A stream that starts inside a GOP shows nothing before its first I picture, which comes with
// its own time stamp.
TEST(DecoderStream, NothingBeforeTheFirstIPicture)
{
    const auto whole = StreamBytes("small.m2v");
    const auto units = dshow::testing::SplitPictures(whole);
    ASSERT_GT(units.size(), 14u);
    // The sequence header, then the stream from the first GOP's P picture on.
    const auto sequence = dshow::testing::ReadVideoSequence(whole);
    ASSERT_TRUE(sequence);
    std::vector<std::uint8_t> cut = sequence->header;
    cut.insert(cut.end(), whole.begin() + std::ptrdiff_t(units[1].offset), whole.end());
    ASSERT_EQ(PictureType(std::span(whole).subspan(units[1].offset, units[1].length)), mpeg2::kPPicture);
    const auto cutUnits = dshow::testing::SplitPictures(cut);
    const auto firstI = std::find_if(cutUnits.begin(), cutUnits.end(), [&](const auto& unit) {
        return PictureType(std::span(cut).subspan(unit.offset, unit.length)) == mpeg2::kIPicture;
    });
    ASSERT_NE(firstI, cutUnits.end());
    // What the core shows of the stream from that I picture's GOP on.
    const auto reference = ReferencePictures(std::span(cut).subspan(firstI->offset));

    constexpr REFERENCE_TIME kBase = 50'000'000;
    const REFERENCE_TIME iStart = kBase + firstI->displayIndex * kPalPeriod;
    Playback play(Scripted(cut, StampedPictures(cut, kBase, kPalPeriod)));
    // Paused, never run: the stream time is the clock's, that of the I picture.
    ASSERT_EQ(play.graph->SetSyncSource(ManualClock::Create(iStart).Get()), com::S_OK);
    ASSERT_EQ(play.filter->SetConversionMode(mpeg2::kConversionProgressive), com::S_OK);
    ASSERT_EQ(play.graph->Pause(), com::S_OK);
    ASSERT_TRUE(play.renderer->WaitForEndOfStream(kRunTimeout));
    const auto pictures = play.Pictures();
    ASSERT_EQ(pictures.size(), reference.size());
    EXPECT_TRUE(pictures == reference);
    const auto first = play.renderer->Samples().front();
    EXPECT_EQ(first.timeResult, com::S_OK);
    EXPECT_EQ(first.start, iStart);
}

// --- Pull-down -----------------------------------------------------------------------------

struct PulldownRun {
    CVideoDecoderFilter* filter = nullptr;
    std::size_t modeAt = 0; // the callback after this picture sets the automatic mode again
    std::atomic<std::size_t> calls{0};
};
PulldownRun* g_pulldown = nullptr;

void SetAutomaticModeOnce(std::uint8_t*, std::int32_t, std::int32_t, std::int32_t, std::int32_t)
{
    if (g_pulldown->calls++ == g_pulldown->modeAt)
        g_pulldown->filter->SetConversionMode(mpeg2::kConversionAutomatic);
}

// repeat_first_field of each picture of a stream without B pictures (coded order is display
// order).
std::vector<bool> RepeatFirstField(std::span<const std::uint8_t> stream)
{
    std::vector<bool> flags;
    mpeg2::StreamDecoder decoder([&](const mpeg2::FrameView& frame) {
        EXPECT_NE(frame.coding_type, mpeg2::kBPicture);
        flags.push_back(frame.repeat_first_field);
    });
    decoder.feed(stream);
    decoder.finish();
    return flags;
}

// A film at 29.97 Hz: pictures last 333,667 until a repeat_first_field frame is found, then
// 417,083, and are converted progressively from it on; the automatic mode set again (slot 6)
// deinterlaces until the next such frame.
TEST(DecoderStream, PulldownLengthensFramesAndTurnsTheConversionProgressive)
{
    const auto stream = StreamBytes("pulldown.m2v");
    const auto reference = ReferencePictures(stream);
    const std::vector<bool> repeat = RepeatFirstField(stream);
    ASSERT_EQ(repeat.size(), reference.size());
    ASSERT_GT(std::count(repeat.begin(), repeat.end(), true), 4);

    Playback play(ElementaryFile("pulldown.m2v"));
    ASSERT_EQ(play.graph->SetSyncSource(ManualClock::Create(0).Get()), com::S_OK);
    PulldownRun run;
    run.filter = play.filter.Get();
    run.modeAt = 6;
    g_pulldown = &run;
    ASSERT_EQ(play.filter->SetFrameCallback(SetAutomaticModeOnce), com::S_OK);
    play.RunToEnd();
    g_pulldown = nullptr;

    // Picture n is shown when coded picture n + 1 has been decoded (P pictures only): that one's
    // flag is tested before picture n is converted, its duration being set before.
    const auto samples = play.renderer->Samples();
    const auto pictures = play.Pictures();
    ASSERT_EQ(samples.size(), reference.size());
    // Pictures drained at the end of the stream (no callback) are not tested for pull-down.
    const std::size_t streamed = run.calls.load();
    ASSERT_GT(streamed, run.modeAt + 4);
    bool armed = true;
    bool active = false;
    bool progressive = false;
    std::size_t lengthened = 0;
    for (std::size_t n = 0; n < samples.size(); ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(samples[n].timeResult, com::S_OK);
        EXPECT_EQ(samples[n].stop - samples[n].start, active ? 417083 : 333667);
        lengthened += active;
        if (n < streamed && armed && repeat[n + 1]) {
            armed = false;
            active = true;
            progressive = true;
        }
        EXPECT_EQ(pictures[n] == reference[n], progressive);
        if (n == run.modeAt) {
            armed = true;
            progressive = false;
        }
    }
    EXPECT_GT(lengthened, 0u);
}

// --- The time window -----------------------------------------------------------------------

// A picture up to one second late or ten seconds early against the stream time goes out with
// its times; beyond, at once without them.
TEST(DecoderStream, TimesOnlyWithinOneSecondLateAndTenSecondsEarly)
{
    constexpr REFERENCE_TIME kBase = 1'000'000'000; // the first picture's start: 100 s
    struct Case {
        const char* what;
        REFERENCE_TIME streamTime;
        bool timed;
    };
    const Case cases[] = {
        {"on time", kBase, true},
        {"one second late", kBase + 10'000'000, true},
        {"just more than one second late", kBase + 10'000'001, false},
        {"ten seconds early", kBase - 100'000'000, true},
        {"just more than ten seconds early", kBase - 100'000'001, false},
    };
    const auto stream = StreamBytes("small.m2v");
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        Playback play(Scripted(stream, StampedPictures(stream, kBase, kPalPeriod)));
        // Paused, never run: the stream time is the clock's time.
        const auto clock = ManualClock::Create(test.streamTime);
        ASSERT_EQ(play.graph->SetSyncSource(clock.Get()), com::S_OK);
        ASSERT_EQ(play.graph->Pause(), com::S_OK);
        ASSERT_TRUE(play.renderer->WaitForEndOfStream(kRunTimeout));
        const auto samples = play.renderer->Samples();
        ASSERT_FALSE(samples.empty());
        if (test.timed) {
            EXPECT_EQ(samples[0].timeResult, com::S_OK);
            EXPECT_EQ(samples[0].start, kBase);
            EXPECT_TRUE(samples[0].syncPoint);
        } else {
            EXPECT_EQ(samples[0].timeResult, VFW_E_SAMPLE_TIME_NOT_SET);
        }
    }
}

// --- Stills --------------------------------------------------------------------------------

// The first picture of a stream, alone: a menu's still.
std::vector<std::uint8_t> StillPicture()
{
    const auto stream = StreamBytes("small.m2v");
    const auto units = dshow::testing::SplitPictures(stream);
    EXPECT_FALSE(units.empty());
    return units.empty() ? std::vector<std::uint8_t>{}
                         : std::vector<std::uint8_t>(stream.begin(), stream.begin() + std::ptrdiff_t(units[0].length));
}

std::vector<std::uint8_t> CurrentFrame(CVideoDecoderFilter& filter)
{
    std::uint8_t** planes = nullptr;
    std::int32_t width = 0;
    std::int32_t height = 0;
    EXPECT_EQ(filter.GetCurrentFrame(&planes, &width, &height, nullptr, nullptr), com::S_OK);
    const std::size_t luma = std::size_t(width) * std::size_t(height);
    if (!planes || !luma)
        return {};
    std::vector<std::uint8_t> bytes(planes[0], planes[0] + luma);
    bytes.insert(bytes.end(), planes[1], planes[1] + luma / 4);
    bytes.insert(bytes.end(), planes[2], planes[2] + luma / 4);
    return bytes;
}

std::atomic<int> g_stillCallbacks{0};

void CountStillCallback(std::uint8_t*, std::int32_t, std::int32_t, std::int32_t, std::int32_t)
{
    ++g_stillCallbacks;
}

struct StillPlayback {
    StillPlayback()
        : picture(StillPicture()), play(Scripted(picture, Samples(picture), false)),
          ticks(std::make_shared<ManualTicks>(1000))
    {
        play.filter->SetTickSource(ticks);
        EXPECT_EQ(play.graph->SetSyncSource(nullptr), com::S_OK);
        EXPECT_EQ(play.filter->SetConversionMode(mpeg2::kConversionProgressive), com::S_OK);
        EXPECT_EQ(play.filter->SetFrameCallback(CountStillCallback), com::S_OK);
    }
    // One period of the timer; true when it ran and sleeps again.
    void Tick()
    {
        ticks->Advance(40);
        EXPECT_TRUE(ticks->WaitIdle(1, 10s));
    }
    std::vector<std::uint8_t> picture;
    Playback play;
    std::shared_ptr<ManualTicks> ticks;
};

// Paused, the timer shows nothing; running, 100 ms after the input stopped, the decoded I
// picture is shown untimed, and after another 100 ms at every 40 ms tick, blended each time and
// without the frame callback.
TEST(DecoderStream, StillIsShownAgainEveryFortyMilliseconds)
{
    const auto reference = ReferencePictures(StillPicture());
    ASSERT_EQ(reference.size(), 1u);
    const auto checkStills = [&](StillPlayback& still, std::size_t count) {
        const auto samples = still.play.renderer->Samples();
        ASSERT_EQ(samples.size(), count);
        for (const auto& sample : samples) {
            EXPECT_EQ(sample.timeResult, VFW_E_SAMPLE_TIME_NOT_SET);
            EXPECT_TRUE(CaptureRenderer::ToI420(sample) == reference[0]);
        }
        const auto blends = still.play.filter->SubpictureBlends();
        EXPECT_EQ(blends.calls, count);
        EXPECT_EQ(blends.lastStart, 0);
        if (count) {
            EXPECT_TRUE(CurrentFrame(*still.play.filter.Get()) == reference[0]);
        }
        EXPECT_EQ(g_stillCallbacks.load(), 0); // re-deliveries are no new pictures
    };
    {
        SCOPED_TRACE("paused, then running");
        StillPlayback still;
        ASSERT_EQ(still.play.graph->Pause(), com::S_OK);
        ASSERT_TRUE(still.play.source->WaitUntilDone(kRunTimeout));
        ASSERT_TRUE(still.ticks->WaitIdle(1, 10s));
        for (int tick = 0; tick < 10; ++tick)
            still.Tick();
        checkStills(still, 0);
        ASSERT_EQ(still.play.graph->Run(), com::S_OK);
        still.Tick();
        checkStills(still, 1);
    }
    {
        SCOPED_TRACE("running");
        StillPlayback still;
        ASSERT_EQ(still.play.graph->Run(), com::S_OK);
        ASSERT_TRUE(still.play.source->WaitUntilDone(kRunTimeout));
        ASSERT_TRUE(still.ticks->WaitIdle(1, 10s));
        still.Tick();
        still.Tick();
        checkStills(still, 0); // 80 ms since the input
        still.Tick();
        checkStills(still, 1);
        // At most 100 ms later the still is shown at every tick.
        for (int tick = 0; tick < 3; ++tick)
            still.Tick();
        const std::size_t shown = still.play.renderer->SampleCount();
        for (std::size_t tick = 1; tick <= 5; ++tick) {
            still.Tick();
            checkStills(still, shown + tick);
        }
    }
}

// --- Refused streams -----------------------------------------------------------------------

// A 4:2:2 stream: one message, nothing delivered, and the graph runs to its end and stops; the
// same filter then decodes a 4:2:0 stream.
TEST(DecoderStream, RefusedStreamShowsOneMessageAndEnds)
{
    Playback play(ElementaryFile("yuv422.m2v"));
    play.RunToEnd();
    EXPECT_EQ(play.renderer->SampleCount(), 0u);
    const auto messages = play.graph->Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "This decoder only support 4:2:0 mode.");
    EXPECT_EQ(messages[0].caption, "DVD Video Decoder");
    EXPECT_EQ(messages[0].kind, MessageKind::Error);

    ASSERT_EQ(play.graph->RemoveFilter(play.source.Get()), com::S_OK);
    const auto next = ElementaryFile("small.m2v");
    ASSERT_EQ(play.graph->AddFilter(next.Get(), "Next"), com::S_OK);
    ASSERT_EQ(play.graph->ConnectDirect(next->OutputPin(), play.filter->GetPin(CVideoDecoderFilter::kVideoIn), nullptr),
              com::S_OK);
    ASSERT_EQ(play.filter->SetConversionMode(mpeg2::kConversionProgressive), com::S_OK);
    play.RunToEnd();
    EXPECT_TRUE(play.Pictures() == ReferencePictures(StreamBytes("small.m2v")));
    EXPECT_EQ(play.graph->Messages().size(), 1u);
}

// --- Size changes --------------------------------------------------------------------------

// A type of another picture size on a sample: the renderer takes the new connection, and every
// picture after it has the new size and is the core's decoding of the new stream.
TEST(DecoderStream, NewPictureSizeReconnectsAndRestartsDecoding)
{
    const auto small = StreamBytes("small.m2v");
    const auto large = StreamBytes("large.m2v");
    auto script = Samples(small);
    auto second = Samples(large);
    std::get<ScriptedSource::Sample>(second.front()).type = StreamType(large);
    script.insert(script.end(), second.begin(), second.end());
    Playback play(Scripted(small, std::move(script)));
    ASSERT_EQ(play.filter->SetConversionMode(mpeg2::kConversionProgressive), com::S_OK);
    play.RunToEnd();

    const auto events = play.renderer->EventKinds();
    EXPECT_EQ(std::count(events.begin(), events.end(), CaptureRenderer::EventKind::TypeChange), 1);
    const auto samples = play.renderer->Samples();
    const auto firstLarge = std::find_if(samples.begin(), samples.end(), [](const auto& s) { return s.width == 720; });
    ASSERT_NE(firstLarge, samples.begin());
    const auto reference = ReferencePictures(large);
    ASSERT_EQ(std::size_t(samples.end() - firstLarge), reference.size());
    const auto smallReference = ReferencePictures(small);
    for (auto sample = samples.begin(); sample != samples.end(); ++sample) {
        const std::size_t n = std::size_t(sample - samples.begin());
        SCOPED_TRACE(n);
        if (sample < firstLarge) {
            EXPECT_EQ(sample->width, 352);
            EXPECT_TRUE(CaptureRenderer::ToI420(*sample) == smallReference[n]);
        } else {
            EXPECT_EQ(sample->width, 720);
            EXPECT_EQ(sample->height, 576);
            EXPECT_TRUE(CaptureRenderer::ToI420(*sample) == reference[std::size_t(sample - firstLarge)]);
        }
    }
    CMediaType connection;
    ASSERT_EQ(play.filter->GetPin(CVideoDecoderFilter::kVideoOut)->ConnectionMediaType(&connection), com::S_OK);
    EXPECT_EQ(connection.FormatAs<VIDEOINFOHEADER2>()->bmiHeader.biWidth, 720);
}

// --- Stops and several filters -------------------------------------------------------------

// A stop while the renderer keeps the only output buffer returns (the decoder waits for it with
// the receive lock held).
TEST(DecoderStream, StopReturnsWhileTheRendererHoldsTheOnlyBuffer)
{
    CaptureRenderer::Options holding;
    holding.hold = CaptureRenderer::kHoldUntilFlush;
    Playback play(ElementaryFile("small.m2v"), false, holding);
    ASSERT_EQ(play.graph->Run(), com::S_OK);
    ASSERT_TRUE(play.renderer->WaitForSamples(1, kRunTimeout));
    // The decoder alone, before the renderer lets go of anything.
    auto stopped = std::async(std::launch::async, [&] { return play.filter->Stop(); });
    ASSERT_EQ(stopped.wait_for(kRunTimeout), std::future_status::ready);
    EXPECT_EQ(stopped.get(), com::S_OK);
    EXPECT_EQ(play.renderer->SampleCount(), 1u);
    EXPECT_EQ(play.graph->Stop(), com::S_OK);
}

// Two filters decode two streams at the same time, each as it does alone.
TEST(DecoderStream, TwoFiltersDecodeAtOnce)
{
    const std::string names[] = {"small.m2v", "pulldown.m2v"};
    std::vector<std::vector<std::vector<std::uint8_t>>> alone;
    for (const std::string& name : names) {
        Playback play(ElementaryFile(name));
        play.RunToEnd();
        alone.push_back(play.Pictures());
        ASSERT_FALSE(alone.back().empty());
    }
    Playback first(ElementaryFile(names[0]));
    Playback second(ElementaryFile(names[1]));
    ASSERT_EQ(first.graph->Run(), com::S_OK);
    ASSERT_EQ(second.graph->Run(), com::S_OK);
    std::int32_t code = 0;
    const auto timeout = std::uint32_t(std::chrono::milliseconds(kRunTimeout).count());
    ASSERT_EQ(first.graph->WaitForCompletion(timeout, &code), com::S_OK);
    ASSERT_EQ(second.graph->WaitForCompletion(timeout, &code), com::S_OK);
    EXPECT_TRUE(first.Pictures() == alone[0]);
    EXPECT_TRUE(second.Pictures() == alone[1]);
}

// --- The current frame and the frame callback ----------------------------------------------

struct CallbackRun {
    CVideoDecoderFilter* filter = nullptr;
    std::mutex mutex;
    std::vector<std::vector<std::uint8_t>> pictures; // the YUY2 bytes the callback saw
    std::vector<std::vector<std::uint8_t>> current;  // GetCurrentFrame at that moment
    std::vector<int> types;                          // of the last decoded picture
};
CallbackRun* g_callbacks = nullptr;

void RecordPicture(std::uint8_t* picture, std::int32_t width, std::int32_t height, std::int32_t, std::int32_t)
{
    std::lock_guard lock(g_callbacks->mutex);
    g_callbacks->pictures.emplace_back(picture, picture + std::ptrdiff_t(width) * height * 2);
    g_callbacks->current.push_back(CurrentFrame(*g_callbacks->filter));
    g_callbacks->types.push_back(g_callbacks->filter->Decoder().PictureCodingType());
}

// Slot 15 copies the planes of the picture last delivered, after B and after reference
// pictures; the callback sees each delivered picture's bytes once, and none of those drained at
// the end (which alone get times without a clock).
TEST(DecoderStream, CurrentFrameAndCallbackFollowTheDeliveredPictures)
{
    Playback play(ElementaryFile("small.m2v"));
    ASSERT_EQ(play.graph->SetSyncSource(nullptr), com::S_OK);
    ASSERT_EQ(play.filter->SetConversionMode(mpeg2::kConversionProgressive), com::S_OK);
    CallbackRun run;
    run.filter = play.filter.Get();
    g_callbacks = &run;
    ASSERT_EQ(play.filter->SetFrameCallback(RecordPicture), com::S_OK);
    play.RunToEnd();
    g_callbacks = nullptr;

    const auto samples = play.renderer->Samples();
    std::vector<CaptureRenderer::Captured> streamed;
    std::copy_if(samples.begin(), samples.end(), std::back_inserter(streamed),
                 [](const auto& s) { return s.timeResult == VFW_E_SAMPLE_TIME_NOT_SET; });
    ASSERT_LT(streamed.size(), samples.size()); // the last reference picture is drained
    ASSERT_EQ(run.pictures.size(), streamed.size());
    for (std::size_t n = 0; n < streamed.size(); ++n) {
        SCOPED_TRACE(n);
        EXPECT_TRUE(run.pictures[n] == streamed[n].bytes);
        EXPECT_TRUE(run.current[n] == CaptureRenderer::ToI420(streamed[n]));
    }
    EXPECT_GT(std::count(run.types.begin(), run.types.end(), mpeg2::kBPicture), 0);
    EXPECT_GT(std::count(run.types.begin(), run.types.end(), mpeg2::kPPicture), 0);
    EXPECT_TRUE(CurrentFrame(*play.filter.Get()) == CaptureRenderer::ToI420(samples.back()));
}

} // namespace
} // namespace corvista::testing
