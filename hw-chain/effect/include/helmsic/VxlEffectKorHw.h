// The hardware chain's engine: processes no audio itself. It keeps three flags (enabled, bypassed,
// in a call), asks the DSP driver to be on exactly when enabled and not bypassed, and forwards
// everything else to the driver, which it obtains from the driver factory and owns.
//
// The bypass flag stands for two reasons: a bypass the context asked for and a call. Entering a
// call sets it; leaving the call leaves it set until the context next calls setBypass(false), as
// it does with every output-device change.
//
// Threads: no lock of its own. The context calls the state setters, setConfig, getParam and the
// parameter groups under its lock; the head-tracking, mono-speaker and off-type calls come
// without it and reach only what the driver keeps safe itself (its lock and atomic values).
#pragma once

#include <vxl-context/IEffectVxl.h>

#include "helmsic/Export.h"

namespace vexal {

class DspDriver;

class HELMSIC_EXPORT VxlEffectKorHw : public IEffectVxl {
  public:
    // Obtains a new driver from the factory (its looper thread starts at once).
    VxlEffectKorHw();
    // Deletes the driver: its looper stops, its DSP session ends, the library is closed.
    ~VxlEffectKorHw() override;
    VxlEffectKorHw(const VxlEffectKorHw&) = delete;
    VxlEffectKorHw& operator=(const VxlEffectKorHw&) = delete;

    // The driver's init: 0, or -19 when the DSP session cannot be registered.
    int init() override;
    bool isOffload() const override { return true; }
    // Nothing is processed on the main processor: always -61.
    int process(audio_buffer_t* in, audio_buffer_t* out) override;
    int setBypass(bool bypass) override;
    int setEnabled(bool enabled) override;
    // Modes 2 (in call) and 3 (in communication) are a call. Always 0.
    int setAudioMode(audio_mode_t mode) override;
    int setDevice(audio_devices_t device) override;
    int setConfig(const buffer_config_t& in, const buffer_config_t& out) override;
    int setParam(audio_devices_t device, int code, const int* values, int count) override;
    int setHTParam(int id, const void* data, unsigned long length) override;
    int getParam(audio_devices_t device, int code, int* values, int* count) override;
    int commitChangedParams(audio_devices_t device) override;
    int commitAllParams(audio_devices_t device) override;
    int setMonoSpeaker(bool mono) override;
    int setPreferredOffType(KexOffType type) override;

    // The shared step of the state setters: a call forces the bypass, then the driver is asked
    // to be on exactly when enabled and not bypassed.
    int updateEnabled();

  private:
    bool mBypassed = false;
    bool mEnabled = false;
    bool mInCall = false;
    DspDriver* mDriver = nullptr;
};

}  // namespace vexal
