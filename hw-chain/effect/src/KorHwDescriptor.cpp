// What libhelmsic builds when it is loaded: the effect's identity, name and descriptor.
#include <aidl/android/hardware/audio/effect/Flags.h>

#include "helmsic/KorHwEffectImpl.h"
#include "helmsic/KorHwUuid.h"
#include "vexal/DspDriver.h"

namespace aidl::obt::effects {

using ::aidl::android::hardware::audio::effect::Flags;
using ::aidl::android::media::audio::common::AudioUuid;

namespace {

AudioUuid makeUuid(uint32_t timeLow, uint16_t timeMid, uint16_t timeHiAndVersion, uint16_t clockSeq,
                   std::vector<uint8_t> node) {
    AudioUuid uuid;
    uuid.timeLow = static_cast<int32_t>(timeLow);
    uuid.timeMid = timeMid;
    uuid.timeHiAndVersion = timeHiAndVersion;
    uuid.clockSeq = clockSeq;
    uuid.node = std::move(node);
    return uuid;
}

EffectImpl::Descriptor makeDescriptor() {
    EffectImpl::Descriptor descriptor;
    descriptor.common.id.type = korHwTypeUuid();
    descriptor.common.id.uuid = korHwImplementationUuid();
    descriptor.common.id.proxy = std::nullopt;
    descriptor.common.flags.type = Flags::Type::INSERT;
    descriptor.common.flags.insert = Flags::Insert::FIRST;
    descriptor.common.flags.volume = Flags::Volume::IND;
    descriptor.common.flags.hwAcceleratorMode = Flags::HardwareAccelerator::TUNNEL;
    descriptor.common.flags.offloadIndication = true;
    descriptor.common.flags.deviceIndication = true;
    descriptor.common.flags.audioModeIndication = true;
    descriptor.common.cpuLoad = 0;
    descriptor.common.memoryUsage = 0;
    descriptor.common.name = KorHwEffectImpl::kEffectName;
    descriptor.common.implementor = "Vexal Laboratories";
    // capability: an empty VINTF extension holder and the default (empty vendor) range.
    return descriptor;
}

}  // namespace

// The driver registers its DSP session under the same UUID: one definition serves both.
const AudioUuid& korHwImplementationUuid() { return vexal::korHwImplementationUuid(); }

const AudioUuid& korHwTypeUuid() {
    static const AudioUuid kUuid =
        makeUuid(0xFA81DBDE, 0x588B, 0x11ED, 0x9B6A, {0x02, 0x42, 0xAC, 0x12, 0x00, 0x02});
    return kUuid;
}

// Defined in this order in one file: the descriptor reads the name.
const std::string KorHwEffectImpl::kEffectName = "KOR_offload";
const EffectImpl::Descriptor KorHwEffectImpl::kDescriptor = makeDescriptor();

}  // namespace aidl::obt::effects
