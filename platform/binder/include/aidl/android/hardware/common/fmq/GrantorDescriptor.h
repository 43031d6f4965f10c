#pragma once

#include <android/binder_parcelable_utils.h>

#include <cstdint>
#include <string>

namespace aidl::android::hardware::common::fmq {

// One region of a queue's shared memory: which descriptor of the handle, where, how long.
class GrantorDescriptor {
  public:
    static constexpr const char* descriptor = "android.hardware.common.fmq.GrantorDescriptor";
    static const inline ::ndk::parcelable_stability_t _aidl_stability = ::ndk::STABILITY_VINTF;

    int32_t fdIndex = 0;
    int32_t offset = 0;
    int64_t extent = 0;

    bool operator==(const GrantorDescriptor&) const = default;

    std::string toString() const {
        return "GrantorDescriptor{fdIndex: " + std::to_string(fdIndex) +
               ", offset: " + std::to_string(offset) + ", extent: " + std::to_string(extent) + "}";
    }
};

}  // namespace aidl::android::hardware::common::fmq
