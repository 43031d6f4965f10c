// Adapter over the maker's sound effect, which engine 1 runs in place on the spatial-audio
// engine's stereo output. Each spatializer instance owns one (see Spatializer.h).
//
// Threads: no lock; its owner's instance mutex serialises every call (binder threads for the
// context, the worker for effectProcess).
#pragma once

#include <EffectDiVorir.h>
#include <aidl/android/hardware/audio/effect/Parameter.h>
#include <spatializer/SpatializerTypes.h>

#include <memory>

namespace aidl::obt::effects {

class TORVANE_EXPORT DiVorirAdapter {
  public:
    using Parameter = ::aidl::android::hardware::audio::effect::Parameter;
    using Status = ::aidl::android::hardware::audio::effect::IEffect::Status;

    DiVorirAdapter();
    ~DiVorirAdapter();

    // Fetches the sound effect again and prepares it for stereo input (the copy of `common` gets
    // a stereo input layout). Empty when there is no sound effect.
    std::shared_ptr<DiVorirEffectContext> createContext(const Parameter::Common& common,
                                                        bool processData);
    // In place on `samples` stereo floats. {-4, 0, 0} without a sound effect (nothing written).
    Status effectProcess(float* in, float* out, int samples);
    void release();
    // The sound effect object, for logs.
    const void* effect() const { return mEffect.get(); }

  private:
    std::shared_ptr<EffectDiVorir> mEffect;
};

}  // namespace aidl::obt::effects
