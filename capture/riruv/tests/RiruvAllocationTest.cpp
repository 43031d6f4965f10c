#include <AllocationCounter.h>
#include <RiruvProcessor.h>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// The processing path allocates nothing, staged chunks included.
TEST(RiruvAllocationTest, ProcessingAllocatesNothing) {
    android::RiruvProcessor processor;
    ASSERT_TRUE(processor.enable());
    std::vector<float> full(960 * 2, 0.125f), staged(600 * 2, 0.125f);
    size_t allocations = 0;
    {
        capture_test::ScopedAllocationCount counter;
        for (int pass = 0; pass < 200; ++pass) {
            auto& buffer = pass % 2 ? full : staged;
            processor.process(buffer.data(), buffer.size() * sizeof(float), AUDIO_FORMAT_PCM_FLOAT);
        }
        allocations = counter.count();
    }
    EXPECT_EQ(allocations, 0u);
    {
        // The counter does see allocations.
        capture_test::ScopedAllocationCount counter;
        auto probe = std::make_unique<int>(1);
        EXPECT_EQ(counter.count(), 1u);
    }
    EXPECT_EQ(processor.getProcessedCount(), 200u);
}

}  // namespace
