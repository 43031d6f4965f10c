// KorHwEffectContext: the context the hardware chain effect creates for each open instance. It
// ties the chain to the DSP: it registers its pregain observer as effect type 3, creates the
// hardware engine at init and deletes it at release, writes the parameterized-off set, takes the
// offload flag, and hands every output-device list to the DSP driver's process-wide list of
// connected devices before the context base handles the change.
//
// Threads: binder threads, under the effect's instance mutex. Its own log lines are written
// whatever the log level.
#pragma once

#include "helmsic/Export.h"
#include "helmsic/KorEffectContext.h"

namespace aidl::obt::effects {

class HELMSIC_EXPORT KorHwEffectContext : public KorEffectContext {
  public:
    // Pregain observer type of the hardware chain.
    static constexpr int32_t kKorHwEffectType = 3;

    KorHwEffectContext(const Parameter::Common& common, bool processData);
    ~KorHwEffectContext() override;

    // The driver's device list first, then the context's own handling.
    RetCode setOutputDevice(const std::vector<AudioDeviceDescription>& devices) override;
    // Creates the engine, initialises the chain and writes the parameterized-off set. A failure
    // leaves no engine behind and returns ENGINE_FAILURE.
    RetCode init() override;
    // The chain's release, then the engine (and with it the DSP driver) is deleted.
    void release() override;
    // The common parameter `offload`: head-sensor data is taken only while it is set.
    RetCode offload(bool flag);

  private:
    void writeParameterizedOffSet();
};

}  // namespace aidl::obt::effects
