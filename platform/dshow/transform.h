// CTransformFilter: a filter with one input and one output pin (a derived filter may
// add more) whose input samples become output samples on the upstream streaming thread.
//
// Two locks: the filter lock (state changes, connections, flushing) and the receive
// lock (held while a sample, end of stream or flush end is handled: Receive,
// EndOfStream, StartStreaming, StopStreaming). Whoever needs both takes the filter
// lock first.
//
// Stop: the state becomes State_Stopped and every connected pin gets Inactive (the
// allocators are decommitted) before the receive lock is taken. A Receive that waits
// in GetDeliveryBuffer for a buffer the downstream filter still holds thus gets
// VFW_E_NOT_COMMITTED and returns, instead of holding the receive lock that Stop
// waits for. Only then does StopStreaming run, under both locks.
#pragma once

#include "platform/dshow/pins.h"

#include <memory>

namespace dshow {

class CTransformFilter;

// The input pin; its id is "In". It checks types through the filter (CheckInputType,
// and CheckTransform against the output's type when the output is connected) and
// hands the stream to the filter under the receive lock.
class CTransformInputPin : public CBaseInputPin {
public:
    CTransformInputPin(std::string_view name, CTransformFilter* filter);

    HRESULT QueryId(std::string* id) override;

    HRESULT CheckConnect(IPin* pin) override;
    HRESULT BreakConnect() override;
    HRESULT CompleteConnect(IPin* receivePin) override;
    HRESULT CheckMediaType(const CMediaType& type) override;
    HRESULT SetMediaType(const CMediaType& type) override;

    // Under the receive lock: CBaseInputPin::Receive, then the filter's Receive.
    HRESULT Receive(IMediaSample* sample) override;
    // Under the receive lock: CheckStreaming, then the filter's EndOfStream.
    HRESULT EndOfStream() override;
    // Under the filter lock, both pins connected (else VFW_E_NOT_CONNECTED): the
    // flushing flag is set, then the filter's BeginFlush.
    HRESULT BeginFlush() override;
    // Under the filter lock: the filter's EndFlush, then the flag is cleared.
    HRESULT EndFlush() override;
    // Kept on the pin, then the filter's NewSegment.
    HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;

protected:
    CTransformFilter* const transformFilter_;
};

// The output pin; its id is "Out". It offers the filter's GetMediaType (nothing
// while the input is unconnected), checks with CheckTransform and asks the filter's
// DecideBufferSize. Quality messages go to AlterQuality and, when that answers
// S_FALSE, upstream.
class CTransformOutputPin : public CBaseOutputPin {
public:
    CTransformOutputPin(std::string_view name, CTransformFilter* filter);

    HRESULT QueryId(std::string* id) override;

    HRESULT CheckConnect(IPin* pin) override;
    HRESULT BreakConnect() override;
    HRESULT CompleteConnect(IPin* receivePin) override;
    // E_UNEXPECTED while the input is unconnected.
    HRESULT CheckMediaType(const CMediaType& type) override;
    HRESULT SetMediaType(const CMediaType& type) override;
    HRESULT GetMediaType(int position, CMediaType* type) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;

    HRESULT Notify(IBaseFilter* sender, const Quality& quality) override;

protected:
    CTransformFilter* const transformFilter_;
};

class CTransformFilter : public CBaseFilter {
public:
    // Pins "Input" (0) and "Output" (1), made at the first call. A filter with other
    // pins overrides both and creates input_ and output_ itself.
    int GetPinCount() override;
    CBasePin* GetPin(int n) override;

    // See the top of this file.
    HRESULT Stop() override;
    // From State_Stopped with both pins connected: StartStreaming (under the receive
    // lock), then CBaseFilter::Pause. With the input unconnected, an end of stream
    // goes downstream once instead.
    HRESULT Pause() override;

    // --- Steps a transform filter overrides ------------------------------------------
    // S_OK when the input pin may take `type`.
    virtual HRESULT CheckInputType(const CMediaType& type) = 0;
    // S_OK when `output` may go with `input`.
    virtual HRESULT CheckTransform(const CMediaType& input, const CMediaType& output) = 0;
    // The output types, from position 0; VFW_S_NO_MORE_ITEMS past the last.
    virtual HRESULT GetMediaType(int position, CMediaType* type) = 0;
    // SetProperties on `allocator` for the output connection (see CBaseOutputPin).
    virtual HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) = 0;

    // One output sample per input sample: InitializeOutputSample, Transform, then the
    // output goes downstream when Transform answered S_OK (S_FALSE: dropped).
    virtual HRESULT Receive(IMediaSample* sample);
    // Fills `output` from `input` for the Receive above; E_UNEXPECTED unless overridden.
    virtual HRESULT Transform(IMediaSample* input, IMediaSample* output);
    // Called under the filter lock and the receive lock when streaming starts and stops.
    virtual HRESULT StartStreaming();
    virtual HRESULT StopStreaming();
    // Stream events from the input pin; these pass them downstream.
    virtual HRESULT EndOfStream();
    virtual HRESULT BeginFlush();
    virtual HRESULT EndFlush();
    virtual HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate);
    // A quality message from downstream: S_FALSE passes it upstream (this one does).
    virtual HRESULT AlterQuality(const Quality& quality);
    // Connection hooks of both pins; S_OK here.
    virtual HRESULT CheckConnect(PIN_DIRECTION direction, IPin* pin);
    virtual HRESULT BreakConnect(PIN_DIRECTION direction);
    virtual HRESULT CompleteConnect(PIN_DIRECTION direction, IPin* receivePin);
    virtual HRESULT SetMediaType(PIN_DIRECTION direction, const CMediaType& type);

    // An output sample with the input's times, sync point and discontinuity.
    HRESULT InitializeOutputSample(IMediaSample* input, IMediaSample** output);

    CTransformInputPin* InputPin() const { return input_.get(); }
    CTransformOutputPin* OutputPin() const { return output_.get(); }
    CCritSec* ReceiveLock() { return &receiveLock_; }

protected:
    CTransformFilter(std::string_view name, com::IUnknown* outer, const Guid& clsid);
    ~CTransformFilter() override;

    CCritSec filterLock_;
    CCritSec receiveLock_;
    std::unique_ptr<CTransformInputPin> input_;
    std::unique_ptr<CTransformOutputPin> output_;

private:
    bool streaming_ = false;    // StartStreaming succeeded and StopStreaming is due
    bool eosDelivered_ = false; // the end of stream of a pause without input was sent
};

} // namespace dshow
