// The two lifetime conventions of framework objects.
#include "corvista/launcher/vq_object.h"

#include <gtest/gtest.h>

namespace {

int alive = 0;
bool initSucceeds = true;

class Single {
public:
    VQ_Object abi;
    std::uint32_t refs = 0;
    Single() : abi{&vq::SingleInstance<Single>::kHead} { ++alive; }
    ~Single() { --alive; }
    bool Init() { return initSucceeds; }
};

class Fresh {
public:
    VQ_Object abi;
    Fresh() : abi{&vq::NewEachTime<Fresh>::kHead} { ++alive; }
    ~Fresh() { --alive; }
    bool Init() { return initSucceeds; }
};

class ObjectsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        alive = 0;
        initSucceeds = true;
    }
};

TEST_F(ObjectsTest, ASingleInstanceLivesUntilItsLastReleaseAndIsMadeAfreshAfter)
{
    using Convention = vq::SingleInstance<Single>;
    VQ_Object* first = Convention::Create();
    ASSERT_NE(first, nullptr);
    VQ_Object* again = Convention::Create();
    EXPECT_EQ(again, first);
    EXPECT_EQ(alive, 1);
    EXPECT_EQ(first->ops->AddRef(first), 3u);
    EXPECT_EQ(VQ_Release(first), 2u);
    EXPECT_EQ(VQ_Release(first), 1u);
    EXPECT_EQ(VQ_Release(again), 0u);
    EXPECT_EQ(alive, 0);
    EXPECT_EQ(Convention::live, nullptr);

    VQ_Object* next = Convention::Create();
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(alive, 1);
    EXPECT_EQ(VQ_Release(next), 0u);
    EXPECT_EQ(alive, 0);
}

TEST_F(ObjectsTest, ASingleInstanceWhoseInitFailsIsDestroyedAndNotRemembered)
{
    initSucceeds = false;
    EXPECT_EQ(vq::SingleInstance<Single>::Create(), nullptr);
    EXPECT_EQ(alive, 0);
    EXPECT_EQ(vq::SingleInstance<Single>::live, nullptr);
}

TEST_F(ObjectsTest, NewEachTimeMakesANewObjectThatItsReleaseDestroys)
{
    using Convention = vq::NewEachTime<Fresh>;
    VQ_Object* a = Convention::Create();
    VQ_Object* b = Convention::Create();
    ASSERT_NE(a, nullptr);
    EXPECT_NE(a, b);
    EXPECT_EQ(alive, 2);
    EXPECT_EQ(a->ops->AddRef(a), 1u);
    EXPECT_EQ(VQ_Release(a), 0u);
    EXPECT_EQ(alive, 1);
    VQ_Release(b);
    EXPECT_EQ(alive, 0);

    initSucceeds = false;
    EXPECT_EQ(Convention::Create(), nullptr);
    EXPECT_EQ(alive, 0);
}

TEST_F(ObjectsTest, TheDestructorFreesTheMemoryOnlyWithFlagBit0)
{
    alignas(Fresh) unsigned char place[sizeof(Fresh)];
    auto* inPlace = new (place) Fresh();
    VQ_Object* object = &inPlace->abi;
    object->ops->Destroy(object, 0); // runs the destructor; the storage is the caller's
    EXPECT_EQ(alive, 0);
}

} // namespace
