// The memory allocator and its samples: properties, states, waiting, times, lengths,
// attached types and the return of buffers.
#include "platform/dshow/allocator.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <optional>
#include <thread>

namespace {

using namespace dshow;
using namespace std::chrono_literals;

// Checks the memory allocator through its public calls and through the samples it hands out.
// Committed sets the properties and commits, in that order, and Take then fetches a buffer, which
// goes back when its last ComPtr lets go. Tests of blocking run GetBuffer on other threads through
// std::async and watch the futures with time limits. Each test makes its own allocators, so no
// state passes from one test to the next.
ComPtr<CMemAllocator> Committed(std::int32_t buffers, std::int32_t size)
{
    ComPtr<CMemAllocator> allocator = CMemAllocator::Create();
    ALLOCATOR_PROPERTIES actual;
    EXPECT_EQ(allocator->SetProperties({buffers, size, 1, 0}, &actual), com::S_OK);
    EXPECT_EQ(allocator->Commit(), com::S_OK);
    return allocator;
}

// The result code is dropped, so a caller sees failure only as a null pointer. With no flags the
// call blocks until a buffer is free; a test that expects none passes AM_GBF_NOWAIT.
ComPtr<IMediaSample> Take(IMemAllocator* allocator, std::uint32_t flags = 0)
{
    ComPtr<IMediaSample> sample;
    allocator->GetBuffer(sample.Put(), nullptr, nullptr, flags);
    return sample;
}

TEST(AllocatorTest, PropertiesAreRoundedToTheAlignment)
{
    ComPtr<CMemAllocator> allocator = CMemAllocator::Create();
    ALLOCATOR_PROPERTIES actual;
    ASSERT_EQ(allocator->SetProperties({3, 100, 64, 8}, &actual), com::S_OK);
    // prefix + buffer = 108 bytes, rounded up to 128.
    EXPECT_EQ(actual, (ALLOCATOR_PROPERTIES{3, 120, 64, 8}));
    ALLOCATOR_PROPERTIES read;
    EXPECT_EQ(allocator->GetProperties(&read), com::S_OK);
    EXPECT_EQ(read, actual);

    ASSERT_EQ(allocator->Commit(), com::S_OK);
    ComPtr<IMediaSample> sample = Take(allocator.Get());
    ASSERT_TRUE(sample);
    std::uint8_t* data = nullptr;
    ASSERT_EQ(sample->GetPointer(&data), com::S_OK);
    // The alignment holds for the start of the 8-byte prefix, not for the data: the block starts
    // on a multiple of 64 and the data pointer lies 8 bytes past it.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(data - 8) % 64, 0u);
    EXPECT_EQ(sample->GetSize(), 120);
    // A new sample counts its whole buffer as data, so the length is the rounded 120 and not the
    // 100 asked for.
    EXPECT_EQ(sample->GetActualDataLength(), 120);
}

TEST(AllocatorTest, RefusedProperties)
{
    ComPtr<CMemAllocator> allocator = CMemAllocator::Create();
    ALLOCATOR_PROPERTIES actual;
    // 3 is not a power of two.
    EXPECT_EQ(allocator->SetProperties({1, 100, 3, 0}, &actual), VFW_E_BADALIGN);
    EXPECT_EQ(allocator->SetProperties({-1, 100, 1, 0}, &actual), com::E_INVALIDARG);
    // Neither refused call left any properties behind, so there is still no size to commit.
    EXPECT_EQ(allocator->Commit(), VFW_E_SIZENOTSET);

    // An alignment of 0 is accepted and answered as 1, meaning no constraint.
    ASSERT_EQ(allocator->SetProperties({1, 100, 0, 0}, &actual), com::S_OK);
    EXPECT_EQ(actual.cbAlign, 1);
    ASSERT_EQ(allocator->Commit(), com::S_OK);
    // Properties are locked from Commit on, even though no buffer has been taken yet.
    EXPECT_EQ(allocator->SetProperties({2, 100, 1, 0}, &actual), VFW_E_ALREADY_COMMITTED);
}

// A format change while the downstream filter holds a buffer: the next Commit makes
// buffers of the new size, and the held one goes when it comes back.
TEST(AllocatorTest, NewPropertiesWhileABufferIsHeld)
{
    ComPtr<CMemAllocator> allocator = Committed(1, 100);
    ComPtr<IMediaSample> held = Take(allocator.Get());
    ASSERT_TRUE(held);
    // SetProperties is refused while committed, so Decommit comes first. The sample still held
    // does not stop the change.
    ASSERT_EQ(allocator->Decommit(), com::S_OK);
    ALLOCATOR_PROPERTIES actual;
    ASSERT_EQ(allocator->SetProperties({2, 400, 16, 0}, &actual), com::S_OK);
    ASSERT_EQ(allocator->Commit(), com::S_OK);
    ComPtr<IMediaSample> first = Take(allocator.Get());
    ComPtr<IMediaSample> second = Take(allocator.Get());
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->GetSize(), 400);
    EXPECT_EQ(second->GetSize(), 400);
    EXPECT_EQ(held->GetSize(), 100);
    // The count spans both generations of buffers: the old one of 100 bytes and the two new ones
    // of 400.
    EXPECT_EQ(allocator->Outstanding(), 3);
    held.Reset();
    EXPECT_EQ(allocator->Outstanding(), 2);
    EXPECT_FALSE(Take(allocator.Get(), AM_GBF_NOWAIT)); // the old buffer did not join the new ones
}

// GetBuffer in each state of the allocator.
TEST(AllocatorTest, GetBufferByState)
{
    struct Case {
        const char* state;
        std::function<void(CMemAllocator&)> prepare;
        HRESULT expected;
    };
    // Each `prepare` runs after the properties are set, so the cases differ only in their calls to
    // Commit and Decommit. The last one shows that Decommit is not final.
    const Case cases[] = {
        {"not committed", [](CMemAllocator&) {}, VFW_E_NOT_COMMITTED},
        {"committed", [](CMemAllocator& allocator) { allocator.Commit(); }, com::S_OK},
        {"decommitted",
         [](CMemAllocator& allocator) {
             allocator.Commit();
             allocator.Decommit();
         },
         VFW_E_NOT_COMMITTED},
        {"committed again",
         [](CMemAllocator& allocator) {
             allocator.Commit();
             allocator.Decommit();
             allocator.Commit();
         },
         com::S_OK},
    };
    for (const Case& test : cases) {
        ComPtr<CMemAllocator> allocator = CMemAllocator::Create();
        ALLOCATOR_PROPERTIES actual;
        ASSERT_EQ(allocator->SetProperties({1, 16, 1, 0}, &actual), com::S_OK);
        test.prepare(*allocator.Get());
        ComPtr<IMediaSample> sample;
        EXPECT_EQ(allocator->GetBuffer(sample.Put(), nullptr, nullptr, 0), test.expected) << test.state;
        // The pointer must agree with the result: a sample on success, null on failure.
        EXPECT_EQ(static_cast<bool>(sample), com::Succeeded(test.expected)) << test.state;
    }
}

TEST(AllocatorTest, DecommitWakesEveryWaiter)
{
    ComPtr<CMemAllocator> allocator = Committed(1, 16);
    ComPtr<IMediaSample> only = Take(allocator.Get());
    ASSERT_TRUE(only);
    // The only buffer is out, so the same call without AM_GBF_NOWAIT would block here.
    EXPECT_EQ(allocator->GetBuffer(ComPtr<IMediaSample>().Put(), nullptr, nullptr, AM_GBF_NOWAIT), VFW_E_TIMEOUT);

    std::vector<std::future<HRESULT>> waiters;
    for (int i = 0; i < 3; ++i) {
        waiters.push_back(std::async(std::launch::async, [&] {
            ComPtr<IMediaSample> sample;
            return allocator->GetBuffer(sample.Put(), nullptr, nullptr, 0);
        }));
    }
    // A timeout after 50 ms shows that the thread is still blocked in GetBuffer and has not
    // returned early with an error.
    for (auto& waiter : waiters)
        EXPECT_EQ(waiter.wait_for(50ms), std::future_status::timeout);
    ASSERT_EQ(allocator->Decommit(), com::S_OK);
    // `only` is still held, so no buffer came back and the wake-up can only come from Decommit. It
    // has to reach all three threads; waking a single one would leave the others to run into the
    // 10 s limit.
    for (auto& waiter : waiters) {
        ASSERT_EQ(waiter.wait_for(10s), std::future_status::ready);
        EXPECT_EQ(waiter.get(), VFW_E_NOT_COMMITTED);
    }
}

TEST(AllocatorTest, LastReleaseReturnsTheBuffer)
{
    ComPtr<CMemAllocator> allocator = Committed(1, 16);
    ComPtr<IMediaSample> sample = Take(allocator.Get());
    ASSERT_TRUE(sample);
    EXPECT_EQ(allocator->Outstanding(), 1);
    ComPtr<IMediaSample> second = sample; // a second reference keeps it out
    sample.Reset();
    EXPECT_FALSE(Take(allocator.Get(), AM_GBF_NOWAIT));
    EXPECT_EQ(allocator->Outstanding(), 1);
    second.Reset();
    EXPECT_EQ(allocator->Outstanding(), 0);

    // A waiting GetBuffer gets the returned buffer.
    ComPtr<IMediaSample> held = Take(allocator.Get());
    // The only buffer is held, so this thread blocks until the Reset below returns it. The sample
    // it gets then travels back through the future.
    auto waiter = std::async(std::launch::async, [&] { return Take(allocator.Get()); });
    EXPECT_EQ(waiter.wait_for(50ms), std::future_status::timeout);
    held.Reset();
    ASSERT_EQ(waiter.wait_for(10s), std::future_status::ready);
    EXPECT_TRUE(waiter.get());
}

TEST(AllocatorTest, ASampleOutKeepsItsAllocator)
{
    // Declared outside the block so that it outlives the test's own reference to the allocator.
    ComPtr<IMediaSample> sample;
    {
        ComPtr<CMemAllocator> allocator = Committed(2, 16);
        sample = Take(allocator.Get());
    }
    ASSERT_TRUE(sample);
    std::uint8_t* data = nullptr;
    ASSERT_EQ(sample->GetPointer(&data), com::S_OK);
    data[15] = 1; // the buffer is still there
    sample.Reset(); // and goes with the allocator now
}

TEST(AllocatorTest, ABufferOfAnotherAllocatorIsRefused)
{
    ComPtr<CMemAllocator> one = Committed(1, 16);
    ComPtr<CMemAllocator> other = Committed(1, 16);
    ComPtr<IMediaSample> sample = Take(one.Get());
    // Both allocators have the same count and size, so the refusal rests on which allocator owns
    // the sample.
    EXPECT_EQ(other->ReleaseBuffer(sample.Get()), com::E_INVALIDARG);
}

TEST(SampleTest, Times)
{
    struct Case {
        const char* name;
        std::optional<REFERENCE_TIME> start;
        std::optional<REFERENCE_TIME> stop;
        HRESULT result;
        REFERENCE_TIME start_read;
        REFERENCE_TIME stop_read;
    };
    // -5 is the value both variables hold before GetTime, so a case that expects it shows that the
    // call left them alone. A start without a stop reads back a stop one unit later, 400001 for
    // 400000, and a stop without a start counts as no time at all.
    const Case cases[] = {
        {"none", std::nullopt, std::nullopt, VFW_E_SAMPLE_TIME_NOT_SET, -5, -5},
        {"start only", 400000, std::nullopt, VFW_S_NO_STOP_TIME, 400000, 400001},
        {"both", 400000, 800000, com::S_OK, 400000, 800000},
        {"negative start", -10, 5, com::S_OK, -10, 5},
        {"stop without start", std::nullopt, 800000, VFW_E_SAMPLE_TIME_NOT_SET, -5, -5},
    };
    // With one buffer, every case reuses the same memory. The sample must go at the end of each
    // pass or the next Take would block, and the last case also needs the times of the case before
    // it to be gone.
    ComPtr<CMemAllocator> allocator = Committed(1, 16);
    for (const Case& test : cases) {
        ComPtr<IMediaSample> sample = Take(allocator.Get());
        ASSERT_TRUE(sample);
        sample->SetTime(test.start ? &*test.start : nullptr, test.stop ? &*test.stop : nullptr);
        REFERENCE_TIME start = -5;
        REFERENCE_TIME stop = -5;
        EXPECT_EQ(sample->GetTime(&start, &stop), test.result) << test.name;
        EXPECT_EQ(start, test.start_read) << test.name;
        EXPECT_EQ(stop, test.stop_read) << test.name;
    }
}

TEST(SampleTest, ReturnedSamplesComeBackClean)
{
    // A single buffer makes the second Take return the one that was altered. The inner block ends
    // first, because the Take after it would otherwise wait forever.
    ComPtr<CMemAllocator> allocator = Committed(1, 16);
    {
        ComPtr<IMediaSample> sample = Take(allocator.Get());
        const REFERENCE_TIME start = 10;
        sample->SetTime(&start, nullptr);
        sample->SetSyncPoint(true);
        sample->SetDiscontinuity(true);
        sample->SetActualDataLength(3);
        const CMediaType type(MEDIATYPE_Video, MEDIASUBTYPE_YUY2);
        sample->SetMediaType(&type);
    }
    ComPtr<IMediaSample> sample = Take(allocator.Get());
    REFERENCE_TIME start = 0;
    REFERENCE_TIME stop = 0;
    EXPECT_EQ(sample->GetTime(&start, &stop), VFW_E_SAMPLE_TIME_NOT_SET);
    EXPECT_EQ(sample->IsSyncPoint(), com::S_FALSE);
    EXPECT_EQ(sample->IsDiscontinuity(), com::S_FALSE);
    EXPECT_EQ(sample->GetActualDataLength(), 16);
    CMediaType type;
    EXPECT_EQ(sample->GetMediaType(&type), com::S_FALSE);
}

TEST(SampleTest, ActualLengthStaysInsideTheBuffer)
{
    ComPtr<CMemAllocator> allocator = Committed(1, 16);
    ComPtr<IMediaSample> sample = Take(allocator.Get());
    EXPECT_EQ(sample->SetActualDataLength(16), com::S_OK);
    EXPECT_EQ(sample->SetActualDataLength(0), com::S_OK);
    EXPECT_EQ(sample->SetActualDataLength(7), com::S_OK);
    // Lengths outside 0 to 16 are refused and change nothing, so the last accepted value, 7, is
    // what remains.
    EXPECT_EQ(sample->SetActualDataLength(17), VFW_E_BUFFER_OVERFLOW);
    EXPECT_EQ(sample->SetActualDataLength(-1), VFW_E_BUFFER_OVERFLOW);
    EXPECT_EQ(sample->GetActualDataLength(), 7);
}

TEST(SampleTest, AttachedMediaType)
{
    ComPtr<CMemAllocator> allocator = Committed(1, 16);
    ComPtr<IMediaSample> sample = Take(allocator.Get());
    // Starts out as a filled-in type, so that the checks below show GetMediaType clearing it when
    // the sample carries none.
    CMediaType read(MEDIATYPE_Stream, GUID_NULL);
    EXPECT_EQ(sample->GetMediaType(&read), com::S_FALSE);
    EXPECT_FALSE(read.IsValid());

    CMediaType type(MEDIATYPE_Video, MEDIASUBTYPE_YUY2, FORMAT_VideoInfo2);
    // Marks the format block, to show that its bytes are copied along with the type's fixed
    // fields.
    type.AllocFormatBuffer(sizeof(VIDEOINFOHEADER2))[0] = 7;
    EXPECT_EQ(sample->SetMediaType(&type), com::S_OK);
    type.SetSubtype(MEDIASUBTYPE_MPEG2_VIDEO); // the sample keeps its own copy
    ASSERT_EQ(sample->GetMediaType(&read), com::S_OK);
    EXPECT_EQ(read.Subtype(), MEDIASUBTYPE_YUY2);
    EXPECT_EQ(read.FormatBytes()[0], 7);
    // Null takes the attached type off again.
    EXPECT_EQ(sample->SetMediaType(nullptr), com::S_OK);
    EXPECT_EQ(sample->GetMediaType(&read), com::S_FALSE);
}

TEST(SampleTest, InterfaceIdentity)
{
    ComPtr<CMemAllocator> allocator = Committed(1, 16);
    ComPtr<IMediaSample> sample = Take(allocator.Get());
    EXPECT_EQ(sample.As<IMediaSample>().Get(), sample.Get());
    EXPECT_TRUE(sample.As<com::IUnknown>());
    // The sample does not pass queries on to its allocator.
    EXPECT_FALSE(sample.As<IMemAllocator>());
}

} // namespace
