/*
 * Describes a full stream configuration as a value type: the AudioConfigBase fields plus a frame
 * count, compared member by member and rendered as text for logs.
 */
#pragma once

// Generated-style AIDL type; keep in step with the interface definition.

#include <aidl/android/media/audio/common/AudioConfigBase.h>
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

class AudioConfig {
  public:
    static constexpr const char* descriptor = "android.media.audio.common.AudioConfig";
    static const inline ::ndk::parcelable_stability_t _aidl_stability = ::ndk::STABILITY_VINTF;
    AudioConfigBase base;
    // Starts at 0; as int64_t it can hold counts beyond the int32_t range used for sampleRate in
    // AudioConfigBase.
    int64_t frameCount = 0;

    bool operator==(const AudioConfig&) const = default;

    std::string toString() const {
        std::ostringstream _aidl_os;
        _aidl_os << "AudioConfig{";
        // Yields text shaped like AudioConfig{base: AudioConfigBase{...}, frameCount: N}, with
        // base expanded through its own toString.
        _aidl_os << "base: " << ::android::internal::ToString(base);
        _aidl_os << ", frameCount: " << ::android::internal::ToString(frameCount);
        _aidl_os << "}";
        return _aidl_os.str();
    }
};

}  // namespace aidl::android::media::audio::common
