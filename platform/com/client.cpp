/*
 * Finds a component module by class id in the registry, loads it and asks it for class factories.
 * The Co functions work on one process-wide state, a use count and a cache of loaded modules,
 * under one mutex; CoCreateInstance gets there through CoGetClassObject. A LoadedModule owns one
 * loader handle and closes it when destroyed, so dropping a cache entry is what unloads a module.
 * CoInitialize must come first, because CoGetClassObject refuses while the count is 0.
 */
#include "platform/com/client.h"

#include "platform/com/module.h"
#include "platform/com/trace.h"
#include "platform/registry/registry.h"

#include <dlfcn.h>

#include <algorithm>
#include <mutex>
#include <optional>
#include <vector>

namespace com {

namespace fs = std::filesystem;

namespace {

// The function pointers lead into the code of `module`, so they are valid just as long as the
// entry keeps it loaded.
struct CachedModule {
    std::string file; // as registered
    LoadedModule module;
    DllGetClassObjectFunction* getClassObject = nullptr;
    DllCanUnloadNowFunction* canUnloadNow = nullptr; // without it the module stays loaded
};

struct ClientState {
    // Recursive: a module's DllGetClassObject may create objects of other modules.
    std::recursive_mutex mutex;
    int initialized = 0;
    std::vector<CachedModule> modules;
};

ClientState& State()
{
    // Never destroyed: unloading modules at exit could pull code from under
    // objects that still live.
    static ClientState* state = new ClientState;
    return *state;
}

// Returns `result` unchanged, so a failing path can trace and return in one statement.
HRESULT ClassFailure(HRESULT result, const Guid& clsid, const std::string& why)
{
    Trace("cannot get the class " + FormatGuid(clsid) + ": " + why + " (" + ResultName(result) + ")");
    return result;
}

} // namespace

HRESULT CoInitialize()
{
    ClientState& state = State();
    const std::lock_guard lock(state.mutex);
    // The count before the call decides: 0 gives S_OK, 1 or more S_FALSE. Both are counted, so
    // both need their own CoUninitialize.
    return state.initialized++ == 0 ? S_OK : S_FALSE;
}

void CoUninitialize()
{
    ClientState& state = State();
    const std::lock_guard lock(state.mutex);
    // An extra call at 0 changes nothing, so the count cannot go negative. The call below locks
    // the mutex a second time, which its recursive type allows.
    if (state.initialized > 0 && --state.initialized == 0)
        CoFreeUnusedLibraries();
}

HRESULT CoGetClassObject(const Guid& clsid, std::uint32_t context, const Guid& iid, void** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    ClientState& state = State();
    const std::lock_guard lock(state.mutex);
    if (state.initialized == 0)
        return ClassFailure(CO_E_NOTINITIALIZED, clsid, "CoInitialize was not called");
    if (!(context & CLSCTX_INPROC_SERVER))
        return ClassFailure(REGDB_E_CLASSNOTREG, clsid, "only in-process servers exist");

    std::string error;
    const auto key = registry::Key::Open(registry::Hive::ClassesRoot,
                                         "CLSID\\" + FormatGuid(clsid) + "\\InprocServer32", false, &error);
    const std::optional<std::string> file = key ? key->GetString("") : std::nullopt;
    if (!file || file->empty())
        return ClassFailure(REGDB_E_CLASSNOTREG, clsid, key ? "no module file registered" : error);
    // Refused here because LoadModule would take a relative name from the current folder, and the
    // module would then depend on where the program runs.
    if (!fs::path(*file).is_absolute())
        return ClassFailure(E_MODULE_NOT_FOUND, clsid, "the registered module \"" + *file + "\" is not an absolute path");

    auto cached = std::find_if(state.modules.begin(), state.modules.end(),
                               [&](const CachedModule& m) { return m.file == *file; });
    if (cached == state.modules.end()) {
        // Stays local until its entry point is found: an early return destroys it and closes the
        // library, and the cache gets no half-filled entry.
        LoadedModule module = LoadModule(*file);
        if (!module)
            return ClassFailure(module.Result(), clsid, module.Error());
        auto* entry = module.Symbol<DllGetClassObjectFunction>("DllGetClassObject");
        if (!entry)
            return ClassFailure(E_ENTRY_POINT_NOT_FOUND, clsid, *file + " has no DllGetClassObject");
        auto* canUnloadNow = module.Symbol<DllCanUnloadNowFunction>("DllCanUnloadNow");
        state.modules.push_back(CachedModule{*file, std::move(module), entry, canUnloadNow});
        cached = state.modules.end() - 1;
    }
    // The module may create objects of other modules meanwhile, which can move the cache.
    DllGetClassObjectFunction* getClassObject = cached->getClassObject;
    // Runs the module's code with the mutex held: nested calls on this thread get through, other
    // threads wait. `cached` may be invalid afterwards, so the trace uses the local `file`.
    const HRESULT result = getClassObject(clsid, iid, out);
    if (Failed(result))
        ClassFailure(result, clsid, *file + " refused it");
    return result;
}

HRESULT CoCreateInstance(const Guid& clsid, IUnknown* outer, std::uint32_t context, const Guid& iid, void** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    ComPtr<IClassFactory> factory;
    HRESULT result = CoGetClassObject(clsid, context, IID_IClassFactory, factory.PutVoid());
    // No trace here, since CoGetClassObject has already written one.
    if (Failed(result))
        return result;
    result = factory->CreateInstance(outer, iid, out);
    if (Failed(result))
        Trace("cannot create an object of the class " + FormatGuid(clsid) + " (" + ResultName(result) + ")");
    return result;
}

void CoFreeUnusedLibraries()
{
    ClientState& state = State();
    const std::lock_guard lock(state.mutex);
    // Erasing closes the module through its destructor; the entries that stay are moved down,
    // which hands their handles over.
    std::erase_if(state.modules, [](const CachedModule& m) { return m.canUnloadNow && m.canUnloadNow() == S_OK; });
}

// Takes the handle and leaves null behind, so the emptied object closes nothing when it is
// destroyed.
LoadedModule::LoadedModule(LoadedModule&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)), result_(other.result_), error_(std::move(other.error_))
{
}

LoadedModule& LoadedModule::operator=(LoadedModule&& other) noexcept
{
    if (this != &other) {
        Unload();
        handle_ = std::exchange(other.handle_, nullptr);
        result_ = other.result_;
        error_ = std::move(other.error_);
    }
    return *this;
}

LoadedModule::~LoadedModule()
{
    Unload();
}

void LoadedModule::Unload()
{
    // A second call does nothing. Pointers obtained from Symbol must not be called after this.
    if (handle_)
        ::dlclose(std::exchange(handle_, nullptr));
}

void* LoadedModule::Address(const char* name) const
{
    return handle_ ? ::dlsym(handle_, name) : nullptr;
}

LoadedModule LoadModule(const fs::path& file)
{
    LoadedModule module;
    std::error_code ec;
    // A bare name would make the loader search the library path.
    const fs::path path = fs::absolute(file, ec);
    // An error while looking the file up counts as a missing file; nothing is thrown for it.
    if (ec || !fs::exists(path, ec)) {
        module.result_ = E_MODULE_NOT_FOUND;
        module.error_ = "there is no file " + file.string();
        return module;
    }
    ::dlerror();
    // RTLD_NOW makes an unresolved function fail here instead of at its first call; RTLD_LOCAL
    // keeps the module's symbols out of the lookups of others.
    module.handle_ = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module.handle_) {
        // Read once and kept, because dlerror clears its message when asked.
        const char* why = ::dlerror();
        module.result_ = E_MODULE_NOT_LOADABLE;
        module.error_ = why ? why : "cannot load " + path.string();
        return module;
    }
    module.result_ = S_OK;
    return module;
}

} // namespace com
