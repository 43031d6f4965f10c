#pragma once

#include <aidl/android/hardware/audio/effect/Descriptor.h>
#include <aidl/android/media/audio/common/AudioUuid.h>
#include <capture-common/Export.h>
#include <capture-common/PreProcessingEffectType.h>
#include <capture-framework/EffectImpl.h>

#include <memory>
#include <string>

#include "UvoPreProcessingContext.h"

namespace aidl::android::hardware::audio::effect {

CAPTURE_EXPORT extern const ::aidl::android::media::audio::common::AudioUuid kUvoImplUuid;
CAPTURE_EXPORT extern const ::aidl::android::media::audio::common::AudioUuid kUvoTypeUuid;
CAPTURE_EXPORT extern const std::string kUvoEffectName;
CAPTURE_EXPORT extern const Descriptor kUvoDescriptor;

// The immersive-capture effect: connects the framework's instance to its context. START enables
// the context (and so starts the encoder), STOP disables it, RESET disables it and empties the
// input queue; the vendor parameter's bytes go to the context in both directions.
class CAPTURE_EXPORT UvoEffectPreProcessing final : public EffectImpl {
  public:
    explicit UvoEffectPreProcessing(const ::aidl::android::media::audio::common::AudioUuid& uuid);
    ~UvoEffectPreProcessing() override;

    ndk::ScopedAStatus getDescriptor(Descriptor* desc) override;
    ndk::ScopedAStatus setParameterSpecific(const Parameter::Specific& specific) override;
    ndk::ScopedAStatus getParameterSpecific(const Parameter::Id& id,
                                            Parameter::Specific* specific) override;
    std::string getEffectName() override;
    std::shared_ptr<EffectContext> createContext(const Parameter::Common& common) override;
    RetCode releaseContext() override;
    IEffect::Status effectProcessImpl(float* in, float* out, int samples) override;
    ndk::ScopedAStatus commandImpl(CommandId id) override;

    std::shared_ptr<UvoPreProcessingContext> getContext();

  private:
    const Descriptor* mDescriptor = nullptr;
    const std::string* mEffectName = nullptr;
    PreProcessingEffectType mType = PreProcessingEffectType::kOwnEffect;
    std::shared_ptr<UvoPreProcessingContext> mContext;
};

}  // namespace aidl::android::hardware::audio::effect
