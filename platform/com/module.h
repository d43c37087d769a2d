// Writing a component module: a loadable module (built with the CMake function
// suite_add_component_module) that lists its classes once, in ModuleTemplates(),
// and so gets the four exported entry points DllGetClassObject, DllCanUnloadNow,
// DllRegisterServer and DllUnregisterServer.
#pragma once

#include "platform/com/unknown.h"

#include <filesystem>
#include <span>
#include <string_view>

namespace com {

// One class of a module.
struct FactoryTemplate {
    // The class's name, the default value of its "CLSID\{...}" key.
    std::string_view name;
    Guid clsid;
    // Makes an object, part of `outer` when that is not null. A class that cannot
    // be aggregated answers CLASS_E_NOAGGREGATION for a non-null outer. A failure
    // goes into `result` (the object, if any, is then released). May throw:
    // std::bad_alloc becomes E_OUTOFMEMORY, anything else E_UNEXPECTED.
    UnknownBase* (*create)(IUnknown* outer, HRESULT& result);
    // Optional: what registering needs beyond the class keys (a media filter's
    // pins and types). DllRegisterServer calls it with true after writing the keys,
    // DllUnregisterServer with false before removing them.
    HRESULT (*registerExtra)(const FactoryTemplate& factory, bool install) = nullptr;
};

// Defined once by every component module: its classes.
std::span<const FactoryTemplate> ModuleTemplates();

// The class factory of one template. Counts among the module's live objects, so
// a module stays loaded while a factory of it is held.
class ClassFactory final : public Implements<IClassFactory> {
public:
    explicit ClassFactory(const FactoryTemplate& factory);

    HRESULT CreateInstance(IUnknown* outer, const Guid& iid, void** out) override;
    HRESULT LockServer(bool lock) override;

private:
    const FactoryTemplate& factory_;
};

// What the entry points do, for the templates given:
// GetClassObject: a ClassFactory for `clsid` answered as `iid`; CLASS_E_CLASSNOTAVAILABLE
//   when no template has that class id.
// CanUnloadNow: S_OK when the module has no live object and no lock, else S_FALSE.
// RegisterServer: for each class, HKEY_CLASSES_ROOT "CLSID\{...}" = name and
//   "CLSID\{...}\InprocServer32" = this module's file (found with dladdr); then
//   the template's extra step. SELFREG_E_CLASS when the registry cannot be written.
// UnregisterServer: the extra steps, then removes each "CLSID\{...}" tree.
// None lets an exception out: std::bad_alloc gives E_OUTOFMEMORY, anything else E_UNEXPECTED.
HRESULT GetClassObject(std::span<const FactoryTemplate> templates, const Guid& clsid, const Guid& iid, void** out);
HRESULT CanUnloadNow();
HRESULT RegisterServer(std::span<const FactoryTemplate> templates);
HRESULT UnregisterServer(std::span<const FactoryTemplate> templates);

// The file of the module (or program) that this code is linked into.
std::filesystem::path ThisModuleFile();

// The types of the exported entry points, for those who look them up.
using DllGetClassObjectFunction = HRESULT(const Guid& clsid, const Guid& iid, void** out);
using DllCanUnloadNowFunction = HRESULT();
using DllRegisterServerFunction = HRESULT();
using DllUnregisterServerFunction = HRESULT();

} // namespace com
