/*
 * Groups the sample rate, channel layout and format that AudioConfig embeds as base; it only
 * carries values, with defaulted equality and a text form built from each member's ToString.
 */
#pragma once

// Generated-style AIDL type; keep in step with the interface definition.

#include <aidl/android/media/audio/common/AudioChannelLayout.h>
#include <aidl/android/media/audio/common/AudioFormatDescription.h>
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

class AudioConfigBase {
  public:
    static constexpr const char* descriptor = "android.media.audio.common.AudioConfigBase";
    static const inline ::ndk::parcelable_stability_t _aidl_stability = ::ndk::STABILITY_VINTF;
    // Defaults to 0, so a default-constructed config carries no rate until a caller sets one.
    int32_t sampleRate = 0;
    AudioChannelLayout channelMask;
    AudioFormatDescription format;

    // Two bases are equal only when sampleRate, channelMask and format all compare equal, checked
    // in declaration order.
    bool operator==(const AudioConfigBase&) const = default;

    std::string toString() const {
        std::ostringstream _aidl_os;
        _aidl_os << "AudioConfigBase{";
        _aidl_os << "sampleRate: " << ::android::internal::ToString(sampleRate);
        _aidl_os << ", channelMask: " << ::android::internal::ToString(channelMask);
        _aidl_os << ", format: " << ::android::internal::ToString(format);
        _aidl_os << "}";
        return _aidl_os.str();
    }
};

}  // namespace aidl::android::media::audio::common
