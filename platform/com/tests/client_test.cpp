// The test module, which this program does not link, registered through its own
// entry point and created by class id; modules that cannot serve; unloading.
#include "platform/com/client.h"
#include "platform/com/module.h"
#include "platform/com/tests/test_objects.h"
#include "platform/com/trace.h"
#include "platform/registry/registry.h"
#include "platform/sys/files.h"
#include "platform/sys/spawn.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>

namespace fs = std::filesystem;

namespace {

using namespace com;
using namespace com_test;
using Strings = std::vector<std::string>;

const fs::path kModule = COM_TEST_MODULE;

bool IsLoaded(const fs::path& module)
{
    void* handle = ::dlopen(module.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle)
        ::dlclose(handle);
    return handle != nullptr;
}

// Asks the loaded module itself, as CoFreeUnusedLibraries does.
HRESULT ModuleCanUnloadNow()
{
    void* handle = ::dlopen(kModule.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!handle)
        return E_UNEXPECTED;
    auto* canUnloadNow = reinterpret_cast<DllCanUnloadNowFunction*>(::dlsym(handle, "DllCanUnloadNow"));
    const HRESULT result = canUnloadNow ? canUnloadNow() : E_UNEXPECTED;
    ::dlclose(handle);
    return result;
}

class ClientTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        store_ = fs::temp_directory_path() / ("com_test_" + std::to_string(::getpid()) + "_" +
                                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(store_);
        fs::create_directories(store_);
        ::setenv("NETTLEGARD_REGISTRY", (store_ / "registry").c_str(), 1);
        SetTraceSink([this](std::string_view line) { traces_.emplace_back(line); });
        ASSERT_EQ(CoInitialize(), S_OK);
    }
    void TearDown() override
    {
        CoUninitialize();
        EXPECT_FALSE(IsLoaded(kModule));
        SetTraceSink(nullptr);
        ::unsetenv("NETTLEGARD_REGISTRY");
        fs::remove_all(store_);
    }

    // As the launcher registers its filters: load, call the entry point, unload.
    static HRESULT CallEntry(const char* name)
    {
        const LoadedModule module = LoadModule(kModule);
        EXPECT_TRUE(module) << module.Error();
        auto* entry = module.Symbol<DllRegisterServerFunction>(name);
        EXPECT_NE(entry, nullptr);
        return entry ? entry() : E_UNEXPECTED;
    }

    // Registers `clsid` as served by `file`, bypassing any module.
    static void RegisterFile(const Guid& clsid, const std::string& file)
    {
        auto key = registry::Key::Open(registry::Hive::ClassesRoot, "CLSID\\" + FormatGuid(clsid) + "\\InprocServer32",
                                       true);
        ASSERT_TRUE(key);
        ASSERT_TRUE(key->SetString("", file));
    }

    bool Traced(const std::string& text) const
    {
        return std::any_of(traces_.begin(), traces_.end(),
                           [&](const std::string& line) { return line.find(text) != std::string::npos; });
    }

    fs::path store_;
    Strings traces_;
};

TEST_F(ClientTest, ModuleRegistersItselfAndItsClassesAreCreatedByClassId)
{
    ASSERT_EQ(CallEntry("DllRegisterServer"), S_OK);
    EXPECT_FALSE(IsLoaded(kModule));

    const std::string clsid = FormatGuid(CLSID_AggregatableCounter);
    const auto classKey = registry::Key::Open(registry::Hive::ClassesRoot, "CLSID\\" + clsid);
    ASSERT_TRUE(classKey);
    EXPECT_EQ(classKey->GetString(""), "Component Test Aggregatable Counter");
    const auto serverKey = registry::Key::Open(registry::Hive::ClassesRoot, "clsid\\" + clsid + "\\inprocserver32");
    ASSERT_TRUE(serverKey);
    EXPECT_EQ(serverKey->GetString(""), fs::canonical(kModule).string());

    ComPtr<ICounter> counter;
    ASSERT_EQ(CoCreateInstance(CLSID_AggregatableCounter, nullptr, CLSCTX_INPROC_SERVER, IID_ICounter,
                               counter.PutVoid()),
              S_OK);
    EXPECT_EQ(counter->Increment(), 1);
    EXPECT_EQ(counter->Increment(), 2);
    EXPECT_TRUE(IsLoaded(kModule));

    // Known and unknown interfaces.
    EXPECT_TRUE(counter.As<IUnknown>());
    void* none = &counter;
    EXPECT_EQ(counter->QueryInterface(IID_IName, &none), E_NOINTERFACE);
    EXPECT_EQ(none, nullptr);

    ComPtr<ICounter> solo;
    ASSERT_EQ(CoCreateInstance(CLSID_SoloCounter, nullptr, CLSCTX_INPROC_SERVER, IID_ICounter, solo.PutVoid()), S_OK);
    EXPECT_EQ(solo->Increment(), 1);

    // The module counts its own objects; this program's count stays apart.
    EXPECT_EQ(counter->ModuleObjects(), 2);
    EXPECT_EQ(ModuleObjectCount(), 0);
    EXPECT_TRUE(traces_.empty()) << traces_.front();
}

TEST_F(ClientTest, UnregisteredClassesAreNotFound)
{
    void* object = &store_;
    EXPECT_EQ(CoCreateInstance(CLSID_SoloCounter, nullptr, CLSCTX_INPROC_SERVER, IID_ICounter, &object),
              REGDB_E_CLASSNOTREG);
    EXPECT_EQ(object, nullptr);
    EXPECT_TRUE(Traced(FormatGuid(CLSID_SoloCounter)));

    ASSERT_EQ(CallEntry("DllRegisterServer"), S_OK);
    EXPECT_EQ(CoCreateInstance(CLSID_SoloCounter, nullptr, 0x4, IID_ICounter, &object), REGDB_E_CLASSNOTREG);

    ASSERT_EQ(CallEntry("DllUnregisterServer"), S_OK);
    EXPECT_EQ(CoCreateInstance(CLSID_SoloCounter, nullptr, CLSCTX_INPROC_SERVER, IID_ICounter, &object),
              REGDB_E_CLASSNOTREG);
    EXPECT_FALSE(registry::Key::Open(registry::Hive::ClassesRoot, "CLSID\\" + FormatGuid(CLSID_SoloCounter)));
    EXPECT_FALSE(registry::Key::Open(registry::Hive::ClassesRoot, "CLSID\\" + FormatGuid(CLSID_AggregatableCounter)));
    EXPECT_EQ(CallEntry("DllUnregisterServer"), S_OK);
}

TEST_F(ClientTest, AggregationIsRefusedOnlyByTheClassThatCannotBeAggregated)
{
    ASSERT_EQ(CallEntry("DllRegisterServer"), S_OK);
    const auto makeInner = [](const Guid& clsid) {
        return [clsid](IUnknown* outer, void** inner) {
            return CoCreateInstance(clsid, outer, CLSCTX_INPROC_SERVER, IID_IUnknown, inner);
        };
    };

    bool gone = false;
    auto* outer = new Outer(makeInner(CLSID_AggregatableCounter), &gone);
    ComPtr<IName> name = FirstReference<IName>(outer);
    ASSERT_EQ(outer->InnerResult(), S_OK);
    ComPtr<ICounter> counter = name.As<ICounter>();
    ASSERT_TRUE(counter);
    EXPECT_EQ(counter->Increment(), 1);
    EXPECT_EQ(counter.As<IName>()->Name(), "outer");
    name.Reset();
    counter.Reset();
    EXPECT_TRUE(gone);

    gone = false;
    auto* refused = new Outer(makeInner(CLSID_SoloCounter), &gone);
    ComPtr<IName> alone = FirstReference<IName>(refused);
    EXPECT_EQ(refused->InnerResult(), CLASS_E_NOAGGREGATION);
    EXPECT_FALSE(alone.As<ICounter>());
    alone.Reset();
    EXPECT_TRUE(gone);

    // Aggregation hands out the inner object's own unknown only.
    bool dummy = false;
    Outer holder([](IUnknown*, void**) { return S_OK; }, &dummy);
    void* object = &dummy;
    EXPECT_EQ(CoCreateInstance(CLSID_AggregatableCounter, holder.Owner(), CLSCTX_INPROC_SERVER, IID_ICounter, &object),
              E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);
}

TEST_F(ClientTest, ModuleIsUnloadedOnlyWithoutObjectsAndLocks)
{
    ASSERT_EQ(CallEntry("DllRegisterServer"), S_OK);
    ComPtr<ICounter> counter;
    ASSERT_EQ(CoCreateInstance(CLSID_SoloCounter, nullptr, CLSCTX_INPROC_SERVER, IID_ICounter, counter.PutVoid()),
              S_OK);
    EXPECT_EQ(ModuleCanUnloadNow(), S_FALSE);
    CoFreeUnusedLibraries();
    ASSERT_TRUE(IsLoaded(kModule));
    EXPECT_EQ(counter->Increment(), 1);

    counter.Reset();
    EXPECT_EQ(ModuleCanUnloadNow(), S_OK);

    ComPtr<IClassFactory> factory;
    ASSERT_EQ(CoGetClassObject(CLSID_SoloCounter, CLSCTX_INPROC_SERVER, IID_IClassFactory, factory.PutVoid()), S_OK);
    EXPECT_EQ(factory->LockServer(true), S_OK);
    factory.Reset();
    EXPECT_EQ(ModuleCanUnloadNow(), S_FALSE);
    CoFreeUnusedLibraries();
    ASSERT_TRUE(IsLoaded(kModule));

    ASSERT_EQ(CoGetClassObject(CLSID_SoloCounter, CLSCTX_INPROC_SERVER, IID_IClassFactory, factory.PutVoid()), S_OK);
    EXPECT_EQ(factory->LockServer(false), S_OK);
    factory.Reset();
    EXPECT_EQ(ModuleCanUnloadNow(), S_OK);
    CoFreeUnusedLibraries();
    EXPECT_FALSE(IsLoaded(kModule));

    // Loaded again when needed.
    ASSERT_EQ(CoCreateInstance(CLSID_SoloCounter, nullptr, CLSCTX_INPROC_SERVER, IID_ICounter, counter.PutVoid()),
              S_OK);
    EXPECT_EQ(counter->Increment(), 1);
    counter.Reset();
}

TEST_F(ClientTest, ModulesThatCannotServeFailEachInItsOwnWay)
{
    const fs::path text = store_ / "text.so";
    ASSERT_TRUE(sys::AtomicWriteFile(text, "not a module\n"));
    const struct {
        const char* what;
        std::string file;
        HRESULT result;
        std::string traced;
    } cases[] = {
        {"missing file", (store_ / "gone.so").string(), E_MODULE_NOT_FOUND, "gone.so"},
        {"relative path", "com_test_module.so", E_MODULE_NOT_FOUND, "not an absolute path"},
        {"not a module", text.string(), E_MODULE_NOT_LOADABLE, "text.so"},
        {"no entry point", COM_TEST_NO_ENTRY_MODULE, E_ENTRY_POINT_NOT_FOUND, "has no DllGetClassObject"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        traces_.clear();
        RegisterFile(CLSID_SoloCounter, c.file);
        void* object = &traces_;
        EXPECT_EQ(CoCreateInstance(CLSID_SoloCounter, nullptr, CLSCTX_INPROC_SERVER, IID_ICounter, &object), c.result);
        EXPECT_EQ(object, nullptr);
        ASSERT_EQ(traces_.size(), 1u);
        EXPECT_NE(traces_[0].find(c.traced), std::string::npos) << traces_[0];
        EXPECT_NE(traces_[0].find(ResultName(c.result)), std::string::npos) << traces_[0];
    }

    const LoadedModule missing = LoadModule(store_ / "gone.so");
    EXPECT_FALSE(missing);
    EXPECT_EQ(missing.Result(), E_MODULE_NOT_FOUND);
    const LoadedModule notModule = LoadModule(text);
    EXPECT_FALSE(notModule);
    EXPECT_EQ(notModule.Result(), E_MODULE_NOT_LOADABLE);
    EXPECT_NE(notModule.Error().find("text.so"), std::string::npos) << notModule.Error(); // the loader's text
    const LoadedModule plain = LoadModule(COM_TEST_NO_ENTRY_MODULE);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain.Symbol<DllRegisterServerFunction>("DllRegisterServer"), nullptr);
    auto* answer = plain.Symbol<int()>("ComTestAnswer");
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);
}

TEST_F(ClientTest, CreationNeedsCoInitialize)
{
    ASSERT_EQ(CallEntry("DllRegisterServer"), S_OK);
    EXPECT_EQ(CoInitialize(), S_FALSE);
    CoUninitialize();
    CoUninitialize();
    void* object = &store_;
    EXPECT_EQ(CoCreateInstance(CLSID_SoloCounter, nullptr, CLSCTX_INPROC_SERVER, IID_ICounter, &object),
              CO_E_NOTINITIALIZED);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(CoInitialize(), S_OK);
}

TEST(ComponentModuleTest, ExportsExactlyTheFourEntryPoints)
{
    std::string error;
    const auto nm = sys::RunProgram({"nm", "-D", "--defined-only", kModule.string()}, std::chrono::seconds(60), &error);
    ASSERT_TRUE(nm) << error;
    ASSERT_EQ(nm->exitCode, 0) << nm->errors;
    Strings names;
    std::istringstream lines(nm->output);
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty())
            names.push_back(line.substr(line.rfind(' ') + 1));
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (Strings{"DllCanUnloadNow", "DllGetClassObject", "DllRegisterServer", "DllUnregisterServer"}))
        << nm->output;
}

} // namespace
