// The spatializer's vendor parameters: SET ids go to the supplier engine, the context and the
// engine choice; GET ids are answered here from the supported-value tables.
#include <aidl/android/hardware/audio/effect/DefaultExtension.h>
#include <legacy-effect/EffectParamRecord.h>
#include <log/log.h>
#include <spatializer/Spatializer.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace aidl::obt::effects {

using ::aidl::android::hardware::audio::effect::DefaultExtension;
using ::aidl::android::hardware::audio::effect::VendorExtension;

// A SET value is read at the fixed offset behind the id, by position.
static_assert(kParamHeaderBytes == platform::kEffectParamValueOffset);

namespace {

// Copies through memcpy, so the offset need not be aligned for an int32. The caller must make sure
// offset + 4 does not exceed bytes.size().
int32_t readInt32(const std::vector<uint8_t>& bytes, size_t offset) {
    int32_t value;
    memcpy(&value, bytes.data() + offset, sizeof(value));
    return value;
}

}  // namespace

// Every check, including tag, context, parcel, id and per-id length, runs before anything is
// forwarded. A refused record therefore reaches neither the vxl engine nor the context. An
// accepted one reaches both, whichever engine is playing.
ndk::ScopedAStatus Spatializer::setParameterSpecific(const Parameter::Specific& specific) {
    OBT_RETURN_IF(specific.getTag() != Parameter::Specific::vendorEffect, EX_ILLEGAL_ARGUMENT,
                  "EffectNotSupported");
    OBT_RETURN_IF(!mContext, EX_NULL_POINTER, " nullContext");
    std::optional<DefaultExtension> extension;
    OBT_RETURN_IF(specific.get<Parameter::Specific::vendorEffect>().extension.getParcelable(
                      &extension) != STATUS_OK,
                  EX_ILLEGAL_ARGUMENT, "getParcelableFailed");
    OBT_RETURN_IF(!extension.has_value(), EX_ILLEGAL_ARGUMENT, "parcelableNull");
    const std::vector<uint8_t>& payload = extension->bytes;
    // Nothing is read beyond the payload: a record too short for its id is refused whole, before
    // any engine sees it. The id is read by position; psize and vsize are not looked at.
    const std::optional<int32_t> paramId = platform::readEffectParamId(payload);
    OBT_RETURN_IF(!paramId, EX_ILLEGAL_ARGUMENT, "payloadTooShort");
    const int32_t id = *paramId;
    // This second, per-id length check also comes before any engine sees the payload.
    OBT_RETURN_IF(payload.size() < setPayloadBytesNeeded(id), EX_ILLEGAL_ARGUMENT,
                  "payloadTooShort");

    // The vxl engine gets the whole Specific first and its status is ignored; the context then
    // gets the raw record.
    mAdapters->vxl->setParameterSpecific(specific);
    mContext->setParams(payload);
    if (id == SPATIALIZER_PARAM_SPATIALIZER_TYPE) {
        // The value sits at kParamHeaderBytes, which the static_assert above ties to the
        // platform's value offset.
        const int32_t type = readInt32(payload, kParamHeaderBytes);
        ALOGD("%s() received parameter SPATIALIZER_PARAM_SPATIALIZER_TYPE  %d",
              "setParameterSpecific", type);
        // Only the two known types change the engine. Any other value is logged, and the call
        // still returns ok.
        if (type == static_cast<int32_t>(SpatializerType::VARNOK) ||
            type == static_cast<int32_t>(SpatializerType::VEXAL)) {
            updateSpatializerType(static_cast<SpatializerType>(type));
        } else {
            ALOGE("%s() unsupported spatializer type %d", "setParameterSpecific", type);
        }
    }
    return ndk::ScopedAStatus::ok();
}

// A GET request carries only the int32 id, as at least four bytes in the id's parcel. The reply
// record from getParams is wrapped as the vendor effect. The vxl engine is called afterwards with
// the same pointer and may overwrite that reply. Its status is dropped, so the call returns ok.
ndk::ScopedAStatus Spatializer::getParameterSpecific(const Parameter::Id& id,
                                                     Parameter::Specific* specific) {
    OBT_RETURN_IF(specific == nullptr, EX_ILLEGAL_ARGUMENT, "nullSpecific");
    OBT_RETURN_IF(id.getTag() != Parameter::Id::vendorEffectTag, EX_ILLEGAL_ARGUMENT, "wrongIdTag");
    std::optional<DefaultExtension> request;
    OBT_RETURN_IF(
        id.get<Parameter::Id::vendorEffectTag>().extension.getParcelable(&request) != STATUS_OK,
        EX_ILLEGAL_ARGUMENT, "getIdParcelableFailed");
    OBT_RETURN_IF(!request.has_value(), EX_ILLEGAL_ARGUMENT, "parcelableIdNull");
    OBT_RETURN_IF(request->bytes.size() < sizeof(int32_t), EX_ILLEGAL_ARGUMENT, "payloadTooShort");

    DefaultExtension reply;
    reply.bytes = getParams(request->bytes);
    VendorExtension extension;
    extension.extension.setParcelable(reply);
    *specific = Parameter::Specific::make<Parameter::Specific::vendorEffect>(std::move(extension));
    mAdapters->vxl->getParameterSpecific(id, specific);
    return ndk::ScopedAStatus::ok();
}

// Example: a 4-byte request holding the levels id gives vsize 3. The record then carries
// getParamImpl's result, the id and three value bytes. The span is clipped to the array size, so a
// vsize left larger never reads past it.
std::vector<uint8_t> Spatializer::getParams(const std::vector<uint8_t>& request) {
    // The request is the bare int32 id, not a record; the reply is a whole record.
    if (request.size() < sizeof(int32_t)) return {};
    const int32_t id = readInt32(request, 0);
    std::array<uint8_t, kGetValueCapacity> value{};
    uint32_t vsize = kGetValueCapacity;
    const int32_t result = getParamImpl(id, &vsize, value.data());
    return platform::makeEffectParam(
        result, id, std::span<const uint8_t>(value).first(std::min<size_t>(vsize, value.size())));
}

// On entry *size is the capacity, and on success it is the number of bytes written. Each case
// returns 0 or kStatusBadValue, and a short capacity leaves the buffer and *size untouched.
int32_t Spatializer::getParamImpl(int id, uint32_t* size, void* value) {
    ALOGD("%s() get parameter %d", "getParamImpl", id);
    if (size == nullptr || value == nullptr) return kStatusBadValue;
    auto* bytes = static_cast<uint8_t*>(value);
    const uint32_t capacity = *size;
    switch (id) {
        case SPATIALIZER_PARAM_SUPPORTED_LEVELS: {
            // One count byte plus one byte per level: 2 levels need 3 bytes.
            const uint32_t needed = kSupportedLevels.size() + 1;
            if (capacity < needed) {
                ALOGE("%s(): Insufficient length %u for SPATIALIZER_PARAM_SUPPORTED_LEVELS!",
                      "getParamImpl", capacity);
                return kStatusBadValue;
            }
            bytes[0] = static_cast<uint8_t>(kSupportedLevels.size());
            for (size_t i = 0; i < kSupportedLevels.size(); i++) {
                bytes[1 + i] = static_cast<uint8_t>(kSupportedLevels[i]);
            }
            *size = needed;
            return 0;
        }
        case SPATIALIZER_PARAM_HEADTRACKING_SUPPORTED:
            if (capacity < 1) {
                ALOGE("%s() Insufficient length %u for SPATIALIZER_PARAM_HEADTRACKING_SUPPORTED!",
                      "getParamImpl", capacity);
                return kStatusBadValue;
            }
            // Head tracking is always reported as supported, as the single byte 1.
            bytes[0] = 1;
            *size = 1;
            return 0;
        case SPATIALIZER_PARAM_SUPPORTED_CHANNEL_MASKS: {
            // 4 × (1 + 3) = 16 bytes: the count 3, then the three masks, in native byte order.
            const uint32_t needed = sizeof(int32_t) * (1 + kSupportedChannelMasks.size());
            if (capacity < needed) {
                ALOGE("%s(): Insufficient length %u for SPATIALIZER_PARAM_SUPPORTED_CHANNEL_MASKS!",
                      "getParamImpl", capacity);
                return kStatusBadValue;
            }
            const int32_t count = static_cast<int32_t>(kSupportedChannelMasks.size());
            memcpy(bytes, &count, sizeof(count));
            memcpy(bytes + sizeof(int32_t), kSupportedChannelMasks.data(),
                   sizeof(int32_t) * kSupportedChannelMasks.size());
            *size = needed;
            return 0;
        }
        case SPATIALIZER_PARAM_SUPPORTED_SPATIALIZATION_MODES: {
            const uint32_t needed = kSupportedModes.size() + 1;
            if (capacity < needed) {
                ALOGE(
                    "%s(): Insufficient length %u for "
                    "SPATIALIZER_PARAM_SUPPORTED_SPATIALIZATION_MODES!",
                    "getParamImpl", capacity);
                return kStatusBadValue;
            }
            bytes[0] = static_cast<uint8_t>(kSupportedModes.size());
            for (size_t i = 0; i < kSupportedModes.size(); i++) {
                bytes[1 + i] = static_cast<uint8_t>(kSupportedModes[i]);
            }
            *size = needed;
            return 0;
        }
        // An unknown id is not an error and *size is left alone. getParams then returns the whole
        // zero-filled capacity as the value.
        default:
            ALOGD("%s() not supported!", "getParamImpl");
            return 0;
    }
}

}  // namespace aidl::obt::effects
