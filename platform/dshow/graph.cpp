/*
 * Builds a graph of filters, connects their pins and drives them as one unit on a shared clock.
 * Building takes the caller's filters first and then registered ones, and records each step in a
 * journal so that a failed branch can be taken apart. State changes and seeks run under lock_,
 * which is taken again by nested calls on the same thread. Notify stays off lock_ and uses only
 * the event and target mutexes, so a streaming thread can report while a state change waits for
 * it. Position is a base plus stream time, and Pause, Run, Stop and SetPositions keep the two
 * consistent.
 */
#include "platform/dshow/graph.h"

#include "platform/com/client.h"
#include "platform/com/module.h"
#include "platform/com/trace.h"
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
    // The result is a snapshot that holds a reference to each pin, so callers can connect and
    // disconnect pins while they walk it. A filter that yields no enumerator gives an empty list.
    std::vector<std::pair<ComPtr<IPin>, PIN_DIRECTION>> pins;
    ComPtr<IEnumPins> enumerator;
    if (com::Failed(filter->EnumPins(enumerator.Put())) || !enumerator)
        return pins;
    IPin* pin = nullptr;
    std::uint32_t fetched = 0;
    while (enumerator->Next(1, &pin, &fetched) == com::S_OK && fetched == 1) {
        // Next hands over a reference with the pin, so it is adopted here; taking a second one
        // would leak the pin.
        ComPtr<IPin> held = ComPtr<IPin>::Adopt(pin);
        PIN_DIRECTION direction = PINDIR_INPUT;
        held->QueryDirection(&direction);
        pins.emplace_back(std::move(held), direction);
    }
    return pins;
}

ComPtr<IPin> PeerOf(IPin* pin)
{
    // The result of ConnectedTo is not looked at: a null peer is how the callers recognize a free
    // pin.
    ComPtr<IPin> peer;
    pin->ConnectedTo(peer.Put());
    return peer;
}

ComPtr<IBaseFilter> FilterOf(IPin* pin)
{
    PIN_INFO info;
    // Callers compare the result with members_, which holds no null filter because AddFilter
    // rejects one, so a pin that cannot name its filter counts as outside the graph.
    if (com::Failed(pin->QueryPinInfo(&info)))
        return nullptr;
    return info.filter;
}

std::vector<CMediaType> TypesOf(IPin* pin)
{
    // An empty list has a consequence in RenderPin: TakesAnyOf then matches nothing, and no
    // registered filter is tried for the pin.
    std::vector<CMediaType> types;
    ComPtr<IEnumMediaTypes> enumerator;
    if (com::Failed(pin->EnumMediaTypes(enumerator.Put())) || !enumerator)
        return types;
    CMediaType type;
    std::uint32_t fetched = 0;
    while (enumerator->Next(1, &type, &fetched) == com::S_OK && fetched == 1)
        types.push_back(type);
    return types;
}

bool Matches(const Guid& registered, const Guid& offered)
{
    // GUID_NULL on either side is a wildcard. A filter registered for video with a GUID_NULL
    // subtype matches every video subtype offered, and a pin that offers GUID_NULL matches every
    // registration.
    return registered == GUID_NULL || offered == GUID_NULL || registered == offered;
}

// Whether a registered filter has an input pin for one of `types`.
bool TakesAnyOf(const FilterSetup& setup, const std::vector<CMediaType>& types)
{
    // This is a cheap test on registration data, made before a filter is created; whether the pins
    // really agree is settled by Connect. Major type and subtype must match within the same pair
    // and the same offered type, so a major type from one pair cannot combine with a subtype from
    // another.
    for (const PinSetup& pin : setup.pins) {
        if (pin.output)
            continue;
        for (const MediaTypePair& pair : pin.mediaTypes) {
            for (const CMediaType& type : types) {
                if (Matches(pair.majorType, type.Type()) && Matches(pair.minorType, type.Subtype()))
                    return true;
            }
        }
    }
    return false;
}

// Pins named with a leading "~" are rendered only when asked for by name.
bool RenderedByDefault(IPin* pin)
{
    std::string id;
    pin->QueryId(&id);
    // A pin that reports no id counts as an ordinary one and is rendered.
    return id.empty() || id.front() != '~';
}

Guid ClassOf(IBaseFilter* filter)
{
    Guid clsid{};
    filter->GetClassID(&clsid);
    return clsid;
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
    // steady_clock does not go backwards and its epoch is arbitrary, so only differences between
    // two readings mean anything. The cast truncates to whole units: 1,250 ns becomes 12 units of
    // 100 ns.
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
    // time_ is atomic, so a test can call Set or Advance while streaming threads read the clock.
    if (!time)
        return com::E_POINTER;
    *time = time_.load();
    return com::S_OK;
}

// --- FilterGraph -------------------------------------------------------------------------

FilterGraph::FilterGraph() : Implements(nullptr), clock_(SystemClock::Create())
{
    // Render creates registered filters; a graph made inside a module has that module's
    // own component layer, which nobody else initializes.
    com::CoInitialize();
}

ComPtr<FilterGraph> FilterGraph::Create()
{
    return ComPtr<FilterGraph>(new FilterGraph());
}

FilterGraph::~FilterGraph()
{
    // RemoveFilter refuses to work unless the graph is stopped, and the loop below ends only when
    // members_ is empty. Stop sets State_Stopped even when a filter answers with a failure, which
    // is what lets the loop finish.
    Stop();
    while (!members_.empty())
        RemoveFilter(members_.back().filter.Get());
    // Balances the CoInitialize of the constructor, and comes after the filters have left the
    // graph, since their classes may belong to the component layer.
    com::CoUninitialize();
}

namespace {

com::UnknownBase* CreateFilterGraph(com::IUnknown* outer, HRESULT& result)
{
    if (outer) {
        result = com::CLASS_E_NOAGGREGATION;
        return nullptr;
    }
    // The object goes out without a reference, unlike from Create, whose ComPtr takes the first
    // one.
    return FilterGraph::New();
}

} // namespace

com::FactoryTemplate FilterGraphTemplate()
{
    return {"Filter Graph", CLSID_FilterGraph, CreateFilterGraph};
}

HRESULT FilterGraph::NonDelegatingQueryInterface(const Guid& iid, void** out)
{
    // IFilterGraph is not in the Implements list of the class; it is reached as a base of
    // IGraphBuilder, so it is answered here before the listed interfaces.
    if (iid == IID_IFilterGraph)
        return com::GetInterface(static_cast<IFilterGraph*>(this), out);
    return Implements::NonDelegatingQueryInterface(iid, out);
}

HRESULT FilterGraph::AddFilter(IBaseFilter* filter, std::string_view name)
{
    if (!filter)
        return com::E_POINTER;
    return Guarded("IFilterGraph::AddFilter", [&] {
        CAutoLock lock(&lock_);
        // A filter can be a member only once. RemoveFilter erases a single entry, and state
        // changes identify filters by pointer.
        if (std::ranges::any_of(members_, [&](const Member& member) { return member.filter.Get() == filter; }))
            return com::E_INVALIDARG;
        std::string base(name);
        // The name falls back from the argument to the filter's own name and then to "Filter", so
        // a member is never nameless.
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
        // Numbers are tried upwards until a name is free. With "Decoder" and "Decoder 0001"
        // present, a third "Decoder" becomes "Decoder 0002". VFW_S_DUPLICATE_NAME is a success
        // code, so RenderPin, which tests with Failed, goes on with a renamed filter.
        for (int number = 1; taken(chosen); ++number) {
            char suffix[16];
            std::snprintf(suffix, sizeof suffix, " %04d", number);
            chosen = base + suffix;
            outcome = VFW_S_DUPLICATE_NAME;
        }
        // A filter that refuses to join is not recorded, so members_ lists only filters that
        // accepted this graph and their final name.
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
        // The erase below drops the graph's own reference, so this one keeps the filter alive
        // while its pins are disconnected and it is told to leave.
        const ComPtr<IBaseFilter> leaving = member->filter;
        members_.erase(member);
        for (const auto& [pin, direction] : PinsOf(leaving.Get())) {
            // Each end keeps its own record of the connection, so both are disconnected. The peer
            // is fetched first, because a disconnected pin can no longer name it.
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
        // The comparison is exact, including case, and expects the name AddFilter settled on,
        // which may carry a number. On success the caller receives a reference and has to release
        // it.
        if (member.name == name) {
            *filter = ComPtr<IBaseFilter>(member.filter).Detach();
            return com::S_OK;
        }
    }
    return VFW_E_NOT_FOUND;
}

bool FilterGraph::Contains(IPin* pin)
{
    // Walks members_ without locking, so the caller must hold lock_.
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
        // Both variables start with the wrong direction on purpose: if a query fails and writes
        // nothing, the check below rejects the pin instead of accepting it.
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
        // The peer has to be read and held before either end is disconnected, as the link is the
        // only place it can be learned from.
        const ComPtr<IPin> peer = PeerOf(pin);
        if (!peer)
            return VFW_E_NOT_CONNECTED;
        PIN_DIRECTION direction = PINDIR_INPUT;
        pin->QueryDirection(&direction);
        // The caller may pass either end. Connect is a call on the output pin, so the two are
        // sorted into roles first.
        const ComPtr<IPin> output = direction == PINDIR_OUTPUT ? ComPtr<IPin>(pin) : peer;
        const ComPtr<IPin> input = direction == PINDIR_OUTPUT ? peer : ComPtr<IPin>(pin);
        if (const HRESULT result = output->Disconnect(); com::Failed(result))
            return result;
        if (const HRESULT result = input->Disconnect(); com::Failed(result))
            return result;
        // A null type lets the pins negotiate afresh instead of repeating the old format. If they
        // find none, the failure is answered and both pins stay disconnected.
        return output->Connect(input.Get(), nullptr);
    });
}

HRESULT FilterGraph::Disconnect(IPin* pin)
{
    if (!pin)
        return com::E_POINTER;
    CAutoLock lock(&lock_);
    // Only this end is released. A caller that wants the link gone makes a second call for the
    // peer, as RemoveFilter and RollBack do.
    return pin->Disconnect();
}

HRESULT FilterGraph::Render(IPin* output)
{
    if (!output)
        return com::E_POINTER;
    return Guarded("IGraphBuilder::Render", [&] {
        CAutoLock lock(&lock_);
        if (!Contains(output))
            return VFW_E_NOT_IN_GRAPH;
        PIN_DIRECTION direction = PINDIR_INPUT;
        output->QueryDirection(&direction);
        if (direction != PINDIR_OUTPUT)
            return VFW_E_INVALID_DIRECTION;
        if (PeerOf(output))
            return VFW_E_ALREADY_CONNECTED;
        // The list is read once and shared by the whole recursion. Filters with a merit of
        // MERIT_DO_NOT_USE or less are dropped, and the stable sort tries higher merit first while
        // keeping the listed order among equals.
        std::vector<FilterSetup> registered = ListRegisteredFilters();
        std::erase_if(registered, [](const FilterSetup& setup) { return setup.merit <= MERIT_DO_NOT_USE; });
        std::ranges::stable_sort(registered, std::ranges::greater{}, &FilterSetup::merit);
        RenderJournal journal;
        // The chain starts with the class of the filter being rendered, so that another instance
        // of it is not created further down.
        if (const ComPtr<IBaseFilter> own = FilterOf(output))
            journal.chain.push_back(ClassOf(own.Get()));
        return RenderPin(output, registered, journal) ? com::S_OK : VFW_E_CANNOT_RENDER;
    });
}

bool FilterGraph::RenderPin(IPin* output, const std::vector<FilterSetup>& registered, RenderJournal& journal)
{
    // The chain counts the starting filter's class as well. With kMaxChain at 6, a chain of 6 may
    // still gain one more registered filter, and that seventh entry must be a renderer, since
    // rendering one of its outputs comes back here with 7 and fails.
    if (journal.chain.size() > kMaxChain)
        return false;
    const ComPtr<IBaseFilter> own = FilterOf(output);
    // Filters the caller put into the graph come first: they are the ones it chose.
    std::vector<ComPtr<IBaseFilter>> present;
    for (const Member& member : members_) {
        if (member.filter.Get() != own.Get())
            present.push_back(member.filter);
    }
    for (const ComPtr<IBaseFilter>& filter : present) {
        if (RenderThrough(output, filter.Get(), registered, journal))
            return true;
    }
    const std::vector<CMediaType> types = TypesOf(output);
    for (const FilterSetup& setup : registered) {
        // Only classes in the chain now being built are barred. They are popped again on the way
        // back, so two branches of a splitter may each use the same decoder class.
        if (std::ranges::find(journal.chain, setup.clsid) != journal.chain.end() || !TakesAnyOf(setup, types))
            continue;
        ComPtr<IBaseFilter> filter;
        if (com::Failed(com::CoCreateInstance(setup.clsid, nullptr, com::CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                              filter.PutVoid())))
            continue; // traced by the component layer
        // The filter joins before it is connected, so deeper levels of the recursion find it in
        // members_ and RollBack can take it out with RemoveFilter.
        if (com::Failed(AddFilter(filter.Get(), setup.name)))
            continue;
        const std::size_t added = journal.added.size();
        journal.added.push_back(filter);
        journal.chain.push_back(setup.clsid);
        const bool rendered = RenderThrough(output, filter.Get(), registered, journal);
        journal.chain.pop_back();
        if (rendered)
            return true;
        // RenderThrough has already undone its own connections when it fails, so the present
        // connection count is passed as the mark and only the added filter is removed.
        RollBack(journal, journal.connected.size(), added);
    }
    return false;
}

// Connects `output` to a free input pin of `filter` and renders that filter's free
// outputs; a filter without any is a renderer, which ends the chain.
bool FilterGraph::RenderThrough(IPin* output, IBaseFilter* filter, const std::vector<FilterSetup>& registered,
                                RenderJournal& journal)
{
    for (const auto& [input, direction] : PinsOf(filter)) {
        if (direction != PINDIR_INPUT || PeerOf(input.Get()))
            continue;
        // These marks are the journal sizes before this attempt. Everything recorded beyond them
        // belongs to this input pin and is undone if one of the filter's outputs cannot be
        // rendered.
        const std::size_t connected = journal.connected.size();
        const std::size_t added = journal.added.size();
        if (com::Failed(output->Connect(input.Get(), nullptr)))
            continue;
        journal.connected.emplace_back(output);
        bool rendered = true;
        // The pins are listed again after the connection, so outputs that a filter offers only
        // once its input is connected are included. Every free default output must render; the
        // first failure gives up this input and moves on to the next. With no such output the loop
        // does nothing and the chain is complete.
        for (const auto& [next, nextDirection] : PinsOf(filter)) {
            if (nextDirection != PINDIR_OUTPUT || PeerOf(next.Get()) || !RenderedByDefault(next.Get()))
                continue;
            if (!RenderPin(next.Get(), registered, journal)) {
                rendered = false;
                break;
            }
        }
        if (rendered)
            return true;
        RollBack(journal, connected, added);
    }
    return false;
}

void FilterGraph::RollBack(RenderJournal& journal, std::size_t connected, std::size_t added)
{
    // Undoes the newest step first. With a mark of 2 and 4 recorded connections, the fourth and
    // then the third are broken. Connections go before filters because some join filters that stay
    // in the graph, which removing the added ones would not touch.
    while (journal.connected.size() > connected) {
        const ComPtr<IPin> output = journal.connected.back();
        journal.connected.pop_back();
        // A connection that is already gone has no peer and is only dropped from the journal.
        if (const ComPtr<IPin> peer = PeerOf(output.Get())) {
            output->Disconnect();
            peer->Disconnect();
        }
    }
    while (journal.added.size() > added) {
        RemoveFilter(journal.added.back().Get());
        journal.added.pop_back();
    }
}

std::vector<ComPtr<IBaseFilter>> FilterGraph::DownstreamFirst()
{
    std::vector<ComPtr<IBaseFilter>> order;
    std::vector<IBaseFilter*> visited;
    // Depth-first walk that appends a filter after all it feeds: source, decoder, renderer comes
    // out as renderer, decoder, source, whichever joined first. A filter is marked visited before
    // its outputs are followed, so a loop in the connections ends and a filter fed by two branches
    // is listed once. The raw pointers stay valid because members_ holds references and the caller
    // holds lock_.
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
                // Filters connected to the graph without being members are not followed, so they
                // receive no state changes from it.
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
    // A renderer is identified by its IBaseFilter pointer as an integer, and Notify compares
    // param2 with that value. A renderer without a connected input is left out, because it gets no
    // stream to finish and the graph would wait for it forever.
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
    // Only the completion state is reset; events still queued from an earlier run stay in events_
    // for GetEvent.
    completion_.reset();
}

HRESULT FilterGraph::ClockTime(REFERENCE_TIME* time)
{
    *time = 0;
    // Without a clock the time is 0 and the call succeeds, so start_ and the stream time stay
    // computable.
    return clock_ ? clock_->GetTime(time) : com::S_OK;
}

HRESULT FilterGraph::Run()
{
    return Guarded("FilterGraph::Run", [&] {
        CAutoLock lock(&lock_);
        if (State() == State_Running)
            return com::S_OK;
        if (State() == State_Stopped) {
            // Pause takes lock_ again on this thread, so lock_ has to be recursive. A pause from
            // State_Stopped leaves pausedAt_ empty, which selects the fresh start below.
            if (const HRESULT result = Pause(); com::Failed(result))
                return result;
        }
        REFERENCE_TIME now = 0;
        ClockTime(&now);
        // Shifting the start by the length of the pause keeps the stream time continuous. Started
        // at 100, paused at 250 and resumed at 400, start_ becomes 250, and the stream time is 150
        // both before and after.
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
        // Has to come before the filters are paused: a renderer may report completion as soon as
        // it gets data, and a later reset would lose that report.
        if (State() == State_Stopped)
            StartCompletion();
        if (State() == State_Running) {
            // The time is recorded only when coming from State_Running. It is taken before the
            // filters are paused, so the time they need for it does not count as played.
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
        if (State() != State_Stopped) {
            // Read before state_ changes, because StreamPosition answers 0 once the graph is
            // stopped. Folding the stream time into positionBase_ is what keeps the position
            // across a stop.
            REFERENCE_TIME position = 0;
            GetCurrentPosition(&position);
            positionBase_ = position;
        }
        HRESULT first = com::S_OK;
        for (const ComPtr<IBaseFilter>& filter : DownstreamFirst()) {
            // Unlike Run and Pause, a failure does not end the loop: every filter is told to stop,
            // and the first failure is answered.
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
        {
            std::lock_guard lock(eventMutex_);
            // A resumed renderer must report completion again before the graph counts as done.
            // Once completion_ is set the run is settled and the renderer stays counted.
            if (code == EC_RENDERER_RESUMED) {
                if (!completion_)
                    std::erase(completedRenderers_, param2);
                return com::S_OK;
            }
            if (code == EC_COMPLETE && param2 != 0) {
                // A renderer is done; the graph is complete when every renderer is.
                const bool counted = std::ranges::find(renderers_, param2) != renderers_.end();
                // With two renderers, the first report is only counted, a repeat from the same one
                // changes nothing, and the second renderer's report queues a single EC_COMPLETE
                // with param2 set to 0. An EC_COMPLETE that arrives with param2 already 0 skips
                // the counting and completes the run directly.
                if (counted && std::ranges::find(completedRenderers_, param2) == completedRenderers_.end())
                    completedRenderers_.push_back(param2);
                if (!counted || completion_ || completedRenderers_.size() < renderers_.size())
                    return com::S_OK;
                param1 = com::S_OK;
                param2 = 0;
            }
            events_.push_back({code, param1, param2});
            // The first completing code wins for WaitForCompletion; later ones are still queued as
            // events.
            if (!completion_ && (code == EC_COMPLETE || code == EC_ERRORABORT || code == EC_USERABORT))
                completion_ = code;
        }
        // Done after eventMutex_ is released, so woken threads can take it at once and a target
        // may call GetEvent from inside Post.
        eventArrived_.notify_all();
        PostEvent();
        return com::S_OK;
    });
}

HRESULT FilterGraph::GetEvent(GraphEvent* event, std::uint32_t timeoutMs)
{
    if (!event)
        return com::E_POINTER;
    std::unique_lock lock(eventMutex_);
    const auto arrived = [&] { return !events_.empty(); };
    // INFINITE is a marker and not a number of milliseconds, so it needs the wait without a limit.
    // A timeout of 0 polls: it takes a queued event or answers E_ABORT straight away.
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
    // Reads state_ through its atomic and does not take lock_, which a state change may hold while
    // it waits for streaming threads.
    const auto settled = [&] { return completion_.has_value() || State() == State_Stopped; };
    if (timeoutMs == INFINITE)
        eventArrived_.wait(lock, settled);
    else
        eventArrived_.wait_for(lock, std::chrono::milliseconds(timeoutMs), settled);
    // Completion is tested before the state, so a run that finished and was then stopped still
    // answers its code until the next start. Otherwise a stopped graph gives VFW_E_WRONG_STATE and
    // a timeout E_ABORT, and code is left unwritten.
    if (completion_) {
        *code = *completion_;
        return com::S_OK;
    }
    return State() == State_Stopped ? VFW_E_WRONG_STATE : E_ABORT;
}

HRESULT FilterGraph::FreeEventParams(const GraphEvent&)
{
    // The parameters are queued as plain integers with nothing allocated for them here, so there
    // is nothing to free.
    return com::S_OK;
}

HRESULT FilterGraph::SetNotifyWindow(IEventTarget* target, std::uint32_t message, std::intptr_t instance)
{
    {
        // The two mutexes are taken one after the other, never nested. Passing a null target ends
        // the posting, and once this lock has been obtained no earlier post is still running.
        std::lock_guard lock(targetMutex_);
        target_ = target;
        targetMessage_ = message;
        targetInstance_ = instance;
    }
    bool waiting = false;
    {
        std::lock_guard lock(eventMutex_);
        waiting = !events_.empty();
    }
    // Events queued before the target was set would otherwise wait for the next one.
    if (waiting)
        PostEvent();
    return com::S_OK;
}

void FilterGraph::PostEvent()
{
    // targetMutex_ is not recursive, so Post must not call SetNotifyWindow on the same thread.
    // Posts and events need not pair up one to one: a receiver should read GetEvent until it
    // answers E_ABORT and accept finding none.
    std::lock_guard lock(targetMutex_);
    if (target_)
        target_->Post(targetMessage_, 0, targetInstance_);
}

HRESULT FilterGraph::GetState(std::uint32_t, FILTER_STATE* state)
{
    // The timeout is ignored: state_ is set after the filters have been told, so the answer is the
    // last change that was carried through.
    if (!state)
        return com::E_POINTER;
    *state = State();
    return com::S_OK;
}

// --- Seeking -----------------------------------------------------------------------------

std::vector<ComPtr<IMediaSeeking>> FilterGraph::SeekingFilters()
{
    std::vector<ComPtr<IMediaSeeking>> seeking;
    for (const Member& member : members_) {
        if (ComPtr<IMediaSeeking> filter = member.filter.As<IMediaSeeking>())
            seeking.push_back(std::move(filter));
    }
    return seeking;
}

REFERENCE_TIME FilterGraph::StreamPosition()
{
    REFERENCE_TIME now = 0;
    switch (State()) {
    case State_Running:
        ClockTime(&now);
        return now - start_;
    case State_Paused:
        // An empty pausedAt_ means the graph was paused from State_Stopped and has not run yet, so
        // no stream time has passed.
        return pausedAt_ ? *pausedAt_ - start_ : 0;
    case State_Stopped:
        break;
    }
    return 0;
}

HRESULT FilterGraph::GetTimeFormat(Guid* format)
{
    if (!format)
        return com::E_POINTER;
    *format = TIME_FORMAT_MEDIA_TIME;
    return com::S_OK;
}

HRESULT FilterGraph::ConvertTimeFormat(std::int64_t* target, const Guid* targetFormat, std::int64_t source,
                                       const Guid* sourceFormat)
{
    if (!target)
        return com::E_POINTER;
    // A null format means the current one, and media time is the only one supported, so a
    // conversion is a plain copy.
    const auto mediaTime = [](const Guid* format) { return !format || *format == TIME_FORMAT_MEDIA_TIME; };
    if (!mediaTime(targetFormat) || !mediaTime(sourceFormat))
        return com::E_INVALIDARG;
    *target = source;
    return com::S_OK;
}

HRESULT FilterGraph::GetDuration(std::int64_t* duration)
{
    if (!duration)
        return com::E_POINTER;
    return Guarded("IMediaSeeking::GetDuration", [&] {
        CAutoLock lock(&lock_);
        // The outcome stays E_NOTIMPL until one filter gives a length; filters that fail are
        // skipped. Lengths of 40 and 55 give 55.
        HRESULT outcome = com::E_NOTIMPL;
        *duration = 0;
        for (const ComPtr<IMediaSeeking>& filter : SeekingFilters()) {
            std::int64_t length = 0;
            if (com::Succeeded(filter->GetDuration(&length))) {
                *duration = std::max(*duration, length);
                outcome = com::S_OK;
            }
        }
        return outcome;
    });
}

HRESULT FilterGraph::GetCurrentPosition(std::int64_t* position)
{
    if (!position)
        return com::E_POINTER;
    return Guarded("IMediaSeeking::GetCurrentPosition", [&] {
        CAutoLock lock(&lock_);
        *position = positionBase_ + StreamPosition();
        // The clock runs on after the last sample, so the sum can pass the end. With a base of 50,
        // a stream time of 20 and a duration of 60, the answer is 60. Without a known duration the
        // sum stands.
        if (std::int64_t duration = 0; GetDuration(&duration) == com::S_OK)
            *position = std::min(*position, duration);
        return com::S_OK;
    });
}

HRESULT FilterGraph::SetPositions(std::int64_t* current, std::uint32_t currentFlags, std::int64_t* stop,
                                  std::uint32_t stopFlags)
{
    return Guarded("IMediaSeeking::SetPositions", [&] {
        CAutoLock lock(&lock_);
        const std::uint32_t positioning = currentFlags & AM_SEEKING_PositioningBitsMask;
        // A pointer is required only where its flags ask for positioning, so a caller may change
        // the stop position alone and pass null for the current one.
        if ((positioning != AM_SEEKING_NoPositioning && !current) ||
            ((stopFlags & AM_SEEKING_PositioningBitsMask) != AM_SEEKING_NoPositioning && !stop))
            return com::E_POINTER;
        const std::vector<ComPtr<IMediaSeeking>> seeking = SeekingFilters();
        if (seeking.empty())
            return com::E_NOTIMPL;
        std::int64_t target = 0;
        // The start value for a relative move, and also the target when no positioning is asked
        // for, so the filters are then set to where the graph already is. A relative move of -50
        // from 30 gives -20, which is raised to 0 below.
        GetCurrentPosition(&target);
        // Incremental positioning means something for the stop position only; players
        // pass it for the current one meaning "go there", as absolute positioning does.
        if (positioning == AM_SEEKING_AbsolutePositioning || positioning == AM_SEEKING_IncrementalPositioning)
            target = *current;
        else if (positioning == AM_SEEKING_RelativePositioning)
            target += *current;
        target = std::max<std::int64_t>(target, 0);

        // Remembered before the pause, because it decides further down whether the clock values
        // are reset and whether the graph runs on.
        const FILTER_STATE state = State();
        if (state == State_Running) {
            if (const HRESULT result = Pause(); com::Failed(result))
                return result;
        }
        HRESULT outcome = com::S_OK;
        for (const ComPtr<IMediaSeeking>& filter : seeking) {
            // Each filter gets its own copy, so a value one of them writes back does not change
            // the target for the next. A failure does not end the loop; the first one is answered
            // after the graph is running again.
            std::int64_t filterTarget = target;
            const HRESULT result = filter->SetPositions(&filterTarget, AM_SEEKING_AbsolutePositioning, stop, stopFlags);
            if (com::Failed(result) && com::Succeeded(outcome))
                outcome = result;
        }
        positionBase_ = target;
        if (state != State_Stopped) {
            // The stream time starts again from 0 at the new position.
            REFERENCE_TIME now = 0;
            ClockTime(&now);
            // Equal values make the stream time 0, so the position reads exactly the target while
            // paused. If Run follows later, it moves start_ up to its own time and the stream
            // still begins at 0.
            start_ = now;
            pausedAt_ = now;
        }
        if (state == State_Running) {
            if (const HRESULT result = Run(); com::Failed(result))
                return result;
        }
        return outcome;
    });
}

HRESULT FilterGraph::ShowMessage(std::string_view text, std::string_view caption, MessageKind kind)
{
    return Guarded("IMessagePrompter::ShowMessage", [&] {
        PromptedMessage message{std::string(text), std::string(caption), kind};
        std::function<void(const PromptedMessage&)> handler;
        {
            // The handler is copied and called after the lock is released, so it may call Messages
            // or SetMessageHandler itself. A handler replaced at that moment can therefore still
            // receive this one message.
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
    // Returns a copy, as filters may add messages from other threads while the caller reads.
    std::lock_guard lock(messageMutex_);
    return messages_;
}

} // namespace dshow
