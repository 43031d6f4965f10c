// The head-sensor path allocates nothing: from the vendor parameter handler through the
// conversion, the filter and the engine to the DSP driver. (The driver's copy of the connected
// devices for a DSP send is its own; no device is connected here, so none is made.)
#include <gtest/gtest.h>
#include <platform/testing/AllocationCounter.h>

#include <cstring>
#include <memory>

#include "FloatCommon.h"
#include "helmsic/KorHwEffectContext.h"

namespace aidl::obt::effects {
namespace {

TEST(SensorAllocationTest, HeadSensorSamplesAllocateNothing) {
    auto context = std::make_shared<KorHwEffectContext>(helmsic_test::floatCommon(), true);
    ASSERT_EQ(context->init(), RetCode::SUCCESS);
    context->offload(true);
    int32_t mode = 1;
    ASSERT_EQ(context->setParamImpl(KorEffectContext::EFFECT_PARAM_HT_MODE, 4, &mode), 0);

    float sample[3] = {0.1f, 0.2f, 0.3f};
    ASSERT_EQ(context->setParamImpl(KorEffectContext::EFFECT_PARAM_HT_HEAD_SENSOR, 12, sample), 0);
    const size_t before = platform::test::threadAllocationCount();
    for (int i = 0; i < 500; ++i) {
        sample[2] = 0.001f * static_cast<float>(i);
        ASSERT_EQ(context->setParamImpl(KorEffectContext::EFFECT_PARAM_HT_HEAD_SENSOR, 12, sample),
                  0);
    }
    EXPECT_EQ(platform::test::threadAllocationCount() - before, 0u);
    context->release();
}

}  // namespace
}  // namespace aidl::obt::effects
