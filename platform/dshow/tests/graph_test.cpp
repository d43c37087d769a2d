// The graph manager: Render through filters in the graph and registered filters of two
// component modules, the events a program gets (posted to its target), and seeking.
#include "pass_through.h"

#include "platform/com/client.h"
#include "platform/com/module.h"
#include "platform/dshow/graph.h"
#include "platform/dshow/testing/capture_renderer.h"
#include "platform/dshow/testing/posted_messages.h"
#include "platform/dshow/testing/scripted_source.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

namespace {

using namespace dshow_test;
using dshow::testing::CaptureRenderer;
using dshow::testing::PostedMessages;
using dshow::testing::ScriptedSource;
namespace fs = std::filesystem;

// Callers pass a live filter, because the result of QueryFilterInfo is not checked. The name is
// the one the filter itself reports.
std::string FilterName(IBaseFilter* filter)
{
    FILTER_INFO info;
    filter->QueryFilterInfo(&info);
    return info.name;
}

// The name of the filter `output` is connected to, or "" when it is not.
std::string NextFilter(IPin* output)
{
    // ConnectedTo fails on an unconnected pin, and that failure is the only way to the empty
    // result. Tests use "" to show that a pin was left alone or disconnected again.
    ComPtr<IPin> peer;
    if (com::Failed(output->ConnectedTo(peer.Put())))
        return "";
    PIN_INFO info;
    peer->QueryPinInfo(&info);
    return FilterName(info.filter.Get());
}

// Keeps the order in which EnumFilters lists the filters. The tests compare whole vectors, so both
// an extra filter and a changed order fail them.
std::vector<std::string> FilterNames(FilterGraph* graph)
{
    std::vector<ComPtr<IBaseFilter>> filters;
    graph->EnumFilters(&filters);
    std::vector<std::string> names;
    for (const auto& filter : filters)
        names.push_back(FilterName(filter.Get()));
    return names;
}

// Each frame has 32 bytes: 8 x 2 pixels at the 2 bytes per pixel of YUY2. With `ends` false the
// script stops after the second frame without an end of stream, so a renderer behind it does not
// finish by itself.
ComPtr<ScriptedSource> TwoFrameSource(bool ends = true)
{
    ScriptedSource::Sample frame;
    frame.bytes = std::vector<std::uint8_t>(32, 5);
    frame.start = 0;
    std::vector<ScriptedSource::Step> script{frame, frame};
    if (ends)
        script.push_back(ScriptedSource::EndOfStream{});
    return ScriptedSource::Create("Source", Yuy2Type(8, 2), script);
}

// Gives each test an empty filter registry of its own and an initialized COM layer. Nothing is
// registered at the start, so a test decides through Register which filters Render can find.
class GraphTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test processes running side by side apart. Tests within one process
        // share the path, which is why it is cleared here as well as in TearDown.
        store_ = fs::temp_directory_path() / ("dshow_graph_test_" + std::to_string(::getpid()));
        fs::remove_all(store_);
        ::setenv("NETTLEGARD_REGISTRY", store_.c_str(), 1);
        // Comes after the variable is set, so that anything COM looks up from here on goes to the
        // store of the test.
        ASSERT_EQ(com::CoInitialize(), com::S_OK);
    }
    void TearDown() override
    {
        // The reverse of SetUp: COM is shut down while the variable still names the store, and
        // only then is the directory removed.
        com::CoUninitialize();
        ::unsetenv("NETTLEGARD_REGISTRY");
        fs::remove_all(store_);
    }

    // Runs the module's own registration entry point, as an installer would. A failed ASSERT here
    // leaves only this function; the test goes on and fails later, where the filter is missing.
    static void Register(const char* file)
    {
        const com::LoadedModule module = com::LoadModule(file);
        ASSERT_TRUE(module) << module.Error();
        auto* entry = module.Symbol<com::DllRegisterServerFunction>("DllRegisterServer");
        ASSERT_NE(entry, nullptr);
        ASSERT_EQ(entry(), com::S_OK);
    }

    // Needs a connected graph whose sources all send their end. The ten seconds are an upper limit
    // for a hanging graph, not a delay: the wait returns as soon as the run completes. As in
    // Register, a failed ASSERT does not end the calling test.
    static void RunToCompletion(FilterGraph* graph)
    {
        ASSERT_EQ(graph->Run(), com::S_OK);
        std::int32_t code = 0;
        ASSERT_EQ(graph->WaitForCompletion(10'000, &code), com::S_OK);
        EXPECT_EQ(code, EC_COMPLETE);
        ASSERT_EQ(graph->Stop(), com::S_OK);
    }

    fs::path store_;
};

// Both modules are registered, so Render has other candidates and must still prefer the renderer
// already in the graph. The exact list of names shows that no registered filter was added along
// the way.
TEST_F(GraphTest, RenderTakesAFilterInTheGraphBeforeRegisteredOnes)
{
    Register(DSHOW_TEST_MODULE);
    Register(DSHOW_RENDER_MODULE);
    const ComPtr<FilterGraph> graph = FilterGraph::Create();
    const ComPtr<ScriptedSource> source = TwoFrameSource();
    const ComPtr<CaptureRenderer> renderer = CaptureRenderer::Create("Own Renderer");
    ASSERT_EQ(graph->AddFilter(source.Get(), "Source"), com::S_OK);
    ASSERT_EQ(graph->AddFilter(renderer.Get(), "Own Renderer"), com::S_OK);

    ASSERT_EQ(graph->Render(source->OutputPin()), com::S_OK);
    EXPECT_EQ(NextFilter(source->OutputPin()), "Own Renderer");
    EXPECT_EQ(FilterNames(graph.Get()), (std::vector<std::string>{"Source", "Own Renderer"}));
    EXPECT_EQ(graph->Render(source->OutputPin()), VFW_E_ALREADY_CONNECTED);
    // This input pin is connected too by now, so the result also shows that the direction is
    // checked before the connection.
    EXPECT_EQ(graph->Render(renderer->InputPin()), VFW_E_INVALID_DIRECTION);

    RunToCompletion(graph.Get());
    EXPECT_EQ(renderer->Samples().size(), 2u);
}

// Builds the same source twice and changes only the merit of the pass-through between the two
// graphs. Each graph has its own block, so the first is released before the second is built.
TEST_F(GraphTest, RenderAddsRegisteredFiltersByMerit)
{
    Register(DSHOW_TEST_MODULE);
    Register(DSHOW_RENDER_MODULE);
    {
        // The renderer's merit is above the pass-through's: the source goes to it directly.
        const ComPtr<FilterGraph> graph = FilterGraph::Create();
        const ComPtr<ScriptedSource> source = TwoFrameSource();
        ASSERT_EQ(graph->AddFilter(source.Get(), "Source"), com::S_OK);
        ASSERT_EQ(graph->Render(source->OutputPin()), com::S_OK);
        EXPECT_EQ(FilterNames(graph.Get()), (std::vector<std::string>{"Source", "Capture Renderer"}));
        RunToCompletion(graph.Get());
    }
    {
        // Preferred, the pass-through comes first and its output goes on to the renderer.
        FilterSetup preferred = PassThroughSetup();
        // Everything but the merit equals what the module registered. Registering the class again
        // succeeds, and the next Render goes by the new merit.
        preferred.merit = MERIT_PREFERRED;
        ASSERT_EQ(RegisterFilter(preferred), com::S_OK);
        const ComPtr<FilterGraph> graph = FilterGraph::Create();
        const ComPtr<ScriptedSource> source = TwoFrameSource();
        ASSERT_EQ(graph->AddFilter(source.Get(), "Source"), com::S_OK);
        ASSERT_EQ(graph->Render(source->OutputPin()), com::S_OK);
        EXPECT_EQ(NextFilter(source->OutputPin()), "Pass Through");
        // The middle filter was created by Render, so the test has no pointer to it and must look
        // it up by name to follow the chain one step further.
        ComPtr<IBaseFilter> middle;
        ASSERT_EQ(graph->FindFilterByName("Pass Through", middle.Put()), com::S_OK);
        ComPtr<IPin> out;
        ASSERT_EQ(middle->FindPin("Out", out.Put()), com::S_OK);
        EXPECT_EQ(NextFilter(out.Get()), "Capture Renderer");
        RunToCompletion(graph.Get());
    }
}

// Uses the graph as a program would, through its class id and interfaces alone, without the
// FilterGraph class. Render must work there just as on a graph made by FilterGraph::Create.
TEST_F(GraphTest, TheGraphMadeByClassIdBuildsFromRegisteredFilters)
{
    Register(DSHOW_TEST_MODULE);
    Register(DSHOW_RENDER_MODULE); // it also offers CLSID_FilterGraph
    ComPtr<com::IUnknown> outer;
    // The outer pointer is no real object, so the refusal has to come before anything is called on
    // it. IID_IUnknown is the one interface an aggregated creation may ask for, so the interface
    // cannot be the reason for the refusal.
    EXPECT_EQ(com::CoCreateInstance(CLSID_FilterGraph, reinterpret_cast<com::IUnknown*>(0x1), com::CLSCTX_INPROC_SERVER,
                                    com::IID_IUnknown, outer.PutVoid()),
              com::CLASS_E_NOAGGREGATION);
    ComPtr<IGraphBuilder> builder;
    ASSERT_EQ(com::CoCreateInstance(CLSID_FilterGraph, nullptr, com::CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                    builder.PutVoid()),
              com::S_OK);
    // These are further interfaces of the one graph object, not new objects: what is built through
    // `builder` is what `control` runs and `events` waits for.
    const ComPtr<IMediaControl> control = builder.As<IMediaControl>();
    const ComPtr<IMediaEventEx> events = builder.As<IMediaEventEx>();
    ASSERT_TRUE(control && events && builder.As<IMediaSeeking>());

    const ComPtr<ScriptedSource> source = TwoFrameSource();
    ASSERT_EQ(builder->AddFilter(source.Get(), "Source"), com::S_OK);
    ASSERT_EQ(builder->Render(source->OutputPin()), com::S_OK);
    EXPECT_EQ(NextFilter(source->OutputPin()), "Capture Renderer");
    ASSERT_EQ(control->Run(), com::S_OK);
    std::int32_t code = 0;
    ASSERT_EQ(events->WaitForCompletion(10'000, &code), com::S_OK);
    EXPECT_EQ(code, EC_COMPLETE);
    ASSERT_EQ(control->Stop(), com::S_OK);
}

// The pass-through accepts the source, but with no renderer registered its own output cannot be
// rendered. Render must then undo the attempt: the filter it added leaves the graph and the source
// pin is free again.
TEST_F(GraphTest, AChainThatReachesNoRendererIsTakenApart)
{
    Register(DSHOW_TEST_MODULE); // the pass-through only: its output leads nowhere
    const ComPtr<FilterGraph> graph = FilterGraph::Create();
    const ComPtr<ScriptedSource> source = TwoFrameSource();
    ASSERT_EQ(graph->AddFilter(source.Get(), "Source"), com::S_OK);
    EXPECT_EQ(graph->Render(source->OutputPin()), VFW_E_CANNOT_RENDER);
    EXPECT_EQ(FilterNames(graph.Get()), std::vector<std::string>{"Source"});
    EXPECT_EQ(NextFilter(source->OutputPin()), "");

    // A pin nobody takes, with nothing registered for it.
    const ComPtr<ScriptedSource> captions =
        ScriptedSource::Create("Captions", CaptureRenderer::Line21(), std::vector<ScriptedSource::Step>{});
    ASSERT_EQ(graph->AddFilter(captions.Get(), "Captions"), com::S_OK);
    EXPECT_EQ(graph->Render(captions->OutputPin()), VFW_E_CANNOT_RENDER);
}

// Checks how the graph counts the ends of two renderers. The run is complete only while both are
// at their end, and a sample after an end of stream takes that renderer's end back.
TEST_F(GraphTest, OneRendererAtItsEndIsNoCompletionAndEventsArePosted)
{
    PostedMessages posted; // outlives the graph, which posts to it from its own threads
    const ComPtr<FilterGraph> graph = FilterGraph::Create();
    // Like a DVD navigator at a still picture: one stream is drained and then goes on.
    ScriptedSource::Sample frame;
    frame.bytes = std::vector<std::uint8_t>(32, 5);
    // The end of stream stands between two frames. First therefore reports its end and then
    // receives another sample, which must cancel it.
    const ComPtr<ScriptedSource> draining =
        ScriptedSource::Create("Draining", Yuy2Type(8, 2), {frame, ScriptedSource::EndOfStream{}, frame});
    const ComPtr<ScriptedSource> ending = TwoFrameSource(false); // its end is sent below
    const ComPtr<CaptureRenderer> first = CaptureRenderer::Create("First");
    const ComPtr<CaptureRenderer> second = CaptureRenderer::Create("Second");
    ASSERT_EQ(graph->AddFilter(draining.Get(), "Draining"), com::S_OK);
    ASSERT_EQ(graph->AddFilter(ending.Get(), "Ending"), com::S_OK);
    ASSERT_EQ(graph->AddFilter(first.Get(), "First"), com::S_OK);
    ASSERT_EQ(graph->AddFilter(second.Get(), "Second"), com::S_OK);
    // ConnectDirect fixes which source feeds which renderer. Render could pick either one, and the
    // test depends on First being the one that is drained.
    ASSERT_EQ(graph->ConnectDirect(draining->OutputPin(), first->InputPin(), nullptr), com::S_OK);
    ASSERT_EQ(graph->ConnectDirect(ending->OutputPin(), second->InputPin(), nullptr), com::S_OK);

    // An event queued before the target is set posts when it is set.
    ASSERT_EQ(graph->Notify(0x4242, 1, 2), com::S_OK);
    // 1038 and 77 come back as the message number and lParam. The message carries nothing of the
    // event itself, which stays queued until GetEvent fetches it below.
    ASSERT_EQ(graph->SetNotifyWindow(&posted, 1038, 77), com::S_OK);
    auto messages = posted.Taken();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].message, 1038u);
    EXPECT_EQ(messages[0].wParam, 0u);
    EXPECT_EQ(messages[0].lParam, 77);

    // The first renderer's end of stream counted for a moment only: the second one's
    // end does not complete the run.
    ASSERT_EQ(graph->Run(), com::S_OK);
    ASSERT_TRUE(draining->WaitUntilDone(std::chrono::seconds(10)));
    // The second sample is the one after the end of stream, so its arrival proves that First has
    // gone on. Without this wait the Notify below could find First still at its end and complete
    // the run.
    ASSERT_TRUE(first->WaitForSamples(2, std::chrono::seconds(10)));
    ASSERT_TRUE(second->WaitForSamples(2, std::chrono::seconds(10)));
    // The graph tells renderers apart by this parameter. The cast to IBaseFilter comes first
    // because, with several base classes, that address can differ from the address of the object.
    const auto filterOf = [](const ComPtr<CaptureRenderer>& renderer) {
        return reinterpret_cast<std::intptr_t>(static_cast<IBaseFilter*>(renderer.Get()));
    };
    // Stands in for Second's own report, as its source never sends an end.
    ASSERT_EQ(graph->Notify(EC_COMPLETE, com::S_OK, filterOf(second)), com::S_OK);
    std::int32_t code = 0;
    // E_ABORT means the time ran out. The wait is short because running out is the expected
    // result, so each passing run spends the whole 300 ms.
    EXPECT_EQ(graph->WaitForCompletion(300, &code), E_ABORT);
    std::vector<GraphEvent> events;
    // A timeout of 0 takes only what is already queued, and the loop ends at the first failure.
    // The parameters are freed after the copy is stored, so only the code of a stored event is
    // used afterwards.
    for (GraphEvent event; graph->GetEvent(&event, 0) == com::S_OK; graph->FreeEventParams(event))
        events.push_back(event);
    ASSERT_EQ(events.size(), 1u); // the renderers' own EC_COMPLETE is not passed on
    EXPECT_EQ(events[0].code, 0x4242);

    // The first renderer done again, the run is complete, once.
    ASSERT_EQ(graph->Notify(EC_COMPLETE, com::S_OK, filterOf(first)), com::S_OK);
    ASSERT_EQ(graph->WaitForCompletion(1000, &code), com::S_OK);
    EXPECT_EQ(code, EC_COMPLETE);
    GraphEvent event;
    ASSERT_EQ(graph->GetEvent(&event, 0), com::S_OK);
    EXPECT_EQ(event.code, EC_COMPLETE);
    // The renderers' reports name their filter here; the graph's own completion event carries 0.
    EXPECT_EQ(event.param2, 0);
    EXPECT_EQ(graph->GetEvent(&event, 0), E_ABORT);
    // Taken also empties the list, so this counts only the messages since the first call: one for
    // the completion, none for the reports of the single renderers.
    EXPECT_EQ(posted.Taken().size(), 1u);

    // Without a target nothing is posted.
    ASSERT_EQ(graph->SetNotifyWindow(nullptr, 1038, 0), com::S_OK);
    ASSERT_EQ(graph->Notify(0x4243, 0, 0), com::S_OK);
    EXPECT_TRUE(posted.Taken().empty());
    ASSERT_EQ(graph->Stop(), com::S_OK);
}

// A filter without pins that seeks: it keeps what it was told.
class SeekingStandIn final : public CBaseFilter, public IMediaSeeking {
public:
    static ComPtr<SeekingStandIn> Create(std::int64_t duration)
    {
        return ComPtr<SeekingStandIn>(new SeekingStandIn(duration));
    }
    // CBaseFilter and IMediaSeeking each bring in the IUnknown methods. Forwarding all three to
    // CBaseFilter gives both interfaces one reference count and one identity.
    HRESULT QueryInterface(const Guid& iid, void** out) override { return CBaseFilter::QueryInterface(iid, out); }
    std::uint32_t AddRef() override { return CBaseFilter::AddRef(); }
    std::uint32_t Release() override { return CBaseFilter::Release(); }

    int GetPinCount() override { return 0; }
    CBasePin* GetPin(int) override { return nullptr; }

    HRESULT GetTimeFormat(Guid* format) override
    {
        *format = TIME_FORMAT_MEDIA_TIME;
        return com::S_OK;
    }
    HRESULT ConvertTimeFormat(std::int64_t*, const Guid*, std::int64_t, const Guid*) override { return com::E_NOTIMPL; }
    HRESULT GetDuration(std::int64_t* duration) override
    {
        *duration = duration_;
        return com::S_OK;
    }
    // Not offered on purpose for the test: the positions checked below cannot come from this
    // filter and have to follow from the clock.
    HRESULT GetCurrentPosition(std::int64_t*) override { return com::E_NOTIMPL; }
    // Reads `current` without a check, so it needs a valid pointer. The stop position is ignored,
    // and the time is left as given.
    HRESULT SetPositions(std::int64_t* current, std::uint32_t flags, std::int64_t*, std::uint32_t) override
    {
        seeks.push_back({*current, flags});
        return com::S_OK;
    }

    // One pair of time and flags for each SetPositions call, in call order, exactly as the graph
    // passed them.
    std::vector<std::pair<std::int64_t, std::uint32_t>> seeks;

protected:
    // Adds the seeking interface to those of the base class. Without this the graph could not
    // discover that the filter seeks. The cast selects the IMediaSeeking part of the object.
    HRESULT NonDelegatingQueryInterface(const Guid& iid, void** out) override
    {
        if (iid == IID_IMediaSeeking)
            return com::GetInterface(static_cast<IMediaSeeking*>(this), out);
        return CBaseFilter::NonDelegatingQueryInterface(iid, out);
    }

private:
    explicit SeekingStandIn(std::int64_t duration)
        : CBaseFilter("Seeking", nullptr, &lock_, GUID_NULL), duration_(duration)
    {
    }
    CCritSec lock_;
    std::int64_t duration_;
};

TEST_F(GraphTest, PositionFollowsTheStreamTimeAndSeeksGoToTheFilters)
{
    const ComPtr<FilterGraph> graph = FilterGraph::Create();
    // Starts far from zero, so a position that was the plain clock reading instead of the time
    // since Run would show up as 1000 seconds.
    const ComPtr<ManualClock> clock = ManualClock::Create(1000 * kUnitsPerSecond);
    ASSERT_EQ(graph->SetSyncSource(clock.Get()), com::S_OK);
    Guid format{};
    ASSERT_EQ(graph->GetTimeFormat(&format), com::S_OK);
    EXPECT_EQ(format, TIME_FORMAT_MEDIA_TIME);
    std::int64_t value = 0;
    // A null format stands for the current one, media time, so 42 is returned unchanged. A format
    // that is no time format is refused below.
    EXPECT_EQ(graph->ConvertTimeFormat(&value, nullptr, 42, &TIME_FORMAT_MEDIA_TIME), com::S_OK);
    EXPECT_EQ(value, 42);
    EXPECT_EQ(graph->ConvertTimeFormat(&value, &MEDIATYPE_Video, 42, nullptr), com::E_INVALIDARG);
    EXPECT_EQ(graph->GetDuration(&value), com::E_NOTIMPL); // nothing seeks
    std::int64_t target = 5 * kUnitsPerSecond;
    EXPECT_EQ(graph->SetPositions(&target, AM_SEEKING_AbsolutePositioning, nullptr, 0), com::E_NOTIMPL);

    const ComPtr<SeekingStandIn> seeking = SeekingStandIn::Create(60 * kUnitsPerSecond);
    ASSERT_EQ(graph->AddFilter(seeking.Get(), "Seeking"), com::S_OK);
    ASSERT_EQ(graph->GetDuration(&value), com::S_OK);
    EXPECT_EQ(value, 60 * kUnitsPerSecond);

    const auto position = [&] {
        // Starts at -1 so that a call that writes nothing cannot pass for position 0.
        std::int64_t now = -1;
        EXPECT_EQ(graph->GetCurrentPosition(&now), com::S_OK);
        return now;
    };
    EXPECT_EQ(position(), 0);
    ASSERT_EQ(graph->Run(), com::S_OK);
    clock->Advance(3 * kUnitsPerSecond);
    EXPECT_EQ(position(), 3 * kUnitsPerSecond);
    ASSERT_EQ(graph->Pause(), com::S_OK);
    clock->Advance(4 * kUnitsPerSecond);
    EXPECT_EQ(position(), 3 * kUnitsPerSecond); // held while paused
    ASSERT_EQ(graph->Run(), com::S_OK);
    clock->Advance(kUnitsPerSecond);
    // The 4 seconds spent paused do not count: 3 before the pause and 1 after it make 4, although
    // the clock has advanced by 8.
    EXPECT_EQ(position(), 4 * kUnitsPerSecond);

    // The file player's flags: 7, taken as a seek to the time given.
    target = 20 * kUnitsPerSecond;
    ASSERT_EQ(graph->SetPositions(&target, 7, nullptr, 0), com::S_OK);
    ASSERT_EQ(seeking->seeks.size(), 1u);
    // The filter receives the plain absolute flag, not the 7 the caller passed.
    EXPECT_EQ(seeking->seeks[0], std::make_pair(target, AM_SEEKING_AbsolutePositioning));
    EXPECT_EQ(graph->State(), State_Running);
    EXPECT_EQ(position(), 20 * kUnitsPerSecond);
    clock->Advance(2 * kUnitsPerSecond);
    EXPECT_EQ(position(), 22 * kUnitsPerSecond);

    // Relative to the position; never past the duration; kept over a stop.
    target = -2 * kUnitsPerSecond;
    ASSERT_EQ(graph->SetPositions(&target, AM_SEEKING_RelativePositioning, nullptr, 0), com::S_OK);
    // The position was 22 seconds, so -2 becomes 20. The filter is handed the resulting absolute
    // time, not the offset.
    EXPECT_EQ(seeking->seeks.back().first, 20 * kUnitsPerSecond);
    clock->Advance(100 * kUnitsPerSecond);
    // 20 + 100 would be 120 seconds; the duration of 60 reported by the filter is the limit.
    EXPECT_EQ(position(), 60 * kUnitsPerSecond);
    ASSERT_EQ(graph->Stop(), com::S_OK);
    EXPECT_EQ(position(), 60 * kUnitsPerSecond);
    target = 0;
    ASSERT_EQ(graph->SetPositions(&target, AM_SEEKING_AbsolutePositioning, nullptr, 0), com::S_OK);
    EXPECT_EQ(position(), 0);
    EXPECT_EQ(graph->SetPositions(nullptr, AM_SEEKING_AbsolutePositioning, nullptr, 0), com::E_POINTER);

    // Starts with a wrong value, so a GetState that succeeds without writing is noticed.
    FILTER_STATE state = State_Running;
    ASSERT_EQ(graph->GetState(0, &state), com::S_OK);
    EXPECT_EQ(state, State_Stopped);
    EXPECT_TRUE(graph.As<IMediaControl>());
    EXPECT_TRUE(graph.As<IMediaEventEx>());
    EXPECT_TRUE(graph.As<IMediaSeeking>());
    EXPECT_TRUE(graph.As<IGraphBuilder>());
    EXPECT_TRUE(graph.As<IFilterGraph>());
}

} // namespace
