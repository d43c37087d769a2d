// FilterGraph, the graph manager of the players: filters joined by name, direct
// connections and graph building (Render through filters in the graph and registered
// filters), state changes over all filters, a reference clock, the events filters send
// (for the program, posted to a window-free target) and seeking over the filters that seek.
// Reference clocks: SystemClock (the steady clock) and ManualClock (tests set it).
#pragma once

#include "platform/com/module.h"
#include "platform/dshow/interfaces.h"
#include "platform/dshow/lock.h"
#include "platform/dshow/setup.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace dshow {

// The monotonic clock of the system in 100 ns units.
class SystemClock final : public com::Implements<IReferenceClock> {
public:
    static ComPtr<SystemClock> Create();
    HRESULT GetTime(REFERENCE_TIME* time) override;

private:
    SystemClock();
};

// A clock that stands still until told otherwise.
class ManualClock final : public com::Implements<IReferenceClock> {
public:
    static ComPtr<ManualClock> Create(REFERENCE_TIME start = 0);
    HRESULT GetTime(REFERENCE_TIME* time) override;
    void Set(REFERENCE_TIME time) { time_.store(time); }
    void Advance(REFERENCE_TIME by) { time_.fetch_add(by); }

private:
    explicit ManualClock(REFERENCE_TIME start);
    std::atomic<REFERENCE_TIME> time_;
};

// What a filter asked the graph to show.
struct PromptedMessage {
    std::string text;
    std::string caption;
    MessageKind kind = MessageKind::Information;
};

class FilterGraph final : public com::Implements<IGraphBuilder, IMediaEventSink, IMessagePrompter, IMediaControl,
                                                 IMediaEventEx, IMediaSeeking> {
public:
    // A graph with a SystemClock as its reference clock. It keeps the component layer
    // initialized while it lives.
    static ComPtr<FilterGraph> Create();
    // The same without a reference yet, for a class factory.
    static FilterGraph* New() { return new FilterGraph(); }

    // IFilterGraph. A filter joins with its reference clock set; ConnectDirect answers
    // VFW_E_NOT_IN_GRAPH for a pin whose filter is not in this graph.
    HRESULT AddFilter(IBaseFilter* filter, std::string_view name) override;
    HRESULT RemoveFilter(IBaseFilter* filter) override;
    HRESULT EnumFilters(std::vector<ComPtr<IBaseFilter>>* filters) override;
    HRESULT FindFilterByName(std::string_view name, IBaseFilter** filter) override;
    HRESULT ConnectDirect(IPin* output, IPin* input, const CMediaType* type) override;
    HRESULT Reconnect(IPin* pin) override;
    HRESULT Disconnect(IPin* pin) override;

    // IGraphBuilder. Registered filters are made with com::CoCreateInstance. A chain is at
    // most kMaxChain filters long and holds no class twice.
    HRESULT Render(IPin* output) override;
    static constexpr int kMaxChain = 6;

    // State changes go to every filter, downstream filters first (a renderer is ready
    // before its source pushes, and stops before it, releasing what it holds). Run
    // from State_Stopped pauses first; its stream start time is the clock's time, and
    // after a pause it moves on by the time spent paused. Starting from State_Stopped
    // clears the completion state and counts the renderers: filters without output
    // pins whose input pins are connected. A filter's failure ends the change and is
    // answered (the filters already changed keep their state).
    HRESULT Run() override;
    HRESULT Pause() override;
    HRESULT Stop() override;
    HRESULT GetState(std::uint32_t timeoutMs, FILTER_STATE* state) override;
    FILTER_STATE State() const { return state_.load(); }

    // The clock given to every filter; null runs without a clock (samples are not timed).
    HRESULT SetSyncSource(IReferenceClock* clock);
    ComPtr<IReferenceClock> SyncSource() const;

    // IMediaEventSink: every event is queued for GetEvent. EC_COMPLETE from a renderer
    // (param2) counts it as done and is not queued itself; when all are done, EC_COMPLETE
    // (S_OK) is queued and completes the run. So a source that drains one stream (the DVD
    // navigator ends the video stream at a still picture) does not end playback, and a
    // renderer that takes samples again (EC_RENDERER_RESUMED) is no longer done.
    // EC_ERRORABORT and EC_USERABORT complete the run at once.
    HRESULT Notify(std::int32_t code, std::intptr_t param1, std::intptr_t param2) override;

    // IMediaEventEx
    HRESULT GetEvent(GraphEvent* event, std::uint32_t timeoutMs) override;
    HRESULT WaitForCompletion(std::uint32_t timeoutMs, std::int32_t* code) override;
    HRESULT FreeEventParams(const GraphEvent& event) override;
    HRESULT SetNotifyWindow(IEventTarget* target, std::uint32_t message, std::intptr_t instance) override;

    // IMediaSeeking. The position is the stream time of the graph (held while paused, kept
    // over a stop) from the last position set, no later than the duration when one is
    // known. Duration and SetPositions go to the filters that answer IMediaSeeking (the
    // longest duration counts); without one they answer E_NOTIMPL. SetPositions pauses a
    // running graph, tells every seeking filter the absolute positions and runs on with
    // the stream time starting again from 0.
    HRESULT GetTimeFormat(Guid* format) override;
    HRESULT ConvertTimeFormat(std::int64_t* target, const Guid* targetFormat, std::int64_t source,
                              const Guid* sourceFormat) override;
    HRESULT GetDuration(std::int64_t* duration) override;
    HRESULT GetCurrentPosition(std::int64_t* position) override;
    HRESULT SetPositions(std::int64_t* current, std::uint32_t currentFlags, std::int64_t* stop,
                         std::uint32_t stopFlags) override;

    // IMessagePrompter: the message is recorded and handed to the handler, if any,
    // which must not block (the player hands it to its window thread).
    HRESULT ShowMessage(std::string_view text, std::string_view caption, MessageKind kind) override;
    void SetMessageHandler(std::function<void(const PromptedMessage&)> handler);
    std::vector<PromptedMessage> Messages() const;

private:
    FilterGraph();
    ~FilterGraph() override;

    // Also answers IFilterGraph.
    HRESULT NonDelegatingQueryInterface(const Guid& iid, void** out) override;

    // What a Render attempt connected and added, to take apart when a chain fails.
    struct RenderJournal {
        std::vector<ComPtr<IPin>> connected; // output pins
        std::vector<ComPtr<IBaseFilter>> added;
        std::vector<Guid> chain; // the classes of the chain being built
    };
    bool RenderPin(IPin* output, const std::vector<FilterSetup>& registered, RenderJournal& journal);
    bool RenderThrough(IPin* output, IBaseFilter* filter, const std::vector<FilterSetup>& registered,
                       RenderJournal& journal);
    void RollBack(RenderJournal& journal, std::size_t connected, std::size_t added);

    std::vector<ComPtr<IMediaSeeking>> SeekingFilters();
    REFERENCE_TIME StreamPosition(); // under lock_
    void PostEvent();

    struct Member {
        ComPtr<IBaseFilter> filter;
        std::string name;
    };

    bool Contains(IPin* pin);
    // The filters, each after every filter it delivers to.
    std::vector<ComPtr<IBaseFilter>> DownstreamFirst();
    void StartCompletion();
    HRESULT ClockTime(REFERENCE_TIME* time);

    mutable CCritSec lock_; // membership, connections, state changes
    std::vector<Member> members_;
    std::atomic<FILTER_STATE> state_{State_Stopped};
    ComPtr<IReferenceClock> clock_; // under lock_
    REFERENCE_TIME start_ = 0;
    std::optional<REFERENCE_TIME> pausedAt_; // set while paused after running

    // Events have a lock of their own: filters send them from streaming threads
    // while a state change holds lock_ and waits for those threads.
    mutable std::mutex eventMutex_;
    std::condition_variable eventArrived_;
    std::deque<GraphEvent> events_;
    std::vector<std::intptr_t> renderers_;
    std::vector<std::intptr_t> completedRenderers_;
    std::optional<std::int32_t> completion_;

    // Held while posting, so that clearing the target waits for a post under way.
    std::mutex targetMutex_;
    IEventTarget* target_ = nullptr;
    std::uint32_t targetMessage_ = 0;
    std::intptr_t targetInstance_ = 0;

    REFERENCE_TIME positionBase_ = 0; // under lock_: the position at stream time 0

    mutable std::mutex messageMutex_;
    std::vector<PromptedMessage> messages_;
    std::function<void(const PromptedMessage&)> messageHandler_;
};

// The graph as CLSID_FilterGraph, a class of a component module (not aggregatable).
com::FactoryTemplate FilterGraphTemplate();

} // namespace dshow
