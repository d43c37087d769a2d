#include "corvista/decoder/filter/caption_pin.h"

#include "corvista/decoder/filter/video_decoder_filter.h"

namespace corvista {

CClosedCaptionPin::CClosedCaptionPin(CVideoDecoderFilter* filter)
    : CBaseOutputPin(kName, filter, filter->FilterLock()), decoder_(filter)
{
}

dshow::CMediaType CClosedCaptionPin::CaptionType()
{
    dshow::CMediaType type(dshow::MEDIATYPE_AUXLine21Data, dshow::MEDIASUBTYPE_Line21_GOPPacket, dshow::FORMAT_None);
    type.SetVariableSize();
    return type;
}

com::HRESULT CClosedCaptionPin::CheckMediaType(const dshow::CMediaType& type)
{
    // Checked before the type itself, so even the right caption type is refused until video is
    // connected.
    const dshow::CTransformInputPin* video = decoder_->InputPin();
    if (!video || !video->IsConnected())
        return dshow::VFW_E_NOT_CONNECTED;
    const bool captions =
        type.Type() == dshow::MEDIATYPE_AUXLine21Data && type.Subtype() == dshow::MEDIASUBTYPE_Line21_GOPPacket;
    return captions ? com::S_OK : dshow::VFW_E_TYPE_NOT_ACCEPTED;
}

com::HRESULT CClosedCaptionPin::GetMediaType(int position, dshow::CMediaType* type)
{
    if (!type)
        return com::E_POINTER;
    if (position != 0)
        return dshow::VFW_S_NO_MORE_ITEMS;
    *type = CaptionType();
    return com::S_OK;
}

com::HRESULT CClosedCaptionPin::DecideBufferSize(dshow::IMemAllocator* allocator, dshow::ALLOCATOR_PROPERTIES* request)
{
    if (!allocator || !request)
        return com::E_POINTER;
    // Count and size are fixed here; alignment and prefix are passed on from the request.
    const dshow::ALLOCATOR_PROPERTIES wanted{1, kBufferSize, request->cbAlign, request->cbPrefix};
    dshow::ALLOCATOR_PROPERTIES actual;
    if (const com::HRESULT result = allocator->SetProperties(wanted, &actual); com::Failed(result))
        return result;
    // SetProperties can succeed with other values than those asked for, so the granted ones
    // decide.
    return actual.cBuffers >= 1 && actual.cbBuffer >= kBufferSize ? com::S_OK : com::E_FAIL;
}

} // namespace corvista
