// Common parameters of a playback stream as the audio framework gives them to the chain: float
// PCM at 48 kHz, 960 frames each way, stereo unless another channel mask is asked for.
#pragma once

#include <aidl/android/hardware/audio/effect/Parameter.h>
#include <aidl/android/media/audio/common/AudioChannelLayout.h>

#include <cstdint>

namespace helmsic_test {

inline ::aidl::android::hardware::audio::effect::Parameter::Common floatCommon(
    int32_t channelMask = 0x3) {
    using ::aidl::android::media::audio::common::AudioChannelLayout;
    using ::aidl::android::media::audio::common::AudioFormatType;
    using ::aidl::android::media::audio::common::PcmType;
    ::aidl::android::hardware::audio::effect::Parameter::Common c;
    for (auto* config : {&c.input, &c.output}) {
        config->base.sampleRate = 48000;
        config->base.channelMask =
            AudioChannelLayout::make<AudioChannelLayout::layoutMask>(channelMask);
        config->base.format.type = AudioFormatType::PCM;
        config->base.format.pcm = PcmType::FLOAT_32_BIT;
        config->frameCount = 960;
    }
    c.session = 7;
    c.ioHandle = 13;
    return c;
}

}  // namespace helmsic_test
