// CSubpictureInputPin: the filter's "Subpicture In" pin, which takes the DVD sub-picture
// stream (subtitles and menu buttons) from the DVD navigator, with the palette, highlight and
// composition switch it sets through IKsPropertySet (AM_KSPROPSETID_DvdSubPic). The picture
// delivery blends the sub-picture into every YUY2 picture it sends.
//
// Its stream events act on the sub-picture state only: an end of stream, flush or new segment
// of the sub-pictures never reaches the video path or "Video Out". Every access to the state
// holds the filter's receive lock, which the delivery holds while it blends.
#pragma once

#include "corvista/decoder/convert.h"
#include "corvista/decoder/filter/subpicture_decoder.h"
#include "platform/dshow/pins.h"

#include <optional>

namespace corvista {

class CVideoDecoderFilter;

class CSubpictureInputPin final : public dshow::CBaseInputPin, public dshow::IKsPropertySet {
public:
    static constexpr const char* kName = "Subpicture In";

    explicit CSubpictureInputPin(CVideoDecoderFilter* filter);

    com::HRESULT QueryInterface(const com::Guid& iid, void** out) override { return CBaseInputPin::QueryInterface(iid, out); }
    std::uint32_t AddRef() override { return CBaseInputPin::AddRef(); }
    std::uint32_t Release() override { return CBaseInputPin::Release(); }

    // MEDIATYPE_DVD_ENCRYPTED_PACK / MEDIASUBTYPE_DVD_SUBPICTURE only; E_INVALIDARG otherwise.
    com::HRESULT CheckMediaType(const dshow::CMediaType& type) override;
    // A new connection shows nothing until a unit arrives, and composes sub-pictures.
    com::HRESULT SetMediaType(const dshow::CMediaType& type) override;

    // A pack of the sub-picture stream. S_OK for every sample the pin may take now, also for
    // malformed ones, which are dropped.
    com::HRESULT Receive(dshow::IMediaSample* sample) override;
    // These clear the display flag and the highlight, and drop a unit still being collected.
    com::HRESULT EndOfStream() override;
    com::HRESULT EndFlush() override;

    // IKsPropertySet, set AM_KSPROPSETID_DvdSubPic: PALETTE (Set, 64 bytes), HLI (Set, 24
    // bytes), COMPOSIT (Set and Get, 4 bytes). E_INVALIDARG for shorter data, E_NOT_FOUND for
    // another property, E_SET_NOT_FOUND for another set, E_NOTIMPL for Get of PALETTE and HLI.
    com::HRESULT Set(const com::Guid& set, std::uint32_t id, const void* instance, std::uint32_t instanceLength,
                     const void* data, std::uint32_t dataLength) override;
    com::HRESULT Get(const com::Guid& set, std::uint32_t id, const void* instance, std::uint32_t instanceLength,
                     void* data, std::uint32_t dataLength, std::uint32_t* returned) override;
    com::HRESULT QuerySupported(const com::Guid& set, std::uint32_t id, std::uint32_t* support) override;

    // Draws the sub-picture that is due at `start` (none for a picture without time stamp) into
    // the converted area of a YUY2 picture. Called by the delivery under the receive lock.
    void BlendSubpicture(std::uint8_t* picture, std::ptrdiff_t stride, mpeg2::Yuy2Area area,
                         std::optional<dshow::REFERENCE_TIME> start);

    // A unit is to be shown (set by its display commands).
    bool Displaying() const;
    // The navigator's composition switch (AM_PROPERTY_DVDSUBPIC_COMPOSIT).
    std::uint32_t Composit() const;
    // The highlight information in use.
    dshow::AM_PROPERTY_SPHLI Highlight() const;

protected:
    com::HRESULT NonDelegatingQueryInterface(const com::Guid& iid, void** out) override;

private:
    dshow::CCritSec* const receiveLock_;
    SubpictureDecoder decoder_;
};

} // namespace corvista
