// Using component modules from a program: creating objects by class id through
// the registry, and loading a module to call one of its entry points.
#pragma once

#include "platform/com/unknown.h"

#include <cstdint>
#include <filesystem>
#include <string>

namespace com {

// The only kind of server there is: a module loaded into the process.
inline constexpr std::uint32_t CLSCTX_INPROC_SERVER = 0x1;

// Counted for the whole process (there are no apartments): S_OK for the first
// call, S_FALSE after. The calls below need it; the last CoUninitialize frees
// the modules that can be unloaded.
HRESULT CoInitialize();
void CoUninitialize();

// The class factory of `clsid`, answered as `iid`: the module registered under
// HKEY_CLASSES_ROOT "CLSID\{...}\InprocServer32" is loaded once (dlopen,
// RTLD_NOW | RTLD_LOCAL, kept until CoFreeUnusedLibraries) and asked with its
// DllGetClassObject. Failures, each with a trace line: CO_E_NOTINITIALIZED,
// REGDB_E_CLASSNOTREG (no registration, or `context` without CLSCTX_INPROC_SERVER),
// E_MODULE_NOT_FOUND (the registered file does not exist or is not an absolute
// path), E_MODULE_NOT_LOADABLE (not a module that loads), E_ENTRY_POINT_NOT_FOUND
// (no DllGetClassObject), or what the module answers.
HRESULT CoGetClassObject(const Guid& clsid, std::uint32_t context, const Guid& iid, void** out);

// CoGetClassObject, then IClassFactory::CreateInstance(outer, iid, out).
HRESULT CoCreateInstance(const Guid& clsid, IUnknown* outer, std::uint32_t context, const Guid& iid, void** out);

// Unloads the loaded modules whose DllCanUnloadNow answers S_OK.
void CoFreeUnusedLibraries();

// A module loaded by file name for a direct call of its entry points, such as
// "load, call DllRegisterServer, unload"; unloaded when destroyed.
class LoadedModule {
public:
    LoadedModule() = default;
    LoadedModule(LoadedModule&& other) noexcept;
    LoadedModule& operator=(LoadedModule&& other) noexcept;
    ~LoadedModule();

    explicit operator bool() const { return handle_ != nullptr; }
    // S_OK when loaded, else E_MODULE_NOT_FOUND or E_MODULE_NOT_LOADABLE;
    // Error() then says why (the loader's own text for the latter).
    HRESULT Result() const { return result_; }
    const std::string& Error() const { return error_; }

    // The exported function `name`, or null.
    template <class Function>
    Function* Symbol(const char* name) const
    {
        return reinterpret_cast<Function*>(Address(name));
    }

    void Unload();

private:
    friend LoadedModule LoadModule(const std::filesystem::path& file);
    void* Address(const char* name) const;

    void* handle_ = nullptr;
    HRESULT result_ = E_MODULE_NOT_FOUND;
    std::string error_;
};

// Loads `file` (a relative name is taken from the current folder, never searched for).
LoadedModule LoadModule(const std::filesystem::path& file);

} // namespace com
