// Reference-counted objects reached through interfaces: IUnknown and
// IClassFactory, the smart pointer ComPtr, and UnknownBase/Implements, from which
// the objects of the component modules are built (aggregation included).
#pragma once

#include "platform/com/guid.h"
#include "platform/com/result.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

namespace com {

// The layer's own interface ids.
inline constexpr Guid IID_IUnknown = GuidFromText("{AAE51B9D-B0EA-4ECA-89E7-12073FFCFDEA}");
inline constexpr Guid IID_IClassFactory = GuidFromText("{58C4F597-4D69-45C5-9E76-D64B820722DD}");

// Interfaces are abstract classes of pure virtual methods without a virtual
// destructor, so that the methods' order in the declaration is their slot order
// in the table of methods: QueryInterface, AddRef, Release are slots 0 to 2, and
// an interface derived from IUnknown continues at slot 3. Each names its id as
// `kIid`, which ComPtr::As uses. Objects are destroyed only by their last Release.
class IUnknown {
public:
    static constexpr const Guid& kIid = IID_IUnknown;

    // S_OK with a new reference in *out, or E_NOINTERFACE with *out null;
    // E_POINTER when out is null.
    virtual HRESULT QueryInterface(const Guid& iid, void** out) = 0;
    // Both answer the new count (for tests and traces only).
    virtual std::uint32_t AddRef() = 0;
    virtual std::uint32_t Release() = 0;

protected:
    ~IUnknown() = default;
};

// Makes the objects of one class; got from a module with DllGetClassObject.
class IClassFactory : public IUnknown {
public:
    static constexpr const Guid& kIid = IID_IClassFactory;

    // A new object, answered as `iid`. With `outer` the object becomes part of
    // that aggregating object; `iid` must then be IID_IUnknown (else E_NOINTERFACE),
    // and a class that cannot be aggregated answers CLASS_E_NOAGGREGATION.
    // E_OUTOFMEMORY when memory ran out; *out is null on every failure.
    virtual HRESULT CreateInstance(IUnknown* outer, const Guid& iid, void** out) = 0;
    // While locked the module stays loaded even without objects.
    virtual HRESULT LockServer(bool lock) = 0;

protected:
    ~IClassFactory() = default;
};

// One counted reference to an interface. Copies add a reference, moves hand it on.
template <class T>
class ComPtr {
public:
    ComPtr() = default;
    ComPtr(std::nullptr_t) {}
    // Shares `object`: adds a reference of its own.
    explicit ComPtr(T* object) : object_(object)
    {
        if (object_)
            object_->AddRef();
    }
    ComPtr(const ComPtr& other) : ComPtr(other.object_) {}
    ComPtr(ComPtr&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    template <class U>
        requires std::is_convertible_v<U*, T*>
    ComPtr(const ComPtr<U>& other) : ComPtr(static_cast<T*>(other.Get()))
    {
    }
    ComPtr& operator=(ComPtr other) noexcept
    {
        std::swap(object_, other.object_);
        return *this;
    }
    ~ComPtr() { Reset(); }

    // Takes over a reference that the caller owns (such as an out result).
    static ComPtr Adopt(T* object)
    {
        ComPtr pointer;
        pointer.object_ = object;
        return pointer;
    }
    void Attach(T* object)
    {
        Reset();
        object_ = object;
    }
    // Hands the reference to the caller.
    T* Detach() { return std::exchange(object_, nullptr); }
    void Reset()
    {
        if (T* old = std::exchange(object_, nullptr))
            old->Release();
    }

    T* Get() const { return object_; }
    T* operator->() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }

    // For out parameters: drops what is held and gives the place of the new reference.
    T** Put()
    {
        Reset();
        return &object_;
    }
    void** PutVoid() { return reinterpret_cast<void**>(Put()); }

    // The same object's interface U, through QueryInterface; empty when it has none.
    template <class U>
    ComPtr<U> As() const
    {
        ComPtr<U> other;
        if (object_)
            object_->QueryInterface(U::kIid, other.PutVoid());
        return other;
    }

private:
    T* object_ = nullptr;
};

// Hands out `part` (an interface of the object) with a new reference.
template <class I>
HRESULT GetInterface(I* part, void** out)
{
    part->AddRef();
    *out = part;
    return S_OK;
}

// The object's own reference count and identity: the non-delegating unknown.
// Every interface part of the object delegates its IUnknown methods to Owner():
// the outer object's unknown when the object is aggregated, else the object's own
// non-delegating unknown. Counts itself among the module's live objects.
class UnknownBase {
public:
    UnknownBase(const UnknownBase&) = delete;
    UnknownBase& operator=(const UnknownBase&) = delete;

    // What a class factory answers for IID_IUnknown, and what an aggregating
    // object keeps to reach this one's interfaces. Its QueryInterface answers
    // through NonDelegatingQueryInterface, its Release deletes the object at zero.
    IUnknown* NonDelegatingUnknown() { return &inner_; }
    IUnknown* Owner() const { return owner_; }

protected:
    // `outer`: the aggregating object's unknown, or null.
    explicit UnknownBase(IUnknown* outer);
    virtual ~UnknownBase();

    // Answers the object's interfaces (*out is null and out is not on entry).
    // This one knows IID_IUnknown only; derived classes answer theirs with
    // GetInterface and pass the rest on to their base.
    virtual HRESULT NonDelegatingQueryInterface(const Guid& iid, void** out);

private:
    class Inner final : public IUnknown {
    public:
        explicit Inner(UnknownBase& self) : self_(self) {}
        HRESULT QueryInterface(const Guid& iid, void** out) override;
        std::uint32_t AddRef() override;
        std::uint32_t Release() override;

    private:
        UnknownBase& self_;
    };

    Inner inner_{*this};
    IUnknown* owner_;
    std::atomic<std::uint32_t> references_{0};
};

// An object with the interfaces `Interfaces...`: their IUnknown methods go to
// Owner(), and QueryInterface answers each Interfaces::kIid. A class answers
// further ids (such as base interfaces) by overriding NonDelegatingQueryInterface.
//   class Counter final : public com::Implements<ICounter> { ... };
template <class... Interfaces>
class Implements : public UnknownBase, public Interfaces... {
public:
    HRESULT QueryInterface(const Guid& iid, void** out) override { return Owner()->QueryInterface(iid, out); }
    std::uint32_t AddRef() override { return Owner()->AddRef(); }
    std::uint32_t Release() override { return Owner()->Release(); }

protected:
    explicit Implements(IUnknown* outer) : UnknownBase(outer) {}

    HRESULT NonDelegatingQueryInterface(const Guid& iid, void** out) override
    {
        HRESULT result = E_NOINTERFACE;
        const bool found =
            ((iid == Interfaces::kIid && (result = GetInterface(static_cast<Interfaces*>(this), out), true)) || ...);
        return found ? result : UnknownBase::NonDelegatingQueryInterface(iid, out);
    }
};

// This module's live objects (every UnknownBase, class factories included) and
// class-factory locks. Each loadable module has its own counts (see
// suite_add_component_module); while either is non-zero it must stay loaded.
long ModuleObjectCount();
long ModuleLockCount();
void LockModule(bool lock);

} // namespace com
