/*
 * Plays a fixed list of steps through output pins from a streaming thread, so a test controls
 * exactly what a downstream filter receives. Pause from the stopped state starts the thread,
 * Stream takes the steps in order, Perform turns a step into calls on the connected pins, and the
 * outcome is kept per step for Results. Stop and Seek steer the thread through flags guarded by
 * mutex_ and announced on changed_, while lock_ guards the filter state. Steps run without mutex_,
 * so a sample blocked downstream does not block the test's calls.
 */
#include "platform/dshow/testing/scripted_source.h"

#include "platform/dshow/guard.h"

#include <algorithm>
#include <cstring>

namespace dshow::testing {

namespace {

inline constexpr Guid CLSID_ScriptedSource = com::GuidFromText("{3482C684-FD08-4148-9F56-1DB394CF515C}");

// Merges several lambdas into one visitor, so std::visit picks the one that matches the step's
// type.
template <class... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

} // namespace

class ScriptedSource::Pin final : public CBaseOutputPin {
public:
    // The base class is initialized before spec_, so spec.name is still intact when it is read.
    Pin(PinSpec spec, ScriptedSource* filter)
        : CBaseOutputPin(spec.name, filter, &filter->lock_), spec_(std::move(spec))
    {
    }

    HRESULT CheckMediaType(const CMediaType& type) override
    {
        return type.MatchesPartial(spec_.type) ? com::S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    }

    // Offers the one type of the spec at position 0 and ends the enumeration for any other
    // position.
    HRESULT GetMediaType(int position, CMediaType* type) override
    {
        if (position != 0)
            return VFW_S_NO_MORE_ITEMS;
        *type = spec_.type;
        return com::S_OK;
    }

    // Raises the peer's request to the spec's minimum: one buffer of 4,096 bytes against a spec of
    // two of 2,048 becomes two of 4,096. The allocator may grant something else, so the answer is
    // checked and a smaller grant is refused.
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override
    {
        ALLOCATOR_PROPERTIES wanted = *request;
        wanted.cBuffers = std::max(wanted.cBuffers, spec_.buffers);
        wanted.cbBuffer = std::max(wanted.cbBuffer, spec_.bufferSize);
        ALLOCATOR_PROPERTIES actual;
        if (const HRESULT result = allocator->SetProperties(wanted, &actual); com::Failed(result))
            return result;
        return actual.cBuffers >= wanted.cBuffers && actual.cbBuffer >= wanted.cbBuffer ? com::S_OK : com::E_FAIL;
    }

private:
    PinSpec spec_;
};

ComPtr<ScriptedSource> ScriptedSource::Create(std::string_view name, std::vector<PinSpec> pins,
                                              std::vector<Step> script)
{
    return ComPtr<ScriptedSource>(new ScriptedSource(name, std::move(pins), std::move(script)));
}

ComPtr<ScriptedSource> ScriptedSource::Create(std::string_view name, const CMediaType& type, std::vector<Step> script)
{
    return Create(name, {PinSpec{"Output", type}}, std::move(script));
}

ScriptedSource::ScriptedSource(std::string_view name, std::vector<PinSpec> pins, std::vector<Step> script)
    : CBaseFilter(name, nullptr, &lock_, CLSID_ScriptedSource), script_(std::move(script))
{
    for (PinSpec& spec : pins) {
        // Zero asks for a measured size: the largest sample scripted for this pin, and at least 1.
        // Samples of 10 and 300 bytes give 300. The count of pins made so far is the index of this
        // one.
        if (spec.bufferSize == 0) {
            spec.bufferSize = 1;
            const std::size_t index = pins_.size();
            for (const Step& step : script_) {
                if (const auto* sample = std::get_if<Sample>(&step); sample && sample->pin == index)
                    spec.bufferSize = std::max(spec.bufferSize, static_cast<std::int32_t>(sample->bytes.size()));
            }
        }
        pins_.push_back(std::make_unique<Pin>(std::move(spec), this));
    }
}

// The thread uses members of this object, and destroying a std::thread that is still joinable ends
// the program, so it must be joined here.
ScriptedSource::~ScriptedSource()
{
    Stop();
}

int ScriptedSource::GetPinCount()
{
    return static_cast<int>(pins_.size());
}

CBasePin* ScriptedSource::GetPin(int n)
{
    return n >= 0 && n < GetPinCount() ? pins_[n].get() : nullptr;
}

CBaseOutputPin* ScriptedSource::OutputPin(std::size_t n) const
{
    return n < pins_.size() ? pins_[n].get() : nullptr;
}

HRESULT ScriptedSource::Pause()
{
    return Guarded("ScriptedSource::Pause", [&] {
        CAutoLock lock(&lock_);
        // Read before the base class changes the state; pausing a running graph must not start the
        // script again.
        const bool starting = IsStopped();
        if (const HRESULT result = CBaseFilter::Pause(); com::Failed(result))
            return result;
        if (starting) {
            // Assigning to a joinable std::thread would terminate the program, so an earlier one
            // is joined first.
            JoinThread();
            {
                std::lock_guard guard(mutex_);
                // An empty entry means the step has not been performed in this run.
                results_.assign(script_.size(), std::nullopt);
                stopping_ = false;
                finished_ = false;
                seekPending_ = false;
            }
            thread_ = std::thread(&ScriptedSource::Stream, this, std::size_t{0});
        }
        return com::S_OK;
    });
}

HRESULT ScriptedSource::Stop()
{
    return Guarded("ScriptedSource::Stop", [&] {
        CAutoLock lock(&lock_);
        {
            std::lock_guard guard(mutex_);
            // Set before the base class stops, so the thread takes no further step once a blocked
            // call returns.
            stopping_ = true;
        }
        changed_.notify_all();
        // Comes before the join because stopping the pins lets a thread blocked on a buffer
        // return. The join happens with lock_ held, so code added to the streaming thread must not
        // wait for that lock.
        const HRESULT result = CBaseFilter::Stop();
        JoinThread();
        return result;
    });
}

// Must be called without mutex_, which the thread needs to finish. Does nothing when no thread was
// started or it was joined already.
void ScriptedSource::JoinThread()
{
    if (thread_.joinable())
        thread_.join();
}

// Looks up the connected pins anew for a step, so an unconnected pin gives an empty list and not
// an error.
std::vector<ScriptedSource::Pin*> ScriptedSource::Targets(std::size_t pin) const
{
    std::vector<Pin*> targets;
    for (std::size_t i = 0; i < pins_.size(); ++i) {
        if ((pin == kAllPins || pin == i) && pins_[i]->IsConnected())
            targets.push_back(pins_[i].get());
    }
    return targets;
}

void ScriptedSource::Stream(std::size_t first)
{
    std::size_t step = first;
    while (step < script_.size()) {
        {
            std::unique_lock lock(mutex_);
            if (stopping_)
                break;
            // Parking tells Seek that no step is under way. After waking, the loop tests the flags
            // again before it performs the target step, so a stop during the wait still ends it.
            if (seekPending_) {
                parked_ = true;
                changed_.notify_all();
                changed_.wait(lock, [&] { return !seekPending_ || stopping_; });
                parked_ = false;
                step = seekTarget_;
                continue;
            }
        }
        const HRESULT result = Perform(script_[step]);
        {
            std::lock_guard lock(mutex_);
            // A step repeated after a seek overwrites its earlier result.
            results_[step] = result;
        }
        // A sample refused with a failure means the downstream filter stopped or
        // broke: the stream ends, as a real source's would.
        if (com::Failed(result) && result != VFW_E_NOT_CONNECTED && std::holds_alternative<Sample>(script_[step]))
            break;
        // Failed events and samples for an unconnected pin get here too: their result is recorded
        // and the script goes on.
        ++step;
    }
    {
        std::lock_guard lock(mutex_);
        finished_ = true;
    }
    changed_.notify_all();
}

HRESULT ScriptedSource::Perform(const Step& step)
{
    // For the events: the first failure of the pins, VFW_E_NOT_CONNECTED without pins.
    const auto forEach = [&](std::size_t pin, auto&& action) {
        const std::vector<Pin*> targets = Targets(pin);
        if (targets.empty())
            return VFW_E_NOT_CONNECTED;
        HRESULT outcome = com::S_OK;
        for (Pin* target : targets) {
            // The remaining pins still get the event after one has failed.
            if (const HRESULT result = action(*target); com::Failed(result) && com::Succeeded(outcome))
                outcome = result;
        }
        return outcome;
    };
    return Guarded("ScriptedSource step", [&] {
        return std::visit(
            Overloaded{
                [&](const Sample& sample) {
                    const std::vector<Pin*> targets = Targets(sample.pin);
                    if (targets.empty())
                        return VFW_E_NOT_CONNECTED;
                    // A sample goes to a single pin, unlike the events, which reach each connected
                    // pin they address.
                    Pin& pin = *targets.front();
                    ComPtr<IMediaSample> buffer;
                    if (const HRESULT result = pin.GetDeliveryBuffer(buffer.Put(), nullptr, nullptr, 0);
                        com::Failed(result))
                        return result;
                    std::uint8_t* data = nullptr;
                    buffer->GetPointer(&data);
                    // A spec with an explicit buffer size may be smaller than a scripted sample,
                    // so the size is tested before the copy.
                    if (sample.bytes.size() > static_cast<std::size_t>(buffer->GetSize()))
                        return VFW_E_BUFFER_OVERFLOW;
                    // data() of an empty vector may be null, which memcpy does not allow even for
                    // zero bytes.
                    if (!sample.bytes.empty())
                        std::memcpy(data, sample.bytes.data(), sample.bytes.size());
                    buffer->SetActualDataLength(static_cast<std::int32_t>(sample.bytes.size()));
                    // A null pointer stands for a time that is not set, so a sample can have a
                    // start without a stop.
                    buffer->SetTime(sample.start ? &*sample.start : nullptr, sample.stop ? &*sample.stop : nullptr);
                    buffer->SetSyncPoint(sample.syncPoint);
                    buffer->SetDiscontinuity(sample.discontinuity);
                    if (sample.type)
                        buffer->SetMediaType(&*sample.type);
                    return pin.Deliver(buffer.Get());
                },
                [&](const BeginFlush& event) {
                    return forEach(event.pin, [](Pin& pin) { return pin.DeliverBeginFlush(); });
                },
                [&](const EndFlush& event) {
                    return forEach(event.pin, [](Pin& pin) { return pin.DeliverEndFlush(); });
                },
                [&](const NewSegment& event) {
                    return forEach(event.pin, [&](Pin& pin) {
                        return pin.DeliverNewSegment(event.start, event.stop, event.rate);
                    });
                },
                [&](const EndOfStream& event) {
                    return forEach(event.pin, [](Pin& pin) { return pin.DeliverEndOfStream(); });
                },
                [&](const SetProperty& property) {
                    return forEach(property.pin, [&](Pin& pin) {
                        // The property goes to the connected peer, not to this pin, and a peer
                        // without the interface yields E_NOINTERFACE.
                        const ComPtr<IKsPropertySet> properties =
                            ComPtr<IPin>(pin.GetConnected()).As<IKsPropertySet>();
                        if (!properties)
                            return com::E_NOINTERFACE;
                        return properties->Set(property.set, property.id, nullptr, 0, property.data.data(),
                                               static_cast<std::uint32_t>(property.data.size()));
                    });
                },
            },
            step);
    });
}

// Returns a copy made under the lock, so a test can read it while the thread goes on.
std::vector<std::optional<HRESULT>> ScriptedSource::Results() const
{
    std::lock_guard lock(mutex_);
    return results_;
}

// Gives false on timeout. True means that the thread has ended, which also happens after a stop or
// a refused sample; Results shows how far it came.
bool ScriptedSource::WaitUntilDone(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return finished_; });
}

// Moves playback to another step, with a flush around the jump as in a real seek. It runs on the
// caller's thread and waits for the streaming thread to park or end.
void ScriptedSource::Seek(std::size_t step)
{
    {
        std::lock_guard lock(mutex_);
        // Set before the flush: a thread that the flush releases from a blocked delivery must find
        // the request before its next step.
        seekPending_ = true;
        seekTarget_ = step;
    }
    for (Pin* pin : Targets(kAllPins))
        pin->DeliverBeginFlush();
    {
        std::unique_lock lock(mutex_);
        // Ending the flush earlier could let a sample from the old position through. A delivery
        // that fails during the flush ends the thread instead of parking it, hence the second
        // condition.
        changed_.wait(lock, [&] { return parked_ || finished_; });
    }
    for (Pin* pin : Targets(kAllPins))
        pin->DeliverEndFlush();
    bool restart = false;
    {
        std::lock_guard lock(mutex_);
        seekPending_ = false;
        // A thread that has ended cannot be woken, so a new one is needed, unless the filter is
        // stopping or stopped.
        restart = finished_ && !stopping_ && !IsStopped();
        if (restart)
            finished_ = false;
    }
    // Wakes the parked thread, which continues at seekTarget_.
    changed_.notify_all();
    if (restart) {
        JoinThread();
        thread_ = std::thread(&ScriptedSource::Stream, this, step);
    }
}

} // namespace dshow::testing
