// KorEffectContext: the context of the supplier's processing chain in libhelmsic.
//
// On top of the context base it adds the chain's own vendor parameters, the queries that go to the
// supplier's media service (tuning lists, selected tunings, processing parameters, profile and
// preset names, the tuning-file version), the gating of parameter sets by content processing and
// by the volume feature, the service's parameter-update pass, the binaural-content flag and the
// head-orientation feed, which turns the head sensor's rotation vector into a filtered, re-centred
// orientation for the engine.
//
// Threads and locks (the base's rule applies):
//  - Binder threads, serialised by the instance mutex, call every operation. The service calls
//    updateEffectParams on a thread of its own.
//  - mLock guards the engine's parameter groups and everything the service thread reads: the
//    gates, the audio flags, the binaural flag, the system-gain flag and the stored input
//    configuration. The binaural check and updateContentProcEnabled run with mLock held, from
//    binder threads as from the service's, so their read-compare-write of the flags is never
//    lost to a concurrent pass.
//  - The head-orientation filter (mIht*, mHtMode, mHtOrientation) is touched only by binder
//    threads; its engine calls go to values the DSP driver keeps atomic, so they run without
//    mLock. The sensor path allocates nothing.
#pragma once

#include <iht.h>
#include <vxl-context/VxlEffectContext.h>

#include <cstdint>
#include <memory>

#include "helmsic/Export.h"

namespace aidl::obt::effects {

class HELMSIC_EXPORT KorEffectContext : public VxlEffectContext {
  public:
    // Vendor parameter ids. Sets are matched on the whole id, gets on its low byte (bits 16-31
    // then carry a port or an index).
    enum : int32_t {
        EFFECT_PARAM_SET_VALUES = 0,
        EFFECT_PARAM_TUNING = 1,
        EFFECT_PARAM_TUNING_LEN = 2,
        EFFECT_PARAM_SELECTED_TUNING = 4,
        EFFECT_PARAM_CPKP_VALUES = 5,
        EFFECT_PARAM_PROFILE_NAME = 6,
        EFFECT_PARAM_TUNING_VERSION = 7,
        EFFECT_PARAM_IEQ_PRESET_NAME = 8,
        EFFECT_PARAM_HT_MODE = 9,
        EFFECT_PARAM_SKIP_HARD_BYPASS = 19,
        EFFECT_PARAM_SET_AUDIO_FLAG = 21,
        EFFECT_PARAM_HT_EN = 512,
        EFFECT_PARAM_HT_HEAD_SENSOR = 515,
        EFFECT_PARAM_IHT_MAN_REC_TRG = 516,
    };

    // Client type of this chain at the media service.
    static constexpr int kQvsClientType = 7;
    // Audio-flag bits: 0x4000 and 0x8000 each switch content processing off; 0x8000 also rules
    // out binaural content.
    static constexpr int32_t kFlagsContentProcOff = 0xC000;
    static constexpr int32_t kFlagBinauralCapable = 0x4000;
    static constexpr int32_t kFlagNeverBinaural = 0x8000;
    // The head-orientation filter's configuration: 50 samples a second, linear ramps.
    static constexpr uint64_t kIhtRate = 50;
    static constexpr uint64_t kIhtLinearRamp = 1;

    KorEffectContext(const Parameter::Common& common, bool processData);
    // Frees the head-orientation filter if release() did not.
    ~KorEffectContext() override;

    RetCode setOutputDevice(const std::vector<AudioDeviceDescription>& devices) override;
    RetCode init() override;
    // The base's release, then the head-orientation filter is closed.
    void release() override;
    // The service's parameter-update pass (service thread; holds mLock throughout).
    int updateEffectParams() override;
    bool connectVexalService() override;
    int setParamImpl(int id, uint32_t size, void* value) override;
    int getParamImpl(int id, uint32_t* size, void* value) override;
    // The base's configuration (its status not used), then the binaural check; always 0.
    int setConfig(const Parameter::Common& common) override;

    // Set handlers; `value` holds `size` bytes.
    int setParamValues(void* value, uint32_t size);
    int setSelectedTuningDevice(void* value, uint32_t size);
    int setKorParameter(void* value, uint32_t size);
    int setAudioFlags(void* value, uint32_t size);
    // Re-evaluates the binaural-content flag and tells the engine when it changes. Takes mLock.
    void updateInputFormat();
    // Applies the content-processing gates to the engine's sets; `force` re-sends them even when
    // the combined gate did not change. mLock held. -19 without a service object.
    int updateContentProcEnabled(bool force);

    // Get handlers: `*size` is the room at `value` on entry, the bytes written on return. A reply
    // that does not fit the room is refused (-22), never written past it.
    int getTuningList(int32_t id, uint32_t* size, void* value);
    int getTuningListLen(int32_t id, uint32_t* size, void* value);
    int getSelectedTuningDevice(int32_t id, uint32_t* size, void* value);
    int getKorParameter(int32_t id, uint32_t* size, void* value);
    int getProfileName(int32_t id, uint32_t* size, void* value);
    int getTuningVersion(uint32_t* size, void* value);
    int getIeqPresetName(int32_t id, uint32_t* size, void* value);

    // Head-orientation filter. openIht makes the memory and handle once and resets the filter;
    // closeIht frees both (the engine is not told).
    int openIht();
    void closeIht();
    // Filter history cleared, parameters restored, orientation zero and sent. 0 while closed.
    int resetIhtConfig();
    // One sample of three float degrees (yaw, pitch, roll) through the filter into
    // mHtOrientation. -22 for another length, a closed filter or an angle that is not finite or
    // out of range. Binder threads; no allocation.
    int setYprDegree(const void* ypr, unsigned long length);

  protected:
    // mLock held by the caller.
    void updateInputFormatLocked();

    bool mIsContentProcEnabled = true;
    bool mIsQvsContentProcEnabled = true;
    bool mIsFlagContentProcEnabled = true;
    int32_t mAudioFlags = 0;
    bool mIsVexalVolumeEnabled = true;
    bool mIsSystemGainOn = false;
    int32_t mHtMode = 0;
    int32_t mIsBinauralContent = 0;
    iht_config mIhtConfig = {kIhtRate, kIhtLinearRamp};
    iht_handle* mIhtHandle = nullptr;
    void* mIhtMemory = nullptr;
    int32_t mHtOrientation[3] = {0, 0, 0};

  private:
    // Makes sure of the service for a handler: -19 when it cannot be reached, else 0 with
    // *service set; an empty one (connected, yet no service object) makes the handler answer 0
    // and do nothing.
    int connectedService(std::shared_ptr<vexal::QvsHal>* service);
    // Closes the filter and frees its memory, without a log line.
    void freeIht();
    int setHtMode(void* value, uint32_t size);
    int setHtEnable(void* value, uint32_t size);
    int setHeadSensor(void* value, uint32_t size);
    int setSkipHardBypass();
    int getHtMode(uint32_t* size, void* value);
};

}  // namespace aidl::obt::effects
