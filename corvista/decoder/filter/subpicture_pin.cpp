#include "corvista/decoder/filter/subpicture_pin.h"

#include "corvista/decoder/filter/video_decoder_filter.h"

namespace corvista {

CSubpictureInputPin::CSubpictureInputPin(CVideoDecoderFilter* filter)
    : CBaseInputPin(kName, filter, filter->FilterLock())
{
}

com::HRESULT CSubpictureInputPin::CheckMediaType(const dshow::CMediaType& type)
{
    const bool subpictures =
        type.Type() == dshow::MEDIATYPE_DVD_ENCRYPTED_PACK && type.Subtype() == dshow::MEDIASUBTYPE_DVD_SUBPICTURE;
    return subpictures ? com::S_OK : com::E_INVALIDARG;
}

com::HRESULT CSubpictureInputPin::SetMediaType(const dshow::CMediaType& type)
{
    if (const com::HRESULT result = CBaseInputPin::SetMediaType(type); com::Failed(result))
        return result;
    display_ = false;
    composit_ = 1;
    return com::S_OK;
}

void CSubpictureInputPin::BlendSubpicture(std::uint8_t*, ptrdiff_t, mpeg2::Yuy2Area, dshow::REFERENCE_TIME) {}

} // namespace corvista
