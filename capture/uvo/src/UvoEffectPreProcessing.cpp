// Connects the framework's effect instance to one UvoPreProcessingContext and passes every
// parameter, command and sample block to the capture helpers together with that context.
// createContext builds a new context for each open, and releaseContext or the destructor drops it.
// Every forwarding method passes mContext.get(), so it passes null while no context exists.
#define LOG_TAG "UvoEffect_AIDL"

#include "UvoEffectPreProcessing.h"

#include <android-base/logging.h>
#include <capture-common/EffectPlumbing.h>
#include <capture-common/Uuid.h>

namespace aidl::android::hardware::audio::effect {

using ::aidl::android::media::audio::common::AudioUuid;

// The constructor, createEffect and queryEffect each compare a requested UUID with this
// implementation UUID, while the type UUID only goes into the descriptor.
const AudioUuid kUvoImplUuid = capture::parseUuid("7e384a3b-7850-4a64-a097-884250d8a737");
const AudioUuid kUvoTypeUuid = capture::parseUuid("56d6b082-1a83-455a-84a8-9db3a35cf532");
const std::string kUvoEffectName = "UVO Audio capture";
const Descriptor kUvoDescriptor = capture::makePreProcessingDescriptor(
    kUvoTypeUuid, kUvoImplUuid, "UVO Audio capture", "Pemra Technologies");

// Only a matching UUID sets mDescriptor and mEffectName; for any other UUID both stay null and
// mType keeps its default of kOwnEffect.
UvoEffectPreProcessing::UvoEffectPreProcessing(const AudioUuid& uuid) {
    LOG(DEBUG) << "UvoEffectPreProcessing";
    if (capture::uuidEquals(uuid, kUvoImplUuid)) {
        mType = PreProcessingEffectType::kOwnEffect;
        mDescriptor = &kUvoDescriptor;
        mEffectName = &kUvoEffectName;
    }
}

// cleanUp, from EffectImpl, runs while mContext still exists, and the context is dropped only
// after it.
UvoEffectPreProcessing::~UvoEffectPreProcessing() {
    LOG(DEBUG) << "~UvoEffectPreProcessing";
    cleanUp();
    mContext.reset();
}

// The reply is always the static descriptor, even when the constructor left mDescriptor null.
ndk::ScopedAStatus UvoEffectPreProcessing::getDescriptor(Descriptor* desc) {
    RETURN_IF(desc == nullptr, EX_ILLEGAL_ARGUMENT, "Parameter:nullptr");
    *desc = kUvoDescriptor;
    return ndk::ScopedAStatus::ok();
}

ndk::ScopedAStatus UvoEffectPreProcessing::setParameterSpecific(
    const Parameter::Specific& specific) {
    return capture::setVendorParameter(mContext.get(), specific);
}

ndk::ScopedAStatus UvoEffectPreProcessing::getParameterSpecific(const Parameter::Id& id,
                                                                Parameter::Specific* specific) {
    return capture::getVendorParameter(mContext.get(), id, specific);
}

std::string UvoEffectPreProcessing::getEffectName() {
    return kUvoEffectName;
}

std::shared_ptr<EffectContext> UvoEffectPreProcessing::createContext(
    const Parameter::Common& common) {
    if (mContext) {
        // Only an open that failed part-way leaves a context behind; its common parameters are
        // not those of this open, so it is replaced rather than reused.
        LOG(DEBUG) << __func__ << " context already exists, replaced";
        mContext.reset();
    }
    // A status depth of 1 is passed to the context, and mType is the value the constructor chose.
    mContext = std::make_shared<UvoPreProcessingContext>(1, common, mType);
    return mContext;
}

RetCode UvoEffectPreProcessing::releaseContext() {
    mContext.reset();
    return RetCode::SUCCESS;
}

std::shared_ptr<UvoPreProcessingContext> UvoEffectPreProcessing::getContext() {
    return mContext;
}

ndk::ScopedAStatus UvoEffectPreProcessing::commandImpl(CommandId id) {
    // START, STOP and RESET reach the context through runCommand, which is how the class comment's
    // enable and disable mapping is carried out.
    return capture::runCommand(mContext.get(), id);
}

// Called on the worker thread under the instance mutex: no allocation.
IEffect::Status UvoEffectPreProcessing::effectProcessImpl(float* in, float* /*out*/, int samples) {
    // Samples are processed in place in `in`, and `out` is never written here, so the framework
    // must read the result back from the input buffer.
    LOG(VERBOSE) << __func__;
    return capture::processBlock(mContext.get(), in, samples);
}

}  // namespace aidl::android::hardware::audio::effect
