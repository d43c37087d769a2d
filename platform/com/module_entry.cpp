// The four entry points of a component module, linked into every module by
// suite_add_component_module; the module supplies com::ModuleTemplates().
#include "platform/com/module.h"

#include <type_traits>

#define COM_EXPORT extern "C" __attribute__((visibility("default")))

COM_EXPORT com::HRESULT DllGetClassObject(const com::Guid& clsid, const com::Guid& iid, void** out)
{
    return com::GetClassObject(com::ModuleTemplates(), clsid, iid, out);
}

COM_EXPORT com::HRESULT DllCanUnloadNow()
{
    return com::CanUnloadNow();
}

COM_EXPORT com::HRESULT DllRegisterServer()
{
    return com::RegisterServer(com::ModuleTemplates());
}

COM_EXPORT com::HRESULT DllUnregisterServer()
{
    return com::UnregisterServer(com::ModuleTemplates());
}

// What hosts look the entry points up as.
static_assert(std::is_same_v<decltype(DllGetClassObject), com::DllGetClassObjectFunction>);
static_assert(std::is_same_v<decltype(DllCanUnloadNow), com::DllCanUnloadNowFunction>);
static_assert(std::is_same_v<decltype(DllRegisterServer), com::DllRegisterServerFunction>);
static_assert(std::is_same_v<decltype(DllUnregisterServer), com::DllUnregisterServerFunction>);
