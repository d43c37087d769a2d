// Helpers of the decoder filter's streaming tests: the test streams, the core's decoding of a
// stream as the reference, scripts of samples, and a graph source -> decoder -> renderers.
#pragma once

#include "filter_testing.h"

#include "corvista/decoder/stream_decoder.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace corvista::testing {

using dshow::testing::ElementaryStreamSource;
using dshow::testing::PackSource;

inline constexpr auto kRunTimeout = std::chrono::seconds(60);

inline std::string StreamPath(const std::string& name)
{
    return std::string(DVD_STREAM_DIR) + "/" + name;
}

inline std::vector<std::uint8_t> StreamBytes(const std::string& name)
{
    std::string error;
    auto bytes = dshow::testing::ReadFileBytes(StreamPath(name), &error);
    EXPECT_TRUE(bytes) << error;
    return bytes ? std::move(*bytes) : std::vector<std::uint8_t>{};
}

// A decoded frame as Y, Cb, Cr planes packed one after the other (what ToI420 gives).
inline std::vector<std::uint8_t> PackedPlanes(const mpeg2::Frame& frame)
{
    std::vector<std::uint8_t> planes(frame.y);
    planes.insert(planes.end(), frame.cb.begin(), frame.cb.end());
    planes.insert(planes.end(), frame.cr.begin(), frame.cr.end());
    return planes;
}

// The core's decoding of `stream` in display order, as the command-line decoder gives it.
inline std::vector<std::vector<std::uint8_t>> ReferencePictures(std::span<const std::uint8_t> stream)
{
    std::vector<std::vector<std::uint8_t>> pictures;
    for (const mpeg2::Frame& frame : mpeg2::decode_stream(stream).frames)
        pictures.push_back(PackedPlanes(frame));
    return pictures;
}

// The input type of an elementary stream, from its first sequence header.
inline CMediaType StreamType(std::span<const std::uint8_t> stream, const Guid& major = MEDIATYPE_Video)
{
    std::string error;
    const auto sequence = dshow::testing::ReadVideoSequence(stream, &error);
    EXPECT_TRUE(sequence) << error;
    return dshow::testing::Mpeg2VideoType(major, sequence ? *sequence : dshow::testing::VideoSequence{});
}

// `stream` cut into samples of `size` bytes, without times.
inline std::vector<ScriptedSource::Step> Samples(std::span<const std::uint8_t> stream, std::size_t size = 2048)
{
    std::vector<ScriptedSource::Step> script;
    for (std::size_t at = 0; at < stream.size(); at += size) {
        ScriptedSource::Sample sample;
        const auto piece = stream.subspan(at, std::min(size, stream.size() - at));
        sample.bytes.assign(piece.begin(), piece.end());
        script.push_back(std::move(sample));
    }
    return script;
}

// One sample per picture unit of `stream`, starting at `base` + its display index x `period`.
inline std::vector<ScriptedSource::Step> StampedPictures(std::span<const std::uint8_t> stream, REFERENCE_TIME base,
                                                         REFERENCE_TIME period)
{
    std::vector<ScriptedSource::Step> script;
    for (const dshow::testing::PictureUnit& unit : dshow::testing::SplitPictures(stream)) {
        ScriptedSource::Sample sample;
        const auto piece = stream.subspan(unit.offset, unit.length);
        sample.bytes.assign(piece.begin(), piece.end());
        sample.start = base + unit.displayIndex * period;
        sample.syncPoint = true;
        script.push_back(std::move(sample));
    }
    return script;
}

// picture_coding_type of the first picture header in `unit`, 0 when none.
inline int PictureType(std::span<const std::uint8_t> unit)
{
    for (std::size_t at = 0; at + 5 < unit.size(); ++at)
        if (unit[at] == 0 && unit[at + 1] == 0 && unit[at + 2] == 1 && unit[at + 3] == 0)
            return (unit[at + 5] >> 3) & 7;
    return 0;
}

// source -> decoder -> renderer (YUY2), and the caption pin to a line-21 renderer when asked.
struct Playback {
    explicit Playback(com::ComPtr<ScriptedSource> from, bool captions = false,
                      CaptureRenderer::Options video = {})
        : source(std::move(from)), renderer(CaptureRenderer::Create("Renderer", video))
    {
        EXPECT_TRUE(source);
        if (!source)
            return;
        EXPECT_EQ(graph->AddFilter(source.Get(), "Source"), com::S_OK);
        EXPECT_EQ(graph->AddFilter(filter.Get(), "Decoder"), com::S_OK);
        EXPECT_EQ(graph->AddFilter(renderer.Get(), "Renderer"), com::S_OK);
        EXPECT_EQ(graph->ConnectDirect(source->OutputPin(), filter->GetPin(CVideoDecoderFilter::kVideoIn), nullptr),
                  com::S_OK);
        EXPECT_EQ(graph->ConnectDirect(filter->GetPin(CVideoDecoderFilter::kVideoOut), renderer->InputPin(), nullptr),
                  com::S_OK);
        if (captions) {
            CaptureRenderer::Options options;
            options.accepts = CaptureRenderer::Line21();
            line21 = CaptureRenderer::Create("Line 21 Decoder", options);
            EXPECT_EQ(graph->AddFilter(line21.Get(), "Line 21 Decoder"), com::S_OK);
            EXPECT_EQ(graph->ConnectDirect(filter->GetPin(CVideoDecoderFilter::kClosedCaptionOut),
                                           line21->InputPin(), nullptr),
                      com::S_OK);
        }
    }

    ~Playback() { graph->Stop(); }

    // Runs the graph until every renderer has the end of stream, then stops it.
    void RunToEnd()
    {
        ASSERT_EQ(graph->Run(), com::S_OK);
        std::int32_t code = 0;
        ASSERT_EQ(graph->WaitForCompletion(std::uint32_t(std::chrono::milliseconds(kRunTimeout).count()), &code),
                  com::S_OK);
        EXPECT_EQ(code, EC_COMPLETE);
        EXPECT_EQ(graph->Stop(), com::S_OK);
    }

    std::vector<std::vector<std::uint8_t>> Pictures() const
    {
        std::vector<std::vector<std::uint8_t>> pictures;
        for (const CaptureRenderer::Captured& sample : renderer->Samples())
            pictures.push_back(CaptureRenderer::ToI420(sample));
        return pictures;
    }

    com::ComPtr<FilterGraph> graph = FilterGraph::Create();
    com::ComPtr<CVideoDecoderFilter> filter = CVideoDecoderFilter::Create();
    com::ComPtr<ScriptedSource> source;
    com::ComPtr<CaptureRenderer> renderer;
    com::ComPtr<CaptureRenderer> line21;
};

inline com::ComPtr<ScriptedSource> ElementaryFile(const std::string& name)
{
    std::string error;
    auto source = ElementaryStreamSource::Open(StreamPath(name), {}, &error);
    EXPECT_TRUE(source) << error;
    return source;
}

inline com::ComPtr<ScriptedSource> Scripted(std::span<const std::uint8_t> stream, std::vector<ScriptedSource::Step> script,
                                            bool endOfStream = true)
{
    if (endOfStream)
        script.push_back(ScriptedSource::EndOfStream{});
    return ScriptedSource::Create("Source", {ScriptedSource::PinSpec{"Output", StreamType(stream), 2, 0}},
                                  std::move(script));
}

} // namespace corvista::testing
