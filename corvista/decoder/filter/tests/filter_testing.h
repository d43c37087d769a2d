// Helpers of the decoder filter's tests: input types, a filter with its input connected, and an
// allocator that grants less than it is asked for.
#pragma once

#include "corvista/decoder/filter/video_decoder_filter.h"
#include "platform/dshow/dshow.h"
#include "platform/dshow/testing/testing.h"

#include <gtest/gtest.h>

namespace corvista::testing {

using namespace dshow;
using dshow::testing::CaptureRenderer;
using dshow::testing::ScriptedSource;

// MPEG-2 video of a width x height picture with the picture aspect ratio x : y, its format an
// MPEG2VIDEOINFO without sequence header bytes.
inline CMediaType Mpeg2Input(std::int32_t width, std::int32_t height, std::uint32_t aspectX, std::uint32_t aspectY,
                             const Guid& majorType = MEDIATYPE_Video)
{
    MPEG2VIDEOINFO info;
    info.hdr.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.hdr.bmiHeader.biWidth = width;
    info.hdr.bmiHeader.biHeight = height;
    info.hdr.dwPictAspectRatioX = aspectX;
    info.hdr.dwPictAspectRatioY = aspectY;
    CMediaType type(majorType, MEDIASUBTYPE_MPEG2_VIDEO);
    SetMpeg2VideoInfo(type, info, {});
    return type;
}

// A decoder filter in a graph whose "Video In" is connected to a source offering `input`.
struct ConnectedFilter {
    explicit ConnectedFilter(const CMediaType& input)
        : filter(CVideoDecoderFilter::Create()), source(ScriptedSource::Create("Source", input, {}))
    {
        EXPECT_EQ(graph->AddFilter(source.Get(), "Source"), com::S_OK);
        EXPECT_EQ(graph->AddFilter(filter.Get(), "Decoder"), com::S_OK);
        EXPECT_EQ(graph->ConnectDirect(source->OutputPin(), filter->GetPin(CVideoDecoderFilter::kVideoIn), nullptr),
                  com::S_OK);
    }
    ComPtr<FilterGraph> graph = FilterGraph::Create();
    ComPtr<CVideoDecoderFilter> filter;
    ComPtr<ScriptedSource> source;
};

// The VIDEOINFOHEADER2 of the filter's output type at position 0.
inline VIDEOINFOHEADER2 OutputFormat(CVideoDecoderFilter& filter)
{
    CMediaType type;
    EXPECT_EQ(filter.GetMediaType(0, &type), com::S_OK);
    const auto* format = type.FormatAs<VIDEOINFOHEADER2>();
    EXPECT_NE(format, nullptr);
    return format ? *format : VIDEOINFOHEADER2{};
}

// Grants one byte less than each buffer asked for.
class StingyAllocator final : public com::Implements<IMemAllocator> {
public:
    StingyAllocator() : Implements(nullptr) {}
    HRESULT SetProperties(const ALLOCATOR_PROPERTIES& request, ALLOCATOR_PROPERTIES* actual) override
    {
        asked = request;
        *actual = request;
        actual->cbBuffer = request.cbBuffer - 1;
        return com::S_OK;
    }
    HRESULT GetProperties(ALLOCATOR_PROPERTIES*) override { return com::E_NOTIMPL; }
    HRESULT Commit() override { return com::E_NOTIMPL; }
    HRESULT Decommit() override { return com::E_NOTIMPL; }
    HRESULT GetBuffer(IMediaSample**, REFERENCE_TIME*, REFERENCE_TIME*, std::uint32_t) override
    {
        return com::E_NOTIMPL;
    }
    HRESULT ReleaseBuffer(IMediaSample*) override { return com::E_NOTIMPL; }

    ALLOCATOR_PROPERTIES asked;
};

} // namespace corvista::testing
