// Steady processing allocates nothing: every operator new in the process is counted while a
// client streams blocks through the worker.
#include <gtest/gtest.h>
#include <platform/testing/AllocationCounter.h>

#include "TestEffect.h"

namespace obt_test {
namespace {

using ::platform::test::allocationCount;

TEST(EffectAllocationTest, SteadyPassesAllocateNothing) {
    const size_t beforeOpen = allocationCount();
    auto effect = makeEffect();
    IEffect::OpenEffectReturn ret;
    ASSERT_TRUE(effect->open(stereoCommon(960), std::nullopt, &ret).isOk());
    ASSERT_GT(allocationCount(), beforeOpen);  // the counter sees the framework's allocations
    TestClient client(ret);
    ASSERT_TRUE(effect->command(CommandId::START).isOk());
    const std::vector<float> block = ramp(1920);
    std::vector<float> out(1920);

    auto runBlocks = [&](int count) {
        bool allGood = true;
        for (int i = 0; i < count; i++) {
            allGood &= client.send(block.data(), block.size(), EffectImpl::kDataMqNotEmptyBit);
            const auto status = client.receiveStatus();
            allGood &= status.has_value() && status->fmqProduced == 1920;
            allGood &= client.receiveOutput(out.data(), out.size());
        }
        return allGood;
    };
    ASSERT_TRUE(runBlocks(10));  // the worker's first passes name it and warm up
    const size_t before = allocationCount();
    const bool allGood = runBlocks(1000);
    const size_t allocations = allocationCount() - before;
    ASSERT_TRUE(allGood);
    EXPECT_EQ(allocations, 0u);
    EXPECT_EQ(out, block);
    ASSERT_TRUE(effect->command(CommandId::STOP).isOk());
    ASSERT_TRUE(effect->close().isOk());
}

}  // namespace
}  // namespace obt_test
