/*
 * Names the audio capture sources as int32_t values, with a text form for each and an enum_values
 * list for ndk::enum_range. The values form two contiguous blocks, -1 to 10 and 1997 to 2000, and
 * numbers outside them print as bare decimals. The enum, the switch in toString and the
 * enum_values array must be extended together.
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

enum class AudioSource : int32_t {
    // Lowest named value; enum_values starts here and keeps ascending numeric order.
    SYS_RESERVED_INVALID = -1,
    // DEFAULT is 0, so a value-initialized AudioSource reads DEFAULT rather than
    // SYS_RESERVED_INVALID.
    DEFAULT = 0,
    MIC = 1,
    VOICE_UPLINK = 2,
    VOICE_DOWNLINK = 3,
    VOICE_CALL = 4,
    CAMCORDER = 5,
    VOICE_RECOGNITION = 6,
    VOICE_COMMUNICATION = 7,
    REMOTE_SUBMIX = 8,
    UNPROCESSED = 9,
    // Last value of the first block, -1 through 10; values 11 through 1996 carry no name.
    VOICE_PERFORMANCE = 10,
    // Starts the second block, 1997 through 2000, four names with no gaps.
    ECHO_REFERENCE = 1997,
    FM_TUNER = 1998,
    HOTWORD = 1999,
    ULTRASOUND = 2000,
};

[[nodiscard]] static inline std::string toString(AudioSource val) {
    switch (val) {
        case AudioSource::SYS_RESERVED_INVALID:
            return "SYS_RESERVED_INVALID";
        case AudioSource::DEFAULT:
            return "DEFAULT";
        case AudioSource::MIC:
            return "MIC";
        case AudioSource::VOICE_UPLINK:
            return "VOICE_UPLINK";
        case AudioSource::VOICE_DOWNLINK:
            return "VOICE_DOWNLINK";
        case AudioSource::VOICE_CALL:
            return "VOICE_CALL";
        case AudioSource::CAMCORDER:
            return "CAMCORDER";
        case AudioSource::VOICE_RECOGNITION:
            return "VOICE_RECOGNITION";
        case AudioSource::VOICE_COMMUNICATION:
            return "VOICE_COMMUNICATION";
        case AudioSource::REMOTE_SUBMIX:
            return "REMOTE_SUBMIX";
        case AudioSource::UNPROCESSED:
            return "UNPROCESSED";
        case AudioSource::VOICE_PERFORMANCE:
            return "VOICE_PERFORMANCE";
        case AudioSource::ECHO_REFERENCE:
            return "ECHO_REFERENCE";
        case AudioSource::FM_TUNER:
            return "FM_TUNER";
        case AudioSource::HOTWORD:
            return "HOTWORD";
        case AudioSource::ULTRASOUND:
            return "ULTRASOUND";
        default:
            // Unnamed values print as their decimal number, e.g. 11 gives "11" and 1996 gives
            // "1996".
            return std::to_string(static_cast<int32_t>(val));
    }
}

}  // namespace aidl::android::media::audio::common

namespace ndk::internal {
// Holds 16 entries in declaration order: 12 values from -1 to 10 plus 4 from 1997 to 2000, so 12 +
// 4 = 16. A size larger than the entry list pads with 0, DEFAULT, which would then appear twice in
// iteration.
template <>
constexpr inline std::array<aidl::android::media::audio::common::AudioSource, 16>
    enum_values<aidl::android::media::audio::common::AudioSource> = {
        aidl::android::media::audio::common::AudioSource::SYS_RESERVED_INVALID,
        aidl::android::media::audio::common::AudioSource::DEFAULT,
        aidl::android::media::audio::common::AudioSource::MIC,
        aidl::android::media::audio::common::AudioSource::VOICE_UPLINK,
        aidl::android::media::audio::common::AudioSource::VOICE_DOWNLINK,
        aidl::android::media::audio::common::AudioSource::VOICE_CALL,
        aidl::android::media::audio::common::AudioSource::CAMCORDER,
        aidl::android::media::audio::common::AudioSource::VOICE_RECOGNITION,
        aidl::android::media::audio::common::AudioSource::VOICE_COMMUNICATION,
        aidl::android::media::audio::common::AudioSource::REMOTE_SUBMIX,
        aidl::android::media::audio::common::AudioSource::UNPROCESSED,
        aidl::android::media::audio::common::AudioSource::VOICE_PERFORMANCE,
        aidl::android::media::audio::common::AudioSource::ECHO_REFERENCE,
        aidl::android::media::audio::common::AudioSource::FM_TUNER,
        aidl::android::media::audio::common::AudioSource::HOTWORD,
        aidl::android::media::audio::common::AudioSource::ULTRASOUND,
};
}  // namespace ndk::internal
