#define LOG_TAG "UvoEffect_AIDL"

#include "UvoEffectPreProcessing.h"

#include <aidl/android/hardware/audio/effect/DefaultExtension.h>
#include <android-base/logging.h>
#include <capture-common/Formats.h>
#include <capture-common/Uuid.h>

namespace aidl::android::hardware::audio::effect {

using ::aidl::android::media::audio::common::AudioUuid;

namespace {

// Status of a processing step: no context (the null-pointer exception code) and a failed block
// (-ENOSYS).
constexpr int32_t kStatusNoContext = EX_NULL_POINTER;
constexpr int32_t kStatusProcessFailed = STATUS_INVALID_OPERATION;

Descriptor makeDescriptor() {
    Descriptor descriptor;
    descriptor.common.id.type = kUvoTypeUuid;
    descriptor.common.id.uuid = kUvoImplUuid;
    descriptor.common.id.proxy = std::nullopt;
    descriptor.common.flags.type = Flags::Type::PRE_PROC;
    descriptor.common.flags.insert = Flags::Insert::ANY;
    descriptor.common.flags.volume = Flags::Volume::NONE;
    descriptor.common.flags.hwAcceleratorMode = Flags::HardwareAccelerator::NONE;
    descriptor.common.flags.deviceIndication = true;
    descriptor.common.cpuLoad = 0;
    descriptor.common.memoryUsage = 0;
    descriptor.common.name = "UVO Audio capture";
    descriptor.common.implementor = "Pemra Technologies";
    descriptor.capability.range =
        Range::make<Range::vendorExtension>(std::vector<Range::VendorExtensionRange>{});
    return descriptor;
}

}  // namespace

const AudioUuid kUvoImplUuid = capture::parseUuid("7e384a3b-7850-4a64-a097-884250d8a737");
const AudioUuid kUvoTypeUuid = capture::parseUuid("56d6b082-1a83-455a-84a8-9db3a35cf532");
const std::string kUvoEffectName = "UVO Audio capture";
const Descriptor kUvoDescriptor = makeDescriptor();

UvoEffectPreProcessing::UvoEffectPreProcessing(const AudioUuid& uuid) {
    LOG(DEBUG) << "UvoEffectPreProcessing";
    if (capture::uuidEquals(uuid, kUvoImplUuid)) {
        mType = PreProcessingEffectType::kOwnEffect;
        mDescriptor = &kUvoDescriptor;
        mEffectName = &kUvoEffectName;
    }
}

UvoEffectPreProcessing::~UvoEffectPreProcessing() {
    LOG(DEBUG) << "~UvoEffectPreProcessing";
    cleanUp();
    mContext.reset();
}

ndk::ScopedAStatus UvoEffectPreProcessing::getDescriptor(Descriptor* desc) {
    RETURN_IF(desc == nullptr, EX_ILLEGAL_ARGUMENT, "Parameter:nullptr");
    *desc = kUvoDescriptor;
    return ndk::ScopedAStatus::ok();
}

ndk::ScopedAStatus UvoEffectPreProcessing::setParameterSpecific(
    const Parameter::Specific& specific) {
    RETURN_IF(!mContext, EX_NULL_POINTER, "nullContext");
    LOG(DEBUG) << __func__ << " specific " << specific.toString();
    const auto tag = specific.getTag();
    if (tag != Parameter::Specific::vendorEffect) {
        LOG(ERROR) << __func__ << " unsupported tag " << toString(tag);
        return ndk::ScopedAStatus::fromExceptionCodeWithMessage(EX_ILLEGAL_ARGUMENT,
                                                                "specificParamNotSupported");
    }
    std::optional<DefaultExtension> extension;
    const auto& holder = specific.get<Parameter::Specific::vendorEffect>().extension;
    RETURN_IF(holder.getParcelable(&extension) != STATUS_OK, EX_ILLEGAL_ARGUMENT,
              "getParcelableFailed");
    RETURN_IF(!extension.has_value(), EX_ILLEGAL_ARGUMENT, "parcelableNull");
    RETURN_IF(mContext->setParams(extension->bytes) != RetCode::SUCCESS, EX_ILLEGAL_ARGUMENT,
              "paramNotSupported");
    return ndk::ScopedAStatus::ok();
}

ndk::ScopedAStatus UvoEffectPreProcessing::getParameterSpecific(const Parameter::Id& id,
                                                                Parameter::Specific* specific) {
    RETURN_IF(!mContext, EX_NULL_POINTER, "nullContext");
    RETURN_IF(specific == nullptr, EX_ILLEGAL_ARGUMENT, "nullSpecific");
    const auto tag = id.getTag();
    if (tag != Parameter::Id::vendorEffectTag) {
        LOG(ERROR) << __func__ << " unsupported tag: " << toString(tag);
        return ndk::ScopedAStatus::fromExceptionCodeWithMessage(EX_ILLEGAL_ARGUMENT,
                                                                "getParameterSpecific");
    }
    std::optional<DefaultExtension> request;
    const auto& holder = id.get<Parameter::Id::vendorEffectTag>().extension;
    RETURN_IF(holder.getParcelable(&request) != STATUS_OK, EX_ILLEGAL_ARGUMENT,
              "getIdParcelableFailed");
    RETURN_IF(!request.has_value(), EX_ILLEGAL_ARGUMENT, "parcelableIdNull");

    DefaultExtension reply;
    reply.bytes = mContext->getParams(request->bytes);
    VendorExtension extension;
    extension.extension.setParcelable(reply);
    *specific = Parameter::Specific::make<Parameter::Specific::vendorEffect>(std::move(extension));
    return ndk::ScopedAStatus::ok();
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
    LOG(DEBUG) << __func__;
    RETURN_IF(!mContext, EX_NULL_POINTER, "nullContext");
    switch (id) {
        case CommandId::START:
            // A processor that cannot start would refuse every block; the instance stays IDLE.
            RETURN_IF(mContext->enable() != RetCode::SUCCESS, EX_ILLEGAL_STATE, "enableFailed");
            break;
        case CommandId::STOP:
            mContext->disable();
            break;
        case CommandId::RESET:
            mContext->disable();
            mContext->resetBuffer();
            break;
        default:
            LOG(ERROR) << __func__ << " commandId " << toString(id) << " not supported";
            return ndk::ScopedAStatus::fromExceptionCodeWithMessage(EX_ILLEGAL_ARGUMENT,
                                                                    "commandIdNotSupported");
    }
    return ndk::ScopedAStatus::ok();
}

// Called on the worker thread under the instance mutex: no allocation.
IEffect::Status UvoEffectPreProcessing::effectProcessImpl(float* in, float* /*out*/, int samples) {
    LOG(VERBOSE) << __func__;
    if (!mContext) {
        LOG(ERROR) << __func__ << " !mContext nullContext";
        return status(kStatusNoContext, 0, 0);
    }
    if (samples < 0) return status(kStatusProcessFailed, 0, 0);
    const audio_format_t format =
        capture::pcmTypeToAudioFormat(mContext->getCommon().input.base.format.pcm);
    if (mContext->process(in, static_cast<size_t>(samples) * sizeof(float), format)) {
        return status(STATUS_OK, samples, samples);
    }
    return status(kStatusProcessFailed, 0, 0);
}

}  // namespace aidl::android::hardware::audio::effect
