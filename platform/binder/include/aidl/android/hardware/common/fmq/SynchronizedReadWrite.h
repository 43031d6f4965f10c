#pragma once

#include <android/binder_enums.h>

#include <array>
#include <cstdint>
#include <string>

namespace aidl::android::hardware::common::fmq {

// Queue flavour tag: one writer, one reader, the writer never overwrites unread data.
enum class SynchronizedReadWrite : int8_t {
    EMPTY = 0,
};

[[nodiscard]] static inline std::string toString(SynchronizedReadWrite val) {
    switch (val) {
        case SynchronizedReadWrite::EMPTY:
            return "EMPTY";
        default:
            return std::to_string(static_cast<int8_t>(val));
    }
}

}  // namespace aidl::android::hardware::common::fmq

namespace ndk::internal {
template <>
constexpr inline std::array<aidl::android::hardware::common::fmq::SynchronizedReadWrite, 1>
    enum_values<aidl::android::hardware::common::fmq::SynchronizedReadWrite> = {
        aidl::android::hardware::common::fmq::SynchronizedReadWrite::EMPTY,
};
}  // namespace ndk::internal
