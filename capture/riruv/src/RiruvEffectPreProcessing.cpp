// Defines the descriptor, UUIDs and name of a pre-processing capture effect and implements the
// framework's per-effect hooks by passing each one, with the current context, to shared capture
// helpers. The instance holds at most one context at a time in mContext. createContext builds it
// from the common parameters, and releaseContext and the destructor drop it. The parameter,
// command and process hooks all read it, and they pass a null pointer when no context exists.
#define LOG_TAG "RiruvEffect_AIDL"

#include "RiruvEffectPreProcessing.h"

#include <android-base/logging.h>
#include <capture-common/EffectPlumbing.h>
#include <capture-common/Uuid.h>

namespace aidl::android::hardware::audio::effect {

using ::aidl::android::media::audio::common::AudioUuid;

const AudioUuid kRiruvImplUuid = capture::parseUuid("7e384a3b-7850-4a64-a097-884250d8a837");
const AudioUuid kRiruvTypeUuid = capture::parseUuid("56d6b082-1a83-455a-84a8-9db3a35cf533");
const std::string kRiruvEffectName = "Riruv Audio capture";
const Descriptor kRiruvDescriptor = capture::makePreProcessingDescriptor(
    kRiruvTypeUuid, kRiruvImplUuid, "Riruv Audio capture", "Varnok Technologies");

// The uuid argument is ignored. The constructor only points the framework's descriptor and name
// fields at the namespace-level constants, which outlive every instance.
RiruvEffectPreProcessing::RiruvEffectPreProcessing(const AudioUuid& /*uuid*/) {
    LOG(DEBUG) << "RiruvEffectPreProcessing";
    // createEffect has compared the UUID already.
    mType = PreProcessingEffectType::kOwnEffect;
    mDescriptor = &kRiruvDescriptor;
    mEffectName = &kRiruvEffectName;
}

RiruvEffectPreProcessing::~RiruvEffectPreProcessing() {
    LOG(DEBUG) << "~RiruvEffectPreProcessing";
    cleanUp();
    mContext.reset();
}

ndk::ScopedAStatus RiruvEffectPreProcessing::getDescriptor(Descriptor* desc) {
    // A null output pointer is refused rather than written through.
    RETURN_IF(desc == nullptr, EX_ILLEGAL_ARGUMENT, "Parameter:nullptr");
    *desc = kRiruvDescriptor;
    return ndk::ScopedAStatus::ok();
}

ndk::ScopedAStatus RiruvEffectPreProcessing::setParameterSpecific(
    const Parameter::Specific& specific) {
    return capture::setVendorParameter(mContext.get(), specific);
}

ndk::ScopedAStatus RiruvEffectPreProcessing::getParameterSpecific(const Parameter::Id& id,
                                                                  Parameter::Specific* specific) {
    return capture::getVendorParameter(mContext.get(), id, specific);
}

std::string RiruvEffectPreProcessing::getEffectName() {
    return kRiruvEffectName;
}

std::shared_ptr<EffectContext> RiruvEffectPreProcessing::createContext(
    const Parameter::Common& common) {
    if (mContext) {
        // Only an open that failed part-way leaves a context behind; its common parameters are
        // not those of this open, so it is replaced rather than reused.
        LOG(DEBUG) << __func__ << " context already exists, replaced";
        mContext.reset();
    }
    mContext = std::make_shared<RiruvPreProcessingContext>(1, common, mType);
    return mContext;
}

RetCode RiruvEffectPreProcessing::releaseContext() {
    mContext.reset();
    return RetCode::SUCCESS;
}

// Returns shared ownership, so a caller's copy keeps the context alive even after releaseContext
// resets mContext.
std::shared_ptr<RiruvPreProcessingContext> RiruvEffectPreProcessing::getContext() {
    return mContext;
}

ndk::ScopedAStatus RiruvEffectPreProcessing::commandImpl(CommandId id) {
    return capture::runCommand(mContext.get(), id);
}

// Called on the worker thread under the instance mutex: no allocation.
IEffect::Status RiruvEffectPreProcessing::effectProcessImpl(float* in, float* /*out*/,
                                                            int samples) {
    LOG(DEBUG) << __func__;
    // Only the input buffer goes to processBlock, so processing works on the input samples and the
    // output buffer is left untouched here.
    return capture::processBlock(mContext.get(), in, samples);
}

}  // namespace aidl::android::hardware::audio::effect
