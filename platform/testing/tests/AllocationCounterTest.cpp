// The counter sees the allocations it must: every form of operator new, the right thread, and
// only the span a scoped count lives.

#include <gtest/gtest.h>
#include <platform/testing/AllocationCounter.h>

#include <memory>
#include <new>
#include <thread>

namespace {

using platform::test::allocationCount;
using platform::test::ScopedAllocationCount;
using platform::test::threadAllocationCount;

// Keeps the compiler from folding an allocation and its release away.
void escape(void* p) {
    asm volatile("" : : "r"(p) : "memory");
}

TEST(AllocationCounterTest, EveryFormOfNewIsCountedOnce) {
    const size_t before = allocationCount();
    const size_t threadBefore = threadAllocationCount();
    int* single = new int(1);
    escape(single);
    delete single;
    int* array = new int[4];
    escape(array);
    delete[] array;
    int* quiet = new (std::nothrow) int(2);
    escape(quiet);
    delete quiet;
    int* quietArray = new (std::nothrow) int[3];
    escape(quietArray);
    delete[] quietArray;
    EXPECT_EQ(allocationCount() - before, 4u);
    EXPECT_EQ(threadAllocationCount() - threadBefore, 4u);
}

TEST(AllocationCounterTest, ThreadCountSeesOnlyItsOwnThread) {
    const size_t before = allocationCount();
    size_t workerCount = 0;
    std::thread worker([&] {
        const size_t start = threadAllocationCount();
        for (int i = 0; i < 10; ++i) escape(std::make_unique<int>(i).get());
        workerCount = threadAllocationCount() - start;
    });
    const size_t threadAfterStart = threadAllocationCount();
    worker.join();
    EXPECT_EQ(workerCount, 10u);
    // Starting the thread may allocate here; the worker's own ten are not counted here.
    EXPECT_EQ(threadAllocationCount(), threadAfterStart);
    EXPECT_GE(allocationCount() - before, 10u);
}

TEST(AllocationCounterTest, ScopedCountStartsAtZero) {
    escape(std::make_unique<int>(0).get());
    ScopedAllocationCount counter;
    EXPECT_EQ(counter.count(), 0u);
    escape(std::make_unique<int>(1).get());
    escape(std::make_unique<int>(2).get());
    EXPECT_EQ(counter.count(), 2u);
}

}  // namespace
