// "CorvistaVideo.ax" used as the player uses it: loaded to call DllRegisterServer, the filter
// created by class id and asked for DecoderControl, and unregistered again.
#include "filter_testing.h"

#include "platform/com/client.h"
#include "platform/com/module.h"
#include "platform/registry/registry.h"
#include "platform/sys/spawn.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

namespace corvista::testing {
namespace {

namespace fs = std::filesystem;

// Exercises the built filter module from outside, through its exported entry points, COM and the
// registry, and not by linking to its classes. The fixture points the registry at a directory of
// this process before COM starts and removes it after COM ends. The long test is one chain:
// creation needs the registration, the unload check needs every object released, and the last
// checks need the unregistration. The other test uses neither COM nor the registry and reads the
// module's symbol table with nm.
const fs::path kModule = CORVISTA_VIDEO_MODULE;

class ModuleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id in the name keeps test processes running at the same time out of each
        // other's registrations.
        store_ = fs::temp_directory_path() / ("corvista_video_module_test_" + std::to_string(::getpid()));
        // Process ids are reused, so a directory left by a run that was cut short could otherwise
        // bring old registrations into this one.
        fs::remove_all(store_);
        ::setenv("NETTLEGARD_REGISTRY", store_.c_str(), 1);
        ASSERT_EQ(com::CoInitialize(), com::S_OK);
    }
    void TearDown() override
    {
        com::CoUninitialize();
        ::unsetenv("NETTLEGARD_REGISTRY");
        fs::remove_all(store_);
    }

    // Load, call the entry point, unload: as the player's system helper registers its filters.
    static HRESULT CallEntry(const char* name)
    {
        const com::LoadedModule module = com::LoadModule(kModule);
        EXPECT_TRUE(module) << module.Error();
        // Registering and unregistering share one signature, so the same function type serves both
        // names. The pointer is good only while `module` lives, so the call is made before
        // returning.
        auto* entry = module.Symbol<com::DllRegisterServerFunction>(name);
        // A missing export becomes E_UNEXPECTED, which fails the caller's comparison with S_OK
        // instead of calling through null.
        return entry ? entry() : com::E_UNEXPECTED;
    }

    static std::optional<std::string> RegisteredModule()
    {
        const auto key = registry::Key::Open(registry::Hive::ClassesRoot,
                                             "CLSID\\" + com::FormatGuid(CLSID_CorvistaVideoDecoder) + "\\InprocServer32");
        // The empty name reads the key's default value, where COM keeps the server's path. A
        // missing key gives nullopt, which is what the test expects after unregistering.
        return key ? key->GetString("") : std::nullopt;
    }

    fs::path store_;
};

TEST_F(ModuleTest, RegistersCreatesAndUnregisters)
{
    ASSERT_EQ(CallEntry("DllRegisterServer"), com::S_OK);
    EXPECT_EQ(RegisteredModule(), fs::canonical(kModule).string());
    EXPECT_EQ(ListRegisteredFilters(), std::vector<FilterSetup>{VideoDecoderSetup()});

    {
        // Every pointer into the module is held inside this block, so its end drops the references
        // before DllCanUnloadNow is asked. One kept beyond it would make that check fail.
        ComPtr<IBaseFilter> filter;
        ASSERT_EQ(com::CoCreateInstance(CLSID_CorvistaVideoDecoder, nullptr, com::CLSCTX_INPROC_SERVER,
                                        IID_IBaseFilter, filter.PutVoid()),
                  com::S_OK);
        const auto control = filter.As<DecoderControl>();
        ASSERT_TRUE(control);
        // The lowest value an int8_t can hold: a range cut to -127 or a lost sign would show up
        // when it is read back.
        ASSERT_EQ(control->SetBrightness(-128), com::S_OK);
        std::int8_t brightness = 0;
        ASSERT_EQ(control->GetBrightness(&brightness), com::S_OK);
        EXPECT_EQ(brightness, -128);

        // Its pins, and a connection across the module boundary.
        ComPtr<IPin> in;
        ComPtr<IPin> out;
        ASSERT_EQ(filter->FindPin("In", in.Put()), com::S_OK);
        ASSERT_EQ(filter->FindPin("Out", out.Put()), com::S_OK);
        ComPtr<IEnumPins> pins;
        ASSERT_EQ(filter->EnumPins(pins.Put()), com::S_OK);
        // One slot more than the four pins, so Next must return S_FALSE with a count of 4; with
        // four slots a fifth pin would go unnoticed.
        IPin* all[5] = {};
        std::uint32_t fetched = 0;
        EXPECT_EQ(pins->Next(5, all, &fetched), com::S_FALSE);
        EXPECT_EQ(fetched, 4u);
        // Next hands out raw pointers that each own a reference, so they are released by hand.
        for (std::uint32_t i = 0; i < fetched; ++i)
            all[i]->Release();

        ComPtr<FilterGraph> graph = FilterGraph::Create();
        const auto source = ScriptedSource::Create("Source", Mpeg2Input(720, 480, 4, 3), {});
        const auto renderer = CaptureRenderer::Create("Renderer");
        ASSERT_EQ(graph->AddFilter(source.Get(), "Source"), com::S_OK);
        // No name is given here, so the lookup by kName below passes only if the filter's own name
        // is used.
        ASSERT_EQ(graph->AddFilter(filter.Get(), {}), com::S_OK);
        ASSERT_EQ(graph->AddFilter(renderer.Get(), "Renderer"), com::S_OK);
        ComPtr<IBaseFilter> found;
        EXPECT_EQ(graph->FindFilterByName(CVideoDecoderFilter::kName, found.Put()), com::S_OK);
        ASSERT_EQ(graph->ConnectDirect(source->OutputPin(), in.Get(), nullptr), com::S_OK);
        ASSERT_EQ(graph->ConnectDirect(out.Get(), renderer->InputPin(), nullptr), com::S_OK);
        const CMediaType type = renderer->CurrentType();
        const auto* format = type.FormatAs<VIDEOINFOHEADER2>();
        ASSERT_NE(format, nullptr);
        // A picture 720 wide shown at 4:3 is 720 * 3 / 4 = 540 high, which differs from the 480
        // coded lines.
        EXPECT_EQ(format->dwPictAspectRatioY, 540u);
    }
    // Every object of the module is gone with the graph.
    {
        const com::LoadedModule module = com::LoadModule(kModule);
        auto* canUnload = module.Symbol<com::DllCanUnloadNowFunction>("DllCanUnloadNow");
        ASSERT_NE(canUnload, nullptr);
        EXPECT_EQ(canUnload(), com::S_OK);
    }

    ASSERT_EQ(CallEntry("DllUnregisterServer"), com::S_OK);
    EXPECT_EQ(RegisteredModule(), std::nullopt);
    EXPECT_TRUE(ListRegisteredFilters().empty());
    ComPtr<IBaseFilter> gone;
    // Creation has to fail now even though this same process created the class a moment ago.
    EXPECT_EQ(com::CoCreateInstance(CLSID_CorvistaVideoDecoder, nullptr, com::CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                    gone.PutVoid()),
              com::REGDB_E_CLASSNOTREG);
}

TEST(CorvistaVideoModule, ExportsExactlyTheFourEntryPoints)
{
    EXPECT_EQ(kModule.filename(), "CorvistaVideo.ax");
    std::string error;
    // Only defined dynamic symbols are listed, so the functions the module imports do not count.
    const auto nm = sys::RunProgram({"nm", "-D", "--defined-only", kModule.string()}, std::chrono::seconds(60), &error);
    ASSERT_TRUE(nm) << error;
    ASSERT_EQ(nm->exitCode, 0) << nm->errors;
    std::vector<std::string> names;
    std::istringstream lines(nm->output);
    for (std::string line; std::getline(lines, line);) {
        // The name is the last field of a line. Without a space rfind gives npos, and npos + 1
        // wraps to 0, which takes the whole line.
        if (!line.empty())
            names.push_back(line.substr(line.rfind(' ') + 1));
    }
    std::sort(names.begin(), names.end());
    // Whole lists are compared, so an extra export fails the test just as a missing one does.
    EXPECT_EQ(names, (std::vector<std::string>{"DllCanUnloadNow", "DllGetClassObject", "DllRegisterServer",
                                               "DllUnregisterServer"}))
        << nm->output;
}

} // namespace
} // namespace corvista::testing
