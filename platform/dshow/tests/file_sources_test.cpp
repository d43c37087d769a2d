// The file sources on ffmpeg's DVD program streams (made by make-dvd-streams.sh):
// every video pack in order with the PTS ffprobe lists, the elementary stream with one
// time per picture, and the navigator's scripted events and sub-picture packs.
#include "platform/dshow/dshow.h"
#include "platform/dshow/testing/capture_renderer.h"
#include "platform/dshow/testing/file_sources.h"
#include "platform/dshow/testing/mpeg_streams.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>

namespace {

using namespace dshow;
using namespace dshow::testing;

// Plays DVD program streams and elementary video streams through a filter graph and compares what
// arrives with reference files in the same directory. Streams lists the material, Play connects a
// source to capture renderers and runs it to completion, and the tests then examine what the
// renderers recorded. Contents and ProbedTimes supply the expected bytes and times. The navigator
// test first builds a small pack file of its own, so that it knows where each sub-picture pack and
// scripted event belongs.
const std::string kStreams = DSHOW_STREAM_DIR;

// One row of streams.txt. `framePeriod` is in units of 100 ns, as it is compared directly with
// AvgTimePerFrame.
struct StreamInfo {
    std::string name;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::uint32_t aspectX = 0;
    std::uint32_t aspectY = 0;
    REFERENCE_TIME framePeriod = 0;
};

// Reads six fields separated by white space per stream and stops at the first row that does not
// parse. A missing list gives an empty vector and no error.
std::vector<StreamInfo> Streams()
{
    std::vector<StreamInfo> streams;
    std::ifstream list(kStreams + "/streams.txt");
    StreamInfo info;
    while (list >> info.name >> info.width >> info.height >> info.aspectX >> info.aspectY >> info.framePeriod)
        streams.push_back(info);
    return streams;
}

// An unreadable file fails the test but does not end it: the caller goes on with an empty vector.
std::vector<std::uint8_t> Contents(const std::string& path)
{
    std::string error;
    auto bytes = ReadFileBytes(path, &error);
    EXPECT_TRUE(bytes) << error;
    return bytes.value_or(std::vector<std::uint8_t>());
}

// ffprobe's video packet PTS as stream times, relative to the first.
std::vector<REFERENCE_TIME> ProbedTimes(const std::string& name)
{
    std::ifstream list(kStreams + "/" + name + ".video-pts");
    std::vector<REFERENCE_TIME> times;
    std::string line;
    std::optional<std::int64_t> first;
    while (std::getline(list, line)) {
        // Packets without a PTS have no entry in the result, just as StampedTimes leaves out
        // samples without a time, so the two lists can be compared element by element.
        if (line.empty() || line == "N/A")
            continue;
        const std::int64_t pts = std::stoll(line);
        // Sets the origin once; on later lines value_or gives back the value already held.
        first = first.value_or(pts);
        // Converts 90 kHz ticks to units of 100 ns: 10,000,000 / 90,000 is 1000 / 9. So 3600 ticks
        // become 400,000, and 3003 become 333,666 with the fraction cut off. Multiplying first
        // keeps the precision that dividing first would lose.
        times.push_back((pts - *first) * 1000 / 9);
    }
    return times;
}

// Collects the start times of the samples that have one, and checks on the way that each of these
// has no stop time and is marked as a sync point.
std::vector<REFERENCE_TIME> StampedTimes(const std::vector<CaptureRenderer::Captured>& samples)
{
    std::vector<REFERENCE_TIME> times;
    for (const auto& sample : samples) {
        if (sample.timeResult != VFW_E_SAMPLE_TIME_NOT_SET) {
            EXPECT_EQ(sample.timeResult, VFW_S_NO_STOP_TIME);
            EXPECT_TRUE(sample.syncPoint);
            times.push_back(sample.start);
        }
    }
    return times;
}

// Plays `source`'s pins into renderers taking `accepts[i]` and waits for completion.
std::vector<ComPtr<CaptureRenderer>> Play(ScriptedSource* source, const std::vector<CMediaType>& accepts,
                                          bool countOnly = false)
{
    ComPtr<FilterGraph> graph = FilterGraph::Create();
    // Without a clock the graph does not pace the samples, so the stream runs as fast as the
    // filters take it.
    EXPECT_EQ(graph->SetSyncSource(nullptr), com::S_OK);
    EXPECT_EQ(graph->AddFilter(source, "Source"), com::S_OK);
    std::vector<ComPtr<CaptureRenderer>> renderers;
    for (std::size_t pin = 0; pin < accepts.size(); ++pin) {
        CaptureRenderer::Options options;
        options.accepts = accepts[pin];
        options.buffers = 4;
        options.countOnly = countOnly;
        renderers.push_back(CaptureRenderer::Create("Renderer", options));
        // Every renderer is added without a name of its own, so from the second one on the graph
        // reports a duplicate name. That is a success code; the filter is added all the same.
        EXPECT_EQ(graph->AddFilter(renderers.back().Get(), {}), pin == 0 ? com::S_OK : VFW_S_DUPLICATE_NAME);
        EXPECT_EQ(graph->ConnectDirect(source->OutputPin(pin), renderers.back()->InputPin(), nullptr), com::S_OK);
    }
    EXPECT_EQ(graph->Run(), com::S_OK);
    std::int32_t code = 0;
    EXPECT_EQ(graph->WaitForCompletion(60'000, &code), com::S_OK);
    EXPECT_EQ(code, EC_COMPLETE);
    // Stop joins the source's streaming thread, so nothing more is recorded once the renderers are
    // handed back.
    EXPECT_EQ(graph->Stop(), com::S_OK);
    return renderers;
}

// Reads one format block in two ways: MPEG2VIDEOINFO begins with a VIDEOINFOHEADER2, so both views
// are valid for an MPEG-2 type. A failed ASSERT leaves only this helper, and the calling test
// continues.
void ExpectVideoFormat(const CMediaType& type, const StreamInfo& stream)
{
    const auto* format = type.FormatAs<VIDEOINFOHEADER2>();
    ASSERT_NE(format, nullptr);
    EXPECT_EQ(format->bmiHeader.biWidth, stream.width);
    EXPECT_EQ(format->bmiHeader.biHeight, stream.height);
    EXPECT_EQ(format->dwPictAspectRatioX, stream.aspectX);
    EXPECT_EQ(format->dwPictAspectRatioY, stream.aspectY);
    EXPECT_EQ(format->AvgTimePerFrame, stream.framePeriod);
    ASSERT_NE(type.FormatAs<MPEG2VIDEOINFO>(), nullptr);
    EXPECT_EQ(type.FormatAs<MPEG2VIDEOINFO>()->dwProfile, AM_MPEG2Profile_Main);
    EXPECT_EQ(type.FormatAs<MPEG2VIDEOINFO>()->dwLevel, AM_MPEG2Level_Main);
    const auto header = Mpeg2SequenceHeader(type);
    // 12 bytes of sequence header without quantiser matrices and 10 of sequence extension, start
    // codes included.
    ASSERT_GE(header.size(), 22u); // sequence header and sequence extension
    // The byte after the 00 00 01 prefix, here the sequence header's start code.
    EXPECT_EQ(header[3], 0xB3);
}

TEST(PackSourceTest, TheVideoPinGetsEveryVideoPackWithItsTime)
{
    const auto streams = Streams();
    // Without this check an empty list would let the loop below pass without testing anything.
    ASSERT_EQ(streams.size(), 2u);
    for (const StreamInfo& stream : streams) {
        SCOPED_TRACE(stream.name);
        std::string error;
        const ComPtr<ScriptedSource> source = PackSource::Open(kStreams + "/" + stream.name + ".vob", {}, &error);
        ASSERT_TRUE(source) << error;
        // Only the first pin gets a renderer. The source skips script steps for a pin that is not
        // connected.
        const auto renderers =
            Play(source.Get(), {CMediaType(MEDIATYPE_DVD_ENCRYPTED_PACK, MEDIASUBTYPE_MPEG2_VIDEO, FORMAT_MPEG2Video)});
        ExpectVideoFormat(renderers[0]->CurrentType(), stream);

        // The packs' payloads, in arrival order, are the video stream ffmpeg reads.
        std::vector<std::uint8_t> video;
        const auto samples = renderers[0]->Samples();
        for (const auto& sample : samples) {
            ASSERT_EQ(sample.bytes.size(), kPackSize);
            const auto packs = SplitProgramStream(sample.bytes);
            ASSERT_TRUE(packs);
            ASSERT_EQ((*packs)[0].streamId, 0xE0);
            // The payload starts after the pack and packet headers, so joining the payloads gives
            // back the bare video stream.
            const auto payload = sample.bytes.begin() + static_cast<std::ptrdiff_t>((*packs)[0].payloadOffset);
            video.insert(video.end(), payload, payload + static_cast<std::ptrdiff_t>((*packs)[0].payloadLength));
        }
        // Compares with == inside EXPECT_TRUE so that a mismatch does not print the contents of
        // both vectors.
        EXPECT_TRUE(video == Contents(kStreams + "/" + stream.name + ".m2v")) << "video stream differs";
        const auto probed = ProbedTimes(stream.name);
        ASSERT_FALSE(probed.empty());
        EXPECT_EQ(StampedTimes(samples), probed);
    }
}

TEST(ElementaryStreamSourceTest, OneTimePerPicture)
{
    for (const StreamInfo& stream : Streams()) {
        SCOPED_TRACE(stream.name);
        const std::string path = kStreams + "/" + stream.name + ".m2v";
        std::string error;
        const ComPtr<ScriptedSource> source =
            ElementaryStreamSource::Open(path, {4096, ElementaryStreamSource::Stamps::PerPicture}, &error);
        ASSERT_TRUE(source) << error;
        const auto renderers =
            Play(source.Get(), {CMediaType(MEDIATYPE_Video, MEDIASUBTYPE_MPEG2_VIDEO, FORMAT_MPEG2Video)});
        ExpectVideoFormat(renderers[0]->CurrentType(), stream);

        const auto samples = renderers[0]->Samples();
        std::vector<std::uint8_t> bytes;
        for (const auto& sample : samples) {
            // Pieces may be shorter than the 4096 bytes asked for, so only the upper bound is
            // checked; the comparison of the joined bytes shows that none are lost or repeated.
            EXPECT_LE(sample.bytes.size(), 4096u);
            bytes.insert(bytes.end(), sample.bytes.begin(), sample.bytes.end());
        }
        EXPECT_TRUE(bytes == Contents(path)) << "stream differs";
        // The display times from temporal references are the PTS the DVD muxer wrote.
        EXPECT_EQ(StampedTimes(samples), ProbedTimes(stream.name));
    }
}

TEST(ElementaryStreamSourceTest, WithoutTimesInEvenPieces)
{
    const std::string path = kStreams + "/ntsc.m2v";
    const ComPtr<ScriptedSource> source = ElementaryStreamSource::Open(path, {});
    ASSERT_TRUE(source);
    const auto renderers =
        Play(source.Get(), {CMediaType(MEDIATYPE_Video, MEDIASUBTYPE_MPEG2_VIDEO, FORMAT_MPEG2Video)});
    const auto samples = renderers[0]->Samples();
    const auto size = Contents(path).size();
    // Rounds up: a file of 5000 bytes would give (5000 + 2047) / 2048 = 3 samples, of 2048, 2048
    // and 904 bytes.
    ASSERT_EQ(samples.size(), (size + 2047) / 2048);
    // Leaves out the last sample, which may be short. Writing i + 1 on the left avoids the
    // wrap-around that size() - 1 would have on an empty list.
    for (std::size_t i = 0; i + 1 < samples.size(); ++i) {
        EXPECT_EQ(samples[i].bytes.size(), 2048u);
        EXPECT_EQ(samples[i].timeResult, VFW_E_SAMPLE_TIME_NOT_SET);
    }

    // Counting only, as for throughput runs.
    const auto counted = Play(ElementaryStreamSource::Open(path, {}).Get(),
                              {CMediaType(MEDIATYPE_Video, MEDIASUBTYPE_MPEG2_VIDEO)}, true);
    // In this mode the renderer keeps totals but stores no samples and logs no sample events, so
    // the end of stream is its only event.
    EXPECT_EQ(counted[0]->SampleCount(), samples.size());
    EXPECT_EQ(counted[0]->ByteCount(), size);
    EXPECT_TRUE(counted[0]->Samples().empty());
    EXPECT_EQ(counted[0]->EventKinds(), std::vector<CaptureRenderer::EventKind>{CaptureRenderer::EventKind::EndOfStream});
}

// A private-stream-1 pack of sub-picture sub-stream `subStream` with a PTS.
std::vector<std::uint8_t> SubpicturePack(std::uint8_t subStream, std::int64_t pts, std::uint8_t fill)
{
    std::vector<std::uint8_t> pack{0x00, 0x00, 0x01, 0xBA, 0x44, 0x00, 0x04, 0x00, 0x04, 0x01, 0x01, 0x89, 0xC3, 0xF8};
    // The packet's length field counts what follows it, so the pack header and the packet's first
    // six bytes (start code and the length itself) are taken off.
    const std::size_t length = kPackSize - pack.size() - 6;
    // The 33-bit PTS is spread over five bytes in groups of 3, 8, 7, 8 and 7 bits, and the first,
    // third and fifth byte end in a marker bit of 1. A PTS of 9000 gives 21 00 01 46 51 in
    // hexadecimal. The sub-stream number is the first byte of the payload.
    const std::uint8_t header[] = {0x00,
                                   0x00,
                                   0x01,
                                   0xBD,
                                   static_cast<std::uint8_t>(length >> 8),
                                   static_cast<std::uint8_t>(length),
                                   0x81,
                                   0x80,
                                   0x05,
                                   static_cast<std::uint8_t>(0x21 | ((pts >> 29) & 0x0E)),
                                   static_cast<std::uint8_t>(pts >> 22),
                                   static_cast<std::uint8_t>(((pts >> 14) & 0xFE) | 1),
                                   static_cast<std::uint8_t>(pts >> 7),
                                   static_cast<std::uint8_t>(((pts << 1) & 0xFE) | 1),
                                   subStream};
    pack.insert(pack.end(), std::begin(header), std::end(header));
    // Pads to exactly one pack. The fill byte differs from call to call, so the test can tell the
    // packs apart.
    pack.resize(kPackSize, fill);
    return pack;
}

// Copies the object's memory as it stands, which requires a trivially copyable T.
template <class T>
std::vector<std::uint8_t> BytesOf(const T& value)
{
    std::vector<std::uint8_t> bytes(sizeof(T));
    std::memcpy(bytes.data(), &value, sizeof(T));
    return bytes;
}

TEST(PackSourceTest, NavigatorEventsAndSubPictures)
{
    // The first 20 packs of the PAL stream with sub-picture packs of two sub-streams.
    const auto pal = Contents(kStreams + "/pal.vob");
    const auto palPacks = SplitProgramStream(pal);
    ASSERT_TRUE(palPacks);
    // -1 stands for "none found" and is ruled out by the ASSERT after the loop. The first video
    // PTS is the zero point of the stream times checked further down.
    std::int64_t firstPts = -1;
    for (const auto& pack : *palPacks) {
        if (pack.streamId == 0xE0 && pack.pts) {
            firstPts = *pack.pts;
            break;
        }
    }
    ASSERT_GE(firstPts, 0);
    std::vector<std::uint8_t> file(pal.begin(), pal.begin() + 20 * kPackSize);
    const auto insertPack = [&](std::size_t index, const std::vector<std::uint8_t>& pack) {
        file.insert(file.begin() + static_cast<std::ptrdiff_t>(index * kPackSize), pack.begin(), pack.end());
    };
    // The insertions go in ascending order, so none moves an earlier one: the packs end up at 5, 8
    // and 12 of a file that is now 23 packs long. The event positions below count in this final
    // file.
    insertPack(5, SubpicturePack(0x20, firstPts + 9000, 0x11));
    insertPack(8, SubpicturePack(0x21, firstPts + 9000, 0x22));
    insertPack(12, SubpicturePack(0x20, firstPts + 18000, 0x33));
    const std::string path = std::string(SUITE_BINARY_DIR) + "/dshow_navigator_test.vob";
    // The stream is a temporary and closes at the end of this statement, so the file is complete
    // before PackSource opens it.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()),
                                                static_cast<std::streamsize>(file.size()));

    // Confirms the layout with the reader before anything is played, so that a badly built pack
    // shows up here and not as a puzzling event order.
    const auto packs = SplitProgramStream(file);
    ASSERT_TRUE(packs);
    EXPECT_EQ((*packs)[8].streamId, 0xBD);
    EXPECT_EQ((*packs)[8].subStreamId, 0x21);
    EXPECT_EQ((*packs)[8].pts, firstPts + 9000);
    std::size_t videoPacks = 0;
    for (const auto& pack : *packs)
        videoPacks += pack.streamId == 0xE0;

    AM_PROPERTY_SPPAL palette;
    // Gives each of the 16 entries a different second value, 0, 16 and so on to 240, so a
    // reordered palette would not compare equal.
    for (std::uint8_t i = 0; i < 16; ++i)
        palette.sppal[i] = {0, static_cast<std::uint8_t>(16 * i), 128, 128};
    AM_PROPERTY_SPHLI highlight;
    highlight.HLISS = 1;
    highlight.StartX = 100;
    highlight.StopX = 199;
    highlight.ColCon.backcon_patcon = 0xF0;
    const auto video = ReadVideoSequence(Contents(kStreams + "/pal.m2v"));
    ASSERT_TRUE(video);
    // Only the aspect ratio is replaced, which keeps the changed type acceptable to the same
    // renderer.
    VideoSequence narrow = *video;
    narrow.aspectX = 4;
    narrow.aspectY = 3;
    const CMediaType narrowType = Mpeg2VideoType(MEDIATYPE_DVD_ENCRYPTED_PACK, narrow);

    PackSource::Options options;
    // The number is the index of the pack before which the event happens, and events with the same
    // index run in the order listed. The flush must therefore begin before it ends, and the new
    // segment follows both.
    options.events = {
        {0, PackSource::Palette(palette)},
        {0, PackSource::Composit(1)},
        {3, PackSource::TypeChange{PackSource::kVideo, narrowType}},
        {10, PackSource::Highlight(highlight)},
        {15, ScriptedSource::BeginFlush{}},
        {15, ScriptedSource::EndFlush{}},
        {15, ScriptedSource::NewSegment{0, 100'000'000, 1.0}},
    };
    std::string error;
    const ComPtr<ScriptedSource> source = PackSource::Open(path, options, &error);
    ASSERT_TRUE(source) << error;
    const auto renderers =
        Play(source.Get(), {CMediaType(MEDIATYPE_DVD_ENCRYPTED_PACK, MEDIASUBTYPE_MPEG2_VIDEO),
                            CMediaType(MEDIATYPE_DVD_ENCRYPTED_PACK, MEDIASUBTYPE_DVD_SUBPICTURE)});

    using Kind = CaptureRenderer::EventKind;
    const auto subpictures = renderers[1]->Samples();
    // Three packs were inserted but two arrive: the one of sub-stream 0x21 is left out, and both
    // samples come from 0x20.
    ASSERT_EQ(subpictures.size(), 2u);
    EXPECT_EQ(subpictures[0].bytes, SubpicturePack(0x20, firstPts + 9000, 0x11));
    // 9000 ticks after the first video PTS is 9000 * 1000 / 9 = 1,000,000, and 18000 ticks give
    // 2,000,000 for the second sample.
    EXPECT_EQ(subpictures[0].start, 1'000'000);
    EXPECT_EQ(subpictures[1].start, 2'000'000);
    // Follows the pack positions: two properties before pack 0, the sample from pack 5, the
    // highlight before pack 10, the sample from pack 12, then the three events before pack 15. The
    // type change at 3 is missing because it concerns the video pin only.
    EXPECT_EQ(renderers[1]->EventKinds(),
              (std::vector<Kind>{Kind::Property, Kind::Property, Kind::Sample, Kind::Property, Kind::Sample,
                                 Kind::BeginFlush, Kind::EndFlush, Kind::NewSegment, Kind::EndOfStream}));
    // Samples take up places in this list too, so the highlight is at index 3, after the palette,
    // the composit setting and the first sample.
    const auto events = renderers[1]->Events();
    EXPECT_EQ(events[0].propertySet, AM_KSPROPSETID_DvdSubPic);
    EXPECT_EQ(events[0].propertyId, AM_PROPERTY_DVDSUBPIC_PALETTE);
    EXPECT_EQ(events[0].data, BytesOf(palette));
    EXPECT_EQ(events[1].propertyId, AM_PROPERTY_DVDSUBPIC_COMPOSIT);
    EXPECT_EQ(events[1].data, BytesOf(std::uint32_t{1}));
    EXPECT_EQ(events[3].propertyId, AM_PROPERTY_DVDSUBPIC_HLI);
    EXPECT_EQ(events[3].data, BytesOf(highlight));

    // The first video pack from index 3 on carries the new type.
    const auto videoSamples = renderers[0]->Samples();
    ASSERT_EQ(videoSamples.size(), videoPacks);
    // Turns a pack index into a video sample index by counting the video packs before index 3.
    // With another kind of pack at 0 and video at 1, 2 and 3, the result would be 2.
    std::size_t firstAtThree = 0;
    for (std::size_t index = 0, seen = 0; index < packs->size(); ++index) {
        if ((*packs)[index].streamId != 0xE0)
            continue;
        if (index >= 3) {
            firstAtThree = seen;
            break;
        }
        ++seen;
    }
    for (std::size_t i = 0; i < videoSamples.size(); ++i)
        EXPECT_EQ(videoSamples[i].attachedType.has_value(), i == firstAtThree) << i;
    EXPECT_EQ(*videoSamples[firstAtThree].attachedType, narrowType);
    // The renderer has taken over the attached type as its current one.
    EXPECT_EQ(renderers[0]->CurrentType(), narrowType);
    const auto videoKinds = renderers[0]->EventKinds();
    // The flush names no pin and so goes to every connected one; the video renderer must see it
    // exactly once.
    EXPECT_EQ(std::count(videoKinds.begin(), videoKinds.end(), Kind::BeginFlush), 1);
    EXPECT_EQ(videoKinds.back(), Kind::EndOfStream);
}

TEST(FileSourceTest, FilesThatAreNotStreamsAreRefused)
{
    const std::string path = std::string(SUITE_BINARY_DIR) + "/dshow_not_a_stream.bin";
    // The file is exactly one pack long, so it is refused for its content and not for its size.
    std::ofstream(path, std::ios::binary) << std::string(kPackSize, 'x');
    std::string error;
    EXPECT_FALSE(PackSource::Open(path, {}, &error));
    EXPECT_NE(error.find("pack header"), std::string::npos) << error;
    EXPECT_FALSE(ElementaryStreamSource::Open(path, {}, &error));
    EXPECT_NE(error.find("sequence header"), std::string::npos) << error;
    // No such file exists, so the message must now be about opening it and not the one left in
    // `error` by the call before.
    EXPECT_FALSE(PackSource::Open(path + ".missing", {}, &error));
    EXPECT_NE(error.find("cannot open"), std::string::npos) << error;
}

} // namespace
