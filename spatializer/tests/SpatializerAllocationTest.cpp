// A pass allocates nothing, in steady state and through a whole engine switch.
#include <platform/testing/AllocationCounter.h>

#include "TorvaneTestSupport.h"

namespace torvane_test {
namespace {

TEST(SpatializerAllocationTest, PassesAllocateNothingAlsoDuringAnEngineSwitch) {
    resetWorld();
    constexpr size_t kFrames = 960;  // 20 ms at 48 kHz
    Instance instance = startInstance(k7Point1Point4, kFrames);
    ASSERT_TRUE(instance.client);
    const std::vector<float> block = constantBlock(kFrames, 12, 0.5f);
    std::vector<float> out(kFrames * 2);
    auto pass = [&] {
        if (!instance.client->send(block.data(), block.size(), kDataBit)) return false;
        auto status = instance.client->receiveStatus();
        return status && status->fmqProduced == static_cast<int32_t>(out.size()) &&
               instance.client->receiveOutput(out.data(), out.size());
    };
    ASSERT_TRUE(pass());  // the first pass records the process state in a property
    Torvane::get().updateSpatializerType(kVexal);

    const size_t before = platform::test::allocationCount();
    for (int i = 0; i < 14; i++) ASSERT_TRUE(pass()) << i;  // a whole switch and steady passes
    EXPECT_EQ(platform::test::allocationCount() - before, 0u);
    EXPECT_NEAR(out[0], 0.5f, 1e-5f);  // engine 0 now
    stopInstance(instance);
}

}  // namespace
}  // namespace torvane_test
