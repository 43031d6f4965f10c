// What the two capture effects do alike between the framework's instance and their context: the
// descriptor, the vendor parameter's bytes in both directions, START/STOP/RESET and the handing of
// a block to the context. Header-only: it sits on the effect framework, which each plug-in carries
// in its own copy.
#pragma once

#include <aidl/android/hardware/audio/effect/DefaultExtension.h>
#include <aidl/android/hardware/audio/effect/Descriptor.h>
#include <android-base/logging.h>
#include <capture-common/Formats.h>
#include <capture-common/Uuid.h>
#include <capture-framework/EffectImpl.h>

#include <memory>
#include <optional>
#include <vector>

namespace capture {

namespace effect = ::aidl::android::hardware::audio::effect;

// Status of a processing step: no context (the null-pointer exception code) and a failed block
// (-ENOSYS).
constexpr int32_t kStatusNoContext = EX_NULL_POINTER;
constexpr int32_t kStatusProcessFailed = STATUS_INVALID_OPERATION;

inline effect::Descriptor makePreProcessingDescriptor(const AudioUuid& type, const AudioUuid& uuid,
                                                      const char* name, const char* implementor) {
    using effect::Flags;
    using effect::Range;
    effect::Descriptor descriptor;
    descriptor.common.id.type = type;
    descriptor.common.id.uuid = uuid;
    descriptor.common.id.proxy = std::nullopt;
    descriptor.common.flags.type = Flags::Type::PRE_PROC;
    descriptor.common.flags.insert = Flags::Insert::ANY;
    descriptor.common.flags.volume = Flags::Volume::NONE;
    descriptor.common.flags.hwAcceleratorMode = Flags::HardwareAccelerator::NONE;
    descriptor.common.flags.deviceIndication = true;
    descriptor.common.cpuLoad = 0;
    descriptor.common.memoryUsage = 0;
    descriptor.common.name = name;
    descriptor.common.implementor = implementor;
    descriptor.capability.range =
        Range::make<Range::vendorExtension>(std::vector<Range::VendorExtensionRange>{});
    return descriptor;
}

// The vendor parameter's record goes to `context.setParams`.
template <typename Context>
ndk::ScopedAStatus setVendorParameter(Context* context,
                                      const effect::Parameter::Specific& specific) {
    using effect::Parameter;
    RETURN_IF(context == nullptr, EX_NULL_POINTER, "nullContext");
    LOG(DEBUG) << "setParameterSpecific specific " << specific.toString();
    const auto tag = specific.getTag();
    if (tag != Parameter::Specific::vendorEffect) {
        LOG(ERROR) << "setParameterSpecific unsupported tag " << toString(tag);
        return ndk::ScopedAStatus::fromExceptionCodeWithMessage(EX_ILLEGAL_ARGUMENT,
                                                                "specificParamNotSupported");
    }
    std::optional<effect::DefaultExtension> extension;
    const auto& holder = specific.get<Parameter::Specific::vendorEffect>().extension;
    RETURN_IF(holder.getParcelable(&extension) != STATUS_OK, EX_ILLEGAL_ARGUMENT,
              "getParcelableFailed");
    RETURN_IF(!extension.has_value(), EX_ILLEGAL_ARGUMENT, "parcelableNull");
    RETURN_IF(context->setParams(extension->bytes) != effect::RetCode::SUCCESS, EX_ILLEGAL_ARGUMENT,
              "paramNotSupported");
    return ndk::ScopedAStatus::ok();
}

// The vendor parameter's request goes to `context.getParams`; its reply comes back as a vendor
// extension.
template <typename Context>
ndk::ScopedAStatus getVendorParameter(const Context* context, const effect::Parameter::Id& id,
                                      effect::Parameter::Specific* specific) {
    using effect::Parameter;
    RETURN_IF(context == nullptr, EX_NULL_POINTER, "nullContext");
    RETURN_IF(specific == nullptr, EX_ILLEGAL_ARGUMENT, "nullSpecific");
    const auto tag = id.getTag();
    if (tag != Parameter::Id::vendorEffectTag) {
        LOG(ERROR) << "getParameterSpecific unsupported tag: " << toString(tag);
        return ndk::ScopedAStatus::fromExceptionCodeWithMessage(EX_ILLEGAL_ARGUMENT,
                                                                "getParameterSpecific");
    }
    std::optional<effect::DefaultExtension> request;
    const auto& holder = id.get<Parameter::Id::vendorEffectTag>().extension;
    RETURN_IF(holder.getParcelable(&request) != STATUS_OK, EX_ILLEGAL_ARGUMENT,
              "getIdParcelableFailed");
    RETURN_IF(!request.has_value(), EX_ILLEGAL_ARGUMENT, "parcelableIdNull");

    effect::DefaultExtension reply;
    reply.bytes = context->getParams(request->bytes);
    effect::VendorExtension extension;
    extension.extension.setParcelable(reply);
    *specific = Parameter::Specific::make<Parameter::Specific::vendorEffect>(std::move(extension));
    return ndk::ScopedAStatus::ok();
}

// START enables the context, STOP disables it, RESET disables it and empties the input queue.
template <typename Context>
ndk::ScopedAStatus runCommand(Context* context, effect::CommandId id) {
    using effect::CommandId;
    LOG(DEBUG) << "commandImpl";
    RETURN_IF(context == nullptr, EX_NULL_POINTER, "nullContext");
    switch (id) {
        case CommandId::START:
            // A context that cannot start would refuse every block; the instance stays IDLE.
            RETURN_IF(context->enable() != effect::RetCode::SUCCESS, EX_ILLEGAL_STATE,
                      "enableFailed");
            break;
        case CommandId::STOP:
            context->disable();
            break;
        case CommandId::RESET:
            context->disable();
            context->resetBuffer();
            break;
        default:
            LOG(ERROR) << "commandImpl commandId " << toString(id) << " not supported";
            return ndk::ScopedAStatus::fromExceptionCodeWithMessage(EX_ILLEGAL_ARGUMENT,
                                                                    "commandIdNotSupported");
    }
    return ndk::ScopedAStatus::ok();
}

// One block, processed in place by the context. Called on the worker thread under the instance
// mutex: no allocation.
template <typename Context>
effect::IEffect::Status processBlock(Context* context, float* in, int samples) {
    using effect::EffectImpl;
    if (context == nullptr) {
        LOG(ERROR) << "effectProcessImpl !mContext nullContext";
        return EffectImpl::status(kStatusNoContext, 0, 0);
    }
    if (samples < 0) return EffectImpl::status(kStatusProcessFailed, 0, 0);
    const audio_format_t format = pcmTypeToAudioFormat(context->getCommon().input.base.format.pcm);
    if (context->process(in, static_cast<size_t>(samples) * sizeof(float), format)) {
        return EffectImpl::status(STATUS_OK, samples, samples);
    }
    return EffectImpl::status(kStatusProcessFailed, 0, 0);
}

}  // namespace capture
