/*
 * Records what an upstream filter delivers instead of drawing it. Calls arrive at the nested Pin,
 * which lets CBaseInputPin handle them and then reports to the renderer, where samples, events and
 * counts are stored. That state is guarded by mutex_, and changed_ wakes both the waiting test
 * threads and the thread that releases held samples; lock_ is the separate filter lock shared with
 * the base classes. Samples are let go and graph events sent with mutex_ free, because both can
 * set other threads or filters going.
 */
#include "platform/dshow/testing/capture_renderer.h"

#include "platform/dshow/guard.h"

#include <algorithm>
#include <cstdlib>

namespace dshow::testing {

namespace {

inline constexpr Guid CLSID_CaptureRenderer = com::GuidFromText("{2C6EB5D9-4532-40E8-9E66-A234A776AAF6}");

using Clock = std::chrono::steady_clock;

CaptureRenderer::Event EventOf(CaptureRenderer::EventKind kind)
{
    CaptureRenderer::Event event;
    event.kind = kind;
    return event;
}

} // namespace

// Lives inside the renderer, which owns it through pin_, and works directly on the renderer's
// private state.
class CaptureRenderer::Pin final : public CBaseInputPin, public IKsPropertySet {
public:
    // Runs while the renderer is still being constructed: options_ and mutex_ do not exist yet, so
    // only the pointer may be stored here.
    explicit Pin(CaptureRenderer* renderer) : CBaseInputPin("Input", renderer, &renderer->lock_), renderer_(renderer)
    {
    }

    // Both base classes bring in the IUnknown methods. These three overrides send them all to
    // CBaseInputPin, so the pin has one identity and one reference count whichever interface is
    // used.
    HRESULT QueryInterface(const Guid& iid, void** out) override { return CBaseInputPin::QueryInterface(iid, out); }
    std::uint32_t AddRef() override { return CBaseInputPin::AddRef(); }
    std::uint32_t Release() override { return CBaseInputPin::Release(); }

    // IKsPropertySet: every Set is recorded and accepted; nothing can be read.
    HRESULT Set(const Guid& set, std::uint32_t id, const void*, std::uint32_t, const void* data,
                std::uint32_t dataLength) override
    {
        return Guarded("IKsPropertySet::Set", [&] {
            Event event = EventOf(EventKind::Property);
            event.propertySet = set;
            event.propertyId = id;
            // A call without data is still recorded, with an empty block. The bytes are copied
            // because the caller's buffer need not outlive the call.
            if (data && dataLength)
                event.data.assign(static_cast<const std::uint8_t*>(data),
                                  static_cast<const std::uint8_t*>(data) + dataLength);
            renderer_->OnEvent(std::move(event));
            return com::S_OK;
        });
    }
    HRESULT Get(const Guid&, std::uint32_t, const void*, std::uint32_t, void*, std::uint32_t, std::uint32_t*) override
    {
        return E_NOT_FOUND;
    }
    // Gives the same answer for every set and id: setting is supported, reading is not, in line
    // with Get.
    HRESULT QuerySupported(const Guid&, std::uint32_t, std::uint32_t* support) override
    {
        if (!support)
            return com::E_POINTER;
        *support = KSPROPERTY_SUPPORT_SET;
        return com::S_OK;
    }

protected:
    HRESULT NonDelegatingQueryInterface(const Guid& iid, void** out) override
    {
        if (iid == IID_IKsPropertySet)
            return com::GetInterface(static_cast<IKsPropertySet*>(this), out);
        return CBaseInputPin::NonDelegatingQueryInterface(iid, out);
    }

public:

    HRESULT CheckMediaType(const CMediaType& type) override
    {
        // The partial match treats GUID_NULL in the configured type as a wildcard, so Line21(),
        // which names no format, takes any format.
        if (!type.MatchesPartial(renderer_->options_.accepts))
            return VFW_E_TYPE_NOT_ACCEPTED;
        // Turns away a type that claims VIDEOINFOHEADER2 but has no usable block for it, since
        // OnSample takes the picture size from that block.
        if (type.FormatType() == FORMAT_VideoInfo2 && !type.FormatAs<VIDEOINFOHEADER2>())
            return VFW_E_TYPE_NOT_ACCEPTED;
        return com::S_OK;
    }

    HRESULT SetMediaType(const CMediaType& type) override
    {
        // The base class goes first, so current_ changes only when the type was taken. Connecting,
        // type changes and types attached to samples all come through here.
        if (const HRESULT result = CBaseInputPin::SetMediaType(type); com::Failed(result))
            return result;
        std::lock_guard lock(renderer_->mutex_);
        renderer_->current_ = type;
        return com::S_OK;
    }

    HRESULT GetAllocatorRequirements(ALLOCATOR_PROPERTIES* properties) override
    {
        // Asks for the configured number of buffers with no size demand, alignment 1 and no
        // prefix. With the default of one buffer, holding a sample can stall the upstream filter.
        if (!properties)
            return com::E_POINTER;
        *properties = {renderer_->options_.buffers, 0, 1, 0};
        return com::S_OK;
    }

    // While connected, the same upstream pin may switch to another type it accepts.
    HRESULT ReceiveConnection(IPin* connector, const CMediaType& type) override
    {
        if (!connector)
            return com::E_POINTER;
        return Guarded("IPin::ReceiveConnection", [&] {
            // The lock spans the connection test and the change, so the pin cannot be disconnected
            // in between.
            CAutoLock lock(lock_);
            if (!IsConnected())
                return CBaseInputPin::ReceiveConnection(connector, type);
            // Only the pin already connected may change the type; a different one is refused as on
            // any connected pin.
            if (connector != GetConnected())
                return VFW_E_ALREADY_CONNECTED;
            if (CheckMediaType(type) != com::S_OK)
                return VFW_E_TYPE_NOT_ACCEPTED;
            SetMediaType(type);
            // Recorded only for a change while connected. The first connection returns earlier and
            // leaves no event.
            renderer_->OnEvent(EventOf(EventKind::TypeChange));
            return com::S_OK;
        });
    }

    HRESULT Receive(IMediaSample* sample) override
    {
        return Guarded("IMemInputPin::Receive", [&] {
            // Compares with S_OK and not with Failed, because a refusal can also be a success code
            // such as S_FALSE during a flush. A refused sample is neither recorded nor held.
            if (const HRESULT result = CBaseInputPin::Receive(sample); result != com::S_OK)
                return result;
            renderer_->ForgetEndOfStream(); // a source may go on after an end of stream
            CMediaType attached;
            // Must come before OnSample, which reads width and height from current_. Otherwise the
            // first sample of a new type would be recorded with the old picture size.
            if (sample->GetMediaType(&attached) == com::S_OK)
                SetMediaType(attached);
            renderer_->OnSample(sample);
            // Keeps a reference beyond this call, so the buffer does not return to the upstream
            // allocator when the caller releases its own.
            renderer_->Hold(sample);
            return com::S_OK;
        });
    }

    HRESULT EndOfStream() override
    {
        return Guarded("IPin::EndOfStream", [&] {
            if (const HRESULT result = CheckStreaming(); result != com::S_OK)
                return result;
            // The event is stored before the flag is set, so a test woken by WaitForEndOfStream
            // already finds EndOfStream in Events().
            renderer_->OnEvent(EventOf(EventKind::EndOfStream));
            renderer_->SignalCompletion(true);
            return com::S_OK;
        });
    }

    HRESULT BeginFlush() override
    {
        return Guarded("IPin::BeginFlush", [&] {
            // The base class starts refusing samples before the held ones are released. The other
            // way round, an upstream thread woken by the freed buffer could still deliver a sample
            // into the flush.
            CBaseInputPin::BeginFlush();
            renderer_->ReleaseHeld();
            // Clears the end of stream, so that one arriving after the flush can send EC_COMPLETE
            // again.
            renderer_->ForgetEndOfStream();
            renderer_->OnEvent(EventOf(EventKind::BeginFlush));
            return com::S_OK;
        });
    }

    HRESULT EndFlush() override
    {
        return Guarded("IPin::EndFlush", [&] {
            CBaseInputPin::EndFlush();
            renderer_->OnEvent(EventOf(EventKind::EndFlush));
            return com::S_OK;
        });
    }

    HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override
    {
        return Guarded("IPin::NewSegment", [&] {
            CBaseInputPin::NewSegment(start, stop, rate);
            Event event = EventOf(EventKind::NewSegment);
            event.start = start;
            event.stop = stop;
            event.rate = rate;
            renderer_->OnEvent(std::move(event));
            return com::S_OK;
        });
    }

    HRESULT Inactive() override
    {
        // Held samples go back before the base class stops the pin, so no buffer stays out with
        // the renderer after a stop, not even one kept with kHoldUntilFlush.
        renderer_->ReleaseHeld();
        renderer_->ForgetEndOfStream();
        return CBaseInputPin::Inactive();
    }

private:
    // A plain pointer, not a reference: the renderer owns the pin and outlives it, and counting
    // here would form a cycle.
    CaptureRenderer* const renderer_;
};

CMediaType CaptureRenderer::Yuy2()
{
    return CMediaType(MEDIATYPE_Video, MEDIASUBTYPE_YUY2, FORMAT_VideoInfo2);
}

CMediaType CaptureRenderer::Line21()
{
    return CMediaType(MEDIATYPE_AUXLine21Data, MEDIASUBTYPE_Line21_GOPPacket);
}

ComPtr<CaptureRenderer> CaptureRenderer::Create(std::string_view name, Options options)
{
    // The ComPtr takes the first reference to an object that starts without one; New leaves that
    // step to its caller.
    return ComPtr<CaptureRenderer>(new CaptureRenderer(name, std::move(options)));
}

CaptureRenderer* CaptureRenderer::New(std::string_view name, Options options)
{
    return new CaptureRenderer(name, std::move(options));
}

const Guid& CaptureRenderer::ClassId()
{
    return CLSID_CaptureRenderer;
}

ComPtr<CaptureRenderer> CaptureRenderer::Create(std::string_view name)
{
    return Create(name, Options());
}

CaptureRenderer::CaptureRenderer(std::string_view name, Options options)
    : CBaseFilter(name, nullptr, &lock_, CLSID_CaptureRenderer),
      pin_(std::make_unique<Pin>(this)),
      options_(std::move(options)),
      hold_(options_.hold)
{
}

// The order matters: stop the stream, tell the release thread to quit, join it, then drop what is
// left. A std::thread destroyed while joinable ends the process, and the loop uses members that
// are about to go.
CaptureRenderer::~CaptureRenderer()
{
    Stop();
    {
        std::lock_guard lock(mutex_);
        // Set under mutex_ so that ReleaseLoop cannot test quit_, miss the notification and then
        // wait forever.
        quit_ = true;
    }
    changed_.notify_all();
    if (releaser_.joinable())
        releaser_.join();
    ReleaseHeld();
}

int CaptureRenderer::GetPinCount()
{
    return 1;
}

CBasePin* CaptureRenderer::GetPin(int n)
{
    return n == 0 ? pin_.get() : nullptr;
}

IPin* CaptureRenderer::InputPin() const
{
    return pin_.get();
}

HRESULT CaptureRenderer::Run(REFERENCE_TIME start)
{
    return Guarded("CaptureRenderer::Run", [&] {
        CAutoLock lock(&lock_);
        // The base class has to switch the state first, since SignalCompletion sends only while
        // State() is running.
        if (const HRESULT result = CBaseFilter::Run(start); com::Failed(result))
            return result;
        // Passes false because no new end of stream came; one that arrived while paused is sent
        // now.
        SignalCompletion(false);
        return com::S_OK;
    });
}

void CaptureRenderer::OnSample(IMediaSample* sample)
{
    const std::int32_t length = sample->GetActualDataLength();
    // Updates the totals without copying any bytes, so memory use does not grow with the number of
    // samples in a long run.
    if (options_.countOnly) {
        {
            std::lock_guard lock(mutex_);
            ++sampleCount_;
            byteCount_ += static_cast<std::uint64_t>(length);
        }
        changed_.notify_all();
        return;
    }
    Captured captured;
    REFERENCE_TIME start = 0;
    REFERENCE_TIME stop = 0;
    captured.timeResult = sample->GetTime(&start, &stop);
    // The times are kept for any success code, including VFW_S_NO_STOP_TIME. After a failure both
    // stay 0, and timeResult tells that apart from a real time of 0.
    if (com::Succeeded(captured.timeResult)) {
        captured.start = start;
        captured.stop = stop;
    }
    // These calls answer "no" with S_FALSE, which is also a success code, so only S_OK counts as
    // yes.
    captured.syncPoint = sample->IsSyncPoint() == com::S_OK;
    captured.discontinuity = sample->IsDiscontinuity() == com::S_OK;
    CMediaType attached;
    if (sample->GetMediaType(&attached) == com::S_OK)
        captured.attachedType = std::move(attached);
    std::uint8_t* data = nullptr;
    // Copied while the sample is at hand, because the allocator may refill the buffer once it is
    // released.
    if (com::Succeeded(sample->GetPointer(&data)) && data && length > 0)
        captured.bytes.assign(data, data + length);
    {
        // One lock covers everything stored, so readers see sample, event and counts change
        // together. The third sample gets order 2, its event points to 2, and sampleCount_ becomes
        // 3.
        std::lock_guard lock(mutex_);
        if (const auto* format = current_.FormatAs<VIDEOINFOHEADER2>()) {
            captured.width = format->bmiHeader.biWidth;
            // A negative biHeight marks a top-down picture, so -480 is recorded as 480.
            captured.height = std::abs(format->bmiHeader.biHeight);
        }
        captured.order = samples_.size();
        Event event = EventOf(EventKind::Sample);
        event.sample = captured.order;
        events_.push_back(std::move(event));
        samples_.push_back(std::move(captured));
        ++sampleCount_;
        byteCount_ += static_cast<std::uint64_t>(length);
    }
    changed_.notify_all();
}

void CaptureRenderer::OnEvent(Event event)
{
    {
        std::lock_guard lock(mutex_);
        // With countOnly the stream and property events are still kept; only the Sample kind is
        // dropped.
        if (!options_.countOnly || event.kind != EventKind::Sample)
            events_.push_back(event);
    }
    changed_.notify_all();
}

void CaptureRenderer::SignalCompletion(bool arrived)
{
    bool send = false;
    {
        std::lock_guard lock(mutex_);
        if (arrived)
            endOfStream_ = true;
        // Decided and marked under one lock, so two threads cannot both send. An end of stream
        // while paused sets endOfStream_ but sends nothing; the next Run finds it set and sends; a
        // further Run finds completeSent_ and does not.
        send = endOfStream_ && !completeSent_ && State() == State_Running;
        completeSent_ = completeSent_ || send;
    }
    changed_.notify_all();
    // Sent after mutex_ is released, so a graph that reacts by calling back into the renderer does
    // not meet a locked mutex.
    if (send)
        NotifyEvent(EC_COMPLETE, com::S_OK, 0);
}

void CaptureRenderer::ForgetEndOfStream()
{
    bool resumed = false;
    {
        std::lock_guard lock(mutex_);
        // Read before the reset: the graph hears of a resumption only if it had been told of
        // completion. This runs for each accepted sample and usually just clears flags that are
        // already clear.
        resumed = completeSent_;
        endOfStream_ = false;
        completeSent_ = false;
    }
    if (resumed)
        NotifyEvent(EC_RENDERER_RESUMED, 0, 0);
}

void CaptureRenderer::Hold(IMediaSample* sample)
{
    std::lock_guard lock(mutex_);
    if (hold_.count() <= 0)
        return;
    const bool untilFlush = hold_ == kHoldUntilFlush;
    // kHoldUntilFlush is the largest duration, and adding it to the current time would overflow.
    // The largest time point takes its place, and ReleaseLoop never finds it due.
    held_.push_back({ComPtr<IMediaSample>(sample), untilFlush ? Clock::time_point::max() : Clock::now() + hold_});
    // The thread starts with the first timed hold, so a renderer that holds nothing, or only until
    // a flush, runs without one.
    if (!untilFlush && !releaser_.joinable())
        releaser_ = std::thread(&CaptureRenderer::ReleaseLoop, this);
    // Wakes ReleaseLoop, which may be sleeping without a deadline or until a later one than this
    // sample's.
    changed_.notify_all();
}

void CaptureRenderer::ReleaseLoop()
{
    std::unique_lock lock(mutex_);
    while (!quit_) {
        const Clock::time_point now = Clock::now();
        std::vector<ComPtr<IMediaSample>> due;
        Clock::time_point next = Clock::time_point::max();
        for (auto it = held_.begin(); it != held_.end();) {
            // Sorts the held samples into those due and the earliest deadline of the rest. With
            // deadlines at 100 and 140 and the time at 110, the first is released and `next`
            // becomes 140.
            if (it->until <= now) {
                due.push_back(std::move(it->sample));
                it = held_.erase(it);
            } else {
                next = std::min(next, it->until);
                ++it;
            }
        }
        if (!due.empty()) {
            // Released without the lock: a release wakes the upstream thread.
            lock.unlock();
            due.clear();
            lock.lock();
            // Starts over because held_, quit_ and the time may have changed while the lock was
            // open.
            continue;
        }
        // Nothing has a deadline, so it sleeps until notified. A wake-up without cause does no
        // harm, as the loop looks at everything again.
        if (next == Clock::time_point::max())
            changed_.wait(lock);
        else
            changed_.wait_until(lock, next);
    }
}

void CaptureRenderer::SetHold(std::chrono::milliseconds hold)
{
    std::lock_guard lock(mutex_);
    hold_ = hold;
}

void CaptureRenderer::ReleaseHeld()
{
    std::deque<Held> held;
    {
        std::lock_guard lock(mutex_);
        // Takes the whole queue under the lock but releases it outside, since giving back a buffer
        // can wake the upstream thread, which may deliver straight into code that needs mutex_.
        held.swap(held_);
    }
    held.clear();
}

std::vector<CaptureRenderer::Captured> CaptureRenderer::Samples() const
{
    std::lock_guard lock(mutex_);
    // Returns a copy, so the caller can go through it while samples keep arriving.
    return samples_;
}

std::vector<CaptureRenderer::Event> CaptureRenderer::Events() const
{
    std::lock_guard lock(mutex_);
    return events_;
}

std::vector<CaptureRenderer::EventKind> CaptureRenderer::EventKinds() const
{
    std::lock_guard lock(mutex_);
    std::vector<EventKind> kinds;
    for (const Event& event : events_)
        kinds.push_back(event.kind);
    return kinds;
}

std::uint64_t CaptureRenderer::SampleCount() const
{
    std::lock_guard lock(mutex_);
    return sampleCount_;
}

std::uint64_t CaptureRenderer::ByteCount() const
{
    std::lock_guard lock(mutex_);
    return byteCount_;
}

CMediaType CaptureRenderer::CurrentType() const
{
    std::lock_guard lock(mutex_);
    return current_;
}

bool CaptureRenderer::WaitForSamples(std::size_t count, std::chrono::milliseconds timeout)
{
    std::unique_lock lock(mutex_);
    // Counts from the renderer's creation, not from this call, so it returns at once if enough
    // have come. It works with countOnly too, and gives false on a timeout.
    return changed_.wait_for(lock, timeout, [&] { return sampleCount_ >= count; });
}

bool CaptureRenderer::WaitForEndOfStream(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(mutex_);
    // The flag is cleared by a flush, a stop or a later sample, so an end of stream followed by
    // one of these no longer satisfies the wait.
    return changed_.wait_for(lock, timeout, [&] { return endOfStream_; });
}

std::vector<std::uint8_t> CaptureRenderer::ToI420(const Captured& sample)
{
    const std::size_t width = static_cast<std::size_t>(std::max(sample.width, 0));
    const std::size_t height = static_cast<std::size_t>(std::max(sample.height, 0));
    const std::size_t stride = width * 2;
    // A 4 x 2 picture has a stride of 8 and needs 16 bytes; longer data is accepted and the rest
    // ignored.
    if (width == 0 || height == 0 || sample.bytes.size() < stride * height)
        return {};
    const std::size_t chromaWidth = width / 2;
    const std::size_t chromaHeight = height / 2;
    // For 4 x 2 this is 8 bytes of luma and two chroma planes of 2 x 1, 12 bytes in all, with U
    // starting at 8 and V at 10. Odd sizes round the chroma down.
    std::vector<std::uint8_t> planes(width * height + 2 * chromaWidth * chromaHeight);
    std::uint8_t* y = planes.data();
    std::uint8_t* u = y + width * height;
    std::uint8_t* v = u + chromaWidth * chromaHeight;
    for (std::size_t row = 0; row < height; ++row) {
        const std::uint8_t* line = sample.bytes.data() + row * stride;
        for (std::size_t x = 0; x < width; ++x)
            y[row * width + x] = line[2 * x];
        if (row % 2 == 0 && row / 2 < chromaHeight) {
            for (std::size_t x = 0; x < chromaWidth; ++x) {
                // Four bytes hold two pixels as Y, U, Y, V, so the second chroma pair of a line is
                // at bytes 5 and 7.
                u[row / 2 * chromaWidth + x] = line[4 * x + 1];
                v[row / 2 * chromaWidth + x] = line[4 * x + 3];
            }
        }
    }
    return planes;
}

} // namespace dshow::testing
