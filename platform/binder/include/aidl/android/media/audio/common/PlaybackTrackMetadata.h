/*
 * Describes one playback track: what it is used for, its content type, gain, channel layout, an
 * optional source device and free-form tags. The type is VINTF-stable. Equality is member-wise.
 * toString() prints the fields in declaration order, with enums by name, gain with six decimals
 * and an absent device as "(null)".
 */
#pragma once

// Generated-style AIDL type; keep in step with the interface definition.

#include <aidl/android/media/audio/common/AudioChannelLayout.h>
#include <aidl/android/media/audio/common/AudioContentType.h>
#include <aidl/android/media/audio/common/AudioDevice.h>
#include <aidl/android/media/audio/common/AudioUsage.h>
#include <android/binder_enums.h>
#include <android/binder_parcelable_utils.h>
#include <android/binder_to_string.h>

#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <sstream>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace aidl::android::media::audio::common {

class PlaybackTrackMetadata {
  public:
    static constexpr const char* descriptor = "android.media.audio.common.PlaybackTrackMetadata";
    static const inline ::ndk::parcelable_stability_t _aidl_stability = ::ndk::STABILITY_VINTF;
    AudioUsage usage = AudioUsage::UNKNOWN;
    AudioContentType contentType = AudioContentType::UNKNOWN;
    // Printed in fixed notation with six decimals, so the default shows as "0.000000".
    float gain = 0.000000f;
    AudioChannelLayout channelMask;
    // Two unset devices compare equal, and a set device never equals an unset one.
    std::optional<AudioDevice> sourceDevice;
    std::vector<std::string> tags;

    // Gain is compared with float ==, so a NaN gain makes an object unequal to a copy of itself.
    bool operator==(const PlaybackTrackMetadata&) const = default;

    std::string toString() const {
        std::ostringstream _aidl_os;
        _aidl_os << "PlaybackTrackMetadata{";
        _aidl_os << "usage: " << ::android::internal::ToString(usage);
        _aidl_os << ", contentType: " << ::android::internal::ToString(contentType);
        _aidl_os << ", gain: " << ::android::internal::ToString(gain);
        _aidl_os << ", channelMask: " << ::android::internal::ToString(channelMask);
        _aidl_os << ", sourceDevice: " << ::android::internal::ToString(sourceDevice);
        // Tags are joined without quotes, so {"a", "b"} prints as "[a, b]".
        _aidl_os << ", tags: " << ::android::internal::ToString(tags);
        _aidl_os << "}";
        return _aidl_os.str();
    }
};

}  // namespace aidl::android::media::audio::common
