// Vendor parameter records of the spatializer and their transport, for tests and fuzz targets.
#pragma once

#include <aidl/android/hardware/audio/effect/DefaultExtension.h>
#include <aidl/android/hardware/audio/effect/Parameter.h>
#include <aidl/android/hardware/audio/effect/VendorExtension.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

namespace torvane_test {

using ::aidl::android::hardware::audio::effect::DefaultExtension;
using ::aidl::android::hardware::audio::effect::Parameter;
using ::aidl::android::hardware::audio::effect::VendorExtension;

// A legacy parameter record: status 0, psize 4, vsize, id, value.
inline std::vector<uint8_t> setRecord(int32_t id, const void* value, uint32_t valueBytes) {
    // Zero-filled, so the status word at offset 0 stays 0; the psize, vsize, id and value follow
    // at offsets 4, 8, 12 and 16. For example, setRecordInt(5, 7) gives 20 bytes with vsize 4.
    std::vector<uint8_t> bytes(16 + valueBytes, 0);
    // The parameter part is always the one int32 id, so psize is fixed at 4.
    const uint32_t psize = 4;
    memcpy(bytes.data() + 4, &psize, 4);
    memcpy(bytes.data() + 8, &valueBytes, 4);
    memcpy(bytes.data() + 12, &id, 4);
    // When valueBytes is 0, nothing is copied, so `value` may then be null.
    if (valueBytes > 0) memcpy(bytes.data() + 16, value, valueBytes);
    return bytes;
}

inline std::vector<uint8_t> setRecordInt(int32_t id, int32_t value) {
    return setRecord(id, &value, sizeof(value));
}

// The bytes go inside a DefaultExtension, wrapped in a VendorExtension, and carried as the
// specific vendorEffect member of a Parameter.
inline Parameter vendorParameter(const std::vector<uint8_t>& bytes) {
    DefaultExtension extension;
    extension.bytes = bytes;
    VendorExtension vendor;
    vendor.extension.setParcelable(extension);
    return Parameter::make<Parameter::specific>(
        Parameter::Specific::make<Parameter::Specific::vendorEffect>(vendor));
}

// Wraps the request the same way as vendorParameter, but as a Parameter::Id under vendorEffectTag.
inline Parameter::Id vendorId(const std::vector<uint8_t>& request) {
    DefaultExtension extension;
    extension.bytes = request;
    VendorExtension vendor;
    vendor.extension.setParcelable(extension);
    return Parameter::Id::make<Parameter::Id::vendorEffectTag>(vendor);
}

// The reply bytes of a GET, empty when the call failed or carried none.
inline std::vector<uint8_t> replyBytes(const Parameter& param) {
    // Each tag is checked before get<>, so only the held member is read.
    if (param.getTag() != Parameter::specific) return {};
    const auto& specific = param.get<Parameter::specific>();
    if (specific.getTag() != Parameter::Specific::vendorEffect) return {};
    std::optional<DefaultExtension> extension;
    // When no DefaultExtension comes out, `extension` stays empty and the reply is empty bytes.
    specific.get<Parameter::Specific::vendorEffect>().extension.getParcelable(&extension);
    return extension ? extension->bytes : std::vector<uint8_t>{};
}

}  // namespace torvane_test
