// The sub-picture input: any bytes as 2,048-byte samples through "Subpicture In" of a paused
// graph, then blended into a 720 x 576 YUY2 picture with wider lines, in normal mode at several
// times and in highlight mode with colours and contrasts from the input.
#include "corvista/decoder/filter/subpicture_pin.h"
#include "corvista/decoder/filter/video_decoder_filter.h"
#include "platform/dshow/allocator.h"
#include "platform/dshow/graph.h"
#include "platform/dshow/testing/scripted_source.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

using namespace dshow;
using corvista::CSubpictureInputPin;
using corvista::CVideoDecoderFilter;

namespace {

constexpr std::size_t kSampleSize = 2048;
constexpr int kWidth = 720;
constexpr int kHeight = 576;
// YUY2 takes 2 bytes a pixel, so a line holds 1440 bytes while the next one begins 1472 bytes on.
// Code that mixes up line length and line step would draw in the wrong place.
constexpr std::ptrdiff_t kStride = 2 * kWidth + 32;

struct PausedGraph {
    PausedGraph()
    {
        CMediaType type(MEDIATYPE_DVD_ENCRYPTED_PACK, MEDIASUBTYPE_DVD_SUBPICTURE);
        source = testing::ScriptedSource::Create("Navigator", type, {});
        graph->SetSyncSource(nullptr);
        graph->AddFilter(source.Get(), "Navigator");
        graph->AddFilter(filter.Get(), "Decoder");
        // Only the sub-picture input is connected, so the filter has to pause with no video pin in
        // use.
        if (graph->ConnectDirect(source->OutputPin(), filter->GetPin(CVideoDecoderFilter::kSubpictureIn), nullptr) !=
                com::S_OK ||
            graph->Pause() != com::S_OK)
            __builtin_trap();
        allocator->SetProperties({1, std::int32_t(kSampleSize), 1, 0}, &granted);
        allocator->Commit();
    }
    ~PausedGraph()
    {
        allocator->Decommit();
        graph->Stop();
    }

    // Cuts the input without regard to unit borders, so a unit may span samples. A last sample
    // under 260 bytes is too short for SubpictureDecoder::Receive, which ignores it.
    void Feed(const std::uint8_t* data, std::size_t size)
    {
        CSubpictureInputPin* pin = filter->SubpicturePin();
        for (std::size_t at = 0; at < size; at += kSampleSize) {
            ComPtr<IMediaSample> sample;
            std::uint8_t* buffer = nullptr;
            if (allocator->GetBuffer(sample.Put(), nullptr, nullptr, 0) != com::S_OK ||
                sample->GetPointer(&buffer) != com::S_OK)
                __builtin_trap();
            const std::size_t length = std::min(kSampleSize, size - at);
            std::memcpy(buffer, data + at, length);
            sample->SetActualDataLength(static_cast<std::int32_t>(length));
            if (pin->Receive(sample.Get()) != com::S_OK)
                __builtin_trap();
        }
    }

    // Draws whatever unit Feed left decoded. Highlight mode comes last because it stays set and
    // makes the decoder draw regardless of display flag and time, which would hide the timing
    // cases.
    void Blend(const std::uint8_t* data, std::size_t size)
    {
        CSubpictureInputPin* pin = filter->SubpicturePin();
        AM_PROPERTY_SPPAL palette;
        // The sixteen entries all differ: entry 5 is {0, 80, 250, 5}. The largest product, 16 * 15
        // = 240, still fits a byte.
        for (int k = 0; k < 16; ++k)
            palette.sppal[k] = {0, std::uint8_t(16 * k), std::uint8_t(255 - k), std::uint8_t(k)};
        pin->Set(AM_KSPROPSETID_DvdSubPic, AM_PROPERTY_DVDSUBPIC_PALETTE, nullptr, 0, &palette, sizeof palette);
        std::vector<std::uint8_t> picture(std::size_t(kStride) * kHeight, 16);
        // No time draws without starting the unit's clock, 0 starts it, and the last lies just
        // over 6 s on. A unit with stop delay 500 lasts 56,888,888 units of 100 ns and has expired
        // by then; one with 600 lasts 68,266,666 and is still drawn.
        for (const auto start : {std::optional<REFERENCE_TIME>{}, std::optional<REFERENCE_TIME>{0},
                                 std::optional<REFERENCE_TIME>{60'000'001}})
            pin->BlendSubpicture(picture.data(), kStride, {kWidth, kHeight}, start);
        AM_PROPERTY_SPHLI highlight;
        highlight.HLISS = 1;
        // The stops are inclusive, so 720 and 576 lie one past the last column and line, and the
        // drawing has to clip by itself.
        highlight.StopX = kWidth;
        highlight.StopY = kHeight;
        if (size >= 4)
            std::memcpy(&highlight.ColCon, data, 4);
        pin->Set(AM_KSPROPSETID_DvdSubPic, AM_PROPERTY_DVDSUBPIC_HLI, nullptr, 0, &highlight, sizeof highlight);
        pin->BlendSubpicture(picture.data(), kStride, {kWidth, kHeight}, 0);
    }

    ComPtr<FilterGraph> graph = FilterGraph::Create();
    ComPtr<CVideoDecoderFilter> filter = CVideoDecoderFilter::Create();
    ComPtr<testing::ScriptedSource> source;
    ComPtr<CMemAllocator> allocator = CMemAllocator::Create();
    ALLOCATOR_PROPERTIES granted;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    PausedGraph graph;
    graph.Feed(data, size);
    graph.Blend(data, size);
    return 0;
}
