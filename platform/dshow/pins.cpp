/*
 * Connects pairs of filter pins and passes samples, flushes and segments between them. The
 * connecting pin tries media types one at a time: it runs its own checks and stores the type, has
 * the peer do the same through ReceiveConnection, then runs CompleteConnect, where an output pin
 * settles the shared allocator. A step that fails is undone through BreakConnect before the next
 * type is tried. An output pin's Active commits the allocator before buffers are handed out, and
 * Inactive and BreakConnect decommit it. The enumerators walk their own lists, so changes made
 * after their creation do not reach them.
 */
#include "platform/dshow/pins.h"

#include "platform/dshow/allocator.h"
#include "platform/dshow/guard.h"

#include <algorithm>

namespace dshow {

// --- CBasePin ----------------------------------------------------------------------------

CBasePin::CBasePin(std::string_view name, CBaseFilter* filter, CCritSec* lock, PIN_DIRECTION direction)
    : Implements(nullptr), lock_(lock), name_(name), filter_(filter), direction_(direction)
{
}

// The pin keeps no count of its own, so a reference to a pin keeps the whole filter alive. Two
// connected pins of this class therefore hold each other's filters through connected_ until both
// sides are disconnected.
std::uint32_t CBasePin::AddRef()
{
    return static_cast<IBaseFilter*>(filter_)->AddRef();
}

std::uint32_t CBasePin::Release()
{
    return static_cast<IBaseFilter*>(filter_)->Release();
}

HRESULT CBasePin::NonDelegatingQueryInterface(const Guid& iid, void** out)
{
    // IPin and IQualityControl each bring their own IUnknown base. COM identity needs one fixed
    // pointer for IUnknown, so it is answered through the IPin part, and derived pins must pass
    // the request on to here.
    if (iid == IID_IPin || iid == com::IID_IUnknown)
        return com::GetInterface(static_cast<IPin*>(this), out);
    if (iid == IID_IQualityControl)
        return com::GetInterface(static_cast<IQualityControl*>(this), out);
    return com::E_NOINTERFACE;
}

HRESULT CBasePin::Connect(IPin* receivePin, const CMediaType* type)
{
    if (!receivePin)
        return com::E_POINTER;
    // The filter lock is held for the whole negotiation, including the calls into the peer. A peer
    // must not wait there for another thread that needs this filter's lock.
    return Guarded("IPin::Connect", [&] {
        CAutoLock lock(lock_);
        if (connected_)
            return VFW_E_ALREADY_CONNECTED;
        if (!IsStopped())
            return VFW_E_NOT_STOPPED;
        return AgreeMediaType(receivePin, type);
    });
}

HRESULT CBasePin::AgreeMediaType(IPin* receivePin, const CMediaType* type)
{
    // A complete type is tried once and its result is returned as it is. A partial type is never
    // tried itself; it only filters the candidates below. With just the major type set, for
    // example, candidates of that major type are tried whatever their subtype.
    if (type && !type->IsPartiallySpecified())
        return AttemptConnection(receivePin, *type);

    // A refused type is expected and the next is tried; any other failure (an
    // allocator that cannot be agreed, a peer already connected) is what we answer
    // when no type connects.
    HRESULT otherFailure = com::S_OK;
    const auto connects = [&](const CMediaType& candidate) {
        if (type && !candidate.MatchesPartial(*type))
            return false;
        const HRESULT result = AttemptConnection(receivePin, candidate);
        if (com::Succeeded(result))
            return true;
        // Only the first such failure is kept. If three candidates end in VFW_E_TYPE_NOT_ACCEPTED,
        // VFW_E_NO_TRANSPORT and VFW_E_NO_ALLOCATOR, the answer is VFW_E_NO_TRANSPORT.
        if (result != VFW_E_TYPE_NOT_ACCEPTED && com::Succeeded(otherFailure))
            otherFailure = result;
        return false;
    };
    for (int position = 0;; ++position) {
        CMediaType candidate;
        // The end of the list, VFW_S_NO_MORE_ITEMS, is a success code, so the test must be against
        // S_OK. With com::Succeeded the loop would not stop there.
        if (GetMediaType(position, &candidate) != com::S_OK)
            break;
        if (connects(candidate))
            return com::S_OK;
    }
    // The peer's types come second, so this pin's preferences win when both lists hold a usable
    // type. A peer that gives no enumerator simply adds no candidates.
    ComPtr<IEnumMediaTypes> theirs;
    if (com::Succeeded(receivePin->EnumMediaTypes(theirs.Put())) && theirs) {
        CMediaType candidate;
        std::uint32_t fetched = 0;
        while (theirs->Next(1, &candidate, &fetched) == com::S_OK && fetched == 1) {
            if (connects(candidate))
                return com::S_OK;
        }
    }
    return com::Failed(otherFailure) ? otherFailure : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CBasePin::AttemptConnection(IPin* receivePin, const CMediaType& type)
{
    // BreakConnect is needed even though nothing is connected yet: CBaseOutputPin::CheckConnect
    // already stores the peer's transport in input_, and that must not outlive the attempt.
    if (const HRESULT result = CheckConnect(receivePin); com::Failed(result)) {
        BreakConnect();
        return result;
    }
    if (CheckMediaType(type) != com::S_OK) {
        BreakConnect();
        return VFW_E_TYPE_NOT_ACCEPTED;
    }
    // The peer is recorded before SetMediaType, so an override can already ask GetConnected. The
    // type in turn is set before the peer is called and before CompleteConnect, where buffer sizes
    // are decided from it.
    connected_ = ComPtr<IPin>(receivePin);
    HRESULT result = SetMediaType(type);
    if (com::Succeeded(result)) {
        result = receivePin->ReceiveConnection(this, type);
        if (com::Succeeded(result)) {
            result = CompleteConnect(receivePin);
            if (com::Succeeded(result))
                return com::S_OK;
            // The peer has already accepted and regards itself as connected. Without this call it
            // would answer VFW_E_ALREADY_CONNECTED to the next candidate.
            receivePin->Disconnect();
        }
    }
    // Reached when SetMediaType, the peer or CompleteConnect failed; it returns this side to its
    // unconnected state so that AgreeMediaType can try again.
    DisconnectInternal();
    return result;
}

HRESULT CBasePin::ReceiveConnection(IPin* connector, const CMediaType& type)
{
    if (!connector)
        return com::E_POINTER;
    return Guarded("IPin::ReceiveConnection", [&] {
        CAutoLock lock(lock_);
        if (connected_)
            return VFW_E_ALREADY_CONNECTED;
        if (!IsStopped())
            return VFW_E_NOT_STOPPED;
        if (const HRESULT result = CheckConnect(connector); com::Failed(result)) {
            BreakConnect();
            return result;
        }
        if (CheckMediaType(type) != com::S_OK) {
            BreakConnect();
            return VFW_E_TYPE_NOT_ACCEPTED;
        }
        connected_ = ComPtr<IPin>(connector);
        HRESULT result = SetMediaType(type);
        if (com::Succeeded(result))
            result = CompleteConnect(connector);
        // The connecting pin calls Disconnect on this one only after a successful answer, so a
        // failure has to be rolled back here.
        if (com::Failed(result))
            DisconnectInternal();
        return result;
    });
}

// BreakConnect runs first, while the peer and the type are still set, so that overrides can use
// them for their clean-up. The caller holds the filter lock.
void CBasePin::DisconnectInternal()
{
    BreakConnect();
    connected_.Reset();
    type_ = CMediaType();
}

// Undoes this side only; the peer stays connected until its own Disconnect is called. A pin that
// is not connected answers S_FALSE, which is a success code.
HRESULT CBasePin::Disconnect()
{
    return Guarded("IPin::Disconnect", [&] {
        CAutoLock lock(lock_);
        if (!IsStopped())
            return VFW_E_NOT_STOPPED;
        if (!connected_)
            return com::S_FALSE;
        DisconnectInternal();
        return com::S_OK;
    });
}

// Connections change only while the filter is stopped, when no streaming thread
// reads them: these two take no lock, so a streaming thread may ask them.
HRESULT CBasePin::ConnectedTo(IPin** pin)
{
    if (!pin)
        return com::E_POINTER;
    *pin = ComPtr<IPin>(connected_).Detach();
    return *pin ? com::S_OK : VFW_E_NOT_CONNECTED;
}

HRESULT CBasePin::ConnectionMediaType(CMediaType* type)
{
    if (!type)
        return com::E_POINTER;
    return Guarded("IPin::ConnectionMediaType", [&] {
        if (!connected_) {
            *type = CMediaType();
            return VFW_E_NOT_CONNECTED;
        }
        *type = type_;
        return com::S_OK;
    });
}

HRESULT CBasePin::QueryPinInfo(PIN_INFO* info)
{
    if (!info)
        return com::E_POINTER;
    return Guarded("IPin::QueryPinInfo", [&] {
        info->filter = ComPtr<IBaseFilter>(filter_);
        info->direction = direction_;
        info->name = name_;
        return com::S_OK;
    });
}

HRESULT CBasePin::QueryDirection(PIN_DIRECTION* direction)
{
    if (!direction)
        return com::E_POINTER;
    *direction = direction_;
    return com::S_OK;
}

HRESULT CBasePin::QueryId(std::string* id)
{
    if (!id)
        return com::E_POINTER;
    return Guarded("IPin::QueryId", [&] {
        *id = name_;
        return com::S_OK;
    });
}

HRESULT CBasePin::QueryAccept(const CMediaType& type)
{
    // Whatever CheckMediaType answers other than S_OK becomes S_FALSE. A refusal is thus a success
    // code, and callers must compare with S_OK.
    return Guarded("IPin::QueryAccept", [&] { return CheckMediaType(type) == com::S_OK ? com::S_OK : com::S_FALSE; });
}

HRESULT CBasePin::EnumMediaTypes(IEnumMediaTypes** types)
{
    if (!types)
        return com::E_POINTER;
    *types = nullptr;
    return Guarded("IPin::EnumMediaTypes", [&] {
        std::vector<CMediaType> list;
        for (int position = 0;; ++position) {
            CMediaType type;
            if (GetMediaType(position, &type) != com::S_OK)
                break;
            list.push_back(std::move(type));
        }
        *types = ComPtr<IEnumMediaTypes>(new CEnumMediaTypes(std::move(list))).Detach();
        return com::S_OK;
    });
}

HRESULT CBasePin::EndOfStream()
{
    return com::S_OK;
}

HRESULT CBasePin::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate)
{
    segmentStart_ = start;
    segmentStop_ = stop;
    segmentRate_ = rate;
    return com::S_OK;
}

HRESULT CBasePin::Notify(IBaseFilter*, const Quality&)
{
    return com::E_NOTIMPL;
}

// The sink is kept as a plain pointer, so whoever sets it must keep it alive or call
// SetSink(nullptr) before it goes away.
HRESULT CBasePin::SetSink(IQualityControl* sink)
{
    qualitySink_ = sink;
    return com::S_OK;
}

HRESULT CBasePin::GetMediaType(int, CMediaType*)
{
    return VFW_S_NO_MORE_ITEMS;
}

HRESULT CBasePin::SetMediaType(const CMediaType& type)
{
    type_ = type;
    return com::S_OK;
}

HRESULT CBasePin::CheckConnect(IPin* pin)
{
    PIN_DIRECTION theirs = PINDIR_INPUT;
    if (const HRESULT result = pin->QueryDirection(&theirs); com::Failed(result))
        return result;
    return theirs == direction_ ? VFW_E_INVALID_DIRECTION : com::S_OK;
}

HRESULT CBasePin::CompleteConnect(IPin*)
{
    return com::S_OK;
}

HRESULT CBasePin::BreakConnect()
{
    return com::S_OK;
}

HRESULT CBasePin::Active()
{
    return com::S_OK;
}

HRESULT CBasePin::Inactive()
{
    return com::S_OK;
}

HRESULT CBasePin::Run(REFERENCE_TIME)
{
    return com::S_OK;
}

// --- CBaseInputPin -----------------------------------------------------------------------

CBaseInputPin::CBaseInputPin(std::string_view name, CBaseFilter* filter, CCritSec* lock)
    : CBasePin(name, filter, lock, PINDIR_INPUT)
{
}

// Anything but the transport interface goes to the base, so IUnknown gives the same pointer as for
// a plain CBasePin.
HRESULT CBaseInputPin::NonDelegatingQueryInterface(const Guid& iid, void** out)
{
    if (iid == IID_IMemInputPin)
        return com::GetInterface(static_cast<IMemInputPin*>(this), out);
    return CBasePin::NonDelegatingQueryInterface(iid, out);
}

HRESULT CBaseInputPin::GetAllocator(IMemAllocator** allocator)
{
    if (!allocator)
        return com::E_POINTER;
    *allocator = nullptr;
    return Guarded("IMemInputPin::GetAllocator", [&] {
        CAutoLock lock(lock_);
        // The allocator is kept, so repeated calls offer the same one until NotifyAllocator
        // replaces it or BreakConnect drops it.
        if (!allocator_)
            allocator_ = CMemAllocator::Create();
        *allocator = ComPtr<IMemAllocator>(allocator_).Detach();
        return com::S_OK;
    });
}

HRESULT CBaseInputPin::NotifyAllocator(IMemAllocator* allocator, bool readOnly)
{
    if (!allocator)
        return com::E_POINTER;
    CAutoLock lock(lock_);
    allocator_ = ComPtr<IMemAllocator>(allocator);
    readOnly_ = readOnly;
    return com::S_OK;
}

HRESULT CBaseInputPin::GetAllocatorRequirements(ALLOCATOR_PROPERTIES*)
{
    return com::E_NOTIMPL;
}

// Takes no lock; the two flags are atomic because flushing changes them on another thread.
// Flushing is tested before the run-time error, so a pin in both states answers S_FALSE. As that
// is a success code, callers must compare with S_OK.
HRESULT CBaseInputPin::CheckStreaming()
{
    if (!IsConnected())
        return VFW_E_NOT_CONNECTED;
    if (IsStopped())
        return VFW_E_WRONG_STATE;
    if (flushing_.load())
        return com::S_FALSE;
    if (runtimeError_.load())
        return VFW_E_RUNTIME_ERROR;
    return com::S_OK;
}

HRESULT CBaseInputPin::Receive(IMediaSample* sample)
{
    if (!sample)
        return com::E_POINTER;
    return Guarded("IMemInputPin::Receive", [&] {
        if (const HRESULT result = CheckStreaming(); result != com::S_OK)
            return result;
        // A type that passes is only checked here. CurrentMediaType stays as it was, so a derived
        // pin that supports format changes must apply the new type itself.
        CMediaType attached;
        if (sample->GetMediaType(&attached) == com::S_OK && CheckMediaType(attached) != com::S_OK) {
            // The abort reaches the graph before the renderers' completion, so that it
            // is what the run ends with.
            Filter()->NotifyEvent(EC_ERRORABORT, VFW_E_TYPE_NOT_ACCEPTED, 0);
            EndOfStream();
            // Set after EndOfStream, so an override of EndOfStream that asks CheckStreaming is not
            // turned away by this error.
            runtimeError_ = true;
            return VFW_E_INVALIDMEDIATYPE;
        }
        return com::S_OK;
    });
}

HRESULT CBaseInputPin::BeginFlush()
{
    CAutoLock lock(lock_);
    flushing_ = true;
    return com::S_OK;
}

HRESULT CBaseInputPin::EndFlush()
{
    CAutoLock lock(lock_);
    flushing_ = false;
    runtimeError_ = false;
    return com::S_OK;
}

// A sink that was set takes the message alone, and the connected pin is then not asked. Upstream,
// CBasePin::Notify answers E_NOTIMPL, so an output pin must override it for quality control to
// have an effect.
HRESULT CBaseInputPin::PassNotify(const Quality& quality)
{
    IBaseFilter* self = Filter();
    if (IQualityControl* sink = QualitySink())
        return sink->Notify(self, quality);
    IPin* connected = GetConnected();
    if (!connected)
        return VFW_E_NOT_FOUND;
    const ComPtr<IQualityControl> upstream = ComPtr<IPin>(connected).As<IQualityControl>();
    return upstream ? upstream->Notify(self, quality) : VFW_E_NOT_FOUND;
}

// Also runs after failed attempts, possibly with nothing to undo, so it must tolerate repeated
// calls: the second finds allocator_ empty.
HRESULT CBaseInputPin::BreakConnect()
{
    if (allocator_) {
        allocator_->Decommit();
        allocator_.Reset();
    }
    readOnly_ = false;
    return com::S_OK;
}

HRESULT CBaseInputPin::Inactive()
{
    // The flags are cleared before the allocator is looked at, so that a pin without one also
    // starts its next run without an old error or flush.
    runtimeError_ = false;
    flushing_ = false;
    if (!allocator_)
        return VFW_E_NO_ALLOCATOR;
    return allocator_->Decommit();
}

// --- CBaseOutputPin ----------------------------------------------------------------------

CBaseOutputPin::CBaseOutputPin(std::string_view name, CBaseFilter* filter, CCritSec* lock)
    : CBasePin(name, filter, lock, PINDIR_OUTPUT)
{
}

HRESULT CBaseOutputPin::EndOfStream()
{
    return com::E_UNEXPECTED;
}

HRESULT CBaseOutputPin::BeginFlush()
{
    return com::E_UNEXPECTED;
}

HRESULT CBaseOutputPin::EndFlush()
{
    return com::E_UNEXPECTED;
}

HRESULT CBaseOutputPin::CheckConnect(IPin* pin)
{
    if (const HRESULT result = CBasePin::CheckConnect(pin); com::Failed(result))
        return result;
    // Stored already at the check, because DecideAllocator needs it later and a pin without this
    // transport should be refused before any type is tried.
    input_ = ComPtr<IPin>(pin).As<IMemInputPin>();
    return input_ ? com::S_OK : VFW_E_NO_TRANSPORT;
}

// Runs after the input pin has accepted the connection, so that pin is ready to be asked for its
// allocator and told the choice.
HRESULT CBaseOutputPin::CompleteConnect(IPin*)
{
    return DecideAllocator(input_.Get(), allocator_.Put());
}

HRESULT CBaseOutputPin::DecideAllocator(IMemInputPin* input, IMemAllocator** allocator)
{
    *allocator = nullptr;
    ALLOCATOR_PROPERTIES required;
    // The result is not tested, since an input pin may have no requirements to state;
    // CBaseInputPin answers E_NOTIMPL.
    input->GetAllocatorRequirements(&required);

    ComPtr<IMemAllocator> offered;
    if (com::Succeeded(input->GetAllocator(offered.Put())) && offered) {
        // Each try works on a fresh copy, as DecideBufferSize may change the request. If 4 buffers
        // are required and the first try raises that to 8 before failing, the second starts from 4
        // again.
        ALLOCATOR_PROPERTIES request = required;
        if (com::Succeeded(DecideBufferSize(offered.Get(), &request)) &&
            com::Succeeded(input->NotifyAllocator(offered.Get(), false))) {
            *allocator = offered.Detach();
            return com::S_OK;
        }
    }
    // Reached when no allocator was offered, or when sizing it or announcing it failed. That
    // earlier failure is dropped; the caller sees only the result of this second try. On failure
    // the out pointer stays null.
    ComPtr<IMemAllocator> own = CMemAllocator::Create();
    ALLOCATOR_PROPERTIES request = required;
    HRESULT result = DecideBufferSize(own.Get(), &request);
    if (com::Succeeded(result))
        result = input->NotifyAllocator(own.Get(), false);
    if (com::Failed(result))
        return result;
    *allocator = own.Detach();
    return com::S_OK;
}

HRESULT CBaseOutputPin::BreakConnect()
{
    if (allocator_) {
        allocator_->Decommit();
        allocator_.Reset();
    }
    input_.Reset();
    return com::S_OK;
}

// An allocator gives out buffers only while committed, so this must succeed before
// GetDeliveryBuffer is used.
HRESULT CBaseOutputPin::Active()
{
    return allocator_ ? allocator_->Commit() : VFW_E_NO_ALLOCATOR;
}

HRESULT CBaseOutputPin::Inactive()
{
    return allocator_ ? allocator_->Decommit() : VFW_E_NO_ALLOCATOR;
}

HRESULT CBaseOutputPin::GetDeliveryBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* stop,
                                          std::uint32_t flags)
{
    if (!sample)
        return com::E_POINTER;
    *sample = nullptr;
    return allocator_ ? allocator_->GetBuffer(sample, start, stop, flags) : VFW_E_NO_ALLOCATOR;
}

// The receiving pin's answer comes back unchanged. A CBaseInputPin that is flushing gives S_FALSE,
// so a sender should go on only after S_OK.
HRESULT CBaseOutputPin::Deliver(IMediaSample* sample)
{
    return input_ ? input_->Receive(sample) : VFW_E_NOT_CONNECTED;
}

HRESULT CBaseOutputPin::DeliverEndOfStream()
{
    IPin* connected = GetConnected();
    return connected ? connected->EndOfStream() : VFW_E_NOT_CONNECTED;
}

HRESULT CBaseOutputPin::DeliverBeginFlush()
{
    IPin* connected = GetConnected();
    return connected ? connected->BeginFlush() : VFW_E_NOT_CONNECTED;
}

HRESULT CBaseOutputPin::DeliverEndFlush()
{
    IPin* connected = GetConnected();
    return connected ? connected->EndFlush() : VFW_E_NOT_CONNECTED;
}

HRESULT CBaseOutputPin::DeliverNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate)
{
    // The values are kept on this pin first, so CurrentStartTime and its companions are up to date
    // even when no pin is connected.
    NewSegment(start, stop, rate);
    IPin* connected = GetConnected();
    return connected ? connected->NewSegment(start, stop, rate) : VFW_E_NOT_CONNECTED;
}

// --- Enumerators -------------------------------------------------------------------------

CEnumPins::CEnumPins(std::vector<ComPtr<IPin>> pins) : Implements(nullptr), pins_(std::move(pins)) {}

// Gives as many pins as are left, each with a reference the caller must release. With 3 pins,
// position 2 and a count of 2, one pin is given, fetched is 1 and the answer is S_FALSE.
HRESULT CEnumPins::Next(std::uint32_t count, IPin** pins, std::uint32_t* fetched)
{
    if (!pins)
        return com::E_POINTER;
    std::uint32_t given = 0;
    while (given < count && position_ < pins_.size())
        pins[given++] = ComPtr<IPin>(pins_[position_++]).Detach();
    if (fetched)
        *fetched = given;
    return given == count ? com::S_OK : com::S_FALSE;
}

HRESULT CEnumPins::Skip(std::uint32_t count)
{
    const std::size_t left = pins_.size() - position_;
    // The step is cut to what is left, so position_ never passes the end and the subtraction above
    // cannot wrap. With 5 pins at position 3, Skip(4) moves to 5 and answers S_FALSE, while
    // Skip(2) reaches the same place with S_OK.
    position_ += std::min<std::size_t>(count, left);
    return count <= left ? com::S_OK : com::S_FALSE;
}

HRESULT CEnumPins::Reset()
{
    position_ = 0;
    return com::S_OK;
}

HRESULT CEnumPins::Clone(IEnumPins** copy)
{
    if (!copy)
        return com::E_POINTER;
    *copy = nullptr;
    return Guarded("IEnumPins::Clone", [&] {
        auto* clone = new CEnumPins(pins_);
        // The copy goes on from the current position, not from the start; after that the two move
        // independently.
        clone->position_ = position_;
        *copy = ComPtr<IEnumPins>(clone).Detach();
        return com::S_OK;
    });
}

CEnumMediaTypes::CEnumMediaTypes(std::vector<CMediaType> types) : Implements(nullptr), types_(std::move(types)) {}

HRESULT CEnumMediaTypes::Next(std::uint32_t count, CMediaType* types, std::uint32_t* fetched)
{
    if (!types)
        return com::E_POINTER;
    // Copying a type may allocate its format block and so throw, which is why this runs inside
    // Guarded while CEnumPins::Next, which copies only pointers, does not.
    return Guarded("IEnumMediaTypes::Next", [&] {
        std::uint32_t given = 0;
        while (given < count && position_ < types_.size())
            types[given++] = types_[position_++];
        if (fetched)
            *fetched = given;
        return given == count ? com::S_OK : com::S_FALSE;
    });
}

HRESULT CEnumMediaTypes::Skip(std::uint32_t count)
{
    const std::size_t left = types_.size() - position_;
    // Cut at the end as in CEnumPins::Skip, which keeps position_ within the list.
    position_ += std::min<std::size_t>(count, left);
    return count <= left ? com::S_OK : com::S_FALSE;
}

HRESULT CEnumMediaTypes::Reset()
{
    position_ = 0;
    return com::S_OK;
}

HRESULT CEnumMediaTypes::Clone(IEnumMediaTypes** copy)
{
    if (!copy)
        return com::E_POINTER;
    *copy = nullptr;
    return Guarded("IEnumMediaTypes::Clone", [&] {
        auto* clone = new CEnumMediaTypes(types_);
        clone->position_ = position_;
        *copy = ComPtr<IEnumMediaTypes>(clone).Detach();
        return com::S_OK;
    });
}

} // namespace dshow
