// The engine a processing-chain context drives: vexal::IEffectVxl.
//
// The context owns no processing of its own; it turns framework and vendor parameters into calls
// of this interface. The derived context creates the engine, stores it in the context's mEngine
// before init() and deletes it after release().
//
// Threads: binder threads and the callback threads of the pregain synchroniser and the media
// service call the engine. The context lock is held around setEnabled, setBypass, setAudioMode,
// setDevice, isOffload in a device change, setConfig, getParam and the groups of setParam and
// commitChangedParams; setHTParam, setMonoSpeaker, setPreferredOffType and the parameterized-off
// defaults are called without it, so an engine keeps what those reach safe on its own.
#pragma once

#include <system/audio.h>
#include <system/audio_effect.h>

#include <cstddef>
#include <cstdint>

namespace vexal {

// Processing-parameter code: four ASCII characters, the first in the lowest byte; a
// three-character code has a zero high byte ("preg" is 0x67657270, "ver" is 0x00726576).
template <size_t N>
constexpr int32_t paramCode(const char (&text)[N]) {
    static_assert(N == 4 || N == 5, "a parameter code has three or four characters");
    uint32_t code = 0;
    for (size_t i = 0; i + 1 < N; ++i)
        code |= static_cast<uint32_t>(static_cast<uint8_t>(text[i])) << (8 * i);
    return static_cast<int32_t>(code);
}

// Device keys of the engine's parameter sets besides the output-device classes.
inline constexpr audio_devices_t kGlobalParamSet = 0x40000000u;  // applies to every class
inline constexpr audio_devices_t kParamOffSet = 0u;              // the parameterized-off set

// How the DSP effect is switched off.
enum class KexOffType : int32_t {
    HARD_BYPASS = 0,
    PARAMETERIZED_OFF = 1,
    SKIP_HARD_BYPASS = 2,  // asked for by EFFECT_PARAM_SKIP_HARD_BYPASS
};

// Ids of setHTParam.
inline constexpr int kHtParamEnable = 512;       // one int32, 0 or 1
inline constexpr int kHtParamOrientation = 513;  // three int32: yaw, pitch, roll in 1/128 degree
inline constexpr int kHtParamBinauralContent = 514;  // one int32, 0 or 1

// Results are int statuses, 0 meaning success, unless stated.
class IEffectVxl {
  public:
    virtual ~IEffectVxl() = default;

    // 0 when the engine is ready; otherwise the context's init fails.
    virtual int init() = 0;
    // The engine runs on the DSP.
    virtual bool isOffload() const = 0;
    // 0 when the frames were processed.
    virtual int process(audio_buffer_t* in, audio_buffer_t* out) = 0;
    // The combined bypass: requested, by device or by pregain.
    virtual int setBypass(bool bypass) = 0;
    virtual int setEnabled(bool enabled) = 0;
    virtual int setAudioMode(audio_mode_t mode) = 0;
    // An output-device class (0x1 for the earpiece of an engine that is not offloaded).
    virtual int setDevice(audio_devices_t device) = 0;
    // 0 when accepted; otherwise the context keeps its previous configuration.
    virtual int setConfig(const buffer_config_t& in, const buffer_config_t& out) = 0;
    // Stores `count` values of `code` in the set of `device` and marks them changed.
    virtual int setParam(audio_devices_t device, int code, const int* values, int count) = 0;
    virtual int setHTParam(int id, const void* data, unsigned long length) = 0;
    // `count`: in, the room in int32 words; out, the words written.
    virtual int getParam(audio_devices_t device, int code, int* values, int* count) = 0;
    // Sends every changed parameter of the set of `device` to the processing.
    virtual int commitChangedParams(audio_devices_t device) = 0;
    // Sends every parameter of the set of `device`.
    virtual int commitAllParams(audio_devices_t device) = 0;
    // Called when the context's io handle changes.
    virtual int clear() { return 0; }
    virtual int setMonoSpeaker(bool mono) = 0;
    virtual int setPreferredOffType(KexOffType type) = 0;
};

}  // namespace vexal
