// A plug-in with the three AIDL entry points and one effect, for the host's tests.

#include <aidl/android/hardware/audio/effect/Descriptor.h>
#include <aidl/android/hardware/audio/effect/IEffect.h>
#include <android/binder_status.h>

#include <memory>

using ::aidl::android::hardware::audio::effect::Descriptor;
using ::aidl::android::hardware::audio::effect::Flags;
using ::aidl::android::hardware::audio::effect::IEffect;
using ::aidl::android::media::audio::common::AudioUuid;

namespace {

// Only timeLow varies between the UUIDs this makes; every other field is fixed, so the two
// constants below differ in timeLow alone.
AudioUuid makeUuid(int32_t timeLow) {
    AudioUuid uuid;
    uuid.timeLow = timeLow;
    uuid.timeMid = 0x2222;
    uuid.timeHiAndVersion = 0x3333;
    uuid.clockSeq = 0x4444;
    uuid.node = {0x55, 0x55, 0x66, 0x66, 0x77, 0x77};
    return uuid;
}

const AudioUuid kImplementationUuid = makeUuid(0x11111111);
// The literal lies above the int32_t range, so it is cast to fit the parameter and arrives as a
// negative timeLow.
const AudioUuid kTypeUuid = makeUuid(static_cast<int32_t>(0xfedcba98));

}  // namespace

// Every request is refused, so this library never produces an effect instance and can only
// describe one.
extern "C" __attribute__((visibility("default"))) binder_exception_t createEffect(
    const AudioUuid*, std::shared_ptr<IEffect>*) {
    return EX_UNSUPPORTED_OPERATION;
}

extern "C" __attribute__((visibility("default"))) binder_exception_t queryEffect(
    const AudioUuid* in_impl_uuid, Descriptor* _aidl_return) {
    // The null check comes before the dereference; a null UUID, any UUID but kImplementationUuid
    // or a null output all give EX_ILLEGAL_ARGUMENT and leave *_aidl_return untouched.
    if (in_impl_uuid == nullptr || *in_impl_uuid != kImplementationUuid ||
        _aidl_return == nullptr) {
        return EX_ILLEGAL_ARGUMENT;
    }
    // Built in a local and copied out whole, so the caller's Descriptor is written only on
    // success.
    Descriptor descriptor;
    descriptor.common.id.type = kTypeUuid;
    descriptor.common.id.uuid = kImplementationUuid;
    descriptor.common.flags.type = Flags::Type::PRE_PROC;
    descriptor.common.flags.insert = Flags::Insert::FIRST;
    descriptor.common.flags.deviceIndication = true;
    descriptor.common.flags.bypass = true;
    descriptor.common.name = "FakeEcho";
    descriptor.common.implementor = "Effect Host Tests";
    *_aidl_return = descriptor;
    return EX_NONE;
}

// Success for any handle, even an empty one, since createEffect never hands one out.
extern "C" __attribute__((visibility("default"))) binder_exception_t destroyEffect(
    const std::shared_ptr<IEffect>&) {
    return EX_NONE;
}
