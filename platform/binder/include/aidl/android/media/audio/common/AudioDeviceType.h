/*
 * Enumerates audio device kinds as int32_t values, gives each a text form through toString, and
 * lists them for ndk::enum_range through enum_values. AudioDeviceDescription pairs one of these
 * with a connection string. NONE is 0, input kinds fill 1 to 14 and output kinds fill 129 to 147,
 * each block without gaps; any number in between prints bare. Adding a kind means adding an
 * enumerator, a switch case and an enum_values entry, and raising the array size.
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

// Kind of an audio device; together with a connection type it names a device class.
enum class AudioDeviceType : int32_t {
    // Value 0, which is what a value-initialized AudioDeviceType holds and the default of
    // AudioDeviceDescription::type.
    NONE = 0,
    // First of the input kinds; IN_DEFAULT through IN_DOCK take every value from 1 to 14, 14 names
    // in all.
    IN_DEFAULT = 1,
    IN_ACCESSORY = 2,
    IN_AFE_PROXY = 3,
    IN_DEVICE = 4,
    IN_ECHO_REFERENCE = 5,
    IN_FM_TUNER = 6,
    IN_HEADSET = 7,
    IN_LOOPBACK = 8,
    IN_MICROPHONE = 9,
    IN_MICROPHONE_BACK = 10,
    IN_SUBMIX = 11,
    IN_TELEPHONY_RX = 12,
    IN_TV_TUNER = 13,
    // Last input kind at 14; the next named value is 129, so values 15 through 128 carry no name
    // here.
    IN_DOCK = 14,
    // First of the output kinds; OUT_DEFAULT through OUT_MULTICHANNEL_GROUP take every value from
    // 129 to 147, 19 names in all.
    OUT_DEFAULT = 129,
    OUT_ACCESSORY = 130,
    OUT_AFE_PROXY = 131,
    OUT_CARKIT = 132,
    OUT_DEVICE = 133,
    OUT_ECHO_CANCELLER = 134,
    OUT_FM = 135,
    OUT_HEADPHONE = 136,
    OUT_HEADSET = 137,
    OUT_HEARING_AID = 138,
    OUT_LINE_AUX = 139,
    OUT_SPEAKER = 140,
    OUT_SPEAKER_EARPIECE = 141,
    OUT_SPEAKER_SAFE = 142,
    OUT_SUBMIX = 143,
    OUT_TELEPHONY_TX = 144,
    OUT_DOCK = 145,
    OUT_BROADCAST = 146,
    // Highest named value, 147; a new output kind keeps the output block contiguous only if it
    // takes 148.
    OUT_MULTICHANNEL_GROUP = 147,
};

// Maps each named kind to its enumerator spelling, e.g. AudioDeviceType::OUT_SPEAKER gives
// "OUT_SPEAKER"; every case returns, so none falls through.
[[nodiscard]] static inline std::string toString(AudioDeviceType val) {
    switch (val) {
        // NONE has its own case, so value 0 prints "NONE" rather than "0".
        case AudioDeviceType::NONE:
            return "NONE";
        case AudioDeviceType::IN_DEFAULT:
            return "IN_DEFAULT";
        case AudioDeviceType::IN_ACCESSORY:
            return "IN_ACCESSORY";
        case AudioDeviceType::IN_AFE_PROXY:
            return "IN_AFE_PROXY";
        case AudioDeviceType::IN_DEVICE:
            return "IN_DEVICE";
        case AudioDeviceType::IN_ECHO_REFERENCE:
            return "IN_ECHO_REFERENCE";
        case AudioDeviceType::IN_FM_TUNER:
            return "IN_FM_TUNER";
        case AudioDeviceType::IN_HEADSET:
            return "IN_HEADSET";
        case AudioDeviceType::IN_LOOPBACK:
            return "IN_LOOPBACK";
        case AudioDeviceType::IN_MICROPHONE:
            return "IN_MICROPHONE";
        case AudioDeviceType::IN_MICROPHONE_BACK:
            return "IN_MICROPHONE_BACK";
        case AudioDeviceType::IN_SUBMIX:
            return "IN_SUBMIX";
        case AudioDeviceType::IN_TELEPHONY_RX:
            return "IN_TELEPHONY_RX";
        case AudioDeviceType::IN_TV_TUNER:
            return "IN_TV_TUNER";
        case AudioDeviceType::IN_DOCK:
            return "IN_DOCK";
        case AudioDeviceType::OUT_DEFAULT:
            return "OUT_DEFAULT";
        case AudioDeviceType::OUT_ACCESSORY:
            return "OUT_ACCESSORY";
        case AudioDeviceType::OUT_AFE_PROXY:
            return "OUT_AFE_PROXY";
        case AudioDeviceType::OUT_CARKIT:
            return "OUT_CARKIT";
        case AudioDeviceType::OUT_DEVICE:
            return "OUT_DEVICE";
        case AudioDeviceType::OUT_ECHO_CANCELLER:
            return "OUT_ECHO_CANCELLER";
        case AudioDeviceType::OUT_FM:
            return "OUT_FM";
        case AudioDeviceType::OUT_HEADPHONE:
            return "OUT_HEADPHONE";
        case AudioDeviceType::OUT_HEADSET:
            return "OUT_HEADSET";
        case AudioDeviceType::OUT_HEARING_AID:
            return "OUT_HEARING_AID";
        case AudioDeviceType::OUT_LINE_AUX:
            return "OUT_LINE_AUX";
        case AudioDeviceType::OUT_SPEAKER:
            return "OUT_SPEAKER";
        case AudioDeviceType::OUT_SPEAKER_EARPIECE:
            return "OUT_SPEAKER_EARPIECE";
        case AudioDeviceType::OUT_SPEAKER_SAFE:
            return "OUT_SPEAKER_SAFE";
        case AudioDeviceType::OUT_SUBMIX:
            return "OUT_SUBMIX";
        case AudioDeviceType::OUT_TELEPHONY_TX:
            return "OUT_TELEPHONY_TX";
        case AudioDeviceType::OUT_DOCK:
            return "OUT_DOCK";
        case AudioDeviceType::OUT_BROADCAST:
            return "OUT_BROADCAST";
        case AudioDeviceType::OUT_MULTICHANNEL_GROUP:
            return "OUT_MULTICHANNEL_GROUP";
        // Any int32_t that names no kind ends here and prints as its decimal value, e.g. 20 gives
        // "20" and -1 gives "-1".
        default:
            return std::to_string(static_cast<int32_t>(val));
    }
}

}  // namespace aidl::android::media::audio::common

namespace ndk::internal {
// Holds 34 entries in declaration order: 1 for NONE, 14 inputs and 19 outputs, 1 + 14 + 19 = 34.
// Too many entries for the template size will not compile. Too few leave the trailing slots
// value-initialized to 0, so NONE would appear again during iteration.
template <>
constexpr inline std::array<aidl::android::media::audio::common::AudioDeviceType, 34>
    enum_values<aidl::android::media::audio::common::AudioDeviceType> = {
        aidl::android::media::audio::common::AudioDeviceType::NONE,
        aidl::android::media::audio::common::AudioDeviceType::IN_DEFAULT,
        aidl::android::media::audio::common::AudioDeviceType::IN_ACCESSORY,
        aidl::android::media::audio::common::AudioDeviceType::IN_AFE_PROXY,
        aidl::android::media::audio::common::AudioDeviceType::IN_DEVICE,
        aidl::android::media::audio::common::AudioDeviceType::IN_ECHO_REFERENCE,
        aidl::android::media::audio::common::AudioDeviceType::IN_FM_TUNER,
        aidl::android::media::audio::common::AudioDeviceType::IN_HEADSET,
        aidl::android::media::audio::common::AudioDeviceType::IN_LOOPBACK,
        aidl::android::media::audio::common::AudioDeviceType::IN_MICROPHONE,
        aidl::android::media::audio::common::AudioDeviceType::IN_MICROPHONE_BACK,
        aidl::android::media::audio::common::AudioDeviceType::IN_SUBMIX,
        aidl::android::media::audio::common::AudioDeviceType::IN_TELEPHONY_RX,
        aidl::android::media::audio::common::AudioDeviceType::IN_TV_TUNER,
        aidl::android::media::audio::common::AudioDeviceType::IN_DOCK,
        aidl::android::media::audio::common::AudioDeviceType::OUT_DEFAULT,
        aidl::android::media::audio::common::AudioDeviceType::OUT_ACCESSORY,
        aidl::android::media::audio::common::AudioDeviceType::OUT_AFE_PROXY,
        aidl::android::media::audio::common::AudioDeviceType::OUT_CARKIT,
        aidl::android::media::audio::common::AudioDeviceType::OUT_DEVICE,
        aidl::android::media::audio::common::AudioDeviceType::OUT_ECHO_CANCELLER,
        aidl::android::media::audio::common::AudioDeviceType::OUT_FM,
        aidl::android::media::audio::common::AudioDeviceType::OUT_HEADPHONE,
        aidl::android::media::audio::common::AudioDeviceType::OUT_HEADSET,
        aidl::android::media::audio::common::AudioDeviceType::OUT_HEARING_AID,
        aidl::android::media::audio::common::AudioDeviceType::OUT_LINE_AUX,
        aidl::android::media::audio::common::AudioDeviceType::OUT_SPEAKER,
        aidl::android::media::audio::common::AudioDeviceType::OUT_SPEAKER_EARPIECE,
        aidl::android::media::audio::common::AudioDeviceType::OUT_SPEAKER_SAFE,
        aidl::android::media::audio::common::AudioDeviceType::OUT_SUBMIX,
        aidl::android::media::audio::common::AudioDeviceType::OUT_TELEPHONY_TX,
        aidl::android::media::audio::common::AudioDeviceType::OUT_DOCK,
        aidl::android::media::audio::common::AudioDeviceType::OUT_BROADCAST,
        aidl::android::media::audio::common::AudioDeviceType::OUT_MULTICHANNEL_GROUP,
};
}  // namespace ndk::internal
