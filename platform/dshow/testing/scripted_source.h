// ScriptedSource: a source filter for tests whose output pins push a script of samples
// and stream events on the filter's own streaming thread, as a file source or the DVD
// navigator would. ElementaryStreamSource and PackSource build their scripts from files.
#pragma once

#include "platform/dshow/pins.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

namespace dshow::testing {

class ScriptedSource final : public CBaseFilter {
public:
    // One output pin: it offers `type` only and asks for `buffers` buffers of at least
    // `bufferSize` bytes (0: the largest sample the script holds for it).
    struct PinSpec {
        std::string name;
        CMediaType type;
        std::int32_t buffers = 2;
        std::int32_t bufferSize = 0;
    };

    static constexpr std::size_t kAllPins = std::numeric_limits<std::size_t>::max();

    // A sample on pin `pin`: its bytes, times (a stop time needs a start), flags and the
    // media type attached to it (a format change).
    struct Sample {
        std::size_t pin = 0;
        std::vector<std::uint8_t> bytes;
        std::optional<REFERENCE_TIME> start;
        std::optional<REFERENCE_TIME> stop;
        bool syncPoint = false;
        bool discontinuity = false;
        std::optional<CMediaType> type;
    };
    // Stream events, on one pin or on every connected pin.
    struct BeginFlush {
        std::size_t pin = kAllPins;
    };
    struct EndFlush {
        std::size_t pin = kAllPins;
    };
    struct NewSegment {
        REFERENCE_TIME start = 0;
        REFERENCE_TIME stop = std::numeric_limits<REFERENCE_TIME>::max();
        double rate = 1.0;
        std::size_t pin = kAllPins;
    };
    struct EndOfStream {
        std::size_t pin = kAllPins;
    };
    // IKsPropertySet::Set on the pin connected to `pin` (as the navigator sets the
    // palette and highlight on a decoder's sub-picture pin).
    struct SetProperty {
        std::size_t pin = 0;
        Guid set;
        std::uint32_t id = 0;
        std::vector<std::uint8_t> data;
    };
    using Step = std::variant<Sample, BeginFlush, EndFlush, NewSegment, EndOfStream, SetProperty>;

    static ComPtr<ScriptedSource> Create(std::string_view name, std::vector<PinSpec> pins, std::vector<Step> script);
    // One pin, "Output".
    static ComPtr<ScriptedSource> Create(std::string_view name, const CMediaType& type, std::vector<Step> script);

    int GetPinCount() override;
    CBasePin* GetPin(int n) override;

    // The script runs from its first step each time the filter leaves State_Stopped,
    // on a thread of its own, until its end, a failed sample (the downstream filter
    // stopped) or Stop. A step for a pin that is not connected is skipped. Stop joins
    // the thread after decommitting the allocators.
    HRESULT Pause() override;
    HRESULT Stop() override;

    CBaseOutputPin* OutputPin(std::size_t n = 0) const;

    // What each step answered (the sample's Deliver, the event's, the property Set's;
    // VFW_E_NOT_CONNECTED when skipped); empty for steps not run.
    std::vector<std::optional<HRESULT>> Results() const;
    // True when the script ended (or stopped) within `timeout`.
    bool WaitUntilDone(std::chrono::milliseconds timeout);

    // A seek, from another thread than the streaming one: flushes every connected pin
    // (which unblocks a delivery the downstream filter holds up), waits until the
    // streaming thread has returned from its current step, ends the flush and goes on
    // with step `step` (restarting the thread if the script had ended). Not while the
    // filter stops.
    void Seek(std::size_t step);

private:
    class Pin;

    ScriptedSource(std::string_view name, std::vector<PinSpec> pins, std::vector<Step> script);
    ~ScriptedSource() override;

    void Stream(std::size_t first);
    HRESULT Perform(const Step& step);
    // The connected pins that `pin` names (one, or all for kAllPins).
    std::vector<Pin*> Targets(std::size_t pin) const;
    void JoinThread();

    CCritSec lock_;
    std::vector<std::unique_ptr<Pin>> pins_;
    const std::vector<Step> script_;

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::optional<HRESULT>> results_;
    bool stopping_ = false;
    bool finished_ = true;
    bool seekPending_ = false;
    bool parked_ = false;
    std::size_t seekTarget_ = 0;
    std::thread thread_;
};

} // namespace dshow::testing
