// A library that exports queryEffect but not the other two entry points.

#include <aidl/android/hardware/audio/effect/Descriptor.h>
#include <android/binder_status.h>

extern "C" __attribute__((visibility("default"))) binder_exception_t queryEffect(
    const ::aidl::android::media::audio::common::AudioUuid*,
    ::aidl::android::hardware::audio::effect::Descriptor*) {
    return EX_ILLEGAL_ARGUMENT;
}
