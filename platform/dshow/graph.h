// FilterGraph, the minimal graph: filters joined by name, direct connections, state
// changes over all filters, a reference clock and the events filters send.
// Reference clocks: SystemClock (the steady clock) and ManualClock (tests set it).
//
// Building graphs from files, seeking and video display belong to the player and
// are built on top of this.
#pragma once

#include "platform/dshow/interfaces.h"
#include "platform/dshow/lock.h"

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

// One event as a filter sent it (or EC_COMPLETE as the graph sends it: param2 0).
struct GraphEvent {
    std::int32_t code = 0;
    std::intptr_t param1 = 0;
    std::intptr_t param2 = 0;
};

// What a filter asked the graph to show.
struct PromptedMessage {
    std::string text;
    std::string caption;
    MessageKind kind = MessageKind::Information;
};

class FilterGraph final : public com::Implements<IFilterGraph, IMediaEventSink, IMessagePrompter> {
public:
    // A graph with a SystemClock as its reference clock.
    static ComPtr<FilterGraph> Create();

    // IFilterGraph. A filter joins with its reference clock set; ConnectDirect answers
    // VFW_E_NOT_IN_GRAPH for a pin whose filter is not in this graph.
    HRESULT AddFilter(IBaseFilter* filter, std::string_view name) override;
    HRESULT RemoveFilter(IBaseFilter* filter) override;
    HRESULT EnumFilters(std::vector<ComPtr<IBaseFilter>>* filters) override;
    HRESULT FindFilterByName(std::string_view name, IBaseFilter** filter) override;
    HRESULT ConnectDirect(IPin* output, IPin* input, const CMediaType* type) override;
    HRESULT Reconnect(IPin* pin) override;
    HRESULT Disconnect(IPin* pin) override;

    // State changes go to every filter, downstream filters first (a renderer is ready
    // before its source pushes, and stops before it, releasing what it holds). Run
    // from State_Stopped pauses first; its stream start time is the clock's time, and
    // after a pause it moves on by the time spent paused. Starting from State_Stopped
    // clears the completion state and counts the renderers: filters without output
    // pins whose input pins are connected. A filter's failure ends the change and is
    // answered (the filters already changed keep their state).
    HRESULT Run();
    HRESULT Pause();
    HRESULT Stop();
    FILTER_STATE State() const { return state_.load(); }

    // The clock given to every filter; null runs without a clock (samples are not timed).
    HRESULT SetSyncSource(IReferenceClock* clock);
    ComPtr<IReferenceClock> SyncSource() const;

    // IMediaEventSink: every event is queued for GetEvent. EC_COMPLETE from a renderer
    // (param2) counts it as done; when all are done, EC_COMPLETE (S_OK) is queued and
    // completes the run. EC_ERRORABORT and EC_USERABORT complete it at once.
    HRESULT Notify(std::int32_t code, std::intptr_t param1, std::intptr_t param2) override;
    // The next queued event; E_ABORT when none came within `timeoutMs` (INFINITE waits).
    HRESULT GetEvent(GraphEvent* event, std::uint32_t timeoutMs);
    // Waits until the run completes; S_OK with the completing code (EC_COMPLETE,
    // EC_ERRORABORT, EC_USERABORT), E_ABORT on time-out, VFW_E_WRONG_STATE when stopped
    // without a completion.
    HRESULT WaitForCompletion(std::uint32_t timeoutMs, std::int32_t* code);
    // Called on the sending thread after each queued event (the player posts a window
    // message from it); empty for none.
    void SetEventNotify(std::function<void()> notify);

    // IMessagePrompter: the message is recorded and handed to the handler, if any,
    // which must not block (the player hands it to its window thread).
    HRESULT ShowMessage(std::string_view text, std::string_view caption, MessageKind kind) override;
    void SetMessageHandler(std::function<void(const PromptedMessage&)> handler);
    std::vector<PromptedMessage> Messages() const;

private:
    FilterGraph();
    ~FilterGraph() override;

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
    std::function<void()> eventNotify_;

    mutable std::mutex messageMutex_;
    std::vector<PromptedMessage> messages_;
    std::function<void(const PromptedMessage&)> messageHandler_;
};

} // namespace dshow
