// A pass-through transform between a scripted source and a capturing renderer in a
// graph: type negotiation, streaming, state changes, flushing, dynamic type changes,
// and stopping while buffers are held.
#include "pass_through.h"

#include "platform/dshow/testing/capture_renderer.h"
#include "platform/dshow/testing/scripted_source.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

namespace {

using namespace dshow_test;
using namespace std::chrono_literals;
using dshow::testing::CaptureRenderer;
using dshow::testing::ScriptedSource;
using Kind = CaptureRenderer::EventKind;

// An upper limit for waits that normally end within milliseconds. It turns a wait that would not
// end into a failed expectation.
constexpr auto kTimeout = 10s;

// The default of 32 bytes is one 8 x 2 picture in YUY2, the type that Chain uses unless told
// otherwise.
std::vector<std::uint8_t> Frame(std::uint8_t value, std::size_t size = 32)
{
    return std::vector<std::uint8_t>(size, value);
}

// Sets neither times nor flags, so such a sample reaches the renderer with
// VFW_E_SAMPLE_TIME_NOT_SET.
ScriptedSource::Sample SampleOf(std::uint8_t value)
{
    ScriptedSource::Sample sample;
    sample.bytes = Frame(value);
    return sample;
}

// Polls `condition` until it holds or the time-out passes.
template <class Condition>
bool Eventually(Condition condition)
{
    // The condition is tested before the clock, so it is evaluated at least once. The steady clock
    // keeps changes of the system time out of the limit.
    const auto deadline = std::chrono::steady_clock::now() + kTimeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

bool IsConnected(IPin* pin)
{
    // ConnectedTo hands out a reference to the peer; the ComPtr releases it on return.
    ComPtr<IPin> peer;
    return pin->ConnectedTo(peer.Put()) == com::S_OK;
}

// Source -> pass-through -> renderer, all in one graph.
struct Chain {
    explicit Chain(std::vector<ScriptedSource::Step> script, CaptureRenderer::Options options = {},
                   bool ticker = false, const CMediaType& type = Yuy2Type(8, 2))
        : source(ScriptedSource::Create("Source", type, std::move(script))),
          transform(PassThrough::Create(ticker)),
          renderer(CaptureRenderer::Create("Renderer", std::move(options)))
    {
        // The filters are added but not connected, so tests can look at the unconnected state
        // first. EXPECT is used because the ASSERT macros return from the function, which a
        // constructor does not allow.
        EXPECT_EQ(graph->AddFilter(source.Get(), "Source"), com::S_OK);
        EXPECT_EQ(graph->AddFilter(transform.Get(), "Transform"), com::S_OK);
        EXPECT_EQ(graph->AddFilter(renderer.Get(), "Renderer"), com::S_OK);
    }
    // The upstream side has to come first: the transform's output has no type to offer until its
    // input is connected. If the second step fails, the first connection stays.
    HRESULT Connect()
    {
        if (const HRESULT result = graph->ConnectDirect(SourceOut(), TransformIn(), nullptr); com::Failed(result))
            return result;
        return graph->ConnectDirect(TransformOut(), RendererIn(), nullptr);
    }
    IPin* SourceOut() const { return source->OutputPin(); }
    IPin* TransformIn() const { return transform->GetPin(0); }
    IPin* TransformOut() const { return transform->GetPin(1); }
    IPin* RendererIn() const { return renderer->InputPin(); }
    // Leaves the graph running, since completion does not stop it; the caller stops it. A result
    // of 0 means that no completion code arrived.
    std::int32_t RunToCompletion()
    {
        EXPECT_EQ(graph->Run(), com::S_OK);
        std::int32_t code = 0;
        EXPECT_EQ(graph->WaitForCompletion(10'000, &code), com::S_OK);
        return code;
    }

    // Declared first, so the graph is created before the filters and its pointer is released after
    // theirs.
    ComPtr<FilterGraph> graph = FilterGraph::Create();
    ComPtr<ScriptedSource> source;
    ComPtr<PassThrough> transform;
    ComPtr<CaptureRenderer> renderer;
};

TEST(TransformTest, StreamsSamplesAndEventsThrough)
{
    // The three samples cover the three states of a time stamp: start and stop, start alone, and
    // none. They come back as S_OK, VFW_S_NO_STOP_TIME and VFW_E_SAMPLE_TIME_NOT_SET.
    ScriptedSource::Sample timed = SampleOf(1);
    timed.start = 0;
    timed.stop = 400000;
    timed.syncPoint = true;
    ScriptedSource::Sample startOnly = SampleOf(2);
    startOnly.start = 400000;
    startOnly.discontinuity = true;
    Chain chain({ScriptedSource::NewSegment{0, 50'000'000, 1.5}, timed, startOnly, SampleOf(3),
                 ScriptedSource::EndOfStream{}});
    ASSERT_EQ(chain.Connect(), com::S_OK);
    CMediaType connected;
    ASSERT_EQ(chain.RendererIn()->ConnectionMediaType(&connected), com::S_OK);
    EXPECT_EQ(connected, Yuy2Type(8, 2));

    EXPECT_EQ(chain.RunToCompletion(), EC_COMPLETE);
    EXPECT_EQ(chain.renderer->EventKinds(),
              (std::vector<Kind>{Kind::NewSegment, Kind::Sample, Kind::Sample, Kind::Sample, Kind::EndOfStream}));
    const auto segment = chain.renderer->Events().front();
    EXPECT_EQ(segment.stop, 50'000'000);
    EXPECT_EQ(segment.rate, 1.5);

    const auto samples = chain.renderer->Samples();
    ASSERT_EQ(samples.size(), 3u);
    EXPECT_EQ(samples[0].bytes, Frame(1));
    EXPECT_EQ(samples[0].timeResult, com::S_OK);
    EXPECT_EQ(samples[0].stop, 400000);
    EXPECT_TRUE(samples[0].syncPoint);
    EXPECT_FALSE(samples[0].discontinuity);
    EXPECT_EQ(samples[1].timeResult, VFW_S_NO_STOP_TIME);
    EXPECT_EQ(samples[1].start, 400000);
    EXPECT_TRUE(samples[1].discontinuity);
    EXPECT_EQ(samples[2].timeResult, VFW_E_SAMPLE_TIME_NOT_SET);
    EXPECT_EQ(samples[2].bytes, Frame(3));
    // No type was attached to the sample, so its size is that of the connection.
    EXPECT_EQ(samples[2].width, 8);
    EXPECT_EQ(samples[2].height, 2);

    EXPECT_EQ(chain.graph->Stop(), com::S_OK);
    // Going from stopped to running starts streaming once, although the filter passes through the
    // paused state on the way.
    EXPECT_EQ(chain.transform->Starts(), 1);
    EXPECT_EQ(chain.transform->Stops(), 1);
}

TEST(TransformTest, PinIdsAndEnumeration)
{
    Chain chain({});
    std::string id;
    ASSERT_EQ(chain.TransformIn()->QueryId(&id), com::S_OK);
    // A pin's id and its name are different things: the output has the id "Out" and the name
    // "Output". FindPin goes by the id, which is why "Output" is not found below.
    EXPECT_EQ(id, "In");
    ASSERT_EQ(chain.TransformOut()->QueryId(&id), com::S_OK);
    EXPECT_EQ(id, "Out");
    ComPtr<IPin> found;
    ASSERT_EQ(chain.transform->FindPin("Out", found.Put()), com::S_OK);
    EXPECT_EQ(found.Get(), chain.TransformOut());
    EXPECT_EQ(chain.transform->FindPin("Output", found.Put()), VFW_E_NOT_FOUND);
    PIN_INFO info;
    ASSERT_EQ(chain.TransformOut()->QueryPinInfo(&info), com::S_OK);
    EXPECT_EQ(info.name, "Output");
    EXPECT_EQ(info.direction, PINDIR_OUTPUT);
    EXPECT_EQ(info.filter.Get(), static_cast<IBaseFilter*>(chain.transform.Get()));

    ComPtr<IEnumPins> pins;
    ASSERT_EQ(chain.transform->EnumPins(pins.Put()), com::S_OK);
    IPin* got[3] = {};
    std::uint32_t fetched = 0;
    // Asking for three pins when there are two fills two entries and returns S_FALSE, so `fetched`
    // tells how many are valid.
    EXPECT_EQ(pins->Next(3, got, &fetched), com::S_FALSE);
    ASSERT_EQ(fetched, 2u);
    EXPECT_EQ(got[0], chain.TransformIn());
    EXPECT_EQ(got[1], chain.TransformOut());
    // Next hands out references in plain pointers, so they must be released by hand.
    got[0]->Release();
    got[1]->Release();

    // The output offers nothing until the input is connected, then the input's type.
    ComPtr<IEnumMediaTypes> types;
    ASSERT_EQ(chain.TransformOut()->EnumMediaTypes(types.Put()), com::S_OK);
    CMediaType type;
    EXPECT_EQ(types->Next(1, &type, &fetched), com::S_FALSE);
    ASSERT_EQ(chain.Connect(), com::S_OK);
    // A new enumerator is requested because the first one was made while there was nothing to
    // offer.
    ASSERT_EQ(chain.TransformOut()->EnumMediaTypes(types.Put()), com::S_OK);
    EXPECT_EQ(types->Next(1, &type, &fetched), com::S_OK);
    EXPECT_EQ(type, Yuy2Type(8, 2));
}

TEST(TransformTest, ARefusedTypeLeavesBothPinsUnconnected)
{
    // A stream type with no format block, which the transform's CheckInputType refuses.
    const CMediaType stream(MEDIATYPE_Stream, MEDIASUBTYPE_MPEG1Video, FORMAT_None);
    {
        Chain chain({}, {}, false, stream);
        EXPECT_EQ(chain.graph->ConnectDirect(chain.SourceOut(), chain.TransformIn(), nullptr), VFW_E_TYPE_NOT_ACCEPTED);
        EXPECT_FALSE(IsConnected(chain.SourceOut()));
        EXPECT_FALSE(IsConnected(chain.TransformIn()));
        // The same refusal with the type named by the caller, instead of being found among the
        // types that the pins propose.
        EXPECT_EQ(chain.graph->ConnectDirect(chain.SourceOut(), chain.TransformIn(), &stream), VFW_E_TYPE_NOT_ACCEPTED);
        EXPECT_FALSE(IsConnected(chain.SourceOut()));
        EXPECT_FALSE(IsConnected(chain.TransformIn()));
    }
    {
        CaptureRenderer::Options captions;
        // The renderer takes line-21 data alone, so the first connection succeeds with YUY2 and
        // the second finds no common type.
        captions.accepts = CaptureRenderer::Line21();
        Chain chain({}, captions);
        ASSERT_EQ(chain.graph->ConnectDirect(chain.SourceOut(), chain.TransformIn(), nullptr), com::S_OK);
        EXPECT_EQ(chain.graph->ConnectDirect(chain.TransformOut(), chain.RendererIn(), nullptr),
                  VFW_E_TYPE_NOT_ACCEPTED);
        EXPECT_FALSE(IsConnected(chain.TransformOut()));
        EXPECT_FALSE(IsConnected(chain.RendererIn()));
        // A failed attempt must undo what it began, down to the allocator, while the connection
        // upstream stays as it was.
        EXPECT_FALSE(chain.transform->OutputPin()->Allocator());
        EXPECT_TRUE(IsConnected(chain.TransformIn()));
    }
}

TEST(TransformTest, ConnectionRules)
{
    Chain chain({});
    // ConnectDirect expects the output pin first. Connect on an output pin likewise refuses
    // another output as its peer.
    EXPECT_EQ(chain.graph->ConnectDirect(chain.TransformIn(), chain.SourceOut(), nullptr), VFW_E_INVALID_DIRECTION);
    EXPECT_EQ(chain.SourceOut()->Connect(chain.TransformOut(), nullptr), VFW_E_INVALID_DIRECTION);
    ASSERT_EQ(chain.Connect(), com::S_OK);
    EXPECT_EQ(chain.graph->ConnectDirect(chain.SourceOut(), chain.TransformIn(), nullptr), VFW_E_ALREADY_CONNECTED);

    ComPtr<CaptureRenderer> outsider = CaptureRenderer::Create("Outsider");
    // The renderer exists but was not added to this graph, and that is checked although its pin
    // would accept the type.
    EXPECT_EQ(chain.graph->ConnectDirect(chain.TransformOut(), outsider->InputPin(), nullptr), VFW_E_NOT_IN_GRAPH);

    // Connections and membership are fixed unless the filters are stopped; paused already counts
    // as active.
    ASSERT_EQ(chain.graph->Pause(), com::S_OK);
    EXPECT_EQ(chain.TransformIn()->Disconnect(), VFW_E_NOT_STOPPED);
    EXPECT_EQ(chain.graph->RemoveFilter(chain.transform.Get()), VFW_E_NOT_STOPPED);
    ASSERT_EQ(chain.graph->Stop(), com::S_OK);

    // Reconnect agrees the type anew; the allocator is decided again.
    EXPECT_EQ(chain.graph->Reconnect(chain.RendererIn()), com::S_OK);
    EXPECT_TRUE(IsConnected(chain.RendererIn()));
    EXPECT_TRUE(chain.transform->OutputPin()->Allocator());

    // Removing a filter disconnects both sides of its connections.
    ASSERT_EQ(chain.graph->RemoveFilter(chain.transform.Get()), com::S_OK);
    EXPECT_FALSE(IsConnected(chain.SourceOut()));
    EXPECT_FALSE(IsConnected(chain.RendererIn()));
    EXPECT_FALSE(IsConnected(chain.TransformIn()));
    FILTER_INFO info;
    ASSERT_EQ(chain.transform->QueryFilterInfo(&info), com::S_OK);
    // Leaving the graph also clears the filter's pointer back to it.
    EXPECT_FALSE(info.graph);
    EXPECT_EQ(chain.graph->RemoveFilter(chain.transform.Get()), VFW_E_NOT_FOUND);
}

TEST(GraphTest, NamesAndMembership)
{
    ComPtr<FilterGraph> graph = FilterGraph::Create();
    ComPtr<CaptureRenderer> first = CaptureRenderer::Create("Video Renderer");
    ComPtr<CaptureRenderer> second = CaptureRenderer::Create("Video Renderer");
    ComPtr<CaptureRenderer> third = CaptureRenderer::Create("Video Renderer");
    // An empty name means the filter's own, "Video Renderer". The next two find it taken and are
    // added as "Video Renderer 0001" and "Video Renderer 0002". VFW_S_DUPLICATE_NAME reports the
    // change of name and is a success code.
    EXPECT_EQ(graph->AddFilter(first.Get(), {}), com::S_OK);
    EXPECT_EQ(graph->AddFilter(second.Get(), "Video Renderer"), VFW_S_DUPLICATE_NAME);
    EXPECT_EQ(graph->AddFilter(third.Get(), "Video Renderer"), VFW_S_DUPLICATE_NAME);
    // Membership goes by the object, so a new name does not let the same filter in twice.
    EXPECT_EQ(graph->AddFilter(first.Get(), "Again"), com::E_INVALIDARG);

    FILTER_INFO info;
    ASSERT_EQ(third->QueryFilterInfo(&info), com::S_OK);
    EXPECT_EQ(info.name, "Video Renderer 0002");
    EXPECT_EQ(info.graph.Get(), static_cast<IFilterGraph*>(graph.Get()));
    ComPtr<IBaseFilter> found;
    ASSERT_EQ(graph->FindFilterByName("Video Renderer 0001", found.Put()), com::S_OK);
    EXPECT_EQ(found.Get(), static_cast<IBaseFilter*>(second.Get()));
    // Names are compared with regard to case.
    EXPECT_EQ(graph->FindFilterByName("video renderer", found.Put()), VFW_E_NOT_FOUND);
    std::vector<ComPtr<IBaseFilter>> filters;
    ASSERT_EQ(graph->EnumFilters(&filters), com::S_OK);
    EXPECT_EQ(filters.size(), 3u);
}

TEST(TransformTest, RunPauseStopAndRunAgain)
{
    Chain chain({SampleOf(1), ScriptedSource::EndOfStream{}});
    // This clock stands still between calls to Set, so the times below can be checked exactly.
    ComPtr<ManualClock> clock = ManualClock::Create(1000);
    ASSERT_EQ(chain.graph->SetSyncSource(clock.Get()), com::S_OK);
    ASSERT_EQ(chain.Connect(), com::S_OK);

    std::int32_t code = 0;
    // While the graph is stopped there is no completion to wait for, and the call fails at once
    // even with a zero time-out.
    EXPECT_EQ(chain.graph->WaitForCompletion(0, &code), VFW_E_WRONG_STATE);
    EXPECT_EQ(chain.RunToCompletion(), EC_COMPLETE);
    FILTER_STATE state = State_Stopped;
    chain.transform->GetState(0, &state);
    EXPECT_EQ(state, State_Running);
    // Run takes the clock's current time, 1000, as the start of the stream. At 3000 the stream
    // time is therefore 2000.
    EXPECT_EQ(chain.renderer->StartTime(), 1000);
    REFERENCE_TIME streamTime = 0;
    clock->Set(3000);
    ASSERT_EQ(chain.transform->StreamTime(&streamTime), com::S_OK);
    EXPECT_EQ(streamTime, 2000);

    // Paused from 5000 to 8000: the stream start moves on by 3000.
    clock->Set(5000);
    ASSERT_EQ(chain.graph->Pause(), com::S_OK);
    chain.renderer->GetState(0, &state);
    EXPECT_EQ(state, State_Paused);
    clock->Set(8000);
    ASSERT_EQ(chain.graph->Run(), com::S_OK);
    // The start is 1000 + (8000 - 5000) = 4000. At 8000 the stream time is then 4000, just as it
    // was at 5000, so the pause does not count.
    EXPECT_EQ(chain.renderer->StartTime(), 4000);
    EXPECT_EQ(chain.source->StartTime(), 4000);

    ASSERT_EQ(chain.graph->Stop(), com::S_OK);
    for (IBaseFilter* filter : {static_cast<IBaseFilter*>(chain.source.Get()),
                                static_cast<IBaseFilter*>(chain.transform.Get()),
                                static_cast<IBaseFilter*>(chain.renderer.Get())}) {
        filter->GetState(0, &state);
        EXPECT_EQ(state, State_Stopped);
    }

    // A new run plays the script again and completes again.
    EXPECT_EQ(chain.RunToCompletion(), EC_COMPLETE);
    // One sample from each run: the renderer keeps what it captured across a stop. Two starts also
    // show that pausing and resuming did not restart the streaming.
    EXPECT_EQ(chain.renderer->SampleCount(), 2u);
    EXPECT_EQ(chain.transform->Starts(), 2);
    ASSERT_EQ(chain.graph->Stop(), com::S_OK);

    // Without a clock there is no stream time.
    ASSERT_EQ(chain.graph->SetSyncSource(nullptr), com::S_OK);
    EXPECT_EQ(chain.transform->StreamTime(&streamTime), VFW_E_NO_CLOCK);
}

TEST(TransformTest, AFlushDropsWhatIsInFlight)
{
    CaptureRenderer::Options options;
    // With a single buffer that the renderer does not give back, the transform has to block on its
    // second request.
    options.buffers = 1;
    options.hold = CaptureRenderer::kHoldUntilFlush;
    Chain chain({SampleOf(0), SampleOf(1), ScriptedSource::NewSegment{0, 10'000'000, 1.0}, SampleOf(2), SampleOf(3),
                 ScriptedSource::EndOfStream{}},
                options);
    ASSERT_EQ(chain.Connect(), com::S_OK);
    ASSERT_EQ(chain.graph->Run(), com::S_OK);
    // Sample 0 sits in the renderer with the only buffer; sample 1 waits for it.
    ASSERT_TRUE(chain.renderer->WaitForSamples(1, kTimeout));
    // The count goes up just before the transform asks for the buffer, so the short sleep gives
    // its thread time to get into the wait.
    ASSERT_TRUE(Eventually([&] { return chain.transform->BufferRequests() >= 2; }));
    std::this_thread::sleep_for(20ms);
    // Must come before the seek. The samples after the flush would otherwise be held as well, and
    // no second flush comes to release them.
    chain.renderer->SetHold(0ms);

    // The index counts script steps from 0: step 2 is the new segment, so sample 1 is not sent
    // again.
    chain.source->Seek(2); // flush, then on from the new segment
    std::int32_t code = 0;
    ASSERT_EQ(chain.graph->WaitForCompletion(10'000, &code), com::S_OK);
    EXPECT_EQ(code, EC_COMPLETE);

    const auto samples = chain.renderer->Samples();
    ASSERT_EQ(samples.size(), 3u);
    EXPECT_EQ(samples[0].bytes, Frame(0));
    EXPECT_EQ(samples[1].bytes, Frame(2));
    EXPECT_EQ(samples[2].bytes, Frame(3));
    EXPECT_EQ(chain.renderer->EventKinds(),
              (std::vector<Kind>{Kind::Sample, Kind::BeginFlush, Kind::EndFlush, Kind::NewSegment, Kind::Sample,
                                 Kind::Sample, Kind::EndOfStream}));
    // Sample 1 got its buffer when the flush released sample 0, and was refused.
    EXPECT_EQ(chain.source->Results()[1], com::S_FALSE);
    EXPECT_EQ(chain.transform->BufferResults()[1], com::S_OK);
    EXPECT_EQ(chain.graph->Stop(), com::S_OK);
}

TEST(TransformTest, TheRendererTakesANewTypeWhileConnected)
{
    ScriptedSource::Sample larger;
    // A 16 x 4 picture takes 128 bytes, while the connection was made for 32. It fits because
    // PassThrough asks for buffers of at least 4096 bytes.
    larger.bytes = Frame(9, 16 * 4 * 2);
    larger.type = Yuy2Type(16, 4);
    Chain chain({larger, ScriptedSource::EndOfStream{}});
    ASSERT_EQ(chain.Connect(), com::S_OK);

    // As a decoder does when the picture size changes.
    EXPECT_EQ(chain.RendererIn()->ReceiveConnection(chain.TransformOut(), Yuy2Type(16, 4)), com::S_OK);
    EXPECT_EQ(chain.renderer->CurrentType(), Yuy2Type(16, 4));
    // A refused type leaves the current one in force. The call after it fails for another reason:
    // it comes from a pin that is not the renderer's peer.
    EXPECT_EQ(chain.RendererIn()->ReceiveConnection(chain.TransformOut(), CaptureRenderer::Line21()),
              VFW_E_TYPE_NOT_ACCEPTED);
    EXPECT_EQ(chain.RendererIn()->ReceiveConnection(chain.SourceOut(), Yuy2Type(16, 4)), VFW_E_ALREADY_CONNECTED);
    EXPECT_EQ(chain.renderer->CurrentType(), Yuy2Type(16, 4));
    // One entry for three calls, so the two refused ones left no trace.
    EXPECT_EQ(chain.renderer->EventKinds(), std::vector<Kind>{Kind::TypeChange});

    EXPECT_EQ(chain.RunToCompletion(), EC_COMPLETE);
    const auto samples = chain.renderer->Samples();
    ASSERT_EQ(samples.size(), 1u);
    ASSERT_TRUE(samples[0].attachedType);
    // The transform copies the attached type to its output sample, and the renderer takes the
    // picture size from it.
    EXPECT_EQ(*samples[0].attachedType, Yuy2Type(16, 4));
    EXPECT_EQ(samples[0].width, 16);
    EXPECT_EQ(samples[0].height, 4);
    // I420 has a full luma plane and two quarter-size chroma planes: 64 + 16 + 16 = 96 bytes.
    EXPECT_EQ(CaptureRenderer::ToI420(samples[0]).size(), 16u * 4 * 3 / 2);
    EXPECT_EQ(chain.graph->Stop(), com::S_OK);
}

TEST(TransformTest, StopReturnsWhileTheRendererHoldsTheOnlyBuffer)
{
    CaptureRenderer::Options options;
    options.buffers = 1;
    options.hold = CaptureRenderer::kHoldUntilFlush;
    Chain chain({SampleOf(0), SampleOf(1), SampleOf(2), ScriptedSource::EndOfStream{}}, options);
    ASSERT_EQ(chain.Connect(), com::S_OK);
    ASSERT_EQ(chain.graph->Run(), com::S_OK);
    ASSERT_TRUE(chain.renderer->WaitForSamples(1, kTimeout));
    ASSERT_TRUE(Eventually([&] { return chain.transform->BufferRequests() >= 2; }));
    std::this_thread::sleep_for(50ms); // into the wait for the buffer

    // The transform alone stops; the renderer still holds its buffer.
    auto stop = std::async(std::launch::async, [&] { return chain.transform->Stop(); });
    ASSERT_EQ(stop.wait_for(kTimeout), std::future_status::ready) << "Stop hangs on the receive lock";
    EXPECT_EQ(stop.get(), com::S_OK);
    ASSERT_EQ(chain.transform->BufferResults().size(), 2u);
    // The blocked request ended because the allocator was decommitted, not because a buffer came
    // free. There is no third result: sample 2 did not get as far as asking for one.
    EXPECT_EQ(chain.transform->BufferResults()[1], VFW_E_NOT_COMMITTED);
    EXPECT_EQ(chain.transform->Stops(), 1);
    EXPECT_EQ(chain.graph->Stop(), com::S_OK);
    // Sample 0 alone arrived; stopping did not push the blocked sample through.
    EXPECT_EQ(chain.renderer->SampleCount(), 1u);
}

TEST(TransformTest, ATimerAskingTheStateDoesNotHoldUpStop)
{
    // The last argument turns on the ticker thread, which calls GetState about once a millisecond.
    Chain chain({SampleOf(0), ScriptedSource::EndOfStream{}}, {}, true);
    ASSERT_EQ(chain.Connect(), com::S_OK);
    ASSERT_EQ(chain.graph->Run(), com::S_OK);
    ASSERT_TRUE(Eventually([&] { return chain.transform->Ticks() >= 5; }));

    // GetState answers while another thread holds the filter lock.
    {
        // Held by this thread while another one asks for the state. The block ends before Stop is
        // called, since Stop needs the same lock.
        CAutoLock held(chain.transform->Lock());
        auto state = std::async(std::launch::async, [&] {
            FILTER_STATE value = State_Stopped;
            chain.transform->GetState(0, &value);
            return value;
        });
        ASSERT_EQ(state.wait_for(kTimeout), std::future_status::ready);
        EXPECT_EQ(state.get(), State_Running);
    }
    // StopStreaming waits for the ticker under the filter lock.
    auto stop = std::async(std::launch::async, [&] { return chain.graph->Stop(); });
    // Stop joins the ticker while holding the filter lock, so it returns in time only if the
    // ticker's GetState does not wait for that lock.
    ASSERT_EQ(stop.wait_for(kTimeout), std::future_status::ready);
    EXPECT_EQ(stop.get(), com::S_OK);
    EXPECT_EQ(chain.transform->Stops(), 1);
}

TEST(TransformTest, SamplesAreRefusedWhileStoppedOrFlushing)
{
    Chain chain({});
    ASSERT_EQ(chain.Connect(), com::S_OK);
    // The sample comes from a separate allocator and goes straight into the transform's input pin.
    // The source has an empty script, so the calls below are the only deliveries.
    ComPtr<CMemAllocator> allocator = CMemAllocator::Create();
    ALLOCATOR_PROPERTIES actual;
    // One buffer of 32 bytes, alignment 1 and no prefix. The allocator must be committed before
    // GetBuffer can hand the buffer out.
    ASSERT_EQ(allocator->SetProperties({1, 32, 1, 0}, &actual), com::S_OK);
    ASSERT_EQ(allocator->Commit(), com::S_OK);
    ComPtr<IMediaSample> sample;
    ASSERT_EQ(allocator->GetBuffer(sample.Put(), nullptr, nullptr, 0), com::S_OK);
    const ComPtr<IMemInputPin> input = ComPtr<IPin>(chain.TransformIn()).As<IMemInputPin>();
    ASSERT_TRUE(input);

    // Stopped is an error, while flushing is answered with S_FALSE, a success code that tells the
    // sender to stop sending for now.
    EXPECT_EQ(input->Receive(sample.Get()), VFW_E_WRONG_STATE);
    ASSERT_EQ(chain.graph->Pause(), com::S_OK);
    ASSERT_EQ(chain.TransformIn()->BeginFlush(), com::S_OK);
    EXPECT_EQ(input->Receive(sample.Get()), com::S_FALSE);
    ASSERT_EQ(chain.TransformIn()->EndFlush(), com::S_OK);
    // The same sample can be sent again, because the transform copies its data and keeps no hold
    // on it.
    EXPECT_EQ(input->Receive(sample.Get()), com::S_OK);
    EXPECT_EQ(chain.renderer->SampleCount(), 1u);
    EXPECT_EQ(chain.graph->Stop(), com::S_OK);
}

TEST(TransformTest, ARefusedAttachedTypeAbortsTheStream)
{
    ScriptedSource::Sample wrong = SampleOf(1);
    // The type is attached to the second sample alone, so the stream starts well and fails in the
    // middle.
    wrong.type = CMediaType(MEDIATYPE_Stream, MEDIASUBTYPE_MPEG1Video, FORMAT_None);
    Chain chain({SampleOf(0), wrong, SampleOf(2), ScriptedSource::EndOfStream{}});
    ASSERT_EQ(chain.Connect(), com::S_OK);
    EXPECT_EQ(chain.RunToCompletion(), EC_ERRORABORT);
    GraphEvent event;
    ASSERT_EQ(chain.graph->GetEvent(&event, 0), com::S_OK);
    EXPECT_EQ(event.code, EC_ERRORABORT);
    // The event carries the reason for the refusal. The source sees a different code from its own
    // call, VFW_E_INVALIDMEDIATYPE.
    EXPECT_EQ(event.param1, VFW_E_TYPE_NOT_ACCEPTED);

    // The abort can be reported before the source's thread has finished, so the results are read
    // after it is done.
    ASSERT_TRUE(chain.source->WaitUntilDone(kTimeout));
    const auto results = chain.source->Results();
    EXPECT_EQ(results[1], VFW_E_INVALIDMEDIATYPE);
    EXPECT_FALSE(results[2]); // the source gave up there
    // The renderer still gets an end of stream after the good sample, so it is not left waiting
    // for data.
    EXPECT_EQ(chain.renderer->EventKinds(), (std::vector<Kind>{Kind::Sample, Kind::EndOfStream}));

    // Later samples meet the run-time error until a flush ends.
    ComPtr<CMemAllocator> allocator = CMemAllocator::Create();
    ALLOCATOR_PROPERTIES actual;
    ASSERT_EQ(allocator->SetProperties({1, 32, 1, 0}, &actual), com::S_OK);
    ASSERT_EQ(allocator->Commit(), com::S_OK);
    ComPtr<IMediaSample> sample;
    ASSERT_EQ(allocator->GetBuffer(sample.Put(), nullptr, nullptr, 0), com::S_OK);
    const ComPtr<IMemInputPin> input = ComPtr<IPin>(chain.TransformIn()).As<IMemInputPin>();
    // The error sticks to the pin: this sample has nothing wrong with it and is refused all the
    // same. The flush below clears the state without a stop.
    EXPECT_EQ(input->Receive(sample.Get()), VFW_E_RUNTIME_ERROR);
    ASSERT_EQ(chain.TransformIn()->BeginFlush(), com::S_OK);
    ASSERT_EQ(chain.TransformIn()->EndFlush(), com::S_OK);
    EXPECT_EQ(input->Receive(sample.Get()), com::S_OK);
    EXPECT_EQ(chain.graph->Stop(), com::S_OK);
}

TEST(TransformTest, QualityMessagesReachAlterQuality)
{
    Chain chain({});
    ASSERT_EQ(chain.Connect(), com::S_OK);
    const ComPtr<IQualityControl> quality = ComPtr<IPin>(chain.TransformOut()).As<IQualityControl>();
    ASSERT_TRUE(quality);
    // The message goes to the transform's output pin, as a renderer downstream would send it. The
    // third field, 5000, is the lateness that AlterQuality stores; 900 is the proportion.
    EXPECT_EQ(quality->Notify(chain.renderer.Get(), Quality{Famine, 900, 5000, 0}), com::S_OK);
    EXPECT_EQ(chain.transform->QualityLate(), 5000);
}

TEST(GraphTest, FiltersShowMessagesThroughTheGraph)
{
    Chain chain({});
    std::vector<std::string> handled;
    chain.graph->SetMessageHandler([&](const PromptedMessage& message) { handled.push_back(message.text); });
    EXPECT_EQ(chain.transform->ShowMessage("This decoder only support 4:2:0 mode.", "DVD Video Decoder",
                                           MessageKind::Error),
              com::S_OK);
    const auto messages = chain.graph->Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].caption, "DVD Video Decoder");
    EXPECT_EQ(messages[0].kind, MessageKind::Error);
    // Read without waiting, so the handler must have run before ShowMessage returned. The graph
    // also keeps the message in its own list.
    EXPECT_EQ(handled, std::vector<std::string>{"This decoder only support 4:2:0 mode."});

    ComPtr<PassThrough> alone = PassThrough::Create();
    // Outside a graph there is nobody to show the message, and the call says so with an error.
    EXPECT_EQ(alone->ShowMessage("text", "caption", MessageKind::Warning), com::E_NOINTERFACE);
}

TEST(CaptureRendererTest, ToI420KeepsLumaAndTheEvenLinesChroma)
{
    CaptureRenderer::Captured sample;
    sample.width = 4;
    sample.height = 4;
    // Line n: pixel pairs (Y0 U Y1 V) = (10n+1, 100+n, 10n+2, 200+n), (10n+3, 110+n, 10n+4, 210+n).
    for (std::uint8_t n = 0; n < 4; ++n) {
        // The casts are needed because brace initialization does not allow an int to be narrowed
        // to a byte. The largest value, 213, fits.
        const std::uint8_t line[] = {std::uint8_t(10 * n + 1), std::uint8_t(100 + n), std::uint8_t(10 * n + 2),
                                     std::uint8_t(200 + n),    std::uint8_t(10 * n + 3), std::uint8_t(110 + n),
                                     std::uint8_t(10 * n + 4), std::uint8_t(210 + n)};
        sample.bytes.insert(sample.bytes.end(), std::begin(line), std::end(line));
    }
    const std::vector<std::uint8_t> expected{1,   2,   3,   4,   11,  12,  13,  14,  21, 22, 23, 24, 31, 32, 33, 34,
                                             100, 110, 102, 112, 200, 210, 202, 212};
    EXPECT_EQ(CaptureRenderer::ToI420(sample), expected);
    // With 31 bytes instead of 32 the picture is incomplete, and the result is empty instead of a
    // partial picture.
    sample.bytes.pop_back();
    EXPECT_TRUE(CaptureRenderer::ToI420(sample).empty());
}

} // namespace
