// The decoder filter's input path: any bytes through Receive and the end of stream, once as an
// elementary stream in 2,048-byte timed samples and once as 2,048-byte DVD packs, with captions
// on, into counting renderers on both output pins of a paused graph.
#include "corvista/decoder/filter/video_decoder_filter.h"
#include "platform/dshow/allocator.h"
#include "platform/dshow/graph.h"
#include "platform/dshow/testing/capture_renderer.h"
#include "platform/dshow/testing/scripted_source.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

using namespace dshow;
using corvista::CVideoDecoderFilter;

namespace {

constexpr std::size_t kSampleSize = 2048;

// The constructor wires and pauses a graph, Feed pushes the bytes and the destructor stops it. A
// failed connection, pause or Receive traps, so the fuzzer reports it as a crash.
struct PausedGraph {
    explicit PausedGraph(const Guid& major)
    {
        MPEG2VIDEOINFO info;
        info.hdr.bmiHeader.biWidth = 352;
        info.hdr.bmiHeader.biHeight = 288;
        CMediaType type(major, MEDIASUBTYPE_MPEG2_VIDEO);
        SetMpeg2VideoInfo(type, info, {});
        source = testing::ScriptedSource::Create("Source", type, {});
        testing::CaptureRenderer::Options counting;
        counting.countOnly = true;
        renderer = testing::CaptureRenderer::Create("Renderer", counting);
        counting.accepts = testing::CaptureRenderer::Line21();
        line21 = testing::CaptureRenderer::Create("Line 21", counting);
        // Without a reference clock, a DirectShow graph holds nothing back for its time stamps.
        graph->SetSyncSource(nullptr);
        graph->AddFilter(source.Get(), "Source");
        graph->AddFilter(filter.Get(), "Decoder");
        graph->AddFilter(renderer.Get(), "Renderer");
        graph->AddFilter(line21.Get(), "Line 21");
        // Video In comes first, because the caption pin accepts its type only while that pin is
        // connected. Pausing comes last, once both outputs have a receiver.
        if (graph->ConnectDirect(source->OutputPin(), filter->GetPin(CVideoDecoderFilter::kVideoIn), nullptr) !=
                com::S_OK ||
            graph->ConnectDirect(filter->GetPin(CVideoDecoderFilter::kVideoOut), renderer->InputPin(), nullptr) !=
                com::S_OK ||
            graph->ConnectDirect(filter->GetPin(CVideoDecoderFilter::kClosedCaptionOut), line21->InputPin(),
                                 nullptr) != com::S_OK ||
            graph->Pause() != com::S_OK)
            __builtin_trap();
        filter->EnableClosedCaptions(1);
        // With a single buffer, GetBuffer in Feed can go on only once the previous sample has been
        // released.
        allocator->SetProperties({1, std::int32_t(kSampleSize), 1, 0}, &granted);
        allocator->Commit();
    }
    ~PausedGraph()
    {
        allocator->Decommit();
        graph->Stop();
    }

    void Feed(const std::uint8_t* data, std::size_t size)
    {
        REFERENCE_TIME start = 0;
        // Each sample starts 400000 units of 100 ns, or 40 ms, after the one before. An input of
        // 5000 bytes makes samples of 2048, 2048 and 904 bytes at 0, 400000 and 800000.
        for (std::size_t at = 0; at < size; at += kSampleSize, start += 400000) {
            ComPtr<IMediaSample> sample;
            std::uint8_t* buffer = nullptr;
            if (allocator->GetBuffer(sample.Put(), nullptr, nullptr, 0) != com::S_OK ||
                sample->GetPointer(&buffer) != com::S_OK)
                __builtin_trap();
            const std::size_t length = std::min(kSampleSize, size - at);
            std::memcpy(buffer, data + at, length);
            sample->SetActualDataLength(static_cast<std::int32_t>(length));
            sample->SetTime(&start, nullptr);
            // Feed calls the filter directly instead of through the source's pin, so it takes the
            // receive lock itself, afresh for each sample.
            CAutoLock lock(filter->ReceiveLock());
            if (filter->Receive(sample.Get()) != com::S_OK)
                __builtin_trap();
        }
        CAutoLock lock(filter->ReceiveLock());
        filter->EndOfStream();
    }

    // Declared first, so destroyed last. These initialisers run before the constructor body, which
    // relies on them.
    ComPtr<FilterGraph> graph = FilterGraph::Create();
    ComPtr<CVideoDecoderFilter> filter = CVideoDecoderFilter::Create();
    ComPtr<testing::ScriptedSource> source;
    ComPtr<testing::CaptureRenderer> renderer;
    ComPtr<testing::CaptureRenderer> line21;
    ComPtr<CMemAllocator> allocator = CMemAllocator::Create();
    ALLOCATOR_PROPERTIES granted;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The temporary dies at the end of its statement, so this graph is stopped before the next one
    // is built with a new filter.
    PausedGraph(MEDIATYPE_Video).Feed(data, size);
    PausedGraph(MEDIATYPE_DVD_ENCRYPTED_PACK).Feed(data, size);
    return 0;
}
