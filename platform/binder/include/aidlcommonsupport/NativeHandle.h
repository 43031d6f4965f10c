#pragma once

#include <aidl/android/hardware/common/NativeHandle.h>

namespace android {

// Independent copy of a handle, each descriptor duplicated.
inline ::aidl::android::hardware::common::NativeHandle dupAidl(
    const ::aidl::android::hardware::common::NativeHandle& handle) {
    return ::aidl::android::hardware::common::dupNativeHandle(handle);
}

}  // namespace android
