#include "platform/com/module.h"

#include "platform/com/trace.h"
#include "platform/registry/registry.h"

#include <dlfcn.h>

#include <exception>
#include <new>
#include <string>

namespace com {

namespace {

// Runs `body`, turning an exception into a result: nothing may unwind through
// an entry point into the host.
template <class Body>
HRESULT Guarded(const char* what, Body&& body) noexcept
{
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (const std::exception& e) {
        Trace(std::string(what) + ": " + e.what());
    } catch (...) {
        Trace(std::string(what) + ": unknown exception");
    }
    return E_UNEXPECTED;
}

std::string ClassKeyPath(const FactoryTemplate& factory)
{
    return "CLSID\\" + FormatGuid(factory.clsid);
}

HRESULT RegistrationFailed(const char* verb, const FactoryTemplate& factory, const std::string& error)
{
    Trace(std::string("cannot ") + verb + " " + FormatGuid(factory.clsid) + " (" + std::string(factory.name) + "): " + error);
    return SELFREG_E_CLASS;
}

} // namespace

ClassFactory::ClassFactory(const FactoryTemplate& factory) : Implements(nullptr), factory_(factory) {}

HRESULT ClassFactory::CreateInstance(IUnknown* outer, const Guid& iid, void** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    // An aggregated object is only ever reached through its non-delegating unknown.
    if (outer && iid != IID_IUnknown)
        return E_NOINTERFACE;
    return Guarded("CreateInstance", [&] {
        HRESULT result = S_OK;
        UnknownBase* object = factory_.create(outer, result);
        if (!object)
            return Failed(result) ? result : E_OUTOFMEMORY;
        // Holding a reference across QueryInterface destroys the object when
        // creation or the interface failed.
        const ComPtr<IUnknown> hold(object->NonDelegatingUnknown());
        if (Failed(result))
            return result;
        return hold->QueryInterface(iid, out);
    });
}

HRESULT ClassFactory::LockServer(bool lock)
{
    LockModule(lock);
    return S_OK;
}

HRESULT GetClassObject(std::span<const FactoryTemplate> templates, const Guid& clsid, const Guid& iid, void** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    return Guarded("DllGetClassObject", [&] {
        for (const FactoryTemplate& factory : templates) {
            if (factory.clsid == clsid) {
                const ComPtr<IUnknown> hold((new ClassFactory(factory))->NonDelegatingUnknown());
                return hold->QueryInterface(iid, out);
            }
        }
        return CLASS_E_CLASSNOTAVAILABLE;
    });
}

HRESULT CanUnloadNow()
{
    return ModuleObjectCount() == 0 && ModuleLockCount() == 0 ? S_OK : S_FALSE;
}

HRESULT RegisterServer(std::span<const FactoryTemplate> templates)
{
    return Guarded("DllRegisterServer", [&] {
        const std::filesystem::path file = ThisModuleFile();
        for (const FactoryTemplate& factory : templates) {
            if (file.empty())
                return RegistrationFailed("register", factory, "the module's own file is unknown");
            std::string error;
            auto classKey = registry::Key::Open(registry::Hive::ClassesRoot, ClassKeyPath(factory), true, &error);
            if (!classKey || !classKey->SetString("", factory.name))
                return RegistrationFailed("register", factory, classKey ? classKey->LastError() : error);
            auto serverKey =
                registry::Key::Open(registry::Hive::ClassesRoot, ClassKeyPath(factory) + "\\InprocServer32", true, &error);
            if (!serverKey || !serverKey->SetString("", file.string()))
                return RegistrationFailed("register", factory, serverKey ? serverKey->LastError() : error);
            if (factory.registerExtra) {
                if (const HRESULT result = factory.registerExtra(factory, true); Failed(result))
                    return result;
            }
        }
        return S_OK;
    });
}

HRESULT UnregisterServer(std::span<const FactoryTemplate> templates)
{
    return Guarded("DllUnregisterServer", [&] {
        HRESULT outcome = S_OK;
        for (const FactoryTemplate& factory : templates) {
            if (factory.registerExtra) {
                if (const HRESULT result = factory.registerExtra(factory, false); Failed(result))
                    outcome = result;
            }
            std::string error;
            if (!registry::Key::DeleteTree(registry::Hive::ClassesRoot, ClassKeyPath(factory), &error))
                outcome = RegistrationFailed("unregister", factory, error);
        }
        return outcome;
    });
}

std::filesystem::path ThisModuleFile()
{
    // Any address inside this module will do.
    static const char marker = 0;
    Dl_info info{};
    if (::dladdr(&marker, &info) == 0 || !info.dli_fname || !*info.dli_fname)
        return {};
    std::error_code ec;
    const std::filesystem::path file = std::filesystem::canonical(info.dli_fname, ec);
    return ec ? std::filesystem::absolute(info.dli_fname, ec) : file;
}

} // namespace com
