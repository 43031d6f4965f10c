#include <ProcessingAllocations.h>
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
    EXPECT_EQ(capture_test::allocationsWhileProcessing(processor, {&buffer}, 200), 0u);
    capture_test::expectCounterSeesAllocations();
    EXPECT_EQ(processor.getProcessedCount(), 200u);
}

}  // namespace
