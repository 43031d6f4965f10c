// Vendor parameter records come from the client as raw bytes. Every record, sent as a set and as
// a get through the effect's specific-parameter calls, is answered without a read or write
// outside it, and a reply is never longer than its request.
#include <aidl/android/hardware/audio/effect/DefaultExtension.h>
#include <aidl/android/hardware/audio/effect/VendorExtension.h>
#include <android-base/logging.h>
#include <obtgefar/GefChainControl.h>
#include <qvshal/QvsHalControl.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "FloatCommon.h"
#include "helmsic/KorHwEffectImpl.h"

namespace {

using ::aidl::android::hardware::audio::effect::DefaultExtension;
using ::aidl::android::hardware::audio::effect::IEffect;
using ::aidl::android::hardware::audio::effect::Parameter;
using ::aidl::android::hardware::audio::effect::VendorExtension;
using ::aidl::android::media::audio::common::AudioDeviceDescription;
using ::aidl::android::media::audio::common::AudioDeviceType;
using ::aidl::obt::effects::KorHwEffectImpl;

// A fresh instance now and then, so the caches that random device keys create stay small.
constexpr int kInputsPerInstance = 4096;

std::shared_ptr<KorHwEffectImpl> openEffect() {
    auto effect = ndk::SharedRefBase::make<KorHwEffectImpl>();
    IEffect::OpenEffectReturn ret;
    if (!effect->open(helmsic_test::floatCommon(), std::nullopt, &ret).isOk()) std::abort();
    AudioDeviceDescription speaker;
    speaker.type = AudioDeviceType::OUT_SPEAKER;
    effect->setParameter(Parameter::make<Parameter::deviceDescription>(
        std::vector<AudioDeviceDescription>{speaker}));
    effect->setParameter(Parameter::make<Parameter::offload>(true));
    return effect;
}

VendorExtension vendor(const std::vector<uint8_t>& bytes) {
    DefaultExtension extension;
    extension.bytes = bytes;
    VendorExtension v;
    v.extension.setParcelable(extension);
    return v;
}

}  // namespace

// Bad records are logged by design; a run of a million inputs keeps stderr quiet.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    android::base::SetMinimumLogSeverity(android::base::FATAL);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Never destroyed: an instance closed by the exit handlers would outlive the platform's own
    // statics that its queues unregister from.
    static auto* holder = new std::shared_ptr<KorHwEffectImpl>();
    std::shared_ptr<KorHwEffectImpl>& effect = *holder;
    static int inputs = 0;
    if (!effect || ++inputs % kInputsPerInstance == 0) {
        if (effect) effect->close();
        gefchain_reset();
        vexal::qvshal_control::reset();
        effect = openEffect();
    }
    const std::vector<uint8_t> record(data, data + size);
    effect->setParameter(Parameter::make<Parameter::specific>(
        Parameter::Specific::make<Parameter::Specific::vendorEffect>(vendor(record))));

    Parameter::Specific reply;
    const auto id = Parameter::Id::make<Parameter::Id::vendorEffectTag>(vendor(record));
    if (effect->getParameterSpecific(id, &reply).isOk()) {
        std::optional<DefaultExtension> bytes;
        if (reply.get<Parameter::Specific::vendorEffect>().extension.getParcelable(&bytes) !=
                STATUS_OK ||
            !bytes || bytes->bytes.size() > record.size()) {
            std::abort();
        }
    }
    // The stand-ins keep what they were sent; forget it so a long run stays small.
    vexal::qvshal_control::clearCalls();
    if (gefchain_call_count() > 1024) gefchain_reset();
    return 0;
}
