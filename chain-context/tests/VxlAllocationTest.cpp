// The steady paths allocate nothing: a filtered log line (the level read included), a vendor
// parameter set through setParams, and a pregain change.
#define LOG_TAG "AHAL_VxlEffectContext"

#include <cutils/properties.h>
#include <gtest/gtest.h>
#include <platform/testing/AllocationCounter.h>
#include <vxl-context/VxlLog.h>

#include "NullEngine.h"
#include "TestContext.h"

namespace vxltest {
namespace {

class SteadyContext : public VxlEffectContext {
  public:
    SteadyContext() : VxlEffectContext(makeCommon(), false) { mEngine = &mNullEngine; }
    bool connectVexalService() override { return false; }
    int pregain(int32_t gain) { return setPregain(sizeof(gain), &gain); }

  private:
    NullEngine mNullEngine;
};

constexpr int kCalls = 100;

TEST(VxlAllocationTest, SteadyPathsAllocateNothing) {
    ASSERT_EQ(property_set(aidl::obt::effects::kVxlLogLevelProperty, "0"), 0);
    SteadyContext context;
    auto record = paramRecord(aidl::obt::effects::EFFECT_PARAM_SET_BYPASS, int32Bytes(1));
    // Warm-up: first use of the property store and the synchroniser-free pregain path.
    ASSERT_EQ(context.setParams(record), RetCode::SUCCESS);
    ASSERT_EQ(context.pregain(-1), 0);

    platform::test::ScopedAllocationCount allocations;
    int value = 3;
    for (int i = 0; i < kCalls; ++i) {
        VXL_LOGD("%s(): value %d", __func__, value);
        VXL_LOGI("%s(): value %d", __func__, value);
        ASSERT_EQ(context.setParams(record), RetCode::SUCCESS);
        ASSERT_EQ(context.pregain(i % 2 ? -900 : -100), 0);
    }
    EXPECT_EQ(allocations.count(), 0u);
}

}  // namespace
}  // namespace vxltest
