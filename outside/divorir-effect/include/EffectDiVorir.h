// The maker's sound effect (stand-in): processes interleaved stereo float in place with a plain
// gain (DiVorirEffectControl.h sets it; 0.5 by default).
//
// getInstance(false) hands out a new effect object of the caller's own; getInstance(true) the one
// object the whole process shares. Either may be none when a test says so. An object holds at most
// one context: createContext replaces it, releaseContext drops it. Processing needs a context.
//
// Threads: an object's calls are serialised by its owner. The counters are process-wide and
// thread-safe.
#pragma once

#include <aidl/android/hardware/audio/effect/IEffect.h>
#include <aidl/android/hardware/audio/effect/Parameter.h>

#include <memory>

namespace aidl::obt::effects {

// What the sound effect keeps of its configuration.
struct DiVorirEffectContext {
    ::aidl::android::hardware::audio::effect::Parameter::Common common;
    bool processData = false;
};

class EffectDiVorir {
  public:
    using Parameter = ::aidl::android::hardware::audio::effect::Parameter;
    using Status = ::aidl::android::hardware::audio::effect::IEffect::Status;

    static std::shared_ptr<EffectDiVorir> getInstance(bool shared);

    EffectDiVorir();
    ~EffectDiVorir();
    EffectDiVorir(const EffectDiVorir&) = delete;
    EffectDiVorir& operator=(const EffectDiVorir&) = delete;

    // Accepts a stereo input layout only; none otherwise.
    std::shared_ptr<DiVorirEffectContext> createContext(const Parameter::Common& common,
                                                        bool processData);
    void releaseContext();
    // `samples` stereo floats; in and out may be the same buffer. {0, samples, samples}, or
    // {-4, 0, 0} without a context and {-22, 0, 0} for a bad argument (nothing written).
    Status effectProcessImpl(float* in, float* out, int samples);

  private:
    std::shared_ptr<DiVorirEffectContext> mContext;
};

}  // namespace aidl::obt::effects
