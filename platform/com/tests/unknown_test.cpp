// Reference counting, interfaces, aggregation and class factories inside one program.
#include "platform/com/module.h"
#include "platform/com/tests/test_objects.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

namespace {

using namespace com;
using namespace com_test;

// A local flag set by the destructor shows when the object goes, and ModuleObjectCount shows that
// its entry in the module's count goes with it.
TEST(UnknownTest, LastReleaseDestroysTheObject)
{
    bool destroyed = false;
    // A new object starts with no references. FirstReference takes one as IUnknown and one as
    // ICounter, then drops the first, so `counter` holds the only one.
    ComPtr<ICounter> counter = FirstReference<ICounter>(new HostCounter(nullptr, &destroyed));
    ASSERT_TRUE(counter);
    EXPECT_EQ(ModuleObjectCount(), 1);
    EXPECT_EQ(counter->Increment(), 1);

    ComPtr<ICounter> copy = counter;
    // The two pointers account for 2. This extra reference is unknown to either of them, so the
    // Release below has to balance it by hand.
    EXPECT_EQ(copy->AddRef(), 3u);
    EXPECT_EQ(copy->Release(), 2u);

    // One identity: every interface answers the same IUnknown.
    ComPtr<IUnknown> identity = counter.As<IUnknown>();
    ASSERT_TRUE(identity);
    EXPECT_EQ(identity.As<ICounter>().Get(), counter.Get());
    EXPECT_EQ(identity.As<IUnknown>().Get(), identity.Get());

    // Starts as a non-null pointer, so the null check shows that the failed query really cleared
    // it.
    void* none = &destroyed;
    EXPECT_EQ(counter->QueryInterface(IID_IName, &none), E_NOINTERFACE);
    EXPECT_EQ(none, nullptr);
    // The interface is supported, so this shows that the null out pointer is rejected before any
    // lookup.
    EXPECT_EQ(counter->QueryInterface(IID_ICounter, nullptr), E_POINTER);
    EXPECT_FALSE(counter.As<IName>());

    counter.Reset();
    EXPECT_FALSE(destroyed);
    copy.Reset();
    EXPECT_FALSE(destroyed); // `identity` still holds it
    // Moving transfers the last reference without touching the count, so resetting `moved` is what
    // destroys the object.
    ComPtr<IUnknown> moved = std::move(identity);
    EXPECT_FALSE(identity);
    moved.Reset();
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(ModuleObjectCount(), 0);
}

TEST(UnknownTest, AggregatedObjectDelegatesToItsOuterObject)
{
    bool outerGone = false;
    bool innerGone = false;
    const auto makeInner = [&](IUnknown* outer, void** inner) {
        // The non-delegating unknown counts on the inner object itself. The reference kept by the
        // outer object therefore never raises the outer count, which would keep both alive
        // forever.
        return GetInterface((new HostCounter(outer, &innerGone))->NonDelegatingUnknown(), inner);
    };
    auto* outerObject = new Outer(makeInner, &outerGone);
    ASSERT_EQ(outerObject->InnerResult(), S_OK);
    ComPtr<IName> name = FirstReference<IName>(outerObject);
    ASSERT_TRUE(name);

    // The inner object's interface is the outer object's: same identity, same
    // count, and it reaches the outer object's other interfaces.
    ComPtr<ICounter> counter = name.As<ICounter>();
    ASSERT_TRUE(counter);
    EXPECT_EQ(counter->Increment(), 1);
    EXPECT_EQ(counter.As<IUnknown>().Get(), name.As<IUnknown>().Get());
    EXPECT_EQ(counter.As<IName>()->Name(), "outer");
    // `name` and `counter` both count on the outer object. Adding through one (2 to 3) and
    // releasing through the other (3 to 2) proves that the count is shared.
    EXPECT_EQ(name->AddRef(), 3u);
    EXPECT_EQ(counter->Release(), 2u);
    EXPECT_EQ(ModuleObjectCount(), 2);

    name.Reset();
    EXPECT_FALSE(outerGone);
    // This release is delegated and brings the outer count to zero. Deleting the outer object
    // destroys its `inner_` pointer, whose release then deletes the inner object.
    counter.Reset();
    EXPECT_TRUE(outerGone);
    EXPECT_TRUE(innerGone);
    EXPECT_EQ(ModuleObjectCount(), 0);
}

// Fails in its own constructor body, after UnknownBase has counted it as live. The language then
// runs the base destructors, which take the count back.
class Fragile final : public Implements<ICounter> {
public:
    explicit Fragile(IUnknown* outer) : Implements(outer) { throw std::bad_alloc(); }
    int Increment() override { return 0; }
    long ModuleObjects() override { return 0; }
};

const Guid kPlain = GuidFromText("{00000000-0000-0000-0000-0000000000A1}");
const Guid kOutOfMemory = GuidFromText("{00000000-0000-0000-0000-0000000000A2}");
const Guid kThrows = GuidFromText("{00000000-0000-0000-0000-0000000000A3}");
const Guid kFailsAfterMaking = GuidFromText("{00000000-0000-0000-0000-0000000000A4}");
const Guid kMissing = GuidFromText("{00000000-0000-0000-0000-0000000000A5}");

// At namespace scope because the lambdas in the table capture nothing. The tests also use its
// address as a non-null filler for out pointers.
bool failedObjectGone = false;

const FactoryTemplate kTemplates[] = {
    {"plain", kPlain, [](IUnknown* outer, HRESULT&) -> UnknownBase* { return new HostCounter(outer); }},
    {"out of memory", kOutOfMemory, [](IUnknown* outer, HRESULT&) -> UnknownBase* { return new Fragile(outer); }},
    {"throws", kThrows, [](IUnknown*, HRESULT&) -> UnknownBase* { throw std::runtime_error("broken"); }},
    {"fails after making", kFailsAfterMaking,
     [](IUnknown* outer, HRESULT& result) -> UnknownBase* {
         result = E_FAIL;
         return new HostCounter(outer, &failedObjectGone);
     }},
};

// Uses EXPECT because ASSERT needs a function that returns void. The caller owns the returned
// factory.
ComPtr<IClassFactory> Factory(const Guid& clsid)
{
    ComPtr<IClassFactory> factory;
    EXPECT_EQ(GetClassObject(kTemplates, clsid, IID_IClassFactory, factory.PutVoid()), S_OK);
    return factory;
}

TEST(ClassFactoryTest, CreationFailuresLeaveNoObject)
{
    void* object = &failedObjectGone;
    EXPECT_EQ(Factory(kOutOfMemory)->CreateInstance(nullptr, IID_ICounter, &object), E_OUTOFMEMORY);
    EXPECT_EQ(object, nullptr);

    object = &failedObjectGone;
    EXPECT_EQ(Factory(kThrows)->CreateInstance(nullptr, IID_ICounter, &object), E_UNEXPECTED);
    EXPECT_EQ(object, nullptr);

    object = &failedObjectGone;
    // The creator reports a failure and still returns an object, so the factory has to dispose of
    // it; the flag shows that it did.
    EXPECT_EQ(Factory(kFailsAfterMaking)->CreateInstance(nullptr, IID_ICounter, &object), E_FAIL);
    EXPECT_EQ(object, nullptr);
    EXPECT_TRUE(failedObjectGone);

    object = &failedObjectGone;
    // Here the object is made successfully but lacks the requested interface. The count at the end
    // of the test would reveal it if it were left over.
    EXPECT_EQ(Factory(kPlain)->CreateInstance(nullptr, IID_IName, &object), E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);

    bool dummy = false;
    // Lives on the stack, so its count must never fall to zero through Release, which would delete
    // it. It only serves as a non-null outer, for which ICounter may not be requested.
    Outer outerHolder([](IUnknown*, void**) { return S_OK; }, &dummy);
    object = &failedObjectGone;
    EXPECT_EQ(Factory(kPlain)->CreateInstance(outerHolder.Owner(), IID_ICounter, &object), E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(Factory(kPlain)->CreateInstance(nullptr, IID_ICounter, nullptr), E_POINTER);

    object = &failedObjectGone;
    EXPECT_EQ(GetClassObject(kTemplates, kMissing, IID_IClassFactory, &object), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(ModuleObjectCount(), 1); // `outerHolder` only
}

TEST(ClassFactoryTest, ObjectsAndLocksKeepTheModule)
{
    // The counts are shared by the whole program, so this also needs every test run before it to
    // have left none behind.
    EXPECT_EQ(CanUnloadNow(), S_OK);
    ComPtr<IClassFactory> factory = Factory(kPlain);
    EXPECT_EQ(CanUnloadNow(), S_FALSE); // a factory is a live object
    ComPtr<ICounter> counter;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_ICounter, counter.PutVoid()), S_OK);
    EXPECT_EQ(counter->Increment(), 1);
    EXPECT_EQ(factory->LockServer(true), S_OK);
    factory.Reset();
    counter.Reset();
    EXPECT_EQ(ModuleObjectCount(), 0);
    EXPECT_EQ(ModuleLockCount(), 1);
    EXPECT_EQ(CanUnloadNow(), S_FALSE);
    // The factory that took the lock is gone, but locks are counted per module, so it can be
    // dropped directly.
    LockModule(false);
    EXPECT_EQ(CanUnloadNow(), S_OK);
}

} // namespace
