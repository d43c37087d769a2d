/*
 * Turns each sample that reaches an input pin into at most one sample on an output pin, with the
 * actual conversion left to a derived filter. The two pins are thin: they pass connection, type,
 * stream and quality calls to the filter, and the filter answers through the opposite pin. Samples
 * and end of stream travel downstream under the receive lock, while flushes travel under the
 * filter lock alone so that they can overtake a blocked sample. Pause and Stop pair StartStreaming
 * with StopStreaming through a flag that they change only with both locks held.
 */
#include "platform/dshow/transform.h"

#include "platform/dshow/guard.h"

namespace dshow {

// --- CTransformInputPin ------------------------------------------------------------------

CTransformInputPin::CTransformInputPin(std::string_view name, CTransformFilter* filter)
    : CBaseInputPin(name, filter, filter->FilterLock()), transformFilter_(filter)
{
}

HRESULT CTransformInputPin::QueryId(std::string* id)
{
    if (!id)
        return com::E_POINTER;
    return Guarded("IPin::QueryId", [&] {
        *id = "In";
        return com::S_OK;
    });
}

HRESULT CTransformInputPin::CheckConnect(IPin* pin)
{
    // The filter may veto first; only a failure code does so, and S_FALSE lets the base check go
    // on.
    if (const HRESULT result = transformFilter_->CheckConnect(PINDIR_INPUT, pin); com::Failed(result))
        return result;
    return CBaseInputPin::CheckConnect(pin);
}

HRESULT CTransformInputPin::BreakConnect()
{
    // The hook's result is dropped, so a filter can't prevent a disconnection and the base part
    // runs regardless.
    transformFilter_->BreakConnect(PINDIR_INPUT);
    return CBaseInputPin::BreakConnect();
}

HRESULT CTransformInputPin::CompleteConnect(IPin* receivePin)
{
    if (const HRESULT result = transformFilter_->CompleteConnect(PINDIR_INPUT, receivePin); com::Failed(result))
        return result;
    return CBaseInputPin::CompleteConnect(receivePin);
}

HRESULT CTransformInputPin::CheckMediaType(const CMediaType& type)
{
    // Compared with S_OK rather than tested for failure: S_FALSE from CheckInputType also refuses
    // the type.
    if (const HRESULT result = transformFilter_->CheckInputType(type); result != com::S_OK)
        return result;
    const CTransformOutputPin* output = transformFilter_->OutputPin();
    // With the output already connected, a new input type must also fit the output type in use, or
    // reconnecting the input would leave a pair that the filter can't convert.
    if (output && output->IsConnected())
        return transformFilter_->CheckTransform(type, output->CurrentMediaType());
    return com::S_OK;
}

HRESULT CTransformInputPin::SetMediaType(const CMediaType& type)
{
    if (const HRESULT result = CBaseInputPin::SetMediaType(type); com::Failed(result))
        return result;
    return transformFilter_->SetMediaType(PINDIR_INPUT, type);
}

HRESULT CTransformInputPin::Receive(IMediaSample* sample)
{
    return Guarded("IMemInputPin::Receive", [&] {
        CAutoLock lock(transformFilter_->ReceiveLock());
        HRESULT result = CBaseInputPin::Receive(sample);
        // Only S_OK lets the sample through. Another answer, S_FALSE included, goes back upstream
        // unchanged and the filter never sees the sample.
        if (result == com::S_OK)
            result = transformFilter_->Receive(sample);
        return result;
    });
}

HRESULT CTransformInputPin::EndOfStream()
{
    return Guarded("IPin::EndOfStream", [&] {
        // Waits for a Receive in progress, so the end of stream can't overtake the sample before
        // it.
        CAutoLock lock(transformFilter_->ReceiveLock());
        HRESULT result = CheckStreaming();
        if (result == com::S_OK)
            result = transformFilter_->EndOfStream();
        return result;
    });
}

HRESULT CTransformInputPin::BeginFlush()
{
    return Guarded("IPin::BeginFlush", [&] {
        // The receive lock is deliberately not taken: a Receive may hold it while blocked
        // downstream or waiting for a buffer, and this flush is what frees it.
        CAutoLock lock(lock_);
        const CTransformOutputPin* output = transformFilter_->OutputPin();
        if (!IsConnected() || !output || !output->IsConnected())
            return VFW_E_NOT_CONNECTED;
        // The pin starts flushing before downstream is told, so no new sample enters behind the
        // flush.
        if (const HRESULT result = CBaseInputPin::BeginFlush(); com::Failed(result))
            return result;
        return transformFilter_->BeginFlush();
    });
}

HRESULT CTransformInputPin::EndFlush()
{
    return Guarded("IPin::EndFlush", [&] {
        CAutoLock lock(lock_);
        const CTransformOutputPin* output = transformFilter_->OutputPin();
        if (!IsConnected() || !output || !output->IsConnected())
            return VFW_E_NOT_CONNECTED;
        // The reverse order of BeginFlush: downstream leaves the flush first, so that a sample
        // accepted by this pin doesn't meet a filter still flushing.
        if (const HRESULT result = transformFilter_->EndFlush(); com::Failed(result))
            return result;
        return CBaseInputPin::EndFlush();
    });
}

HRESULT CTransformInputPin::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate)
{
    return Guarded("IPin::NewSegment", [&] {
        CBasePin::NewSegment(start, stop, rate);
        return transformFilter_->NewSegment(start, stop, rate);
    });
}

// --- CTransformOutputPin -----------------------------------------------------------------

CTransformOutputPin::CTransformOutputPin(std::string_view name, CTransformFilter* filter)
    : CBaseOutputPin(name, filter, filter->FilterLock()), transformFilter_(filter)
{
}

HRESULT CTransformOutputPin::QueryId(std::string* id)
{
    if (!id)
        return com::E_POINTER;
    return Guarded("IPin::QueryId", [&] {
        *id = "Out";
        return com::S_OK;
    });
}

HRESULT CTransformOutputPin::CheckConnect(IPin* pin)
{
    if (const HRESULT result = transformFilter_->CheckConnect(PINDIR_OUTPUT, pin); com::Failed(result))
        return result;
    return CBaseOutputPin::CheckConnect(pin);
}

HRESULT CTransformOutputPin::BreakConnect()
{
    transformFilter_->BreakConnect(PINDIR_OUTPUT);
    return CBaseOutputPin::BreakConnect();
}

HRESULT CTransformOutputPin::CompleteConnect(IPin* receivePin)
{
    if (const HRESULT result = transformFilter_->CompleteConnect(PINDIR_OUTPUT, receivePin); com::Failed(result))
        return result;
    return CBaseOutputPin::CompleteConnect(receivePin);
}

HRESULT CTransformOutputPin::CheckMediaType(const CMediaType& type)
{
    const CTransformInputPin* input = transformFilter_->InputPin();
    // Output types are judged against the input's current type, so the input has to be connected
    // first.
    if (!input || !input->IsConnected())
        return com::E_UNEXPECTED;
    return transformFilter_->CheckTransform(input->CurrentMediaType(), type);
}

HRESULT CTransformOutputPin::SetMediaType(const CMediaType& type)
{
    if (const HRESULT result = CBaseOutputPin::SetMediaType(type); com::Failed(result))
        return result;
    return transformFilter_->SetMediaType(PINDIR_OUTPUT, type);
}

HRESULT CTransformOutputPin::GetMediaType(int position, CMediaType* type)
{
    const CTransformInputPin* input = transformFilter_->InputPin();
    // A success code: an enumeration of types simply ends at once, with an empty list.
    if (!input || !input->IsConnected())
        return VFW_S_NO_MORE_ITEMS;
    return transformFilter_->GetMediaType(position, type);
}

HRESULT CTransformOutputPin::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request)
{
    return transformFilter_->DecideBufferSize(allocator, request);
}

HRESULT CTransformOutputPin::Notify(IBaseFilter*, const Quality& quality)
{
    return Guarded("IQualityControl::Notify", [&] {
        const HRESULT result = transformFilter_->AlterQuality(quality);
        // S_FALSE means the filter didn't handle the message. S_OK or an error ends it here.
        if (result != com::S_FALSE)
            return result;
        CTransformInputPin* input = transformFilter_->InputPin();
        return input ? input->PassNotify(quality) : VFW_E_NOT_FOUND;
    });
}

// --- CTransformFilter --------------------------------------------------------------------

CTransformFilter::CTransformFilter(std::string_view name, com::IUnknown* outer, const Guid& clsid)
    : CBaseFilter(name, outer, &filterLock_, clsid)
{
}

CTransformFilter::~CTransformFilter() = default;

int CTransformFilter::GetPinCount()
{
    return 2;
}

// Creates the pins on demand, so InputPin() and OutputPin() may be null until the first call. The
// filter keeps ownership and the returned pointer carries no added reference. Positions other than
// 0 and 1 give null.
CBasePin* CTransformFilter::GetPin(int n)
{
    CAutoLock lock(&filterLock_);
    if (!input_ || !output_) {
        try {
            input_ = std::make_unique<CTransformInputPin>("Input", this);
            output_ = std::make_unique<CTransformOutputPin>("Output", this);
        } catch (const std::bad_alloc&) {
            // If the second allocation fails, the first pin is dropped too, so the pins exist as a
            // pair and the next call starts afresh.
            input_.reset();
            output_.reset();
            return nullptr;
        }
    }
    switch (n) {
    case 0:
        return input_.get();
    case 1:
        return output_.get();
    default:
        return nullptr;
    }
}

HRESULT CTransformFilter::Stop()
{
    return Guarded("IMediaFilter::Stop", [&] {
        CAutoLock filterLock(&filterLock_);
        if (IsStopped())
            return com::S_OK;
        // First every allocator is decommitted, which wakes a Receive waiting for a
        // buffer, so that the receive lock comes free.
        const HRESULT stopped = CBaseFilter::Stop();
        CAutoLock receiveLock(&receiveLock_);
        HRESULT result = com::S_OK;
        // False when the filter was paused with a pin unconnected: StartStreaming never ran, so
        // StopStreaming must not.
        if (streaming_) {
            streaming_ = false;
            result = StopStreaming();
        }
        // Lets the next pause from the stopped state announce the end of stream again.
        eosDelivered_ = false;
        // A failure of the base Stop outranks that of StopStreaming, which has run in either case.
        return com::Failed(stopped) ? stopped : result;
    });
}

HRESULT CTransformFilter::Pause()
{
    return Guarded("IMediaFilter::Pause", [&] {
        CAutoLock filterLock(&filterLock_);
        if (State() == State_Paused)
            return com::S_OK;
        if (!input_ || !input_->IsConnected()) {
            // Nothing will come in: downstream learns so at once.
            if (output_ && output_->IsConnected() && !eosDelivered_) {
                output_->DeliverEndOfStream();
                eosDelivered_ = true;
            }
            // Sets the state directly, without CBaseFilter::Pause and without StartStreaming.
            SetState(State_Paused);
            return com::S_OK;
        }
        if (!output_ || !output_->IsConnected()) {
            SetState(State_Paused);
            return com::S_OK;
        }
        // Coming from the running state, streaming is already on and StartStreaming isn't
        // repeated. If it fails here, the filter stays stopped and streaming_ stays false.
        if (IsStopped()) {
            CAutoLock receiveLock(&receiveLock_);
            if (const HRESULT result = StartStreaming(); com::Failed(result))
                return result;
            streaming_ = true;
        }
        const HRESULT result = CBaseFilter::Pause();
        // Undoes StartStreaming when the base Pause left the filter stopped. A later Stop would
        // return early on IsStopped() and never call StopStreaming. After a failed change from
        // running to paused, the state isn't stopped and streaming goes on.
        if (com::Failed(result) && streaming_ && IsStopped()) {
            CAutoLock receiveLock(&receiveLock_);
            streaming_ = false;
            StopStreaming();
        }
        return result;
    });
}

// On success the caller owns the reference placed in `output`; on failure nothing is stored there.
// May block until the allocator has a free buffer.
HRESULT CTransformFilter::InitializeOutputSample(IMediaSample* input, IMediaSample** output)
{
    ComPtr<IMediaSample> sample;
    if (const HRESULT result = output_->GetDeliveryBuffer(sample.Put(), nullptr, nullptr, 0); com::Failed(result))
        return result;
    REFERENCE_TIME start = 0;
    REFERENCE_TIME stop = 0;
    // Two success codes matter: S_OK with start 0 and stop 400000 copies both, while
    // VFW_S_NO_STOP_TIME copies the start and passes null for the stop.
    const HRESULT timed = input->GetTime(&start, &stop);
    if (timed == com::S_OK)
        sample->SetTime(&start, &stop);
    else if (timed == VFW_S_NO_STOP_TIME)
        sample->SetTime(&start, nullptr);
    // S_FALSE is the "no" answer and is also a success code, so only an exact S_OK counts as true.
    sample->SetSyncPoint(input->IsSyncPoint() == com::S_OK);
    sample->SetDiscontinuity(input->IsDiscontinuity() == com::S_OK);
    *output = sample.Detach();
    return com::S_OK;
}

HRESULT CTransformFilter::Receive(IMediaSample* sample)
{
    ComPtr<IMediaSample> output;
    if (const HRESULT result = InitializeOutputSample(sample, output.Put()); com::Failed(result))
        return result;
    const HRESULT result = Transform(sample, output.Get());
    if (result == com::S_OK)
        return output_->Deliver(output.Get());
    // A dropped sample is reported as S_OK, because S_FALSE from Receive would tell upstream to
    // stop sending. The unused output buffer is released on return.
    return com::Failed(result) ? result : com::S_OK;
}

// Not pure virtual, so a filter that overrides Receive needn't supply it. With the Receive above,
// this default fails each sample.
HRESULT CTransformFilter::Transform(IMediaSample*, IMediaSample*)
{
    return com::E_UNEXPECTED;
}

HRESULT CTransformFilter::StartStreaming()
{
    return com::S_OK;
}

HRESULT CTransformFilter::StopStreaming()
{
    return com::S_OK;
}

// Runs under the receive lock. A filter that holds back samples can override this to deliver them
// before passing the end of stream on.
HRESULT CTransformFilter::EndOfStream()
{
    return output_ ? output_->DeliverEndOfStream() : com::S_OK;
}

// Called with the filter lock but not the receive lock. An override that waits for the receive
// lock before passing the flush on could deadlock with a Receive blocked downstream.
HRESULT CTransformFilter::BeginFlush()
{
    return output_ ? output_->DeliverBeginFlush() : com::S_OK;
}

HRESULT CTransformFilter::EndFlush()
{
    return output_ ? output_->DeliverEndFlush() : com::S_OK;
}

HRESULT CTransformFilter::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate)
{
    return output_ ? output_->DeliverNewSegment(start, stop, rate) : com::S_OK;
}

// Since S_FALSE is the default, each quality message goes on through the input pin's PassNotify
// unless a derived filter handles it.
HRESULT CTransformFilter::AlterQuality(const Quality&)
{
    return com::S_FALSE;
}

HRESULT CTransformFilter::CheckConnect(PIN_DIRECTION, IPin*)
{
    return com::S_OK;
}

HRESULT CTransformFilter::BreakConnect(PIN_DIRECTION)
{
    return com::S_OK;
}

HRESULT CTransformFilter::CompleteConnect(PIN_DIRECTION, IPin*)
{
    return com::S_OK;
}

HRESULT CTransformFilter::SetMediaType(PIN_DIRECTION, const CMediaType&)
{
    return com::S_OK;
}

} // namespace dshow
