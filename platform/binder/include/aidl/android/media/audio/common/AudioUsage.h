/*
 * Names the audio usages as int32_t values, with a text form for each and an enum_values list for
 * ndk::enum_range. The values fall into three contiguous blocks, -1 to 6, 10 to 17 and 1000 to
 * 1003, so 7, 8, 9 and everything from 18 to 999 have no name. The enum, the toString switch and
 * the enum_values array must change together, with the array size equal to the entry count.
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

enum class AudioUsage : int32_t {
    // Lowest named value, -1; a value-initialized AudioUsage is 0, UNKNOWN, not INVALID.
    INVALID = -1,
    UNKNOWN = 0,
    MEDIA = 1,
    VOICE_COMMUNICATION = 2,
    VOICE_COMMUNICATION_SIGNALLING = 3,
    ALARM = 4,
    NOTIFICATION = 5,
    // Last value of the first block, -1 through 6, eight names.
    NOTIFICATION_TELEPHONY_RINGTONE = 6,
    // Starts the second block at 10, skipping 7, 8 and 9, which toString prints as "7", "8" and
    // "9".
    NOTIFICATION_EVENT = 10,
    ASSISTANCE_ACCESSIBILITY = 11,
    ASSISTANCE_NAVIGATION_GUIDANCE = 12,
    ASSISTANCE_SONIFICATION = 13,
    GAME = 14,
    VIRTUAL_SOURCE = 15,
    ASSISTANT = 16,
    // Last value of the second block, 10 through 17, eight names.
    CALL_ASSISTANT = 17,
    // Starts the third block, 1000 through 1003, four names.
    EMERGENCY = 1000,
    SAFETY = 1001,
    VEHICLE_STATUS = 1002,
    ANNOUNCEMENT = 1003,
};

// Each named value returns its enumerator spelling, e.g. AudioUsage::ALARM gives "ALARM".
[[nodiscard]] static inline std::string toString(AudioUsage val) {
    switch (val) {
        case AudioUsage::INVALID:
            return "INVALID";
        case AudioUsage::UNKNOWN:
            return "UNKNOWN";
        case AudioUsage::MEDIA:
            return "MEDIA";
        case AudioUsage::VOICE_COMMUNICATION:
            return "VOICE_COMMUNICATION";
        case AudioUsage::VOICE_COMMUNICATION_SIGNALLING:
            return "VOICE_COMMUNICATION_SIGNALLING";
        case AudioUsage::ALARM:
            return "ALARM";
        case AudioUsage::NOTIFICATION:
            return "NOTIFICATION";
        case AudioUsage::NOTIFICATION_TELEPHONY_RINGTONE:
            return "NOTIFICATION_TELEPHONY_RINGTONE";
        case AudioUsage::NOTIFICATION_EVENT:
            return "NOTIFICATION_EVENT";
        case AudioUsage::ASSISTANCE_ACCESSIBILITY:
            return "ASSISTANCE_ACCESSIBILITY";
        case AudioUsage::ASSISTANCE_NAVIGATION_GUIDANCE:
            return "ASSISTANCE_NAVIGATION_GUIDANCE";
        case AudioUsage::ASSISTANCE_SONIFICATION:
            return "ASSISTANCE_SONIFICATION";
        case AudioUsage::GAME:
            return "GAME";
        case AudioUsage::VIRTUAL_SOURCE:
            return "VIRTUAL_SOURCE";
        case AudioUsage::ASSISTANT:
            return "ASSISTANT";
        case AudioUsage::CALL_ASSISTANT:
            return "CALL_ASSISTANT";
        case AudioUsage::EMERGENCY:
            return "EMERGENCY";
        case AudioUsage::SAFETY:
            return "SAFETY";
        case AudioUsage::VEHICLE_STATUS:
            return "VEHICLE_STATUS";
        case AudioUsage::ANNOUNCEMENT:
            return "ANNOUNCEMENT";
        default:
            // Any value outside the three blocks prints as its decimal number, e.g. 18 gives "18"
            // and -2 gives "-2".
            return std::to_string(static_cast<int32_t>(val));
    }
}

}  // namespace aidl::android::media::audio::common

namespace ndk::internal {
// Holds 20 entries in declaration order, which is also ascending value: 8 from the first block, 8
// from the second and 4 from the third, so 8 + 8 + 4 = 20. A size set above the entry count pads
// with 0, UNKNOWN, so iteration would repeat it.
template <>
constexpr inline std::array<aidl::android::media::audio::common::AudioUsage, 20>
    enum_values<aidl::android::media::audio::common::AudioUsage> = {
        aidl::android::media::audio::common::AudioUsage::INVALID,
        aidl::android::media::audio::common::AudioUsage::UNKNOWN,
        aidl::android::media::audio::common::AudioUsage::MEDIA,
        aidl::android::media::audio::common::AudioUsage::VOICE_COMMUNICATION,
        aidl::android::media::audio::common::AudioUsage::VOICE_COMMUNICATION_SIGNALLING,
        aidl::android::media::audio::common::AudioUsage::ALARM,
        aidl::android::media::audio::common::AudioUsage::NOTIFICATION,
        aidl::android::media::audio::common::AudioUsage::NOTIFICATION_TELEPHONY_RINGTONE,
        aidl::android::media::audio::common::AudioUsage::NOTIFICATION_EVENT,
        aidl::android::media::audio::common::AudioUsage::ASSISTANCE_ACCESSIBILITY,
        aidl::android::media::audio::common::AudioUsage::ASSISTANCE_NAVIGATION_GUIDANCE,
        aidl::android::media::audio::common::AudioUsage::ASSISTANCE_SONIFICATION,
        aidl::android::media::audio::common::AudioUsage::GAME,
        aidl::android::media::audio::common::AudioUsage::VIRTUAL_SOURCE,
        aidl::android::media::audio::common::AudioUsage::ASSISTANT,
        aidl::android::media::audio::common::AudioUsage::CALL_ASSISTANT,
        aidl::android::media::audio::common::AudioUsage::EMERGENCY,
        aidl::android::media::audio::common::AudioUsage::SAFETY,
        aidl::android::media::audio::common::AudioUsage::VEHICLE_STATUS,
        aidl::android::media::audio::common::AudioUsage::ANNOUNCEMENT,
};
}  // namespace ndk::internal
