// CorvistaAudio on the navigator's "AC3" packs of an authored disc: its PCM is ffmpeg's decoding
// of the same track (within 1 per sample), in both channels, with the offset in its times.
#include "corvista/audio/audio_decoder_filter.h"
#include "platform/dshow/dvd/dvd_navigator.h"
#include "platform/dshow/graph.h"
#include "platform/dshow/testing/capture_renderer.h"
#include "platform/dshow/testing/mpeg_streams.h"
#include "platform/dshow/testing/scripted_source.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace corvista {
namespace {

using namespace std::chrono_literals;
using namespace dshow;

// ffmpeg's 16-bit decoding of the first audio track of `vob`.
std::vector<std::int16_t> FfmpegPcm(const std::string& vob)
{
    const auto path = std::filesystem::temp_directory_path() / ("corvista-audio-" + std::to_string(getpid()) + ".pcm");
    const std::string command = "ffmpeg -hide_banner -nostdin -loglevel error -y -i '" + vob +
                                "' -map 0:a:0 -t 4 -f s16le '" + path.string() + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
    std::ifstream file(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::filesystem::remove(path);
    std::vector<std::int16_t> pcm(bytes.size() / 2);
    std::memcpy(pcm.data(), bytes.data(), pcm.size() * 2);
    return pcm;
}

TEST(CorvistaAudio, DecodesTheFirstAc3TrackAsFfmpegDoesWithTheOffsetInItsTimes)
{
    const std::string disc = std::string(DVD_DISC_DIR) + "/discB"; // plays title 1 at once
    const auto graph = FilterGraph::Create();
    const auto navigator = dvd::CreateDvdNavigator();
    const auto decoder = CAudioDecoderFilter::Create();
    dshow::testing::CaptureRenderer::Options options;
    options.accepts = CMediaType(MEDIATYPE_Audio, MEDIASUBTYPE_PCM);
    const auto renderer = dshow::testing::CaptureRenderer::Create("Sound", options);
    ASSERT_EQ(graph->AddFilter(navigator.Get(), dvd::kNavigatorName), com::S_OK);
    ASSERT_EQ(graph->AddFilter(decoder.Get(), CAudioDecoderFilter::kName), com::S_OK);
    ASSERT_EQ(graph->AddFilter(renderer.Get(), "Sound"), com::S_OK);
    ASSERT_EQ(navigator.As<IDvdControl2>()->SetDVDDirectory(disc), com::S_OK);
    ComPtr<IPin> audio;
    ASSERT_EQ(navigator->FindPin(dvd::kAudioPin, audio.Put()), com::S_OK);
    ASSERT_EQ(graph->ConnectDirect(audio.Get(), decoder->GetPin(0), nullptr), com::S_OK);
    ASSERT_EQ(graph->ConnectDirect(decoder->GetPin(1), renderer->InputPin(), nullptr), com::S_OK);
    ASSERT_EQ(graph->SetSyncSource(nullptr), com::S_OK);

    constexpr std::int64_t kOffset = 50'000'000; // 5 s
    const auto control = decoder.As<AudioDecoderControl>();
    ASSERT_TRUE(control);
    ASSERT_EQ(control->SetTimeOffset(kOffset), com::S_OK);
    std::int64_t offset = 0;
    ASSERT_EQ(control->GetTimeOffset(&offset), com::S_OK);
    EXPECT_EQ(offset, kOffset);

    ASSERT_EQ(graph->Run(), com::S_OK);
    ASSERT_TRUE(renderer->WaitForSamples(90, 30s)); // about 3 s of 32 ms frames
    ASSERT_EQ(graph->Stop(), com::S_OK);

    std::vector<std::int16_t> left;
    REFERENCE_TIME expected = -1;
    for (const auto& sample : renderer->Samples()) {
        ASSERT_EQ(sample.timeResult, com::S_OK);
        if (expected < 0) {
            // The first audio frame lies near the start of the title (audio may lead the video).
            EXPECT_GT(sample.start, kOffset - kUnitsPerSecond / 2);
            EXPECT_LT(sample.start, kOffset + kUnitsPerSecond / 2);
        } else {
            EXPECT_NEAR(sample.start, expected, 1); // no gaps (a pack's own time rounds to 100 ns)
        }
        const std::size_t frames = sample.bytes.size() / 4;
        expected = sample.stop;
        EXPECT_EQ(sample.stop - sample.start, static_cast<REFERENCE_TIME>(frames) * kUnitsPerSecond / 48000);
        for (std::size_t i = 0; i < frames; ++i) {
            std::int16_t l, r;
            std::memcpy(&l, &sample.bytes[i * 4], 2);
            std::memcpy(&r, &sample.bytes[i * 4 + 2], 2);
            ASSERT_EQ(l, r); // the mono track in both channels
            left.push_back(l);
        }
    }

    const auto reference = FfmpegPcm(disc + "/VIDEO_TS/VTS_01_1.VOB");
    ASSERT_GE(reference.size(), 48000u * 2);
    const std::size_t count = std::min(left.size(), reference.size());
    ASSERT_GE(count, 48000u * 2);
    int worst = 0;
    for (std::size_t i = 0; i < count; ++i)
        worst = std::max(worst, std::abs(left[i] - reference[i]));
    EXPECT_LE(worst, 1);
}

} // namespace
} // namespace corvista

namespace corvista {
namespace {

// The left channel that the decoder makes of the first `count` AC-3 packs of the first track,
// each handed in as a whole pack with its time; `damage` spoils some bytes of one pack.
std::vector<std::int16_t> DecodePacks(std::size_t count, std::optional<std::size_t> damage)
{
    const auto file = dshow::testing::ReadFileBytes(std::string(DVD_DISC_DIR) + "/discB/VIDEO_TS/VTS_01_1.VOB");
    EXPECT_TRUE(file);
    const auto packs = dshow::testing::SplitProgramStream(*file);
    EXPECT_TRUE(packs);
    std::vector<dshow::testing::ScriptedSource::Step> script;
    std::optional<std::int64_t> firstPts;
    for (const auto& pack : *packs) {
        if (pack.streamId != 0xBD || pack.subStreamId != 0x80)
            continue;
        dshow::testing::ScriptedSource::Sample sample;
        sample.bytes.assign(file->begin() + pack.offset, file->begin() + pack.offset + dshow::testing::kPackSize);
        if (pack.pts) {
            firstPts = firstPts.value_or(*pack.pts);
            sample.start = (*pack.pts - *firstPts) * 1000 / 9;
        }
        if (damage && script.size() == *damage) {
            for (std::size_t i = 600; i < 700; ++i)
                sample.bytes[i] ^= 0x5A;
        }
        script.push_back(std::move(sample));
        if (script.size() == count)
            break;
    }
    script.push_back(dshow::testing::ScriptedSource::EndOfStream{});

    const auto graph = FilterGraph::Create();
    const auto source = dshow::testing::ScriptedSource::Create("Packs", CMediaType(MEDIATYPE_DVD_ENCRYPTED_PACK, MEDIASUBTYPE_DOLBY_AC3),
                                                        std::move(script));
    const auto decoder = CAudioDecoderFilter::Create();
    dshow::testing::CaptureRenderer::Options options;
    options.accepts = CMediaType(MEDIATYPE_Audio, MEDIASUBTYPE_PCM);
    const auto renderer = dshow::testing::CaptureRenderer::Create("Sound", options);
    EXPECT_EQ(graph->AddFilter(source.Get(), "Packs"), com::S_OK);
    EXPECT_EQ(graph->AddFilter(decoder.Get(), CAudioDecoderFilter::kName), com::S_OK);
    EXPECT_EQ(graph->AddFilter(renderer.Get(), "Sound"), com::S_OK);
    EXPECT_EQ(graph->ConnectDirect(source->OutputPin(), decoder->GetPin(0), nullptr), com::S_OK);
    EXPECT_EQ(graph->ConnectDirect(decoder->GetPin(1), renderer->InputPin(), nullptr), com::S_OK);
    EXPECT_EQ(graph->SetSyncSource(nullptr), com::S_OK);
    EXPECT_EQ(graph->Run(), com::S_OK);
    EXPECT_TRUE(renderer->WaitForEndOfStream(20s));
    graph->Stop();
    std::vector<std::int16_t> left;
    for (const auto& sample : renderer->Samples()) {
        for (std::size_t i = 0; i + 4 <= sample.bytes.size(); i += 4) {
            std::int16_t value;
            std::memcpy(&value, &sample.bytes[i], 2);
            left.push_back(value);
        }
    }
    return left;
}

TEST(CorvistaAudio, DamagedFrameBecomesSilenceOfItsLength)
{
    const auto whole = DecodePacks(20, std::nullopt);
    const auto damaged = DecodePacks(20, 10);
    ASSERT_GT(whole.size(), 20u * 1536);
    ASSERT_EQ(damaged.size(), whole.size()); // nothing lost, nothing stopped
    // The damaged frame is silent; the frame after it differs only while the decoder's overlap
    // with the silent frame fades; everything else is as without damage.
    std::size_t first = 0;
    while (first < whole.size() && damaged[first] == whole[first])
        ++first;
    ASSERT_LT(first, whole.size());
    const std::size_t frame = first / 1536 * 1536;
    for (std::size_t i = frame; i < frame + 1536; ++i)
        ASSERT_EQ(damaged[i], 0) << "at " << i;
    for (std::size_t i = frame + 2 * 1536; i < whole.size(); ++i)
        ASSERT_EQ(damaged[i], whole[i]) << "at " << i;
}

} // namespace
} // namespace corvista
