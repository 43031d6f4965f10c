// The supplier's spatializer engine (stand-in): an effect implementation whose context is a
// VxlEffectContext over a recording processing engine.
//
// Rendering rule: each output frame is the mean of the input frame's channels times a gain (1 by
// default, VexalSpatializerControl.h), the same on left and right; the input's channel count is
// that of the context's common parameters. Commands drive the context (START enables, STOP
// disables, RESET resets); vendor parameters are recorded; a GET is left as the caller built it
// unless a test gives a reply of its own.
//
// The framework and context base classes come from the plug-in that loads this library.
// Threads: the owner serialises every call of an engine object.
#pragma once

#include <effect-impl/EffectImpl.h>

#include <memory>
#include <string>

namespace aidl::obt::effects {

class VxlEffectContext;

class SpatializerEffectImpl : public EffectImpl {
  public:
    SpatializerEffectImpl();
    ~SpatializerEffectImpl() override;

    ndk::ScopedAStatus getDescriptor(Descriptor* out) override;
    ndk::ScopedAStatus setParameterSpecific(const Parameter::Specific& specific) override;
    ndk::ScopedAStatus getParameterSpecific(const Parameter::Id& id,
                                            Parameter::Specific* specific) override;
    std::string getEffectName() override;
    std::shared_ptr<EffectContext> createContext(const Parameter::Common& common,
                                                 bool processData) override;
    RetCode releaseContext() override;
    IEffect::Status effectProcessImpl(float* in, float* out, int samples) override;
    ndk::ScopedAStatus commandImpl(CommandId id) override;

  private:
    std::shared_ptr<VxlEffectContext> mContext;
};

}  // namespace aidl::obt::effects
