#include <AllocationCounter.h>
#include <UvoProcessor.h>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// The processing path allocates nothing: the encoder, the rings and the scratch buffer are
// allocated when the processor starts.
TEST(UvoAllocationTest, ProcessingAllocatesNothing) {
    android::UvoProcessor processor;
    ASSERT_TRUE(processor.enable());
    std::vector<float> buffer(960 * 4, 0.125f);
    size_t allocations = 0;
    {
        capture_test::ScopedAllocationCount counter;
        for (int pass = 0; pass < 200; ++pass) {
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
