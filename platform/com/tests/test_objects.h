// Objects the tests make in their own program: a counter like the test module's,
// and an object that aggregates another one.
#pragma once

#include "platform/com/tests/test_interfaces.h"

#include <functional>
#include <string_view>

namespace com_test {

inline constexpr com::Guid IID_IName = com::GuidFromText("{2C732F6D-78E3-4D17-882B-9DD7AE553AD4}");

class IName : public com::IUnknown {
public:
    static constexpr const com::Guid& kIid = IID_IName;

    virtual std::string_view Name() = 0;

protected:
    ~IName() = default;
};

class HostCounter final : public com::Implements<ICounter> {
public:
    explicit HostCounter(com::IUnknown* outer, bool* destroyed = nullptr) : Implements(outer), destroyed_(destroyed) {}
    ~HostCounter() override
    {
        if (destroyed_)
            *destroyed_ = true;
    }

    int Increment() override { return ++value_; }
    long ModuleObjects() override { return com::ModuleObjectCount(); }

private:
    bool* destroyed_;
    int value_ = 0;
};

// Answers IName itself and ICounter through the object it aggregates, which
// `makeInner` creates with this object as the outer unknown.
class Outer final : public com::Implements<IName> {
public:
    using MakeInner = std::function<com::HRESULT(com::IUnknown* outer, void** inner)>;

    Outer(const MakeInner& makeInner, bool* destroyed) : Implements(nullptr), destroyed_(destroyed)
    {
        innerResult_ = makeInner(Owner(), inner_.PutVoid());
    }
    ~Outer() override
    {
        if (destroyed_)
            *destroyed_ = true;
    }

    com::HRESULT InnerResult() const { return innerResult_; }
    std::string_view Name() override { return "outer"; }

protected:
    com::HRESULT NonDelegatingQueryInterface(const com::Guid& iid, void** out) override
    {
        if (iid == IID_ICounter && inner_)
            return inner_->QueryInterface(iid, out);
        return Implements::NonDelegatingQueryInterface(iid, out);
    }

private:
    bool* destroyed_;
    com::ComPtr<com::IUnknown> inner_;
    com::HRESULT innerResult_ = com::E_UNEXPECTED;
};

// The first reference to a new object's interface I.
template <class I>
com::ComPtr<I> FirstReference(com::UnknownBase* object)
{
    const com::ComPtr<com::IUnknown> identity(object->NonDelegatingUnknown());
    return identity.template As<I>();
}

} // namespace com_test
