/*
 * Gives the coarse kind of an audio format as int8_t values, with a text form and an enum_values
 * list for ndk::enum_range. DEFAULT and NON_PCM are two names for the same value, 0.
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

enum class AudioFormatType : int8_t {
    DEFAULT = 0,
    // As an alias of DEFAULT it gets no switch case: a second case label for 0 would not compile,
    // so toString(NON_PCM) returns "DEFAULT".
    NON_PCM = DEFAULT,
    PCM = 1,
    SYS_RESERVED_INVALID = -1,
};

[[nodiscard]] static inline std::string toString(AudioFormatType val) {
    switch (val) {
        case AudioFormatType::DEFAULT:
            return "DEFAULT";
        case AudioFormatType::PCM:
            return "PCM";
        case AudioFormatType::SYS_RESERVED_INVALID:
            return "SYS_RESERVED_INVALID";
        default:
            // The int8_t is promoted to int by std::to_string, so an unnamed value such as 5
            // prints "5", not a character.
            return std::to_string(static_cast<int8_t>(val));
    }
}

}  // namespace aidl::android::media::audio::common

namespace ndk::internal {
// Lists 4 entries for 3 distinct values; DEFAULT and NON_PCM both contribute 0, so iteration
// yields 0 twice.
template <>
constexpr inline std::array<aidl::android::media::audio::common::AudioFormatType, 4>
    enum_values<aidl::android::media::audio::common::AudioFormatType> = {
        aidl::android::media::audio::common::AudioFormatType::DEFAULT,
        aidl::android::media::audio::common::AudioFormatType::NON_PCM,
        aidl::android::media::audio::common::AudioFormatType::PCM,
        aidl::android::media::audio::common::AudioFormatType::SYS_RESERVED_INVALID,
};
}  // namespace ndk::internal
