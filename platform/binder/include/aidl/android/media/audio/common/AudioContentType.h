/*
 * Names the kinds of audio content as int32_t values, gives each a text form for logs, and lists
 * them for ndk::enum_range. The enum, the switch in toString and the enum_values array must be
 * extended together.
 */
#pragma once

// Generated-style AIDL type; keep in step with the interface definition.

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

enum class AudioContentType : int32_t {
    UNKNOWN = 0,
    SPEECH = 1,
    MUSIC = 2,
    MOVIE = 3,
    // Values 0 through 4 are contiguous; the next named value is 1997, so 5 through 1996 have no
    // name.
    SONIFICATION = 4,
    ULTRASOUND = 1997,
};

[[nodiscard]] static inline std::string toString(AudioContentType val) {
    switch (val) {
        case AudioContentType::UNKNOWN:
            return "UNKNOWN";
        case AudioContentType::SPEECH:
            return "SPEECH";
        case AudioContentType::MUSIC:
            return "MUSIC";
        case AudioContentType::MOVIE:
            return "MOVIE";
        case AudioContentType::SONIFICATION:
            return "SONIFICATION";
        case AudioContentType::ULTRASOUND:
            return "ULTRASOUND";
        default:
            // Unnamed values fall here and print as their decimal number, so a cast of 7 yields
            // "7".
            return std::to_string(static_cast<int32_t>(val));
    }
}

}  // namespace aidl::android::media::audio::common

namespace ndk::internal {
// Holds 6 entries, one per enumerator in declaration order; the size in the template argument has
// to grow with any new enumerator.
template <>
constexpr inline std::array<aidl::android::media::audio::common::AudioContentType, 6>
    enum_values<aidl::android::media::audio::common::AudioContentType> = {
        aidl::android::media::audio::common::AudioContentType::UNKNOWN,
        aidl::android::media::audio::common::AudioContentType::SPEECH,
        aidl::android::media::audio::common::AudioContentType::MUSIC,
        aidl::android::media::audio::common::AudioContentType::MOVIE,
        aidl::android::media::audio::common::AudioContentType::SONIFICATION,
        aidl::android::media::audio::common::AudioContentType::ULTRASOUND,
};
}  // namespace ndk::internal
