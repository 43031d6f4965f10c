#pragma once

#include <aidl/android/hardware/audio/effect/Descriptor.h>
#include <aidl/android/media/audio/common/AudioUuid.h>
#include <capture-common/Export.h>
#include <capture-common/PreProcessingEffectType.h>
#include <capture-framework/EffectImpl.h>

#include <memory>
#include <string>

#include "RiruvPreProcessingContext.h"

namespace aidl::android::hardware::audio::effect {

CAPTURE_EXPORT extern const ::aidl::android::media::audio::common::AudioUuid kRiruvImplUuid;
CAPTURE_EXPORT extern const ::aidl::android::media::audio::common::AudioUuid kRiruvTypeUuid;
CAPTURE_EXPORT extern const std::string kRiruvEffectName;
CAPTURE_EXPORT extern const Descriptor kRiruvDescriptor;

// The wind-noise-suppression effect: connects the framework's instance to its context. START
// enables the context (and so creates the encoder), STOP disables it, RESET disables it and empties
// the input queue; the vendor parameter's bytes go to the context in both directions.
class CAPTURE_EXPORT RiruvEffectPreProcessing final : public EffectImpl {
  public:
    explicit RiruvEffectPreProcessing(const ::aidl::android::media::audio::common::AudioUuid& uuid);
    ~RiruvEffectPreProcessing() override;

    ndk::ScopedAStatus getDescriptor(Descriptor* desc) override;
    ndk::ScopedAStatus setParameterSpecific(const Parameter::Specific& specific) override;
    ndk::ScopedAStatus getParameterSpecific(const Parameter::Id& id,
                                            Parameter::Specific* specific) override;
    std::string getEffectName() override;
    std::shared_ptr<EffectContext> createContext(const Parameter::Common& common) override;
    RetCode releaseContext() override;
    IEffect::Status effectProcessImpl(float* in, float* out, int samples) override;
    ndk::ScopedAStatus commandImpl(CommandId id) override;

    std::shared_ptr<RiruvPreProcessingContext> getContext();

  private:
    const Descriptor* mDescriptor = nullptr;
    const std::string* mEffectName = nullptr;
    PreProcessingEffectType mType = PreProcessingEffectType::kOwnEffect;
    std::shared_ptr<RiruvPreProcessingContext> mContext;
};

}  // namespace aidl::android::hardware::audio::effect
