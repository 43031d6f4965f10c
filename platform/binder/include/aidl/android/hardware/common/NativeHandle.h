#pragma once

#include <android/binder_auto_utils.h>
#include <android/binder_parcelable_utils.h>
#include <android/binder_to_string.h>

#include <cstdint>
#include <string>
#include <vector>

namespace aidl::android::hardware::common {

// File descriptors and integers handed across a process boundary. Owns its descriptors, so
// it is move-only; dupNativeHandle() makes an independent copy.
class NativeHandle {
  public:
    static constexpr const char* descriptor = "android.hardware.common.NativeHandle";
    static const inline ::ndk::parcelable_stability_t _aidl_stability = ::ndk::STABILITY_VINTF;

    std::vector<::ndk::ScopedFileDescriptor> fds;
    std::vector<int32_t> ints;

    // Equal when both carry the same integers and, pairwise, descriptors of the same open
    // file (the same number, or duplicates of one another), so a handle and its duplicate
    // compare equal.
    bool operator==(const NativeHandle& rhs) const;
    bool operator!=(const NativeHandle& rhs) const { return !(*this == rhs); }

    std::string toString() const {
        return "NativeHandle{fds: " + ::android::internal::ToString(fds) +
               ", ints: " + ::android::internal::ToString(ints) + "}";
    }
};

// A copy that owns duplicates of every descriptor. A descriptor that cannot be duplicated
// is carried as -1.
NativeHandle dupNativeHandle(const NativeHandle& handle);

}  // namespace aidl::android::hardware::common
