#pragma once

#include <android/binder_enums.h>

#include <array>
#include <cstdint>
#include <string>

namespace aidl::android::hardware::common::fmq {

// Queue flavour tag: the writer may overwrite data that readers have not taken.
enum class UnsynchronizedWrite : int8_t {
    EMPTY = 0,
};

[[nodiscard]] static inline std::string toString(UnsynchronizedWrite val) {
    switch (val) {
        case UnsynchronizedWrite::EMPTY:
            return "EMPTY";
        default:
            return std::to_string(static_cast<int8_t>(val));
    }
}

}  // namespace aidl::android::hardware::common::fmq

namespace ndk::internal {
template <>
constexpr inline std::array<aidl::android::hardware::common::fmq::UnsynchronizedWrite, 1>
    enum_values<aidl::android::hardware::common::fmq::UnsynchronizedWrite> = {
        aidl::android::hardware::common::fmq::UnsynchronizedWrite::EMPTY,
};
}  // namespace ndk::internal
