/*
 * Builds the vendor-parameter payload of an AIDL effect: vendorParamRecord makes the byte record
 * for one parameter id and value, and vendorExtension wraps those bytes in a DefaultExtension
 * inside a VendorExtension.
 */
#include "VendorRecord.h"

#include <aidl/android/hardware/audio/effect/DefaultExtension.h>
#include <legacy-effect/EffectParamRecord.h>

namespace effect_host {

std::vector<uint8_t> vendorParamRecord(int32_t id, const void* value, size_t size) {
    // A null value with zero bytes passes: a read request carries only the id.
    if (size > 0 && value == nullptr) return {};
    return platform::makeEffectParam(0, id, {static_cast<const uint8_t*>(value), size});
}

::aidl::android::hardware::audio::effect::VendorExtension vendorExtension(
    const std::vector<uint8_t>& bytes) {
    ::aidl::android::hardware::audio::effect::DefaultExtension extension;
    extension.bytes = bytes;
    ::aidl::android::hardware::audio::effect::VendorExtension vendor;
    // The bytes travel as the extension's parcelable.
    vendor.extension.setParcelable(extension);
    return vendor;
}

}  // namespace effect_host
