// The pin base classes: CBasePin (connection and media type agreement), CBaseInputPin
// (IMemInputPin: allocator offer, flushing, sample checks) and CBaseOutputPin
// (allocator decision and delivery downstream).
//
// Locks: connection changes and flushing take the filter lock given to the
// constructor; the streaming calls (Receive, Deliver*) take none here, so that a
// filter decides what its streaming thread holds.
#pragma once

#include "platform/dshow/filter.h"

#include <atomic>
#include <string>
#include <string_view>
#include <vector>

namespace dshow {

class CBasePin : public com::Implements<IPin, IQualityControl> {
public:
    // The pin is part of its filter: these go to the filter.
    std::uint32_t AddRef() override;
    std::uint32_t Release() override;

    // IPin. Connect and ReceiveConnection (under the filter lock, only while stopped)
    // answer VFW_E_ALREADY_CONNECTED, VFW_E_NOT_STOPPED, VFW_E_INVALID_DIRECTION,
    // VFW_E_TYPE_NOT_ACCEPTED when no type was accepted (both pins stay unconnected), or
    // the failure of CheckConnect/CompleteConnect (an allocator that cannot be agreed).
    // Connect tries a complete `type` alone; else this pin's GetMediaType types in order,
    // then the receiving pin's, each that matches `type` where it is set.
    HRESULT Connect(IPin* receivePin, const CMediaType* type) override;
    HRESULT ReceiveConnection(IPin* connector, const CMediaType& type) override;
    HRESULT Disconnect() override;
    // These two take no lock (connections change only while stopped), so a streaming
    // thread may ask them.
    HRESULT ConnectedTo(IPin** pin) override;
    HRESULT ConnectionMediaType(CMediaType* type) override;
    HRESULT QueryPinInfo(PIN_INFO* info) override;
    HRESULT QueryDirection(PIN_DIRECTION* direction) override;
    // The pin's name.
    HRESULT QueryId(std::string* id) override;
    HRESULT QueryAccept(const CMediaType& type) override;
    // The types GetMediaType gives at this moment.
    HRESULT EnumMediaTypes(IEnumMediaTypes** types) override;
    HRESULT EndOfStream() override;                                                        // S_OK
    HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override; // kept

    // IQualityControl: E_NOTIMPL here; SetSink keeps the sink (no reference).
    HRESULT Notify(IBaseFilter* sender, const Quality& quality) override;
    HRESULT SetSink(IQualityControl* sink) override;

    // --- Steps a pin class overrides ---------------------------------------------------
    // S_OK when the pin accepts `type`; anything else refuses it.
    virtual HRESULT CheckMediaType(const CMediaType& type) = 0;
    // The type at `position` (from 0) that the pin prefers; VFW_S_NO_MORE_ITEMS past the
    // last. This one offers none.
    virtual HRESULT GetMediaType(int position, CMediaType* type);
    // The agreed type; this one keeps it as the connection type.
    virtual HRESULT SetMediaType(const CMediaType& type);
    // Before a connection: this one refuses a pin of the same direction.
    virtual HRESULT CheckConnect(IPin* pin);
    // After the type is agreed (an output pin decides the allocator here).
    virtual HRESULT CompleteConnect(IPin* receivePin);
    // When a connection ends or a connection attempt fails.
    virtual HRESULT BreakConnect();
    // State changes of the filter, for connected pins.
    virtual HRESULT Active();
    virtual HRESULT Inactive();
    virtual HRESULT Run(REFERENCE_TIME start);

    bool IsConnected() const { return static_cast<bool>(connected_); }
    // The pin connected to, without a new reference; null when not connected.
    IPin* GetConnected() const { return connected_.Get(); }
    const CMediaType& CurrentMediaType() const { return type_; }
    bool IsStopped() const { return filter_->IsStopped(); }
    const std::string& Name() const { return name_; }
    PIN_DIRECTION Direction() const { return direction_; }
    CBaseFilter* Filter() const { return filter_; }

    REFERENCE_TIME CurrentStartTime() const { return segmentStart_; }
    REFERENCE_TIME CurrentStopTime() const { return segmentStop_; }
    double CurrentRate() const { return segmentRate_; }

protected:
    CBasePin(std::string_view name, CBaseFilter* filter, CCritSec* lock, PIN_DIRECTION direction);
    ~CBasePin() override = default;

    // IUnknown is the pin's IPin part, whose references are the filter's.
    HRESULT NonDelegatingQueryInterface(const Guid& iid, void** out) override;

    // The quality sink set through SetSink, or null.
    IQualityControl* QualitySink() const { return qualitySink_; }

    CCritSec* const lock_;

private:
    // Tries one type: both sides check it, then CompleteConnect.
    HRESULT AttemptConnection(IPin* receivePin, const CMediaType& type);
    // Tries the candidates in order until one connects.
    HRESULT AgreeMediaType(IPin* receivePin, const CMediaType* type);
    void DisconnectInternal();

    const std::string name_;
    CBaseFilter* const filter_;
    const PIN_DIRECTION direction_;
    ComPtr<IPin> connected_;
    CMediaType type_;
    REFERENCE_TIME segmentStart_ = 0;
    REFERENCE_TIME segmentStop_ = INT64_MAX;
    double segmentRate_ = 1.0;
    IQualityControl* qualitySink_ = nullptr;
};

class CBaseInputPin : public CBasePin, public IMemInputPin {
public:
    HRESULT QueryInterface(const Guid& iid, void** out) override { return CBasePin::QueryInterface(iid, out); }
    std::uint32_t AddRef() override { return CBasePin::AddRef(); }
    std::uint32_t Release() override { return CBasePin::Release(); }

    // IMemInputPin
    // A CMemAllocator of the pin's own, made on the first call.
    HRESULT GetAllocator(IMemAllocator** allocator) override;
    HRESULT NotifyAllocator(IMemAllocator* allocator, bool readOnly) override;
    HRESULT GetAllocatorRequirements(ALLOCATOR_PROPERTIES* properties) override; // E_NOTIMPL
    // CheckStreaming, then the attached type, if any, must pass CheckMediaType: when it
    // does not, the stream ends (EC_ERRORABORT with VFW_E_TYPE_NOT_ACCEPTED, EndOfStream)
    // and the answer is VFW_E_INVALIDMEDIATYPE; later samples get VFW_E_RUNTIME_ERROR
    // until the filter stops or a flush ends. A derived pin calls this first and
    // handles the sample when it answers S_OK.
    HRESULT Receive(IMediaSample* sample) override;

    // IPin, under the filter lock: the flushing flag.
    HRESULT BeginFlush() override;
    HRESULT EndFlush() override; // also clears a run-time error

    // S_OK when a sample may be handled now; VFW_E_NOT_CONNECTED, VFW_E_WRONG_STATE
    // (stopped), S_FALSE (flushing) or VFW_E_RUNTIME_ERROR otherwise.
    HRESULT CheckStreaming();
    bool IsFlushing() const { return flushing_.load(); }
    bool IsReadOnly() const { return readOnly_; }
    // Passes a quality message to the connected output pin (or the sink set).
    HRESULT PassNotify(const Quality& quality);

    HRESULT BreakConnect() override; // decommits and drops the allocator
    HRESULT Inactive() override;     // decommits the allocator; VFW_E_NO_ALLOCATOR without one

protected:
    CBaseInputPin(std::string_view name, CBaseFilter* filter, CCritSec* lock);

    HRESULT NonDelegatingQueryInterface(const Guid& iid, void** out) override;

    // The allocator in use, or empty.
    ComPtr<IMemAllocator> Allocator() const { return allocator_; }

private:
    ComPtr<IMemAllocator> allocator_;
    bool readOnly_ = false;
    std::atomic<bool> flushing_{false};
    std::atomic<bool> runtimeError_{false};
};

class CBaseOutputPin : public CBasePin {
public:
    // IPin: wrong direction for these, E_UNEXPECTED.
    HRESULT EndOfStream() override;
    HRESULT BeginFlush() override;
    HRESULT EndFlush() override;

    // The buffer requirements on `allocator`: call its SetProperties with what the
    // connection needs (`request` holds what the input pin asked for) and check the grant.
    virtual HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) = 0;
    // The input pin's allocator when it offers one and DecideBufferSize and
    // NotifyAllocator succeed with it; else a CMemAllocator of this pin's own.
    virtual HRESULT DecideAllocator(IMemInputPin* input, IMemAllocator** allocator);

    // A buffer from the allocator (waits for a free one unless AM_GBF_NOWAIT);
    // VFW_E_NO_ALLOCATOR when not connected, VFW_E_NOT_COMMITTED once stopping.
    HRESULT GetDeliveryBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* stop,
                              std::uint32_t flags);
    // Hand a sample, an end of stream, a flush or a new segment to the connected pin;
    // VFW_E_NOT_CONNECTED when not connected.
    HRESULT Deliver(IMediaSample* sample);
    HRESULT DeliverEndOfStream();
    HRESULT DeliverBeginFlush();
    HRESULT DeliverEndFlush();
    HRESULT DeliverNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate);

    HRESULT CheckConnect(IPin* pin) override;         // also needs IMemInputPin (VFW_E_NO_TRANSPORT)
    HRESULT CompleteConnect(IPin* receivePin) override; // DecideAllocator
    HRESULT BreakConnect() override;                  // decommits and drops allocator and input pin
    HRESULT Active() override;                        // commits the allocator
    HRESULT Inactive() override;                      // decommits it

    // The allocator in use, or empty.
    ComPtr<IMemAllocator> Allocator() const { return allocator_; }
    // The connected pin's transport, or null.
    IMemInputPin* ConnectedInput() const { return input_.Get(); }

protected:
    CBaseOutputPin(std::string_view name, CBaseFilter* filter, CCritSec* lock);

private:
    ComPtr<IMemAllocator> allocator_;
    ComPtr<IMemInputPin> input_;
};

// Snapshot enumerators.
class CEnumPins final : public com::Implements<IEnumPins> {
public:
    explicit CEnumPins(std::vector<ComPtr<IPin>> pins);
    HRESULT Next(std::uint32_t count, IPin** pins, std::uint32_t* fetched) override;
    HRESULT Skip(std::uint32_t count) override;
    HRESULT Reset() override;
    HRESULT Clone(IEnumPins** copy) override;

private:
    std::vector<ComPtr<IPin>> pins_;
    std::size_t position_ = 0;
};

class CEnumMediaTypes final : public com::Implements<IEnumMediaTypes> {
public:
    explicit CEnumMediaTypes(std::vector<CMediaType> types);
    HRESULT Next(std::uint32_t count, CMediaType* types, std::uint32_t* fetched) override;
    HRESULT Skip(std::uint32_t count) override;
    HRESULT Reset() override;
    HRESULT Clone(IEnumMediaTypes** copy) override;

private:
    std::vector<CMediaType> types_;
    std::size_t position_ = 0;
};

} // namespace dshow
