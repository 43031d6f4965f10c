// Entry points of libcaprion, resolved by name by the platform's effect factory.
#define LOG_TAG "UvoEffect_AIDL"

#include <android-base/logging.h>
#include <android/binder_interface_utils.h>
#include <capture-common/Uuid.h>

#include "UvoEffectPreProcessing.h"

using ::aidl::android::hardware::audio::effect::Descriptor;
using ::aidl::android::hardware::audio::effect::IEffect;
using ::aidl::android::hardware::audio::effect::kUvoDescriptor;
using ::aidl::android::hardware::audio::effect::kUvoImplUuid;
using ::aidl::android::hardware::audio::effect::UvoEffectPreProcessing;
using ::aidl::android::media::audio::common::AudioUuid;

// The UUID is checked before the output pointer, so a null UUID is logged as "null" and rejected
// even when instanceSpp is valid.
extern "C" __attribute__((visibility("default"))) binder_exception_t createEffect(
    const AudioUuid* uuid, std::shared_ptr<IEffect>* instanceSpp) {
    LOG(DEBUG) << "createEffect";
    // Only the implementation UUID is accepted; the type UUID is refused here.
    if (uuid == nullptr || !capture::uuidEquals(*uuid, kUvoImplUuid)) {
        LOG(ERROR) << "createEffect"
                   << " uuid "
                   << (uuid == nullptr ? std::string("null") : capture::uuidToString(*uuid))
                   << " not supported";
        return EX_ILLEGAL_ARGUMENT;
    }
    if (instanceSpp == nullptr) {
        LOG(ERROR) << "createEffect"
                   << " invalid input parameter!";
        return EX_ILLEGAL_ARGUMENT;
    }
    *instanceSpp = ndk::SharedRefBase::make<UvoEffectPreProcessing>(*uuid);
    LOG(DEBUG) << " instance " << instanceSpp->get() << " created";
    return EX_NONE;
}

// The UUID is logged before any check, and a null UUID is printed as "null" instead of being
// dereferenced.
extern "C" __attribute__((visibility("default"))) binder_exception_t queryEffect(
    const AudioUuid* uuid, Descriptor* descriptor) {
    LOG(DEBUG) << "queryEffect"
               << " " << (uuid == nullptr ? std::string("null") : capture::uuidToString(*uuid));
    // A wrong UUID and a null descriptor pointer both give the same error and the same log line.
    if (uuid == nullptr || !capture::uuidEquals(*uuid, kUvoImplUuid) || descriptor == nullptr) {
        LOG(ERROR) << "queryEffect"
                   << " uuid not supported";
        return EX_ILLEGAL_ARGUMENT;
    }
    LOG(DEBUG) << " Uvo Audio effect descriptor";
    *descriptor = kUvoDescriptor;
    return EX_NONE;
}

// The UUID comes by reference, so there is no null case to handle, and the result is only the
// comparison with the implementation UUID.
extern "C" __attribute__((visibility("default"))) bool isPreProcessingUuidSupported(
    const AudioUuid& uuid) {
    return capture::uuidEquals(uuid, kUvoImplUuid);
}
