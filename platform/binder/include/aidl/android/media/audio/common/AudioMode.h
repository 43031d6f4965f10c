/*
 * Names the audio modes as int32_t values running from -2 to 6 without gaps, with a text form for
 * each and an enum_values list for ndk::enum_range. The enum, the switch and the array must be
 * changed together.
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

enum class AudioMode : int32_t {
    // Lowest value; enum_values starts here, so iteration runs in ascending numeric order from -2
    // to 6.
    SYS_RESERVED_INVALID = -2,
    SYS_RESERVED_CURRENT = -1,
    // NORMAL is 0, so a value-initialized AudioMode reads NORMAL rather than either SYS_RESERVED
    // value.
    NORMAL = 0,
    RINGTONE = 1,
    IN_CALL = 2,
    IN_COMMUNICATION = 3,
    CALL_SCREEN = 4,
    SYS_RESERVED_CALL_REDIRECT = 5,
    // Highest named value, 6; a cast of 7 or more, or of -3 or less, reaches the default branch of
    // toString.
    SYS_RESERVED_COMMUNICATION_REDIRECT = 6,
};

[[nodiscard]] static inline std::string toString(AudioMode val) {
    switch (val) {
        case AudioMode::SYS_RESERVED_INVALID:
            return "SYS_RESERVED_INVALID";
        case AudioMode::SYS_RESERVED_CURRENT:
            return "SYS_RESERVED_CURRENT";
        case AudioMode::NORMAL:
            return "NORMAL";
        case AudioMode::RINGTONE:
            return "RINGTONE";
        case AudioMode::IN_CALL:
            return "IN_CALL";
        case AudioMode::IN_COMMUNICATION:
            return "IN_COMMUNICATION";
        case AudioMode::CALL_SCREEN:
            return "CALL_SCREEN";
        case AudioMode::SYS_RESERVED_CALL_REDIRECT:
            return "SYS_RESERVED_CALL_REDIRECT";
        case AudioMode::SYS_RESERVED_COMMUNICATION_REDIRECT:
            return "SYS_RESERVED_COMMUNICATION_REDIRECT";
        default:
            // Unnamed values print as their decimal number, e.g. 7 gives "7".
            return std::to_string(static_cast<int32_t>(val));
    }
}

}  // namespace aidl::android::media::audio::common

namespace ndk::internal {
// Holds 9 entries, one per value from -2 to 6, since 6 - (-2) + 1 = 9. If the size were raised
// without a new entry, the extra slot would hold 0, which is NORMAL.
template <>
constexpr inline std::array<aidl::android::media::audio::common::AudioMode, 9>
    enum_values<aidl::android::media::audio::common::AudioMode> = {
        aidl::android::media::audio::common::AudioMode::SYS_RESERVED_INVALID,
        aidl::android::media::audio::common::AudioMode::SYS_RESERVED_CURRENT,
        aidl::android::media::audio::common::AudioMode::NORMAL,
        aidl::android::media::audio::common::AudioMode::RINGTONE,
        aidl::android::media::audio::common::AudioMode::IN_CALL,
        aidl::android::media::audio::common::AudioMode::IN_COMMUNICATION,
        aidl::android::media::audio::common::AudioMode::CALL_SCREEN,
        aidl::android::media::audio::common::AudioMode::SYS_RESERVED_CALL_REDIRECT,
        aidl::android::media::audio::common::AudioMode::SYS_RESERVED_COMMUNICATION_REDIRECT,
};
}  // namespace ndk::internal
