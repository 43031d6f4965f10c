// The head-sensor path allocates nothing: from the vendor parameter handler through the
// conversion, the filter and the engine to the DSP driver. (The driver's copy of the connected
// devices for a DSP send is its own; no device is connected here, so none is made.)
#include <aidl/android/media/audio/common/AudioChannelLayout.h>
#include <gtest/gtest.h>
#include <platform/testing/AllocationCounter.h>

#include <cstring>
#include <memory>

#include "helmsic/KorHwEffectContext.h"

namespace aidl::obt::effects {
namespace {

using ::aidl::android::hardware::audio::effect::Parameter;
using ::aidl::android::media::audio::common::AudioChannelLayout;
using ::aidl::android::media::audio::common::AudioFormatType;
using ::aidl::android::media::audio::common::PcmType;

TEST(SensorAllocationTest, HeadSensorSamplesAllocateNothing) {
    Parameter::Common common;
    for (auto* config : {&common.input, &common.output}) {
        config->base.sampleRate = 48000;
        config->base.channelMask = AudioChannelLayout::make<AudioChannelLayout::layoutMask>(0x3);
        config->base.format.type = AudioFormatType::PCM;
        config->base.format.pcm = PcmType::FLOAT_32_BIT;
        config->frameCount = 960;
    }
    auto context = std::make_shared<KorHwEffectContext>(common, true);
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
