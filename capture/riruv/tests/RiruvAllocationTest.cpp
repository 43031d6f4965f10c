/*
 * Runs 200 processing passes over a staged 600-frame and a direct 960-frame stereo buffer and
 * expects no heap allocation. It also checks that the counter does see allocations and that 200
 * chunks were encoded.
 */
#include <ProcessingAllocations.h>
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
    EXPECT_EQ(capture_test::allocationsWhileProcessing(processor, {&staged, &full}, 200), 0u);
    capture_test::expectCounterSeesAllocations();
    EXPECT_EQ(processor.getProcessedCount(), 200u);
}

}  // namespace
