/*
 * Moves a filter between stopped, paused and running by walking its connected pins, and answers
 * for its clock, pins, name and graph. State changes, pin walks and joining a graph run under the
 * filter lock, while the state, start time and graph pointers are atomics and the clock has its
 * own mutex, so streaming threads can read them without that lock. NotifyEvent and ShowMessage
 * reach the graph through the pointers JoinFilterGraph stored.
 */
#include "platform/dshow/filter.h"

#include "platform/dshow/guard.h"
#include "platform/dshow/pins.h"
#include "platform/dshow/setup.h"

#include <vector>

namespace dshow {

CBaseFilter::CBaseFilter(std::string_view name, com::IUnknown* outer, CCritSec* lock, const Guid& clsid)
    : Implements(outer), lock_(lock), clsid_(clsid), name_(name)
{
}

CBaseFilter::~CBaseFilter() = default;

HRESULT CBaseFilter::NonDelegatingQueryInterface(const Guid& iid, void** out)
{
    // Both are bases of IBaseFilter and not named in the Implements list, so they are matched here
    // and served by the IBaseFilter pointer.
    if (iid == IID_IMediaFilter || iid == IID_IPersist)
        return com::GetInterface(static_cast<IBaseFilter*>(this), out);
    return Implements::NonDelegatingQueryInterface(iid, out);
}

HRESULT CBaseFilter::GetClassID(Guid* clsid)
{
    if (!clsid)
        return com::E_POINTER;
    *clsid = clsid_;
    return com::S_OK;
}

// A failing pin does not end the walk: the remaining pins still get Inactive, and the first
// failure is returned. The filter counts as stopped even then, so a second Stop returns S_OK
// without touching the pins.
HRESULT CBaseFilter::Stop()
{
    return Guarded("IMediaFilter::Stop", [&] {
        CAutoLock lock(lock_);
        if (IsStopped())
            return com::S_OK;
        SetState(State_Stopped);
        HRESULT outcome = com::S_OK;
        for (int i = 0; i < GetPinCount(); ++i) {
            CBasePin* pin = GetPin(i);
            if (pin && pin->IsConnected()) {
                const HRESULT result = pin->Inactive();
                if (com::Failed(result) && com::Succeeded(outcome))
                    outcome = result;
            }
        }
        return outcome;
    });
}

// From running, only the state changes and the pins are left alone. From stopped, the state stays
// State_Stopped while the pins become active, so a pin that asks the filter in Active still sees
// it stopped, and a failure needs no state to be restored.
HRESULT CBaseFilter::Pause()
{
    return Guarded("IMediaFilter::Pause", [&] {
        CAutoLock lock(lock_);
        if (IsStopped()) {
            std::vector<CBasePin*> active;
            for (int i = 0; i < GetPinCount(); ++i) {
                CBasePin* pin = GetPin(i);
                if (!pin || !pin->IsConnected())
                    continue;
                if (const HRESULT result = pin->Active(); com::Failed(result)) {
                    for (CBasePin* done : active)
                        done->Inactive();
                    return result;
                }
                active.push_back(pin);
            }
        }
        SetState(State_Paused);
        return com::S_OK;
    });
}

HRESULT CBaseFilter::Run(REFERENCE_TIME start)
{
    return Guarded("IMediaFilter::Run", [&] {
        CAutoLock lock(lock_);
        start_.store(start);
        if (IsStopped()) {
            // Pause takes the filter lock again on this thread, so the lock must be recursive. The
            // call is virtual and runs a derived filter's override.
            if (const HRESULT result = Pause(); com::Failed(result))
                return result;
        }
        for (int i = 0; i < GetPinCount(); ++i) {
            CBasePin* pin = GetPin(i);
            if (pin && pin->IsConnected()) {
                if (const HRESULT result = pin->Run(start); com::Failed(result))
                    return result;
            }
        }
        // Set only after the connected pins have accepted the start time; a failure above leaves
        // the filter paused if it came from stopped.
        SetState(State_Running);
        return com::S_OK;
    });
}

// The timeout is ignored: the current state is answered at once.
HRESULT CBaseFilter::GetState(std::uint32_t, FILTER_STATE* state)
{
    if (!state)
        return com::E_POINTER;
    *state = State();
    return com::S_OK;
}

HRESULT CBaseFilter::SetSyncSource(IReferenceClock* clock)
{
    std::lock_guard lock(clockMutex_);
    clock_ = ComPtr<IReferenceClock>(clock);
    return com::S_OK;
}

HRESULT CBaseFilter::GetSyncSource(IReferenceClock** clock)
{
    if (!clock)
        return com::E_POINTER;
    *clock = Clock().Detach();
    return com::S_OK;
}

// Returns a counted copy, so a caller can go on using the clock while SetSyncSource replaces it.
ComPtr<IReferenceClock> CBaseFilter::Clock() const
{
    std::lock_guard lock(clockMutex_);
    return clock_;
}

// With the clock at 5,000,000 and a start of 3,000,000 the result is 2,000,000, or 0.2 s in 100 ns
// units. It is negative until the clock reaches the start time.
HRESULT CBaseFilter::StreamTime(REFERENCE_TIME* time)
{
    if (!time)
        return com::E_POINTER;
    const ComPtr<IReferenceClock> clock = Clock();
    if (!clock)
        return VFW_E_NO_CLOCK;
    REFERENCE_TIME now = 0;
    if (const HRESULT result = clock->GetTime(&now); com::Failed(result))
        return result;
    *time = now - StartTime();
    return com::S_OK;
}

HRESULT CBaseFilter::EnumPins(IEnumPins** pins)
{
    if (!pins)
        return com::E_POINTER;
    *pins = nullptr;
    return Guarded("IBaseFilter::EnumPins", [&] {
        CAutoLock lock(lock_);
        std::vector<ComPtr<IPin>> list;
        for (int i = 0; i < GetPinCount(); ++i) {
            if (CBasePin* pin = GetPin(i))
                list.emplace_back(pin);
        }
        *pins = ComPtr<IEnumPins>(new CEnumPins(std::move(list))).Detach();
        return com::S_OK;
    });
}

// Pins whose QueryId fails are passed over, and the first of several equal ids wins.
HRESULT CBaseFilter::FindPin(std::string_view id, IPin** pin)
{
    if (!pin)
        return com::E_POINTER;
    *pin = nullptr;
    return Guarded("IBaseFilter::FindPin", [&] {
        CAutoLock lock(lock_);
        for (int i = 0; i < GetPinCount(); ++i) {
            CBasePin* candidate = GetPin(i);
            std::string candidateId;
            if (candidate && com::Succeeded(candidate->QueryId(&candidateId)) && candidateId == id) {
                *pin = ComPtr<IPin>(candidate).Detach();
                return com::S_OK;
            }
        }
        return VFW_E_NOT_FOUND;
    });
}

HRESULT CBaseFilter::QueryFilterInfo(FILTER_INFO* info)
{
    if (!info)
        return com::E_POINTER;
    return Guarded("IBaseFilter::QueryFilterInfo", [&] {
        CAutoLock lock(lock_);
        info->name = name_;
        info->graph = ComPtr<IFilterGraph>(Graph());
        return com::S_OK;
    });
}

// A null graph means leaving: both pointers are cleared and the name is kept. The pointers are
// uncounted, so the graph has to pass null here before it goes away. A graph without
// IMediaEventSink leaves the sink null, and NotifyEvent then answers S_FALSE.
HRESULT CBaseFilter::JoinFilterGraph(IFilterGraph* graph, std::string_view name)
{
    return Guarded("IBaseFilter::JoinFilterGraph", [&] {
        CAutoLock lock(lock_);
        graph_.store(graph);
        // The graph holds this filter; a counted reference back would keep both alive.
        sink_.store(graph ? ComPtr<IFilterGraph>(graph).As<IMediaEventSink>().Get() : nullptr);
        if (graph)
            name_ = name;
        return com::S_OK;
    });
}

HRESULT CBaseFilter::QueryVendorInfo(std::string*)
{
    return com::E_NOTIMPL;
}

HRESULT CBaseFilter::Register()
{
    return Guarded("IAMovieSetup::Register", [&] {
        const FilterSetup* setup = GetSetupData();
        return setup ? RegisterFilter(*setup) : com::S_FALSE;
    });
}

HRESULT CBaseFilter::Unregister()
{
    return Guarded("IAMovieSetup::Unregister", [&] {
        const FilterSetup* setup = GetSetupData();
        return setup ? UnregisterFilter(setup->clsid) : com::S_FALSE;
    });
}

HRESULT CBaseFilter::NotifyEvent(std::int32_t code, std::intptr_t param1, std::intptr_t param2)
{
    IMediaEventSink* sink = sink_.load();
    if (!sink)
        return com::S_FALSE;
    // The cast matters: with several bases, the IBaseFilter address can differ from `this`, and
    // the graph knows the filter by the former.
    if (code == EC_COMPLETE || code == EC_RENDERER_RESUMED)
        param2 = reinterpret_cast<std::intptr_t>(static_cast<IBaseFilter*>(this));
    return sink->Notify(code, param1, param2);
}

HRESULT CBaseFilter::ShowMessage(std::string_view text, std::string_view caption, MessageKind kind)
{
    IFilterGraph* graph = Graph();
    if (!graph)
        return com::E_NOINTERFACE;
    const ComPtr<IMessagePrompter> prompter = ComPtr<IFilterGraph>(graph).As<IMessagePrompter>();
    if (!prompter)
        return com::E_NOINTERFACE;
    return prompter->ShowMessage(text, caption, kind);
}

} // namespace dshow
