// The vendor-parameter transport of the AIDL effects, as a client builds it: an effect_param_t
// record (status, psize 4, vsize, the int32 parameter id, the value bytes) carried in a
// DefaultExtension inside a VendorExtension.
#pragma once

#include <aidl/android/hardware/audio/effect/VendorExtension.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace effect_host {

// The record for parameter `id` with `size` value bytes (none for a read request); empty when
// `value` is null with a size, or the size does not fit the record.
std::vector<uint8_t> vendorParamRecord(int32_t id, const void* value, size_t size);

::aidl::android::hardware::audio::effect::VendorExtension vendorExtension(
    const std::vector<uint8_t>& bytes);

}  // namespace effect_host
