#pragma once

// Sizes derived from audio format and channel descriptions.

#include <aidl/android/media/audio/common/AudioChannelLayout.h>
#include <aidl/android/media/audio/common/AudioFormatDescription.h>
#include <aidl/android/media/audio/common/PcmType.h>

#include <cstddef>

namespace aidl::android::hardware::audio::common {

// Bytes of one sample of the given PCM type; 0 for an unknown type.
size_t getPcmSampleSizeInBytes(::aidl::android::media::audio::common::PcmType pcm);

// Channels of a layout: the bits set in layoutMask, indexMask or voiceMask, bit 31 left out;
// 0 for none and invalid.
size_t getChannelCount(const ::aidl::android::media::audio::common::AudioChannelLayout& layout);

// Bytes per frame: sample size times channel count for PCM; 0 for anything that is not
// PCM (encoded formats have no fixed frame size) and for unknown PCM types.
size_t getFrameSizeInBytes(
    const ::aidl::android::media::audio::common::AudioFormatDescription& format,
    const ::aidl::android::media::audio::common::AudioChannelLayout& layout);

}  // namespace aidl::android::hardware::audio::common
