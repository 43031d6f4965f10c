// The descriptor, its UUIDs and the supported-value tables, built when the library is loaded
// (this file's statics are initialised in the order they are defined).
#include <aidl/android/hardware/audio/effect/Range.h>
#include <spatializer/Spatializer.h>

namespace aidl::obt::effects {

using ::aidl::android::hardware::audio::effect::Capability;
using ::aidl::android::hardware::audio::effect::Flags;
using ::aidl::android::hardware::audio::effect::Range;
using ::aidl::android::hardware::audio::effect::VendorExtension;
using ::aidl::android::media::audio::common::AudioUuid;

// Implementation UUID, which makeDescriptor puts in id.uuid; the type UUID below goes in id.type.
const AudioUuid kSpatializerImplUuid = {
    static_cast<int32_t>(0xBB8C97A8), 0xCC6C, 0x11EC, 0x9D64, {0x02, 0x42, 0xAC, 0x12, 0x00, 0x02}};
const AudioUuid kSpatializerTypeUuid = {static_cast<int32_t>(0xCCD4CF09),
                                        static_cast<int32_t>(0xA79D),
                                        0x46C2,
                                        static_cast<int32_t>(0x9AAE),
                                        {0x06, 0xA1, 0x69, 0x8D, 0x6C, 0x8F}};

// Levels that getParamImpl reports for SPATIALIZER_PARAM_SUPPORTED_LEVELS. Each is written as one
// byte after a count byte, so adding an entry lengthens that reply by one byte.
const std::array<SpatializationLevel, 2> kSupportedLevels = {SpatializationLevel::NONE,
                                                             SpatializationLevel::MULTICHANNEL};
// Modes for SPATIALIZER_PARAM_SUPPORTED_SPATIALIZATION_MODES, in the same count-then-bytes layout
// as the levels.
const std::array<SpatializationMode, 2> kSupportedModes = {SpatializationMode::BINAURAL,
                                                           SpatializationMode::TRANSAURAL};
// Each mask is written as an int32 after an int32 count, so three masks make a 16-byte reply.
const std::array<int32_t, 3> kSupportedChannelMasks = {0x3f, 0x63f, 0x2d63f};  // 5.1, 7.1, 7.1.4

// makeDescriptor reads this name while kDescriptor is initialised, so it must stay defined above
// kDescriptor in this file.
const std::string Spatializer::kSpatializerName = "kaSpatializer";

namespace {

Spatializer::Descriptor makeDescriptor() {
    Spatializer::Descriptor descriptor;
    descriptor.common.id.type = kSpatializerTypeUuid;
    descriptor.common.id.uuid = kSpatializerImplUuid;
    descriptor.common.flags.type = Flags::Type::INSERT;
    // The effect asks to be placed first among the insert effects.
    descriptor.common.flags.insert = Flags::Insert::FIRST;
    descriptor.common.flags.volume = Flags::Volume::IND;
    descriptor.common.flags.hwAcceleratorMode = Flags::HardwareAccelerator::NONE;
    descriptor.common.flags.offloadIndication = false;
    // deviceIndication and audioModeIndication ask the framework to tell the effect about device
    // and audio-mode changes.
    descriptor.common.flags.deviceIndication = true;
    descriptor.common.flags.audioModeIndication = true;
    descriptor.common.cpuLoad = 0;
    descriptor.common.memoryUsage = 0;
    descriptor.common.name = Spatializer::kSpatializerName;
    descriptor.common.implementor = "Varnok Bsp Audio";
    descriptor.capability.vendorExtension = VendorExtension{};
    // No vendor ranges are declared: the range is the vendorExtension alternative holding an empty
    // list.
    descriptor.capability.range =
        Range::make<Range::vendorExtension>(std::vector<Range::VendorExtensionRange>{});
    return descriptor;
}

}  // namespace

// Built once, at load, from the UUIDs and the name above.
const Spatializer::Descriptor Spatializer::kDescriptor = makeDescriptor();

}  // namespace aidl::obt::effects
