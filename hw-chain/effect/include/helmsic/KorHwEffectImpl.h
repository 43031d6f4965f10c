// The IEffect service object of libhelmsic: the playback effect whose processing runs in the
// audio DSP. Its descriptor declares tunnel mode, so open gives it no data queues and no worker.
// It maps START, STOP and RESET onto the context, takes the offload flag itself and carries the
// vendor parameter record to and from the context.
//
// Threads: binder threads only. The framework holds mImplMutex around commandImpl, the specific
// parameter calls and the context's creation and release; the offload branch of setParameter
// takes it itself.
#pragma once

#include <effect-impl/EffectImpl.h>

#include <memory>
#include <string>

#include "helmsic/Export.h"

namespace aidl::obt::effects {

class KorHwEffectContext;

class HELMSIC_EXPORT KorHwEffectImpl final : public EffectImpl {
  public:
    static const Descriptor kDescriptor;
    static const std::string kEffectName;  // "KOR_offload"

    KorHwEffectImpl();
    // Stops and closes an instance that is still open, so its context and engine go with it.
    ~KorHwEffectImpl() override;

    ndk::ScopedAStatus getDescriptor(Descriptor* desc) override;
    // The offload flag goes to the context here; every other tag to the framework.
    ndk::ScopedAStatus setParameter(const Parameter& param) override;
    ndk::ScopedAStatus setParameterSpecific(const Parameter::Specific& specific) override;
    ndk::ScopedAStatus getParameterSpecific(const Parameter::Id& id,
                                            Parameter::Specific* specific) override;
    std::string getEffectName() override;
    std::shared_ptr<EffectContext> createContext(const Parameter::Common& common,
                                                 bool processData) override;
    RetCode releaseContext() override;
    ndk::ScopedAStatus commandImpl(CommandId id) override;

  private:
    // The context as its own type; null without one. Called with mImplMutex held.
    KorHwEffectContext* context() const;
};

}  // namespace aidl::obt::effects

// Entry points the platform's effect factory resolves by name. Both accept only the
// implementation UUID and answer -3 (EX_ILLEGAL_ARGUMENT) otherwise, or for a null output.
extern "C" HELMSIC_EXPORT binder_exception_t
createEffect(const ::aidl::android::media::audio::common::AudioUuid* uuid,
             std::shared_ptr<::aidl::android::hardware::audio::effect::IEffect>* instanceSpp);
extern "C" HELMSIC_EXPORT binder_exception_t
queryEffect(const ::aidl::android::media::audio::common::AudioUuid* uuid,
            ::aidl::android::hardware::audio::effect::Descriptor* descriptor);
