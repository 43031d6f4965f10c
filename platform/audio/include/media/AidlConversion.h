// Conversions from the AIDL audio types to the legacy ones that engines and legacy records take.
// Each returns the legacy value, or BAD_VALUE when the AIDL value has no legacy counterpart.
#pragma once

#include <aidl/android/media/audio/common/AudioChannelLayout.h>
#include <aidl/android/media/audio/common/AudioConfig.h>
#include <aidl/android/media/audio/common/AudioDeviceDescription.h>
#include <aidl/android/media/audio/common/AudioFormatDescription.h>
#include <aidl/android/media/audio/common/AudioMode.h>
#include <media/ConversionResult.h>
#include <system/audio.h>
#include <system/audio_effect.h>

namespace aidl::android {

// Sampling rate, channel mask and format of `config` with their EFFECT_CONFIG_* bits in `mask`,
// and the frame count in `buffer.frameCount` (no buffer pointer). `isInput` chooses the input or
// the output meaning of a channel layout. Fails for a negative rate or frame count, a channel
// layout without legacy mask, and a format other than the default or linear PCM.
::android::ConversionResult<buffer_config_t> aidl2legacy_AudioConfig_buffer_config_t(
    const ::aidl::android::media::audio::common::AudioConfig& config, bool isInput);

// The legacy device of a type and connection; fails for a pair the legacy types do not name.
::android::ConversionResult<audio_devices_t> aidl2legacy_AudioDeviceDescription_audio_devices_t(
    const ::aidl::android::media::audio::common::AudioDeviceDescription& description);

// The legacy mode; fails for a value outside the AIDL enumeration.
::android::ConversionResult<audio_mode_t> aidl2legacy_AudioMode_audio_mode_t(
    ::aidl::android::media::audio::common::AudioMode mode);

// The legacy channel mask of a layout: positional bits as the output or input mask, an index
// mask with its representation bits, the voice channels of an input.
::android::ConversionResult<audio_channel_mask_t>
aidl2legacy_AudioChannelLayout_audio_channel_mask_t(
    const ::aidl::android::media::audio::common::AudioChannelLayout& layout, bool isInput);

// The legacy PCM format (or AUDIO_FORMAT_DEFAULT for an unspecified format).
::android::ConversionResult<audio_format_t> aidl2legacy_AudioFormatDescription_audio_format_t(
    const ::aidl::android::media::audio::common::AudioFormatDescription& format);

}  // namespace aidl::android
