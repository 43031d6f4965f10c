#pragma once

#include <aidl/android/hardware/common/NativeHandle.h>
#include <aidl/android/hardware/common/fmq/GrantorDescriptor.h>
#include <android/binder_parcelable_utils.h>
#include <android/binder_to_string.h>

#include <cstdint>
#include <string>
#include <vector>

namespace aidl::android::hardware::common::fmq {

// Everything a peer needs to attach to a message queue: the memory regions (grantors) inside
// the handle's descriptors, the element size (quantum) and the queue's flags. Owns the
// handle's descriptors, so it is move-only.
template <typename T, typename Flavor>
class MQDescriptor {
  public:
    static constexpr const char* descriptor = "android.hardware.common.fmq.MQDescriptor";
    static const inline ::ndk::parcelable_stability_t _aidl_stability = ::ndk::STABILITY_VINTF;

    std::vector<GrantorDescriptor> grantors;
    NativeHandle handle;
    int32_t quantum = 0;
    int32_t flags = 0;

    // Equal when both describe the same memory (see NativeHandle) in the same way.
    bool operator==(const MQDescriptor&) const = default;

    std::string toString() const {
        return "MQDescriptor{grantors: " + ::android::internal::ToString(grantors) +
               ", handle: " + handle.toString() + ", quantum: " + std::to_string(quantum) +
               ", flags: " + std::to_string(flags) + "}";
    }
};

}  // namespace aidl::android::hardware::common::fmq
