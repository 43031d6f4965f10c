/*
 * Lists the PCM sample formats as a one-byte enum. It also supplies the two helpers that generic
 * binder code reaches for. toString() gives names for log text and is found by argument-dependent
 * lookup from ToString. The enum_values specialisation lets ndk::enum_range walk the enumerators.
 * Both helpers must be edited whenever an enumerator is added.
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

// Sample representation of PCM data. DEFAULT is 8-bit unsigned.
enum class PcmType : int8_t {
    DEFAULT = 0,
    // An alias and not a new value, so toString() has a single case for 0, and a UINT_8_BIT value
    // prints as "DEFAULT".
    UINT_8_BIT = DEFAULT,
    INT_16_BIT = 1,
    INT_32_BIT = 2,
    FIXED_Q_8_24 = 3,
    FLOAT_32_BIT = 4,
    INT_24_BIT = 5,
};

// Two case labels with the same value cannot both appear in a switch, which is why UINT_8_BIT has
// no case here.
[[nodiscard]] static inline std::string toString(PcmType val) {
    switch (val) {
        case PcmType::DEFAULT:
            return "DEFAULT";
        case PcmType::INT_16_BIT:
            return "INT_16_BIT";
        case PcmType::INT_32_BIT:
            return "INT_32_BIT";
        case PcmType::FIXED_Q_8_24:
            return "FIXED_Q_8_24";
        case PcmType::FLOAT_32_BIT:
            return "FLOAT_32_BIT";
        case PcmType::INT_24_BIT:
            return "INT_24_BIT";
        default:
            // Values outside the list, such as static_cast<PcmType>(9), print as their number; the
            // int8_t is promoted, so this gives "9" and not a character.
            return std::to_string(static_cast<int8_t>(val));
    }
}

}  // namespace aidl::android::media::audio::common

namespace ndk::internal {
// Seven entries for six distinct values, because the alias is listed as well; enum_range therefore
// yields 0 twice, and the array size must match the entry count.
template <>
constexpr inline std::array<aidl::android::media::audio::common::PcmType, 7>
    enum_values<aidl::android::media::audio::common::PcmType> = {
        aidl::android::media::audio::common::PcmType::DEFAULT,
        aidl::android::media::audio::common::PcmType::UINT_8_BIT,
        aidl::android::media::audio::common::PcmType::INT_16_BIT,
        aidl::android::media::audio::common::PcmType::INT_32_BIT,
        aidl::android::media::audio::common::PcmType::FIXED_Q_8_24,
        aidl::android::media::audio::common::PcmType::FLOAT_32_BIT,
        aidl::android::media::audio::common::PcmType::INT_24_BIT,
};
}  // namespace ndk::internal
