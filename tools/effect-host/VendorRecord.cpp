#include "VendorRecord.h"

#include <aidl/android/hardware/audio/effect/DefaultExtension.h>

#include <cstring>

namespace effect_host {

std::vector<uint8_t> vendorParamRecord(int32_t id, const void* value, size_t size) {
    std::vector<uint8_t> record(16 + size, 0);
    const uint32_t psize = 4;
    const auto vsize = static_cast<uint32_t>(size);
    std::memcpy(record.data() + 4, &psize, 4);
    std::memcpy(record.data() + 8, &vsize, 4);
    std::memcpy(record.data() + 12, &id, 4);
    if (size > 0) std::memcpy(record.data() + 16, value, size);
    return record;
}

::aidl::android::hardware::audio::effect::VendorExtension vendorExtension(
    const std::vector<uint8_t>& bytes) {
    ::aidl::android::hardware::audio::effect::DefaultExtension extension;
    extension.bytes = bytes;
    ::aidl::android::hardware::audio::effect::VendorExtension vendor;
    vendor.extension.setParcelable(extension);
    return vendor;
}

}  // namespace effect_host
