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

// Life cycle of an effect instance: INIT (closed), IDLE (open, stopped), PROCESSING.
enum class State : int8_t {
    INIT = 0,
    IDLE = 1,
    PROCESSING = 2,
};

[[nodiscard]] static inline std::string toString(State val) {
    switch (val) {
        case State::INIT:
            return "INIT";
        case State::IDLE:
            return "IDLE";
        case State::PROCESSING:
            return "PROCESSING";
        default:
            return std::to_string(static_cast<int8_t>(val));
    }
}

}  // namespace aidl::android::hardware::audio::effect

namespace ndk::internal {
template <>
constexpr inline std::array<aidl::android::hardware::audio::effect::State, 3>
    enum_values<aidl::android::hardware::audio::effect::State> = {
        aidl::android::hardware::audio::effect::State::INIT,
        aidl::android::hardware::audio::effect::State::IDLE,
        aidl::android::hardware::audio::effect::State::PROCESSING,
};
}  // namespace ndk::internal
