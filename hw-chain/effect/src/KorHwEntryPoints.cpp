// Entry points of libhelmsic, resolved by name by the platform's effect factory.
#define LOG_TAG "AHAL_VxlKorHwEffectImpl"

#include <android/binder_interface_utils.h>
#include <log/log.h>
#include <vxl-context/VxlLog.h>

#include "helmsic/KorHwEffectImpl.h"
#include "helmsic/KorHwUuid.h"

namespace {

// True only for a non-null uuid equal to the implementation uuid. Both entry points check this
// before their output pointer, so an unknown uuid is refused even when the output is null.
bool isImplementationUuid(const ::aidl::android::media::audio::common::AudioUuid* uuid) {
    return uuid != nullptr && *uuid == ::aidl::obt::effects::korHwImplementationUuid();
}

}  // namespace

using ::aidl::android::hardware::audio::effect::Descriptor;
using ::aidl::android::hardware::audio::effect::IEffect;
using ::aidl::android::media::audio::common::AudioUuid;
using ::aidl::obt::effects::KorHwEffectImpl;

// Makes a new instance on each call. The uuid is checked first, then the output pointer, and
// nothing is written on either refusal.
extern "C" binder_exception_t createEffect(const AudioUuid* uuid,
                                           std::shared_ptr<IEffect>* instanceSpp) {
    if (!isImplementationUuid(uuid)) {
        ALOGE("%s(): uuid is not supported", __func__);
        return EX_ILLEGAL_ARGUMENT;
    }
    if (instanceSpp == nullptr) {
        ALOGE("%s(): invalid input parameter!", __func__);
        return EX_ILLEGAL_ARGUMENT;
    }
    *instanceSpp = ndk::SharedRefBase::make<KorHwEffectImpl>();
    VXL_LOGD("%s(): instance %p is created", __func__, instanceSpp->get());
    return EX_NONE;
}

// Copies the static descriptor, the same one getDescriptor returns, without making an instance.
extern "C" binder_exception_t queryEffect(const AudioUuid* uuid, Descriptor* descriptor) {
    if (!isImplementationUuid(uuid)) {
        ALOGE("%s(): uuid is not supported", __func__);
        return EX_ILLEGAL_ARGUMENT;
    }
    // A null output would be written through; the factory gets a refusal instead.
    if (descriptor == nullptr) {
        ALOGE("%s(): invalid input parameter!", __func__);
        return EX_ILLEGAL_ARGUMENT;
    }
    *descriptor = KorHwEffectImpl::kDescriptor;
    return EX_NONE;
}
