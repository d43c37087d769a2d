// The class registry: chain order by priority and age, the id array with its
// growth and binary search, availability, shutdown; and the string chain.
#include "corvista/launcher/class_registry.h"
#include "corvista/launcher/string_chain.h"
#include "corvista/launcher/translatable_string.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <vector>

namespace {

// Creators that tell which record made the object.
VQ_Object madeByFirst{};
VQ_Object madeBySecond{};
VQ_Object* MakeFirst()
{
    return &madeByFirst;
}
VQ_Object* MakeSecond()
{
    return &madeBySecond;
}
VQ_Bool Yes()
{
    return 1;
}
VQ_Bool No()
{
    return 0;
}

std::vector<std::uint32_t> ChainIds(const vq::ClassRegistry& registry)
{
    std::vector<std::uint32_t> ids;
    for (const VQ_ClassRecord* record = registry.Head(); record; record = record->next)
        ids.push_back(record->classId);
    return ids;
}

VQ_ClassRecord Record(std::uint32_t id, std::uint32_t priority, VQ_Object* (*create)() = &MakeFirst)
{
    return {nullptr, nullptr, nullptr, create, priority, id, 1};
}

TEST(ClassRegistry, ChainIsOrderedByPriorityLargestFirstAndNewestFirstAmongEquals)
{
    std::deque<VQ_ClassRecord> records = {
        Record(1, 0x80000000u), Record(2, 5), Record(3, 0x80000000u),
        Record(4, 0xFFFFFFFFu), Record(5, 5), Record(6, 0),
    };
    vq::ClassRegistry registry;
    for (auto& record : records)
        EXPECT_TRUE(registry.Register(&record));
    // Priorities compare unsigned: 0xFFFFFFFF is the largest.
    EXPECT_EQ(ChainIds(registry), (std::vector<std::uint32_t>{4, 3, 1, 5, 2, 6}));
}

TEST(ClassRegistry, ARecordRegisteredTwiceIsKeptOnce)
{
    VQ_ClassRecord a = Record(1, 1);
    VQ_ClassRecord b = Record(2, 2);
    vq::ClassRegistry registry;
    ASSERT_TRUE(registry.Register(&a));
    ASSERT_TRUE(registry.Register(&b));
    EXPECT_FALSE(registry.Register(&a));
    EXPECT_FALSE(registry.Register(nullptr));
    EXPECT_EQ(ChainIds(registry), (std::vector<std::uint32_t>{2, 1}));
    EXPECT_EQ(registry.Count(), 2u);
}

TEST(ClassRegistry, TwoRecordsWithOneIdAreBothRegisteredAndOneOfThemCreates)
{
    VQ_ClassRecord older = Record(42, 1, &MakeFirst);
    VQ_ClassRecord newer = Record(42, 1, &MakeSecond);
    vq::ClassRegistry registry;
    registry.Register(&older);
    registry.Register(&newer);
    EXPECT_EQ(registry.Count(), 2u);
    // The newer stands first in the array among equal ids.
    EXPECT_EQ(registry.ById(), (std::vector<VQ_ClassRecord*>{&newer, &older}));
    VQ_Object* object = registry.Create(42);
    EXPECT_TRUE(object == &madeByFirst || object == &madeBySecond);
}

TEST(ClassRegistry, CreationNeedsAnEnabledRecordWithACreator)
{
    VQ_ClassRecord available = {nullptr, &Yes, nullptr, &MakeFirst, 1, 10, 0};
    VQ_ClassRecord unavailable = {nullptr, &No, nullptr, &MakeFirst, 1, 20, 1};
    VQ_ClassRecord unchecked = {nullptr, nullptr, nullptr, &MakeFirst, 1, 30, 0};
    VQ_ClassRecord noCreator = {nullptr, nullptr, nullptr, nullptr, 1, 40, 0};
    vq::ClassRegistry registry;
    for (VQ_ClassRecord* record : {&available, &unavailable, &unchecked, &noCreator})
        registry.Register(record);
    EXPECT_EQ(registry.Create(10), nullptr) << "not enabled before the availability pass";
    registry.CheckAvailability();
    EXPECT_EQ(registry.Create(10), &madeByFirst);
    EXPECT_EQ(registry.Create(20), nullptr);
    EXPECT_FALSE(unavailable.enabled);
    EXPECT_NE(registry.Find(20), nullptr) << "registered although unavailable";
    EXPECT_EQ(registry.Create(30), &madeByFirst);
    EXPECT_EQ(registry.Create(40), nullptr);
    EXPECT_EQ(registry.Create(99), nullptr);
}

TEST(ClassRegistry, TheArrayGrowsBy64WithItsOrderKept)
{
    // Ids in an order that makes every insertion move entries; unsigned order.
    std::deque<VQ_ClassRecord> records;
    for (std::uint32_t i = 0; i < 65; ++i)
        records.push_back(Record((i * 37) % 65 + (i % 2 ? 0x80000000u : 0), 1));
    vq::ClassRegistry registry;
    for (std::size_t i = 0; i < 64; ++i)
        registry.Register(&records[i]);
    EXPECT_EQ(registry.Capacity(), 64u);
    registry.Register(&records[64]);
    EXPECT_EQ(registry.Capacity(), 128u);
    EXPECT_EQ(registry.Count(), 65u);
    const auto byId = registry.ById();
    for (std::size_t i = 1; i < byId.size(); ++i)
        EXPECT_LT(byId[i - 1]->classId, byId[i]->classId);
    for (auto& record : records)
        EXPECT_EQ(registry.Find(record.classId), &record) << record.classId;
    EXPECT_EQ(registry.Find(0x7FFFFFFFu), nullptr);
}

std::vector<std::uint32_t> shutdownOrder;
template <std::uint32_t Id>
void RecordShutdown()
{
    shutdownOrder.push_back(Id);
}

TEST(ClassRegistry, ShutdownRunsTheHooksFromTheLastRecordToTheFirstAndForgetsAll)
{
    VQ_ClassRecord a = {nullptr, nullptr, &RecordShutdown<1>, nullptr, 3, 1, 1};
    VQ_ClassRecord b = {nullptr, nullptr, nullptr, nullptr, 2, 2, 1};
    VQ_ClassRecord c = {nullptr, nullptr, &RecordShutdown<3>, nullptr, 1, 3, 1};
    vq::ClassRegistry registry;
    for (VQ_ClassRecord* record : {&c, &a, &b})
        registry.Register(record);
    shutdownOrder.clear();
    registry.Shutdown();
    EXPECT_EQ(shutdownOrder, (std::vector<std::uint32_t>{3, 1}));
    EXPECT_EQ(registry.Head(), nullptr);
    EXPECT_EQ(registry.Count(), 0u);
    EXPECT_EQ(registry.Find(1), nullptr);
}

// ---- String chain -----------------------------------------------------------

std::vector<std::string> ChainTexts(const vq::StringChain& chain)
{
    std::vector<std::string> texts;
    for (VQ_TranslatableString* s = chain.Head(); s; s = s->next)
        texts.emplace_back(s->ops->GetText(s));
    return texts;
}

TEST(StringChain, AChainOfTwoOntoThreeGivesFiveStartingWithTheNewTwo)
{
    vq::TranslatableString a("a"), b("b"), c("c"), d("d"), e("e");
    vq::TranslatableString* const old[] = {&a, &b, &c};
    vq::TranslatableString* const added[] = {&d, &e};
    vq::StringChain chain;
    EXPECT_TRUE(chain.Add(vq::LinkStrings(old, 3)));
    EXPECT_TRUE(chain.Add(vq::LinkStrings(added, 2)));
    EXPECT_EQ(ChainTexts(chain), (std::vector<std::string>{"d", "e", "a", "b", "c"}));
    EXPECT_TRUE(chain.Add(nullptr));
    EXPECT_EQ(ChainTexts(chain).size(), 5u);
}

TEST(StringChain, AChainThatWouldMakeALoopIsRefused)
{
    vq::TranslatableString a("a"), b("b"), c("c");
    vq::TranslatableString* const two[] = {&a, &b};
    vq::StringChain chain;
    ASSERT_TRUE(chain.Add(vq::LinkStrings(two, 2)));
    EXPECT_FALSE(chain.Add(b.Abi())) << "already in the chain";
    EXPECT_FALSE(chain.Add(a.Abi()));
    c.Abi()->next = c.Abi(); // loops on itself
    EXPECT_FALSE(chain.Add(c.Abi()));
    EXPECT_EQ(ChainTexts(chain), (std::vector<std::string>{"a", "b"}));
}

} // namespace
