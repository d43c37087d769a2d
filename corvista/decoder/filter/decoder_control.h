// The video decoder filter's identity and its private control interface, for the player.
//
// The player creates the filter with com::CoCreateInstance(CLSID_CorvistaVideoDecoder, ...,
// IID_IBaseFilter, ...) after the module "CorvistaVideo.ax" is registered, and asks the filter
// for DecoderControl (IID_DecoderControl) to adjust and query it.
#pragma once

#include "platform/com/unknown.h"
#include "platform/dshow/types.h"

#include <cstdint>

namespace corvista {

inline constexpr com::Guid CLSID_CorvistaVideoDecoder = com::GuidFromText("{8C36E50C-1818-4B65-91BC-39E56E94A6AD}");
inline constexpr com::Guid IID_DecoderControl = com::GuidFromText("{D4C4A372-2FCC-4B3D-8E5D-551E7DCE4C07}");

// Called after each picture the filter delivers downstream, on the thread that delivers it,
// with the picture's YUY2 bytes (valid only during the call), the picture size and the aspect
// ratio in use.
using FrameCallback = void (*)(std::uint8_t* picture, std::int32_t width, std::int32_t height, std::int32_t aspectX,
                               std::int32_t aspectY);

// Every method may be called from any thread at any time; a change takes effect with the next
// picture. Out pointers must not be null (E_POINTER).
class DecoderControl : public com::IUnknown {
public:
    static constexpr const com::Guid& kIid = IID_DecoderControl;

    // Luma offset of the colour conversion, -128..127 (0 at creation).
    virtual com::HRESULT GetBrightness(std::int8_t* value) = 0;
    // Takes the low byte of `value` as a signed byte: 200 sets -56.
    virtual com::HRESULT SetBrightness(std::int32_t value) = 0;

    // 0 automatic (deinterlaced until 3:2 pull-down is detected, then progressive),
    // 1 always deinterlaced, 2 always progressive; other values act as 0.
    virtual com::HRESULT GetConversionMode(std::int32_t* mode) = 0;
    // The automatic mode also starts looking for pull-down again.
    virtual com::HRESULT SetConversionMode(std::int32_t mode) = 0;

    // Stored for the player; 0 also starts looking for pull-down again.
    virtual com::HRESULT GetRateMode(std::int32_t* value) = 0;
    virtual com::HRESULT SetRateMode(std::int32_t value) = 0;

    // Whether the picture aspect ratio is overridden, and the ratio in use.
    virtual com::HRESULT GetAspectOverride(std::int32_t* enabled, std::int32_t* aspectX, std::int32_t* aspectY) = 0;
    // Enabled: (aspectX, aspectY) is used; else the stream's ratio again.
    virtual com::HRESULT SetAspectOverride(std::int32_t enabled, std::int32_t aspectX, std::int32_t aspectY) = 0;

    // rcSource and rcTarget of the output type; the renderer gets a changed type with the next
    // picture.
    virtual com::HRESULT GetSourceRect(dshow::RECT* rect) = 0;
    virtual com::HRESULT SetSourceRect(const dshow::RECT& rect) = 0;
    virtual com::HRESULT GetTargetRect(dshow::RECT* rect) = 0;
    // E_FAIL, and nothing changes, for a rectangle outside 0..width x 0..height of the
    // decoded picture.
    virtual com::HRESULT SetTargetRect(const dshow::RECT& rect) = 0;

    // A copy of the picture last delivered: *planes receives an array of three plane addresses
    // (Y width x height, Cb and Cr width/2 x height/2, lines of width and width/2 bytes), owned
    // by the filter and valid until the next call. The size is the coded picture's (0 x 0, and
    // null planes, before decoding has started); black until a picture has been delivered. Any
    // out argument after `planes` may be null.
    virtual com::HRESULT GetCurrentFrame(std::uint8_t*** planes, std::int32_t* width, std::int32_t* height,
                                         std::int32_t* aspectX, std::int32_t* aspectY) = 0;

    // Null removes it.
    virtual com::HRESULT SetFrameCallback(FrameCallback callback) = 0;

    // Line-21 caption data on the pin "~Closed Caption Out"; the low byte of `enabled` counts.
    virtual com::HRESULT EnableClosedCaptions(std::int32_t enabled) = 0;

protected:
    ~DecoderControl() = default;
};

} // namespace corvista
