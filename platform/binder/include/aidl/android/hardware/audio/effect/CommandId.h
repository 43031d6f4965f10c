/*
 * Lists the commands a client can send through IEffect::command as an int32 enum, with names for
 * logging and the full value list for the NDK enum utilities. The three standard commands take 0
 * to 2 and ten vendor slots take 256 to 265, so values 3 to 255 are unassigned. Any new enumerator
 * must also be added to toString and to enum_values.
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

namespace aidl::android::hardware::audio::effect {

enum class CommandId : int32_t {
    START = 0,
    STOP = 1,
    RESET = 2,
    // Vendor commands occupy 256 to 265, a block kept apart from the standard values 0 to 2.
    VENDOR_COMMAND_0 = 256,
    VENDOR_COMMAND_1 = 257,
    VENDOR_COMMAND_2 = 258,
    VENDOR_COMMAND_3 = 259,
    VENDOR_COMMAND_4 = 260,
    VENDOR_COMMAND_5 = 261,
    VENDOR_COMMAND_6 = 262,
    VENDOR_COMMAND_7 = 263,
    VENDOR_COMMAND_8 = 264,
    VENDOR_COMMAND_9 = 265,
};

// Returns the enumerator's name for logs; nodiscard because the string is the only result.
[[nodiscard]] static inline std::string toString(CommandId val) {
    switch (val) {
        case CommandId::START:
            return "START";
        case CommandId::STOP:
            return "STOP";
        case CommandId::RESET:
            return "RESET";
        case CommandId::VENDOR_COMMAND_0:
            return "VENDOR_COMMAND_0";
        case CommandId::VENDOR_COMMAND_1:
            return "VENDOR_COMMAND_1";
        case CommandId::VENDOR_COMMAND_2:
            return "VENDOR_COMMAND_2";
        case CommandId::VENDOR_COMMAND_3:
            return "VENDOR_COMMAND_3";
        case CommandId::VENDOR_COMMAND_4:
            return "VENDOR_COMMAND_4";
        case CommandId::VENDOR_COMMAND_5:
            return "VENDOR_COMMAND_5";
        case CommandId::VENDOR_COMMAND_6:
            return "VENDOR_COMMAND_6";
        case CommandId::VENDOR_COMMAND_7:
            return "VENDOR_COMMAND_7";
        case CommandId::VENDOR_COMMAND_8:
            return "VENDOR_COMMAND_8";
        case CommandId::VENDOR_COMMAND_9:
            return "VENDOR_COMMAND_9";
        // Values outside the enumerators, which the int32 underlying type allows, print as their
        // number: CommandId(300) gives "300".
        default:
            return std::to_string(static_cast<int32_t>(val));
    }
}

}  // namespace aidl::android::hardware::audio::effect

namespace ndk::internal {
// The size 13 counts START, STOP, RESET and the ten vendor commands; it must equal the number of
// enumerators, listed in declaration order.
template <>
constexpr inline std::array<aidl::android::hardware::audio::effect::CommandId, 13>
    enum_values<aidl::android::hardware::audio::effect::CommandId> = {
        aidl::android::hardware::audio::effect::CommandId::START,
        aidl::android::hardware::audio::effect::CommandId::STOP,
        aidl::android::hardware::audio::effect::CommandId::RESET,
        aidl::android::hardware::audio::effect::CommandId::VENDOR_COMMAND_0,
        aidl::android::hardware::audio::effect::CommandId::VENDOR_COMMAND_1,
        aidl::android::hardware::audio::effect::CommandId::VENDOR_COMMAND_2,
        aidl::android::hardware::audio::effect::CommandId::VENDOR_COMMAND_3,
        aidl::android::hardware::audio::effect::CommandId::VENDOR_COMMAND_4,
        aidl::android::hardware::audio::effect::CommandId::VENDOR_COMMAND_5,
        aidl::android::hardware::audio::effect::CommandId::VENDOR_COMMAND_6,
        aidl::android::hardware::audio::effect::CommandId::VENDOR_COMMAND_7,
        aidl::android::hardware::audio::effect::CommandId::VENDOR_COMMAND_8,
        aidl::android::hardware::audio::effect::CommandId::VENDOR_COMMAND_9,
};
}  // namespace ndk::internal
