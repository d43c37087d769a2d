// CBaseFilter: the state, clock, graph membership and pin enumeration that every
// filter shares. A filter derives from it, supplies its lock and its pins (GetPinCount,
// GetPin) and overrides the state changes when it streams on its own thread.
//
// COM identity: the filter is one object; its pins are parts of it whose AddRef and
// Release go to the filter, so a pin reference keeps the filter alive. To answer a
// further interface (a private control interface), derive from it as well, override
// NonDelegatingQueryInterface for its id, and forward QueryInterface, AddRef and
// Release to CBaseFilter's, which cover the new base's slots:
//   HRESULT QueryInterface(const Guid& iid, void** out) override { return CBaseFilter::QueryInterface(iid, out); }
//   std::uint32_t AddRef() override { return CBaseFilter::AddRef(); }
//   std::uint32_t Release() override { return CBaseFilter::Release(); }
#pragma once

#include "platform/dshow/interfaces.h"
#include "platform/dshow/lock.h"

#include <atomic>
#include <mutex>
#include <string>
#include <string_view>

namespace dshow {

class CBasePin;
struct FilterSetup;

class CBaseFilter : public com::Implements<IBaseFilter, IAMovieSetup> {
public:
    // IPersist
    HRESULT GetClassID(Guid* clsid) override;

    // IMediaFilter. The base state changes, under the filter lock:
    // Stop: the state becomes State_Stopped first (so that streaming threads and timers
    //   see it at once), then every connected pin gets Inactive (its allocator is
    //   decommitted, which wakes waiting GetBuffer calls).
    // Pause: from State_Stopped every connected pin gets Active (allocators committed);
    //   when one fails, those already active get Inactive again and the failure is answered.
    // Run: keeps `start`, pauses first when stopped, then Run on every connected pin.
    HRESULT Stop() override;
    HRESULT Pause() override;
    HRESULT Run(REFERENCE_TIME start) override;
    // Reads the state atomically and takes no lock, so a timer or streaming thread may
    // ask it while another thread holds the filter lock to stop and waits for that thread.
    HRESULT GetState(std::uint32_t timeoutMs, FILTER_STATE* state) override;
    HRESULT SetSyncSource(IReferenceClock* clock) override;
    HRESULT GetSyncSource(IReferenceClock** clock) override;

    // IBaseFilter
    HRESULT EnumPins(IEnumPins** pins) override;
    HRESULT FindPin(std::string_view id, IPin** pin) override;
    HRESULT QueryFilterInfo(FILTER_INFO* info) override;
    HRESULT JoinFilterGraph(IFilterGraph* graph, std::string_view name) override;
    HRESULT QueryVendorInfo(std::string* info) override; // E_NOTIMPL

    // IAMovieSetup: writes or removes GetSetupData() (setup.h); S_FALSE without setup data.
    HRESULT Register() override;
    HRESULT Unregister() override;

    // The pins, numbered from 0; GetPin may answer null (and create pins on first use).
    virtual int GetPinCount() = 0;
    virtual CBasePin* GetPin(int n) = 0;
    virtual const FilterSetup* GetSetupData() { return nullptr; }

    FILTER_STATE State() const { return state_.load(); }
    bool IsStopped() const { return State() == State_Stopped; }
    bool IsActive() const { return State() != State_Stopped; }
    CCritSec* FilterLock() const { return lock_; }

    // Stream time: reference clock time minus the start time Run was given.
    // VFW_E_NO_CLOCK without a clock. Takes no filter lock.
    HRESULT StreamTime(REFERENCE_TIME* time);
    REFERENCE_TIME StartTime() const { return start_.load(); }
    ComPtr<IReferenceClock> Clock() const;

    // The graph the filter is in (no reference held), or null.
    IFilterGraph* Graph() const { return graph_.load(); }
    // Sends an event to the graph; S_FALSE when the filter is in no graph. An
    // EC_COMPLETE or EC_RENDERER_RESUMED carries this filter as param2, as the graph counts renderers by it.
    HRESULT NotifyEvent(std::int32_t code, std::intptr_t param1, std::intptr_t param2);
    // Shows a message through the graph's IMessagePrompter (never blocks);
    // E_NOINTERFACE when the filter is in no graph or the graph shows none.
    HRESULT ShowMessage(std::string_view text, std::string_view caption, MessageKind kind);

protected:
    // `lock`: the filter lock, owned by the derived class and alive as long as this object.
    CBaseFilter(std::string_view name, com::IUnknown* outer, CCritSec* lock, const Guid& clsid);
    ~CBaseFilter() override;

    // Also answers IMediaFilter and IPersist (the filter interface).
    HRESULT NonDelegatingQueryInterface(const Guid& iid, void** out) override;

    void SetState(FILTER_STATE state) { state_.store(state); }

private:
    CCritSec* lock_;
    const Guid clsid_;
    std::string name_; // under the filter lock
    std::atomic<FILTER_STATE> state_{State_Stopped};
    std::atomic<REFERENCE_TIME> start_{0};
    mutable std::mutex clockMutex_; // never the filter lock: streaming threads read the clock
    ComPtr<IReferenceClock> clock_;
    std::atomic<IFilterGraph*> graph_{nullptr};
    std::atomic<IMediaEventSink*> sink_{nullptr};
};

} // namespace dshow
