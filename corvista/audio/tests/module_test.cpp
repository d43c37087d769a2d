// "CorvistaAudio.ax" as the player uses it: registered through DllRegisterServer, created by
// class id and asked for its time-offset interface, and unregistered again.
#include "corvista/audio/audio_decoder_filter.h"
#include "platform/com/client.h"
#include "platform/registry/registry.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

namespace corvista {
namespace {

namespace fs = std::filesystem;
using namespace dshow;

// Looks up the named entry point and calls it while the local handle still holds the module. A
// missing export gives E_UNEXPECTED, which fails the caller's comparison with S_OK instead of
// calling a null pointer.
HRESULT CallEntry(const char* name)
{
    const com::LoadedModule module = com::LoadModule(CORVISTA_AUDIO_MODULE);
    EXPECT_TRUE(module) << module.Error();
    auto* entry = module.Symbol<com::DllRegisterServerFunction>(name);
    return entry ? entry() : com::E_UNEXPECTED;
}

TEST(CorvistaAudioModule, RegistersCreatesAndUnregisters)
{
    // The process id keeps concurrent runs apart; clearing the directory drops leftovers of an
    // earlier process that had the same id.
    const fs::path store = fs::temp_directory_path() / ("corvista_audio_module_test_" + std::to_string(::getpid()));
    fs::remove_all(store);
    ::setenv("NETTLEGARD_REGISTRY", store.c_str(), 1);
    ASSERT_EQ(com::CoInitialize(), com::S_OK);

    ASSERT_EQ(CallEntry("DllRegisterServer"), com::S_OK);
    // Compares the whole list, so an entry left over from elsewhere would fail here too.
    EXPECT_EQ(ListRegisteredFilters(), std::vector<FilterSetup>{AudioDecoderSetup()});
    {
        // This scope releases both interface pointers before CoFreeUnusedLibraries(), which may
        // unload only a module that has no live objects.
        ComPtr<IBaseFilter> filter;
        ASSERT_EQ(com::CoCreateInstance(CLSID_CorvistaAudioDecoder, nullptr, com::CLSCTX_INPROC_SERVER,
                                        IID_IBaseFilter, filter.PutVoid()),
                  com::S_OK);
        const auto control = filter.As<AudioDecoderControl>();
        ASSERT_TRUE(control);
        ASSERT_EQ(control->SetTimeOffset(-1234567), com::S_OK);
        std::int64_t offset = 0;
        ASSERT_EQ(control->GetTimeOffset(&offset), com::S_OK);
        EXPECT_EQ(offset, -1234567);
    }
    com::CoFreeUnusedLibraries();
    ASSERT_EQ(CallEntry("DllUnregisterServer"), com::S_OK);
    EXPECT_TRUE(ListRegisteredFilters().empty());
    ComPtr<IBaseFilter> filter;
    // Any failure code will do; only a successful creation would show that the registration
    // survived.
    EXPECT_NE(com::CoCreateInstance(CLSID_CorvistaAudioDecoder, nullptr, com::CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                    filter.PutVoid()),
              com::S_OK);

    com::CoUninitialize();
    ::unsetenv("NETTLEGARD_REGISTRY");
    fs::remove_all(store);
}

} // namespace
} // namespace corvista
