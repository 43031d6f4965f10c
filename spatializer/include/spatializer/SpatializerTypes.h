// Values shared by the spatializer's effect, context and parameters: the engine choice, the
// vendor parameter ids, the switch buffer and the load-time tables.
#pragma once

#include <aidl/android/media/audio/common/AudioUuid.h>

#include <array>
#include <cstddef>
#include <cstdint>

// The plug-in's own classes and data are exported (the plug-in is built with hidden visibility).
#define TORVANE_EXPORT __attribute__((visibility("default")))

namespace aidl::obt::effects {

// The engine that renders: the supplier's spatializer, or the maker's spatial-audio engine
// followed by the maker's sound effect.
enum class SpatializerType : int {
    VEXAL = 0,
    VARNOK = 1,
};

// The other engine of the two.
constexpr SpatializerType otherEngine(SpatializerType type) {
    return type == SpatializerType::VEXAL ? SpatializerType::VARNOK : SpatializerType::VEXAL;
}

// Spatialization levels and modes as the platform's audio types number them, one byte each in a
// parameter reply.
enum class SpatializationLevel : uint8_t { NONE = 0, MULTICHANNEL = 1 };
enum class SpatializationMode : uint8_t { BINAURAL = 0, TRANSAURAL = 1 };

// Vendor parameter ids (the int32 parameter of the legacy parameter record).
enum SpatializerParamId : int32_t {
    SPATIALIZER_PARAM_SUPPORTED_LEVELS = 0,
    SPATIALIZER_PARAM_HEADTRACKING_SUPPORTED = 2,
    SPATIALIZER_PARAM_SUPPORTED_CHANNEL_MASKS = 4,
    SPATIALIZER_PARAM_SUPPORTED_SPATIALIZATION_MODES = 5,
    SPATIALIZER_PARAM_HEADTRACKING_DATA = 6,
    SPATIALIZER_PARAM_NO_OP = 8,
    SPATIALIZER_PARAM_INPUT_CHANNEL_MASK = 0x110,
    SPATIALIZER_PARAM_SPATIALIZER_TYPE = 0x120,
    SPATIALIZER_PARAM_SPEAKER_ROTATION = 0x130,
};

// SET payload: int32 status, uint32 psize, uint32 vsize, int32 id, then the value.
inline constexpr size_t kParamHeaderBytes = 16;
inline constexpr size_t kHeadTrackingValues = 6;
// GET reply: a zeroed 128-byte record, so 112 bytes of value.
inline constexpr size_t kGetReplyBytes = 128;
inline constexpr size_t kGetValueCapacity = kGetReplyBytes - kParamHeaderBytes;

// Payload bytes a SET of `id` needs: the header and the value the id reads.
constexpr size_t setPayloadBytesNeeded(int32_t id) {
    switch (id) {
        case SPATIALIZER_PARAM_HEADTRACKING_DATA:
            return kParamHeaderBytes + kHeadTrackingValues * sizeof(float);
        case SPATIALIZER_PARAM_INPUT_CHANNEL_MASK:
        case SPATIALIZER_PARAM_SPATIALIZER_TYPE:
        case SPATIALIZER_PARAM_SPEAKER_ROTATION:
            return kParamHeaderBytes + sizeof(int32_t);
        default:
            return kParamHeaderBytes;
    }
}

// The switch buffer: the incoming engine's stereo output during an engine switch.
struct SpatializerWorkBuffer {
    uint64_t frameCount;
    float* data;
};
inline constexpr size_t kSwitchBufferBytes = 65536;
inline constexpr size_t kSwitchBufferFrames = kSwitchBufferBytes / sizeof(float) / 2;  // stereo

// The speaker layout every engine is configured with: 7.1.4, 12 channels.
inline constexpr uint32_t kEngineChannelMask = 0x2d63f;

extern TORVANE_EXPORT const std::array<SpatializationLevel, 2> kSupportedLevels;
extern TORVANE_EXPORT const std::array<SpatializationMode, 2> kSupportedModes;
extern TORVANE_EXPORT const std::array<int32_t, 3> kSupportedChannelMasks;

// bb8c97a8-cc6c-11ec-9d64-0242ac120002 and the platform's spatializer type.
extern TORVANE_EXPORT const ::aidl::android::media::audio::common::AudioUuid kSpatializerImplUuid;
extern TORVANE_EXPORT const ::aidl::android::media::audio::common::AudioUuid kSpatializerTypeUuid;

}  // namespace aidl::obt::effects
