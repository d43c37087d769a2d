// The closed-caption output: the video stream's user data units as line-21 samples on
// "~Closed Caption Out", switched by DecoderControl slot 17.
#include "stream_testing.h"

#include <algorithm>

namespace corvista::testing {
namespace {

constexpr std::uint8_t kUserDataStartCode[] = {0x00, 0x00, 0x01, 0xB2};

// Each user_data unit of `stream` with its start code, up to the next start-code prefix.
std::vector<std::vector<std::uint8_t>> UserDataUnits(const std::vector<std::uint8_t>& stream)
{
    static constexpr std::uint8_t kPrefix[] = {0x00, 0x00, 0x01};
    std::vector<std::vector<std::uint8_t>> units;
    auto at = stream.begin();
    while ((at = std::search(at, stream.end(), std::begin(kUserDataStartCode), std::end(kUserDataStartCode))) !=
           stream.end()) {
        const auto end = std::search(at + 4, stream.end(), std::begin(kPrefix), std::end(kPrefix));
        units.emplace_back(at, end);
        at = end;
    }
    return units;
}

std::vector<std::vector<std::uint8_t>> CaptionSamples(const Playback& play)
{
    std::vector<std::vector<std::uint8_t>> samples;
    for (const CaptureRenderer::Captured& sample : play.line21->Samples()) {
        EXPECT_EQ(sample.timeResult, VFW_E_SAMPLE_TIME_NOT_SET);
        samples.push_back(sample.bytes);
    }
    return samples;
}

// The DVD caption stream: one sample per user_data unit, byte for byte, untimed.
TEST(ClosedCaptions, EveryUserDataUnitBecomesOneSample)
{
    const auto stream = StreamBytes("captions.m2v");
    const auto units = UserDataUnits(stream);
    ASSERT_GE(units.size(), 3u);
    Playback play(ElementaryFile("captions.m2v"), true);
    ASSERT_EQ(play.filter->EnableClosedCaptions(1), com::S_OK);
    play.RunToEnd();
    EXPECT_TRUE(CaptionSamples(play) == units);
    // DVD captions: "CC", type 1, block size 0xF8.
    static constexpr std::uint8_t kDvdCaptions[] = {'C', 'C', 0x01, 0xF8};
    EXPECT_TRUE(std::equal(std::begin(kDvdCaptions), std::end(kDvdCaptions), units[0].begin() + 4));
    EXPECT_FALSE(play.renderer->Samples().empty());
}

TEST(ClosedCaptions, NoSampleWhileCaptionsAreOff)
{
    Playback play(ElementaryFile("captions.m2v"), true);
    ASSERT_EQ(play.filter->EnableClosedCaptions(0x100), com::S_OK); // only the low byte counts
    play.RunToEnd();
    EXPECT_EQ(play.line21->SampleCount(), 0u);
    EXPECT_FALSE(play.renderer->Samples().empty());
}

// With the pin unconnected the units are skipped and the pictures are those of a run without
// captions.
TEST(ClosedCaptions, UnconnectedPinLeavesThePicturesAlone)
{
    std::vector<std::vector<std::uint8_t>> pictures[2];
    for (int captions = 0; captions < 2; ++captions) {
        Playback play(ElementaryFile("captions.m2v"));
        ASSERT_EQ(play.filter->EnableClosedCaptions(captions), com::S_OK);
        play.RunToEnd();
        pictures[captions] = play.Pictures();
    }
    ASSERT_EQ(pictures[0].size(), ReferencePictures(StreamBytes("captions.m2v")).size());
    EXPECT_TRUE(pictures[1] == pictures[0]);
}

// User data units written after the first GOP header: each is one sample of its length plus the
// start code.
TEST(ClosedCaptions, UnitsOfGivenLengthsAfterAGopHeader)
{
    struct Case {
        const char* what;
        std::vector<std::size_t> lengths;
    };
    const Case cases[] = {{"one 52-byte unit", {52}}, {"two consecutive units", {52, 10}}};
    const auto plain = StreamBytes("small.m2v");
    static constexpr std::uint8_t kGopStartCode[] = {0x00, 0x00, 0x01, 0xB8};
    const auto gop = std::search(plain.begin(), plain.end(), std::begin(kGopStartCode), std::end(kGopStartCode));
    ASSERT_NE(gop, plain.end());
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        std::vector<std::vector<std::uint8_t>> units;
        std::vector<std::uint8_t> stream(plain.begin(), gop + 8);
        for (std::size_t length : test.lengths) {
            std::vector<std::uint8_t> unit(std::begin(kUserDataStartCode), std::end(kUserDataStartCode));
            for (std::size_t i = 0; i < length; ++i)
                unit.push_back(static_cast<std::uint8_t>(0x20 + (i + length) % 90));
            stream.insert(stream.end(), unit.begin(), unit.end());
            units.push_back(std::move(unit));
        }
        stream.insert(stream.end(), gop + 8, plain.end());

        Playback play(Scripted(stream, Samples(stream)), true);
        ASSERT_EQ(play.filter->EnableClosedCaptions(1), com::S_OK);
        play.RunToEnd();
        const auto samples = CaptionSamples(play);
        EXPECT_TRUE(samples == units);
        ASSERT_EQ(samples.size(), test.lengths.size());
        EXPECT_EQ(samples[0].size(), 56u);
    }
}

} // namespace
} // namespace corvista::testing
