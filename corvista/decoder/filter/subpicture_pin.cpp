/*
 * Forwards sub-picture packs, stream events and navigator properties to one decoder object, from
 * which the picture delivery then draws. Packs come in through Receive and properties through Set,
 * and both change the state that BlendSubpicture reads, so each path enters the receive lock
 * before it touches the decoder. Base class calls and argument checks come first in SetMediaType,
 * Receive and Set, so a refused call leaves the decoder as it was.
 */
#include "corvista/decoder/filter/subpicture_pin.h"

#include "corvista/decoder/filter/video_decoder_filter.h"
#include "platform/dshow/guard.h"

#include <cstring>

namespace corvista {

using com::HRESULT;
using dshow::CAutoLock;

// Two locks are involved: the base class gets the filter lock, while the decoder state is guarded
// by the receive lock.
CSubpictureInputPin::CSubpictureInputPin(CVideoDecoderFilter* filter)
    : CBaseInputPin(kName, filter, filter->FilterLock()), receiveLock_(filter->ReceiveLock())
{
}

HRESULT CSubpictureInputPin::NonDelegatingQueryInterface(const com::Guid& iid, void** out)
{
    // The cast selects the IKsPropertySet part of the object. The pin inherits from several
    // interfaces, so a plain `this` would not be the pointer a caller of that interface needs.
    if (iid == dshow::IID_IKsPropertySet)
        return com::GetInterface(static_cast<dshow::IKsPropertySet*>(this), out);
    return CBaseInputPin::NonDelegatingQueryInterface(iid, out);
}

HRESULT CSubpictureInputPin::CheckMediaType(const dshow::CMediaType& type)
{
    const bool subpictures =
        type.Type() == dshow::MEDIATYPE_DVD_ENCRYPTED_PACK && type.Subtype() == dshow::MEDIASUBTYPE_DVD_SUBPICTURE;
    return subpictures ? com::S_OK : com::E_INVALIDARG;
}

HRESULT CSubpictureInputPin::SetMediaType(const dshow::CMediaType& type)
{
    // The base class decides first: if it refuses the type, the sub-picture state of the earlier
    // connection is not reset.
    if (const HRESULT result = CBaseInputPin::SetMediaType(type); com::Failed(result))
        return result;
    CAutoLock lock(receiveLock_);
    decoder_.Connected();
    return com::S_OK;
}

// --- Stream --------------------------------------------------------------------------------------

HRESULT CSubpictureInputPin::Receive(dshow::IMediaSample* sample)
{
    // Success codes other than S_OK, such as S_FALSE, are also handed back here, so the sample is
    // decoded only on a plain S_OK.
    if (const HRESULT result = CBaseInputPin::Receive(sample); result != com::S_OK)
        return result;
    return dshow::Guarded("CSubpictureInputPin::Receive", [&] {
        std::uint8_t* data = nullptr;
        const std::int32_t length = sample->GetActualDataLength();
        // An empty sample is no error and must not stop the stream, hence S_OK. The length is
        // signed: a negative one has to be caught here, because the cast to size_t below would
        // turn it into a huge size.
        if (com::Failed(sample->GetPointer(&data)) || !data || length <= 0)
            return com::S_OK;
        CAutoLock lock(receiveLock_);
        decoder_.Receive({data, std::size_t(length)});
        return com::S_OK;
    });
}

HRESULT CSubpictureInputPin::EndOfStream()
{
    CAutoLock lock(receiveLock_);
    decoder_.EndStream();
    return com::S_OK;
}

HRESULT CSubpictureInputPin::EndFlush()
{
    {
        // The inner block releases the receive lock before the base class is called, so the base
        // class never runs with it held from here.
        CAutoLock lock(receiveLock_);
        decoder_.EndStream();
    }
    return CBaseInputPin::EndFlush();
}

void CSubpictureInputPin::BlendSubpicture(std::uint8_t* picture, std::ptrdiff_t stride, mpeg2::Yuy2Area area,
                                          std::optional<dshow::REFERENCE_TIME> start)
{
    // The delivery already holds this lock when it calls, so this enters it a second time on the
    // same thread, which a critical section allows.
    CAutoLock lock(receiveLock_);
    decoder_.Blend(picture, stride, area, start);
}

bool CSubpictureInputPin::Displaying() const
{
    CAutoLock lock(receiveLock_);
    return decoder_.DisplayFlag();
}

std::uint32_t CSubpictureInputPin::Composit() const
{
    CAutoLock lock(receiveLock_);
    return decoder_.Composit();
}

dshow::AM_PROPERTY_SPHLI CSubpictureInputPin::Highlight() const
{
    // The caller gets a copy made under the lock, so it can read the highlight afterwards without
    // holding anything.
    CAutoLock lock(receiveLock_);
    return decoder_.Highlight();
}

// --- IKsPropertySet ------------------------------------------------------------------------------

namespace {

// Reads a property's value from data the caller gives with its length.
template <class T>
HRESULT ReadProperty(const void* data, std::uint32_t length, T& value)
{
    // A null pointer is reported before a short length. Longer data is accepted and only the first
    // sizeof(T) bytes are used; memcpy also copes with a buffer that is not aligned for T.
    if (!data)
        return com::E_POINTER;
    if (length < sizeof(T))
        return com::E_INVALIDARG;
    std::memcpy(&value, data, sizeof(T));
    return com::S_OK;
}

} // namespace

HRESULT CSubpictureInputPin::Set(const com::Guid& set, std::uint32_t id, const void*, std::uint32_t,
                                 const void* data, std::uint32_t dataLength)
{
    // The set is compared before the id and the data, so a foreign set gives E_SET_NOT_FOUND even
    // with null data.
    if (set != dshow::AM_KSPROPSETID_DvdSubPic)
        return dshow::E_SET_NOT_FOUND;
    switch (id) {
    case dshow::AM_PROPERTY_DVDSUBPIC_PALETTE: {
        // The value is read into a local first, so a failed read neither takes the lock nor leaves
        // a half-written palette in the decoder.
        dshow::AM_PROPERTY_SPPAL palette;
        if (const HRESULT result = ReadProperty(data, dataLength, palette); result != com::S_OK)
            return result;
        CAutoLock lock(receiveLock_);
        decoder_.SetPalette(palette);
        return com::S_OK;
    }
    case dshow::AM_PROPERTY_DVDSUBPIC_HLI: {
        dshow::AM_PROPERTY_SPHLI highlight;
        if (const HRESULT result = ReadProperty(data, dataLength, highlight); result != com::S_OK)
            return result;
        CAutoLock lock(receiveLock_);
        decoder_.SetHighlight(highlight);
        return com::S_OK;
    }
    case dshow::AM_PROPERTY_DVDSUBPIC_COMPOSIT: {
        std::uint32_t composit = 0;
        if (const HRESULT result = ReadProperty(data, dataLength, composit); result != com::S_OK)
            return result;
        CAutoLock lock(receiveLock_);
        decoder_.SetComposit(composit);
        return com::S_OK;
    }
    default:
        return dshow::E_NOT_FOUND;
    }
}

HRESULT CSubpictureInputPin::Get(const com::Guid& set, std::uint32_t id, const void*, std::uint32_t, void* data,
                                 std::uint32_t dataLength, std::uint32_t* returned)
{
    if (set != dshow::AM_KSPROPSETID_DvdSubPic)
        return dshow::E_SET_NOT_FOUND;
    switch (id) {
    case dshow::AM_PROPERTY_DVDSUBPIC_PALETTE:
    // These two can only be set. The answer does not depend on the buffer, so even a null `data`
    // gives E_NOTIMPL.
    case dshow::AM_PROPERTY_DVDSUBPIC_HLI:
        return com::E_NOTIMPL;
    case dshow::AM_PROPERTY_DVDSUBPIC_COMPOSIT: {
        if (!data)
            return com::E_POINTER;
        if (dataLength < sizeof(std::uint32_t))
            return com::E_INVALIDARG;
        // Composit() takes and releases the lock itself, so the caller's memory is written outside
        // it.
        const std::uint32_t composit = Composit();
        std::memcpy(data, &composit, sizeof composit);
        // The returned size is optional; a caller may pass null.
        if (returned)
            *returned = sizeof composit;
        return com::S_OK;
    }
    default:
        return dshow::E_NOT_FOUND;
    }
}

HRESULT CSubpictureInputPin::QuerySupported(const com::Guid& set, std::uint32_t id, std::uint32_t* support)
{
    if (set != dshow::AM_KSPROPSETID_DvdSubPic)
        return dshow::E_SET_NOT_FOUND;
    // Checked after the set but before the id: a null pointer with an unknown id gives E_POINTER.
    // For an unknown id with a valid pointer, `*support` is left unwritten.
    if (!support)
        return com::E_POINTER;
    switch (id) {
    case dshow::AM_PROPERTY_DVDSUBPIC_PALETTE:
    case dshow::AM_PROPERTY_DVDSUBPIC_HLI:
        *support = dshow::KSPROPERTY_SUPPORT_SET;
        return com::S_OK;
    case dshow::AM_PROPERTY_DVDSUBPIC_COMPOSIT:
        *support = dshow::KSPROPERTY_SUPPORT_SET | dshow::KSPROPERTY_SUPPORT_GET;
        return com::S_OK;
    default:
        return dshow::E_NOT_FOUND;
    }
}

} // namespace corvista
