// An engine that accepts everything and records nothing, for benchmarks and fuzzing. getParam
// fills exactly the room it is given, so a caller that offers more room than it has is caught
// by AddressSanitizer.
#pragma once

#include <vxl-context/IEffectVxl.h>

#include <cstring>

namespace vxltest {

class NullEngine : public vexal::IEffectVxl {
  public:
    int init() override { return 0; }
    bool isOffload() const override { return true; }
    int process(audio_buffer_t*, audio_buffer_t*) override { return 0; }
    int setBypass(bool bypass) override {
        mBypass = bypass;
        return 0;
    }
    int setEnabled(bool) override { return 0; }
    int setAudioMode(audio_mode_t) override { return 0; }
    int setDevice(audio_devices_t) override { return 0; }
    int setConfig(const buffer_config_t&, const buffer_config_t&) override { return 0; }
    int setParam(audio_devices_t, int, const int*, int) override { return 0; }
    int setHTParam(int, const void*, unsigned long) override { return 0; }
    int getParam(audio_devices_t, int, int* values, int* count) override {
        if (*count > 0) memset(values, 'v', static_cast<size_t>(*count) * sizeof(int));
        return 0;
    }
    int commitChangedParams(audio_devices_t) override { return 0; }
    int commitAllParams(audio_devices_t) override { return 0; }
    int setMonoSpeaker(bool) override { return 0; }
    int setPreferredOffType(vexal::KexOffType) override { return 0; }

    bool bypass() const { return mBypass; }

  private:
    bool mBypass = false;
};

}  // namespace vxltest
