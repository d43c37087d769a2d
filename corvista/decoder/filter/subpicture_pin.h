// CSubpictureInputPin: the filter's "Subpicture In" pin, which takes the DVD sub-picture
// stream (subtitles and menu buttons) from the DVD navigator. Its stream events act on the
// sub-picture state only: nothing it receives reaches "Video Out". Samples are taken and
// dropped for now: sub-picture units are not decoded yet.
#pragma once

#include "corvista/decoder/convert.h"
#include "platform/dshow/pins.h"

#include <atomic>

namespace corvista {

class CVideoDecoderFilter;

class CSubpictureInputPin final : public dshow::CBaseInputPin {
public:
    static constexpr const char* kName = "Subpicture In";

    explicit CSubpictureInputPin(CVideoDecoderFilter* filter);

    // MEDIATYPE_DVD_ENCRYPTED_PACK / MEDIASUBTYPE_DVD_SUBPICTURE only; E_INVALIDARG otherwise.
    com::HRESULT CheckMediaType(const dshow::CMediaType& type) override;
    // A new connection shows nothing until a unit arrives, and composes sub-pictures.
    com::HRESULT SetMediaType(const dshow::CMediaType& type) override;

    // Draws the sub-picture that is due at `start` into the converted area of a YUY2 picture
    // (under the receive lock). Draws nothing yet.
    void BlendSubpicture(std::uint8_t* picture, ptrdiff_t stride, mpeg2::Yuy2Area area, dshow::REFERENCE_TIME start);

    // A unit is to be shown (set by its display commands).
    bool Displaying() const { return display_.load(); }
    // The navigator's composition switch (AM_PROPERTY_DVDSUBPIC_COMPOSIT).
    std::uint32_t Composit() const { return composit_.load(); }

private:
    std::atomic<bool> display_{false};
    std::atomic<std::uint32_t> composit_{0};
};

} // namespace corvista
