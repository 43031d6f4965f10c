// Entry points of libventaro, resolved by name by the platform's effect factory.
#define LOG_TAG "RiruvEffect_AIDL"

#include <android-base/logging.h>
#include <android/binder_interface_utils.h>
#include <capture-common/Uuid.h>

#include "RiruvEffectPreProcessing.h"

using ::aidl::android::hardware::audio::effect::Descriptor;
using ::aidl::android::hardware::audio::effect::IEffect;
using ::aidl::android::hardware::audio::effect::kRiruvDescriptor;
using ::aidl::android::hardware::audio::effect::kRiruvImplUuid;
using ::aidl::android::hardware::audio::effect::RiruvEffectPreProcessing;
using ::aidl::android::media::audio::common::AudioUuid;

// Checks run in order: null uuid, uuid match, then null output. A wrong uuid is therefore reported
// even when the output is null. Every failure returns EX_ILLEGAL_ARGUMENT and leaves *instanceSpp
// unassigned.
extern "C" __attribute__((visibility("default"))) binder_exception_t createEffect(
    const AudioUuid* uuid, std::shared_ptr<IEffect>* instanceSpp) {
    LOG(DEBUG) << "createEffect";
    if (uuid == nullptr) {
        LOG(ERROR) << "createEffect"
                   << " uuid is nullptr";
        return EX_ILLEGAL_ARGUMENT;
    }
    // Any UUID other than kRiruvImplUuid is refused, the effect's type UUID included.
    if (!capture::uuidEquals(*uuid, kRiruvImplUuid)) {
        LOG(ERROR) << "createEffect"
                   << " uuid " << capture::uuidToString(*uuid) << " not supported";
        return EX_ILLEGAL_ARGUMENT;
    }
    if (instanceSpp == nullptr) {
        LOG(ERROR) << "createEffect"
                   << " invalid input parameter!";
        return EX_ILLEGAL_ARGUMENT;
    }
    *instanceSpp = ndk::SharedRefBase::make<RiruvEffectPreProcessing>(*uuid);
    LOG(DEBUG) << "createEffect"
               << " instance " << instanceSpp->get() << " created";
    return EX_NONE;
}

// Answers with a copy of the fixed descriptor. A null argument or any other UUID, the type UUID
// among them, gives EX_ILLEGAL_ARGUMENT and leaves *descriptor unchanged.
extern "C" __attribute__((visibility("default"))) binder_exception_t queryEffect(
    const AudioUuid* uuid, Descriptor* descriptor) {
    // The UUID is logged before it is checked, so a null one is printed as text rather than
    // dereferenced.
    LOG(DEBUG) << "queryEffect"
               << " " << (uuid == nullptr ? std::string("null") : capture::uuidToString(*uuid));
    if (uuid == nullptr || !capture::uuidEquals(*uuid, kRiruvImplUuid) || descriptor == nullptr) {
        LOG(ERROR) << "queryEffect"
                   << " uuid not supported";
        return EX_ILLEGAL_ARGUMENT;
    }
    LOG(DEBUG) << " Riruv Audio effect descriptor";
    *descriptor = kRiruvDescriptor;
    return EX_NONE;
}

// Takes a reference, so there is no null case; true only for the implementation UUID.
extern "C" __attribute__((visibility("default"))) bool isPreProcessingUuidSupported(
    const AudioUuid& uuid) {
    return capture::uuidEquals(uuid, kRiruvImplUuid);
}
