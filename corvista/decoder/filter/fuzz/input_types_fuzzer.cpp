// The decoder filter's reading of input types from upstream filters: any format block, as a
// connection offers it or a sample carries it, followed by the output type and an aspect
// override. Input: byte 0 the major type (0 video, 1 DVD packs, else a byte stream), byte 1 the
// subtype (0 MPEG-2 video, else MPEG-1), byte 2 the format type (0 MPEG2VIDEOINFO,
// 1 VIDEOINFOHEADER2, else none), bytes 3-14 an aspect override (enabled, x, y: 32-bit
// little-endian), then the format block.
#include "corvista/decoder/filter/video_decoder_filter.h"
#include "platform/dshow/graph.h"
#include "platform/dshow/testing/scripted_source.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

using namespace dshow;

namespace {

// A filter whose input is connected to a DVD-sized stream, so that the input acts as a format
// change of a connected filter.
struct ConnectedFilter {
    ConnectedFilter()
    {
        MPEG2VIDEOINFO info;
        info.hdr.bmiHeader.biWidth = 720;
        info.hdr.bmiHeader.biHeight = 480;
        CMediaType type(MEDIATYPE_Video, MEDIASUBTYPE_MPEG2_VIDEO);
        SetMpeg2VideoInfo(type, info, {});
        source = testing::ScriptedSource::Create("Source", type, {});
        graph->AddFilter(source.Get(), "Source");
        graph->AddFilter(filter.Get(), "Decoder");
        if (graph->ConnectDirect(source->OutputPin(), filter->GetPin(corvista::CVideoDecoderFilter::kVideoIn),
                                 nullptr) != com::S_OK)
            __builtin_trap();
    }
    ComPtr<FilterGraph> graph = FilterGraph::Create();
    ComPtr<corvista::CVideoDecoderFilter> filter = corvista::CVideoDecoderFilter::Create();
    ComPtr<testing::ScriptedSource> source;
};

std::int32_t Word(const std::uint8_t* bytes)
{
    std::uint32_t value = 0;
    std::memcpy(&value, bytes, sizeof value);
    return static_cast<std::int32_t>(value);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    constexpr std::size_t kHeader = 15;
    if (size < kHeader)
        return 0;
    const Guid majors[] = {MEDIATYPE_Video, MEDIATYPE_DVD_ENCRYPTED_PACK, MEDIATYPE_Stream};
    const Guid formats[] = {FORMAT_MPEG2Video, FORMAT_VideoInfo2, FORMAT_None};
    CMediaType type(majors[data[0] < 2 ? data[0] : 2],
                    data[1] == 0 ? MEDIASUBTYPE_MPEG2_VIDEO : MEDIASUBTYPE_MPEG1Video, formats[data[2] < 2 ? data[2] : 2]);
    type.SetFormat(std::span(data + kHeader, size - kHeader));

    const ConnectedFilter connected;
    corvista::CVideoDecoderFilter& filter = *connected.filter.Get();
    const bool accepted = filter.CheckInputType(type) == com::S_OK;
    const auto update = filter.UpdateInputFormat(type);
    if (accepted != (update != corvista::CVideoDecoderFilter::FormatUpdate::Refused))
        __builtin_trap();
    filter.SetAspectOverride(Word(data + 3), Word(data + 7), Word(data + 11));
    CMediaType output;
    if (filter.GetMediaType(0, &output) != com::S_OK || filter.CheckTransform(type, output) != com::S_OK)
        __builtin_trap();
    const auto* format = output.FormatAs<VIDEOINFOHEADER2>();
    const BITMAPINFOHEADER& bitmap = format->bmiHeader;
    if (bitmap.biWidth < 1 || bitmap.biWidth > 4096 || bitmap.biHeight < 1 || bitmap.biHeight > 4096 ||
        bitmap.biSizeImage != static_cast<std::uint32_t>(bitmap.biWidth * bitmap.biHeight * 2))
        __builtin_trap();
    return 0;
}
