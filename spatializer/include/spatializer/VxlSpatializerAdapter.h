// Adapter over the supplier's spatializer engine (engine 0), an effect implementation of its own
// that the spatializer forwards every command and vendor parameter to. Each spatializer instance
// owns one (see Spatializer.h), so an engine holds the context of one instance only.
//
// Threads: no lock; its owner's instance mutex serialises every call.
#pragma once

#include <aidl/android/hardware/audio/effect/CommandId.h>
#include <aidl/android/hardware/audio/effect/IEffect.h>
#include <aidl/android/hardware/audio/effect/Parameter.h>
#include <android/binder_auto_utils.h>
#include <spatializer/SpatializerTypes.h>

#include <memory>

namespace aidl::obt::effects {

class SpatializerEffectImpl;
class VxlEffectContext;

class TORVANE_EXPORT VxlSpatializerAdapter {
  public:
    using CommandId = ::aidl::android::hardware::audio::effect::CommandId;
    using Parameter = ::aidl::android::hardware::audio::effect::Parameter;
    using Status = ::aidl::android::hardware::audio::effect::IEffect::Status;

    VxlSpatializerAdapter();
    ~VxlSpatializerAdapter();

    // The engine's context; empty when the engine gives none or it is not a VxlEffectContext.
    std::shared_ptr<VxlEffectContext> createContext(const Parameter::Common& common,
                                                    bool processData);
    // Statuses of the engine are dropped: the spatializer goes on whatever the engine says.
    void commandImpl(CommandId id);
    ndk::ScopedAStatus setParameterSpecific(const Parameter::Specific& specific);
    ndk::ScopedAStatus getParameterSpecific(const Parameter::Id& id, Parameter::Specific* specific);
    // Renders `samples` input floats into interleaved stereo. Called on the worker.
    Status effectProcess(float* in, float* out, int samples);
    void release();
    // The engine object, for logs.
    const void* engine() const { return mEngine.get(); }

  private:
    std::shared_ptr<SpatializerEffectImpl> mEngine;
};

}  // namespace aidl::obt::effects
