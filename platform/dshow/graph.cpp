#include "platform/dshow/graph.h"

#include "platform/dshow/guard.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>

namespace dshow {

namespace {

// The pins of `filter`, each with its direction.
std::vector<std::pair<ComPtr<IPin>, PIN_DIRECTION>> PinsOf(IBaseFilter* filter)
{
    std::vector<std::pair<ComPtr<IPin>, PIN_DIRECTION>> pins;
    ComPtr<IEnumPins> enumerator;
    if (com::Failed(filter->EnumPins(enumerator.Put())) || !enumerator)
        return pins;
    IPin* pin = nullptr;
    std::uint32_t fetched = 0;
    while (enumerator->Next(1, &pin, &fetched) == com::S_OK && fetched == 1) {
        ComPtr<IPin> held = ComPtr<IPin>::Adopt(pin);
        PIN_DIRECTION direction = PINDIR_INPUT;
        held->QueryDirection(&direction);
        pins.emplace_back(std::move(held), direction);
    }
    return pins;
}

ComPtr<IPin> PeerOf(IPin* pin)
{
    ComPtr<IPin> peer;
    pin->ConnectedTo(peer.Put());
    return peer;
}

ComPtr<IBaseFilter> FilterOf(IPin* pin)
{
    PIN_INFO info;
    if (com::Failed(pin->QueryPinInfo(&info)))
        return nullptr;
    return info.filter;
}

} // namespace

// --- Clocks ------------------------------------------------------------------------------

SystemClock::SystemClock() : Implements(nullptr) {}

ComPtr<SystemClock> SystemClock::Create()
{
    return ComPtr<SystemClock>(new SystemClock());
}

HRESULT SystemClock::GetTime(REFERENCE_TIME* time)
{
    if (!time)
        return com::E_POINTER;
    using Units = std::chrono::duration<REFERENCE_TIME, std::ratio<1, kUnitsPerSecond>>;
    *time = std::chrono::duration_cast<Units>(std::chrono::steady_clock::now().time_since_epoch()).count();
    return com::S_OK;
}

ManualClock::ManualClock(REFERENCE_TIME start) : Implements(nullptr), time_(start) {}

ComPtr<ManualClock> ManualClock::Create(REFERENCE_TIME start)
{
    return ComPtr<ManualClock>(new ManualClock(start));
}

HRESULT ManualClock::GetTime(REFERENCE_TIME* time)
{
    if (!time)
        return com::E_POINTER;
    *time = time_.load();
    return com::S_OK;
}

// --- FilterGraph -------------------------------------------------------------------------

FilterGraph::FilterGraph() : Implements(nullptr), clock_(SystemClock::Create()) {}

ComPtr<FilterGraph> FilterGraph::Create()
{
    return ComPtr<FilterGraph>(new FilterGraph());
}

FilterGraph::~FilterGraph()
{
    Stop();
    while (!members_.empty())
        RemoveFilter(members_.back().filter.Get());
}

HRESULT FilterGraph::AddFilter(IBaseFilter* filter, std::string_view name)
{
    if (!filter)
        return com::E_POINTER;
    return Guarded("IFilterGraph::AddFilter", [&] {
        CAutoLock lock(&lock_);
        if (std::ranges::any_of(members_, [&](const Member& member) { return member.filter.Get() == filter; }))
            return com::E_INVALIDARG;
        std::string base(name);
        if (base.empty()) {
            FILTER_INFO info;
            if (com::Succeeded(filter->QueryFilterInfo(&info)))
                base = info.name;
            if (base.empty())
                base = "Filter";
        }
        const auto taken = [&](const std::string& candidate) {
            return std::ranges::any_of(members_, [&](const Member& member) { return member.name == candidate; });
        };
        std::string chosen = base;
        HRESULT outcome = com::S_OK;
        for (int number = 1; taken(chosen); ++number) {
            char suffix[16];
            std::snprintf(suffix, sizeof suffix, " %04d", number);
            chosen = base + suffix;
            outcome = VFW_S_DUPLICATE_NAME;
        }
        if (const HRESULT result = filter->JoinFilterGraph(this, chosen); com::Failed(result))
            return result;
        filter->SetSyncSource(clock_.Get());
        members_.push_back({ComPtr<IBaseFilter>(filter), chosen});
        return outcome;
    });
}

HRESULT FilterGraph::RemoveFilter(IBaseFilter* filter)
{
    if (!filter)
        return com::E_POINTER;
    return Guarded("IFilterGraph::RemoveFilter", [&] {
        CAutoLock lock(&lock_);
        const auto member =
            std::ranges::find_if(members_, [&](const Member& candidate) { return candidate.filter.Get() == filter; });
        if (member == members_.end())
            return VFW_E_NOT_FOUND;
        if (State() != State_Stopped)
            return VFW_E_NOT_STOPPED;
        const ComPtr<IBaseFilter> leaving = member->filter;
        members_.erase(member);
        for (const auto& [pin, direction] : PinsOf(leaving.Get())) {
            if (const ComPtr<IPin> peer = PeerOf(pin.Get())) {
                peer->Disconnect();
                pin->Disconnect();
            }
        }
        leaving->JoinFilterGraph(nullptr, {});
        return com::S_OK;
    });
}

HRESULT FilterGraph::EnumFilters(std::vector<ComPtr<IBaseFilter>>* filters)
{
    if (!filters)
        return com::E_POINTER;
    return Guarded("IFilterGraph::EnumFilters", [&] {
        CAutoLock lock(&lock_);
        filters->clear();
        for (const Member& member : members_)
            filters->push_back(member.filter);
        return com::S_OK;
    });
}

HRESULT FilterGraph::FindFilterByName(std::string_view name, IBaseFilter** filter)
{
    if (!filter)
        return com::E_POINTER;
    *filter = nullptr;
    CAutoLock lock(&lock_);
    for (const Member& member : members_) {
        if (member.name == name) {
            *filter = ComPtr<IBaseFilter>(member.filter).Detach();
            return com::S_OK;
        }
    }
    return VFW_E_NOT_FOUND;
}

bool FilterGraph::Contains(IPin* pin)
{
    const ComPtr<IBaseFilter> filter = FilterOf(pin);
    return std::ranges::any_of(members_, [&](const Member& member) { return member.filter.Get() == filter.Get(); });
}

HRESULT FilterGraph::ConnectDirect(IPin* output, IPin* input, const CMediaType* type)
{
    if (!output || !input)
        return com::E_POINTER;
    return Guarded("IFilterGraph::ConnectDirect", [&] {
        CAutoLock lock(&lock_);
        if (!Contains(output) || !Contains(input))
            return VFW_E_NOT_IN_GRAPH;
        PIN_DIRECTION outputDirection = PINDIR_INPUT;
        PIN_DIRECTION inputDirection = PINDIR_OUTPUT;
        output->QueryDirection(&outputDirection);
        input->QueryDirection(&inputDirection);
        if (outputDirection != PINDIR_OUTPUT || inputDirection != PINDIR_INPUT)
            return VFW_E_INVALID_DIRECTION;
        return output->Connect(input, type);
    });
}

HRESULT FilterGraph::Reconnect(IPin* pin)
{
    if (!pin)
        return com::E_POINTER;
    return Guarded("IFilterGraph::Reconnect", [&] {
        CAutoLock lock(&lock_);
        const ComPtr<IPin> peer = PeerOf(pin);
        if (!peer)
            return VFW_E_NOT_CONNECTED;
        PIN_DIRECTION direction = PINDIR_INPUT;
        pin->QueryDirection(&direction);
        const ComPtr<IPin> output = direction == PINDIR_OUTPUT ? ComPtr<IPin>(pin) : peer;
        const ComPtr<IPin> input = direction == PINDIR_OUTPUT ? peer : ComPtr<IPin>(pin);
        if (const HRESULT result = output->Disconnect(); com::Failed(result))
            return result;
        if (const HRESULT result = input->Disconnect(); com::Failed(result))
            return result;
        return output->Connect(input.Get(), nullptr);
    });
}

HRESULT FilterGraph::Disconnect(IPin* pin)
{
    if (!pin)
        return com::E_POINTER;
    CAutoLock lock(&lock_);
    return pin->Disconnect();
}

std::vector<ComPtr<IBaseFilter>> FilterGraph::DownstreamFirst()
{
    std::vector<ComPtr<IBaseFilter>> order;
    std::vector<IBaseFilter*> visited;
    const std::function<void(IBaseFilter*)> visit = [&](IBaseFilter* filter) {
        if (std::ranges::find(visited, filter) != visited.end())
            return;
        visited.push_back(filter);
        for (const auto& [pin, direction] : PinsOf(filter)) {
            if (direction != PINDIR_OUTPUT)
                continue;
            if (const ComPtr<IPin> peer = PeerOf(pin.Get())) {
                const ComPtr<IBaseFilter> next = FilterOf(peer.Get());
                const bool member = std::ranges::any_of(
                    members_, [&](const Member& candidate) { return candidate.filter.Get() == next.Get(); });
                if (member)
                    visit(next.Get());
            }
        }
        order.emplace_back(filter);
    };
    for (const Member& member : members_)
        visit(member.filter.Get());
    return order;
}

void FilterGraph::StartCompletion()
{
    std::vector<std::intptr_t> renderers;
    for (const Member& member : members_) {
        bool hasOutput = false;
        bool inputConnected = false;
        for (const auto& [pin, direction] : PinsOf(member.filter.Get())) {
            if (direction == PINDIR_OUTPUT)
                hasOutput = true;
            else if (PeerOf(pin.Get()))
                inputConnected = true;
        }
        if (!hasOutput && inputConnected)
            renderers.push_back(reinterpret_cast<std::intptr_t>(member.filter.Get()));
    }
    std::lock_guard lock(eventMutex_);
    renderers_ = std::move(renderers);
    completedRenderers_.clear();
    completion_.reset();
}

HRESULT FilterGraph::ClockTime(REFERENCE_TIME* time)
{
    *time = 0;
    return clock_ ? clock_->GetTime(time) : com::S_OK;
}

HRESULT FilterGraph::Run()
{
    return Guarded("FilterGraph::Run", [&] {
        CAutoLock lock(&lock_);
        if (State() == State_Running)
            return com::S_OK;
        if (State() == State_Stopped) {
            if (const HRESULT result = Pause(); com::Failed(result))
                return result;
        }
        REFERENCE_TIME now = 0;
        ClockTime(&now);
        start_ = pausedAt_ ? start_ + (now - *pausedAt_) : now;
        pausedAt_.reset();
        for (const ComPtr<IBaseFilter>& filter : DownstreamFirst()) {
            if (const HRESULT result = filter->Run(start_); com::Failed(result))
                return result;
        }
        state_ = State_Running;
        return com::S_OK;
    });
}

HRESULT FilterGraph::Pause()
{
    return Guarded("FilterGraph::Pause", [&] {
        CAutoLock lock(&lock_);
        if (State() == State_Paused)
            return com::S_OK;
        if (State() == State_Stopped)
            StartCompletion();
        if (State() == State_Running) {
            REFERENCE_TIME now = 0;
            ClockTime(&now);
            pausedAt_ = now;
        }
        for (const ComPtr<IBaseFilter>& filter : DownstreamFirst()) {
            if (const HRESULT result = filter->Pause(); com::Failed(result))
                return result;
        }
        state_ = State_Paused;
        return com::S_OK;
    });
}

HRESULT FilterGraph::Stop()
{
    const HRESULT outcome = Guarded("FilterGraph::Stop", [&] {
        CAutoLock lock(&lock_);
        HRESULT first = com::S_OK;
        for (const ComPtr<IBaseFilter>& filter : DownstreamFirst()) {
            if (const HRESULT result = filter->Stop(); com::Failed(result) && com::Succeeded(first))
                first = result;
        }
        state_ = State_Stopped;
        pausedAt_.reset();
        return first;
    });
    {
        // Wakes WaitForCompletion, which answers for a stopped graph.
        std::lock_guard lock(eventMutex_);
    }
    eventArrived_.notify_all();
    return outcome;
}

HRESULT FilterGraph::SetSyncSource(IReferenceClock* clock)
{
    return Guarded("FilterGraph::SetSyncSource", [&] {
        CAutoLock lock(&lock_);
        clock_ = ComPtr<IReferenceClock>(clock);
        for (const Member& member : members_)
            member.filter->SetSyncSource(clock);
        return com::S_OK;
    });
}

ComPtr<IReferenceClock> FilterGraph::SyncSource() const
{
    CAutoLock lock(&lock_);
    return clock_;
}

HRESULT FilterGraph::Notify(std::int32_t code, std::intptr_t param1, std::intptr_t param2)
{
    return Guarded("IMediaEventSink::Notify", [&] {
        std::function<void()> notify;
        {
            std::lock_guard lock(eventMutex_);
            if (code == EC_COMPLETE && param2 != 0) {
                // A renderer is done; the graph is complete when every renderer is.
                const bool counted = std::ranges::find(renderers_, param2) != renderers_.end();
                if (counted && std::ranges::find(completedRenderers_, param2) == completedRenderers_.end())
                    completedRenderers_.push_back(param2);
                if (!counted || completion_ || completedRenderers_.size() < renderers_.size())
                    return com::S_OK;
                param1 = com::S_OK;
                param2 = 0;
            }
            events_.push_back({code, param1, param2});
            if (!completion_ && (code == EC_COMPLETE || code == EC_ERRORABORT || code == EC_USERABORT))
                completion_ = code;
            notify = eventNotify_;
        }
        eventArrived_.notify_all();
        if (notify)
            notify();
        return com::S_OK;
    });
}

HRESULT FilterGraph::GetEvent(GraphEvent* event, std::uint32_t timeoutMs)
{
    if (!event)
        return com::E_POINTER;
    std::unique_lock lock(eventMutex_);
    const auto arrived = [&] { return !events_.empty(); };
    if (timeoutMs == INFINITE)
        eventArrived_.wait(lock, arrived);
    else if (!eventArrived_.wait_for(lock, std::chrono::milliseconds(timeoutMs), arrived))
        return E_ABORT;
    *event = events_.front();
    events_.pop_front();
    return com::S_OK;
}

HRESULT FilterGraph::WaitForCompletion(std::uint32_t timeoutMs, std::int32_t* code)
{
    if (!code)
        return com::E_POINTER;
    std::unique_lock lock(eventMutex_);
    const auto settled = [&] { return completion_.has_value() || State() == State_Stopped; };
    if (timeoutMs == INFINITE)
        eventArrived_.wait(lock, settled);
    else
        eventArrived_.wait_for(lock, std::chrono::milliseconds(timeoutMs), settled);
    if (completion_) {
        *code = *completion_;
        return com::S_OK;
    }
    return State() == State_Stopped ? VFW_E_WRONG_STATE : E_ABORT;
}

void FilterGraph::SetEventNotify(std::function<void()> notify)
{
    std::lock_guard lock(eventMutex_);
    eventNotify_ = std::move(notify);
}

HRESULT FilterGraph::ShowMessage(std::string_view text, std::string_view caption, MessageKind kind)
{
    return Guarded("IMessagePrompter::ShowMessage", [&] {
        PromptedMessage message{std::string(text), std::string(caption), kind};
        std::function<void(const PromptedMessage&)> handler;
        {
            std::lock_guard lock(messageMutex_);
            messages_.push_back(message);
            handler = messageHandler_;
        }
        if (handler)
            handler(message);
        return com::S_OK;
    });
}

void FilterGraph::SetMessageHandler(std::function<void(const PromptedMessage&)> handler)
{
    std::lock_guard lock(messageMutex_);
    messageHandler_ = std::move(handler);
}

std::vector<PromptedMessage> FilterGraph::Messages() const
{
    std::lock_guard lock(messageMutex_);
    return messages_;
}

} // namespace dshow
