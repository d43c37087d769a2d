// A transform filter that lives in a component module, as the video decoder will:
// registered through the module's entry point, created by class id, and streaming
// between a source and a renderer of this program, with allocators, samples and
// media types crossing the module boundary.
#include "pass_through.h"

#include "platform/com/client.h"
#include "platform/com/module.h"
#include "platform/dshow/testing/capture_renderer.h"
#include "platform/dshow/testing/scripted_source.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

namespace {

using namespace dshow_test;
using dshow::testing::CaptureRenderer;
using dshow::testing::ScriptedSource;
namespace fs = std::filesystem;

// Each test starts with an empty registry directory of its own process, so the list of registered
// filters contains just what the test puts there.
class ModuleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        store_ = fs::temp_directory_path() / ("dshow_module_test_" + std::to_string(::getpid()));
        fs::remove_all(store_);
        ::setenv("NETTLEGARD_REGISTRY", store_.c_str(), 1);
        // The variable must already be set here, so that COM uses the store of the test; TearDown
        // undoes the steps in reverse.
        ASSERT_EQ(com::CoInitialize(), com::S_OK);
    }
    void TearDown() override
    {
        com::CoUninitialize();
        ::unsetenv("NETTLEGARD_REGISTRY");
        fs::remove_all(store_);
    }

    // Loads the module and calls one of its entry points by name. Registering and unregistering
    // share one signature, so the same function type serves both. The checks use EXPECT because
    // ASSERT cannot be used in a function that returns a value; a missing entry point gives
    // E_UNEXPECTED, which the caller's ASSERT catches.
    static HRESULT CallEntry(const char* name)
    {
        const com::LoadedModule module = com::LoadModule(DSHOW_TEST_MODULE);
        EXPECT_TRUE(module) << module.Error();
        auto* entry = module.Symbol<com::DllRegisterServerFunction>(name);
        return entry ? entry() : com::E_UNEXPECTED;
    }

    fs::path store_;
};

TEST_F(ModuleTest, AModuleFilterRegistersAndStreams)
{
    ASSERT_EQ(CallEntry("DllRegisterServer"), com::S_OK);
    EXPECT_EQ(ListRegisteredFilters(), std::vector<FilterSetup>{PassThroughSetup()});

    {
        // This block bounds the lifetime of everything made from the module: filter, pins and
        // graph are released at its end, which the unload check below depends on.
        ComPtr<IBaseFilter> transform;
        ASSERT_EQ(com::CoCreateInstance(CLSID_PassThrough, nullptr, com::CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                        transform.PutVoid()),
                  com::S_OK);
        ComPtr<IPin> in;
        ComPtr<IPin> out;
        ASSERT_EQ(transform->FindPin("In", in.Put()), com::S_OK);
        ASSERT_EQ(transform->FindPin("Out", out.Put()), com::S_OK);

        // The first sample carries a stop time and an attached type, the second only bytes. The
        // different fill values, 7 and 8, show that the order is kept. The stop time of 400000 is
        // 40 ms in units of 100 ns.
        ScriptedSource::Sample first;
        first.bytes = std::vector<std::uint8_t>(32, 7);
        first.start = 0;
        first.stop = 400000;
        first.type = Yuy2Type(8, 2);
        ScriptedSource::Sample second;
        second.bytes = std::vector<std::uint8_t>(32, 8);
        const ComPtr<ScriptedSource> source = ScriptedSource::Create(
            "Source", Yuy2Type(8, 2), {first, second, ScriptedSource::EndOfStream{}});
        const ComPtr<CaptureRenderer> renderer = CaptureRenderer::Create();

        ComPtr<FilterGraph> graph = FilterGraph::Create();
        ASSERT_EQ(graph->AddFilter(source.Get(), "Source"), com::S_OK);
        // Added without a name, the filter is found below as "Pass Through", the name it brings
        // along itself.
        ASSERT_EQ(graph->AddFilter(transform.Get(), {}), com::S_OK);
        ASSERT_EQ(graph->AddFilter(renderer.Get(), "Renderer"), com::S_OK);
        ComPtr<IBaseFilter> found;
        ASSERT_EQ(graph->FindFilterByName("Pass Through", found.Put()), com::S_OK);
        // Each of the two connections has one pin in the module and one in this program, so both
        // negotiate the type and allocator across the boundary.
        ASSERT_EQ(graph->ConnectDirect(source->OutputPin(), in.Get(), nullptr), com::S_OK);
        ASSERT_EQ(graph->ConnectDirect(out.Get(), renderer->InputPin(), nullptr), com::S_OK);

        ASSERT_EQ(graph->Run(), com::S_OK);
        std::int32_t code = 0;
        ASSERT_EQ(graph->WaitForCompletion(10'000, &code), com::S_OK);
        EXPECT_EQ(code, EC_COMPLETE);
        const auto samples = renderer->Samples();
        ASSERT_EQ(samples.size(), 2u);
        EXPECT_EQ(samples[0].bytes, first.bytes);
        EXPECT_EQ(samples[0].stop, 400000);
        // The attached type must be present before it is dereferenced, hence ASSERT. It shows that
        // a type set on a sample by the source survives the way through the filter.
        ASSERT_TRUE(samples[0].attachedType);
        EXPECT_EQ(*samples[0].attachedType, Yuy2Type(8, 2));
        EXPECT_EQ(samples[1].bytes, second.bytes);
        ASSERT_EQ(graph->Stop(), com::S_OK);
    }
    // Every object of the module is gone with the graph.
    const com::LoadedModule module = com::LoadModule(DSHOW_TEST_MODULE);
    auto* canUnload = module.Symbol<com::DllCanUnloadNowFunction>("DllCanUnloadNow");
    ASSERT_NE(canUnload, nullptr);
    // S_OK means the module counts no live object. A reference still held to one of its filters or
    // pins would give a different result here.
    EXPECT_EQ(canUnload(), com::S_OK);

    // Unregistering comes last, since the class id had to be resolvable for the creation above.
    // The empty list shows that the filter data is removed too.
    ASSERT_EQ(CallEntry("DllUnregisterServer"), com::S_OK);
    EXPECT_TRUE(ListRegisteredFilters().empty());
}

} // namespace
