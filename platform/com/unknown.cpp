#include "platform/com/unknown.h"

namespace com {

namespace {

// Per module: each component module links its own copy of this layer and keeps
// it private (see suite_add_component_module).
std::atomic<long> liveObjects{0};
std::atomic<long> factoryLocks{0};

} // namespace

long ModuleObjectCount()
{
    return liveObjects.load();
}

long ModuleLockCount()
{
    return factoryLocks.load();
}

void LockModule(bool lock)
{
    if (lock)
        ++factoryLocks;
    else
        --factoryLocks;
}

UnknownBase::UnknownBase(IUnknown* outer) : owner_(outer ? outer : &inner_)
{
    ++liveObjects;
}

UnknownBase::~UnknownBase()
{
    --liveObjects;
}

HRESULT UnknownBase::NonDelegatingQueryInterface(const Guid& iid, void** out)
{
    if (iid == IID_IUnknown)
        return GetInterface(NonDelegatingUnknown(), out);
    return E_NOINTERFACE;
}

HRESULT UnknownBase::Inner::QueryInterface(const Guid& iid, void** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    return self_.NonDelegatingQueryInterface(iid, out);
}

std::uint32_t UnknownBase::Inner::AddRef()
{
    return ++self_.references_;
}

std::uint32_t UnknownBase::Inner::Release()
{
    const std::uint32_t left = --self_.references_;
    if (left == 0) {
        // A destructor that passes a reference of itself around must not come
        // back here and delete the object twice.
        self_.references_ = 1;
        delete &self_;
    }
    return left;
}

} // namespace com
