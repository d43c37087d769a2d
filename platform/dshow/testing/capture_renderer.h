// CaptureRenderer: a renderer for tests. Its one input pin ("Input") takes a configured
// kind of media type and records what arrives: every sample (order, times, flags,
// attached type, bytes), every stream event and every IKsPropertySet::Set call made
// on it. It can keep samples for a while, to hold the upstream allocator's only
// buffer, and can merely count for throughput runs.
#pragma once

#include "platform/dshow/pins.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace dshow::testing {

class CaptureRenderer final : public CBaseFilter {
public:
    // Keeps each sample until a flush, a stop or ReleaseHeld.
    static constexpr std::chrono::milliseconds kHoldUntilFlush = std::chrono::milliseconds::max();

    struct Options {
        // The types the pin takes: major type, subtype and format type as set here
        // (GUID_NULL: any). A FORMAT_VideoInfo2 type needs a block of at least a
        // VIDEOINFOHEADER2.
        CMediaType accepts = Yuy2();
        // Buffers asked for through GetAllocatorRequirements (an upstream filter that
        // sets its own count has the last word).
        std::int32_t buffers = 1;
        // How long each sample is kept after it arrived (0: released at once).
        std::chrono::milliseconds hold{0};
        // Count samples and bytes only, recording nothing.
        bool countOnly = false;
    };
    // MEDIATYPE_Video / MEDIASUBTYPE_YUY2 / FORMAT_VideoInfo2.
    static CMediaType Yuy2();
    // MEDIATYPE_AUXLine21Data / MEDIASUBTYPE_Line21_GOPPacket, any format.
    static CMediaType Line21();

    static ComPtr<CaptureRenderer> Create(std::string_view name, Options options);
    static ComPtr<CaptureRenderer> Create(std::string_view name = "Capture Renderer");
    // A renderer without a reference yet, as a component module's class factory hands it on.
    static CaptureRenderer* New(std::string_view name, Options options);
    static const Guid& ClassId();

    struct Captured {
        std::size_t order = 0;   // among the samples, from 0
        HRESULT timeResult = 0;  // what GetTime answered (S_OK, VFW_S_NO_STOP_TIME, VFW_E_SAMPLE_TIME_NOT_SET)
        REFERENCE_TIME start = 0;
        REFERENCE_TIME stop = 0;
        bool syncPoint = false;
        bool discontinuity = false;
        std::optional<CMediaType> attachedType;
        // The picture size of the type in force (0 without a VIDEOINFOHEADER2).
        std::int32_t width = 0;
        std::int32_t height = 0;
        std::vector<std::uint8_t> bytes; // the actual data
    };
    enum class EventKind { Sample, NewSegment, EndOfStream, BeginFlush, EndFlush, TypeChange, Property };
    struct Event {
        EventKind kind = EventKind::Sample;
        std::size_t sample = 0;   // Sample: its order
        REFERENCE_TIME start = 0; // NewSegment
        REFERENCE_TIME stop = 0;
        double rate = 0;
        Guid propertySet{}; // Property: what was set
        std::uint32_t propertyId = 0;
        std::vector<std::uint8_t> data;
    };

    int GetPinCount() override;
    CBasePin* GetPin(int n) override;
    IPin* InputPin() const;

    // Sends EC_COMPLETE for an end of stream that came while paused.
    HRESULT Run(REFERENCE_TIME start) override;

    std::vector<Captured> Samples() const;
    std::vector<Event> Events() const;
    std::vector<EventKind> EventKinds() const;
    std::uint64_t SampleCount() const;
    std::uint64_t ByteCount() const;
    // The connection type, changed by ReceiveConnection while connected and by types
    // attached to samples.
    CMediaType CurrentType() const;

    bool WaitForSamples(std::size_t count, std::chrono::milliseconds timeout);
    bool WaitForEndOfStream(std::chrono::milliseconds timeout);

    // For samples that arrive from now on.
    void SetHold(std::chrono::milliseconds hold);
    // Lets go of every sample held.
    void ReleaseHeld();

    // A YUY2 sample as planar 4:2:0 (Y, then U, then V): luma as it is, chroma of the
    // even lines; empty when the sample holds less than width x height x 2 bytes.
    static std::vector<std::uint8_t> ToI420(const Captured& sample);

private:
    class Pin;

    CaptureRenderer(std::string_view name, Options options);
    ~CaptureRenderer() override;

    void OnSample(IMediaSample* sample);
    void OnEvent(Event event);
    // An end of stream arrived, or the filter runs: EC_COMPLETE goes to the graph once
    // per stream, and only while running. Samples after it, a flush or a stop forget it
    // (EC_RENDERER_RESUMED tells the graph when EC_COMPLETE had gone).
    void SignalCompletion(bool arrived);
    void ForgetEndOfStream();
    void Hold(IMediaSample* sample);
    void ReleaseLoop();

    CCritSec lock_;
    std::unique_ptr<Pin> pin_;
    const Options options_;

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Captured> samples_;
    std::vector<Event> events_;
    std::uint64_t sampleCount_ = 0;
    std::uint64_t byteCount_ = 0;
    CMediaType current_;
    bool endOfStream_ = false;
    bool completeSent_ = false;

    struct Held {
        ComPtr<IMediaSample> sample;
        std::chrono::steady_clock::time_point until;
    };
    std::chrono::milliseconds hold_;
    std::deque<Held> held_;
    bool quit_ = false;
    std::thread releaser_;
};

} // namespace dshow::testing
