// CClosedCaptionPin: the filter's "~Closed Caption Out" pin, which passes the line-21 caption
// data of the video stream's user data downstream as Line21_GOPPacket samples.
#pragma once

#include "platform/dshow/pins.h"

namespace corvista {

class CVideoDecoderFilter;

class CClosedCaptionPin final : public dshow::CBaseOutputPin {
public:
    static constexpr const char* kName = "~Closed Caption Out";
    // One user_data unit, start code included, per sample.
    static constexpr std::int32_t kBufferSize = 131072;

    explicit CClosedCaptionPin(CVideoDecoderFilter* filter);

    // MEDIATYPE_AUXLine21Data / MEDIASUBTYPE_Line21_GOPPacket without a format block.
    static dshow::CMediaType CaptionType();

    // Only CaptionType(), and only while "Video In" is connected (captions come from its stream).
    com::HRESULT CheckMediaType(const dshow::CMediaType& type) override;
    // Position 0: CaptionType(); VFW_S_NO_MORE_ITEMS after it.
    com::HRESULT GetMediaType(int position, dshow::CMediaType* type) override;
    // One buffer of kBufferSize bytes; E_FAIL when less is granted.
    com::HRESULT DecideBufferSize(dshow::IMemAllocator* allocator, dshow::ALLOCATOR_PROPERTIES* request) override;

private:
    CVideoDecoderFilter* const decoder_;
};

} // namespace corvista
