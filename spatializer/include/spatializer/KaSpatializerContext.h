// The spatializer's per-instance context: the maker's spatial-audio engine with its two data
// files, the switch buffer, the engine this instance renders with and where it stands in an engine
// switch, and the hand-over of device and configuration changes to the supplier engine's context.
//
// Threads: no lock of its own. Every call comes under the owning effect's instance mutex, from
// binder threads (parameters, devices, commands) or from the instance's worker (process, the
// switch state).
#pragma once

#include <DivorirSAWrapper.h>
#include <aidl/android/media/audio/common/AudioConfig.h>
#include <effect-impl/EffectContext.h>
#include <spatializer/EngineSwitch.h>
#include <spatializer/SpatializerTypes.h>

#include <memory>
#include <vector>

namespace aidl::obt::effects {

class VxlEffectContext;

class TORVANE_EXPORT KaSpatializerContext : public EffectContext {
  public:
    using AudioConfig = ::aidl::android::media::audio::common::AudioConfig;

    // Fixed device paths of the engine's data files (resolved under the device root).
    static constexpr const char* kModelFile = "/vendor/etc/hrtf5c.bin";
    static constexpr const char* kSpeakerConfigFile = "/odm/etc/audio/kasoundsa_spk_config.bin";

    // Device type codes the engine takes.
    static constexpr unsigned kDeviceSpeaker = 2;
    static constexpr unsigned kDeviceBluetooth = 128;

    KaSpatializerContext(const Parameter::Common& common, bool processData);
    ~KaSpatializerContext() override;

    // Whether the effect can render these common parameters: stereo output and an input of at
    // least two channels, each a channel mask.
    static bool isSupportedLayout(const Parameter::Common& common);

    RetCode createKaSpatializerModule(const Parameter::Common& common);
    // Configures the engine when the input configuration changed.
    RetCode setConfig(const Parameter::Common& common);
    static bool hasProcessConfigChanged(const AudioConfig& a, const AudioConfig& b);

    // Refuses layouts the effect cannot render; otherwise takes the new parameters, reconfigures
    // the engine and passes them on to the supplier engine's context.
    RetCode setCommon(const Parameter::Common& common) override;
    RetCode setOutputDevice(const std::vector<AudioDeviceDescription>& devices) override;
    std::vector<AudioDeviceDescription> getOutputDevice() override;
    RetCode updateEffectForDevice();
    static bool isSpeaker(const AudioDeviceDescription& device);
    static bool isHeadset(const AudioDeviceDescription& device);
    static bool isBluetooth(const AudioDeviceDescription& device);

    // Renders `samples` input floats to stereo with the spatial-audio engine. Called on the worker:
    // no allocation. {-3, 0, 0} for unusable channel counts or without an engine (nothing written).
    IEffect::Status process(float* in, float* out, int samples);

    RetCode enable();
    RetCode disable();
    RetCode reset() { return RetCode::SUCCESS; }
    int32_t getState() const { return mState; }
    void setState(int32_t state) { mState = state; }

    // SET ids of the context (head-tracking data, channel mask, rotation). Payload too short for
    // its id: ILLEGAL_PARAMETER, nothing read.
    RetCode setParams(const std::vector<uint8_t>& payload);

    void setVxlContext(std::shared_ptr<VxlEffectContext> context) {
        mVxlContext = std::move(context);
    }
    const std::shared_ptr<VxlEffectContext>& getVxlContext() const { return mVxlContext; }
    SpatializerType getEffectImplenter() const { return mEffectImplenter; }
    void setEffectImplenter(SpatializerType type) { mEffectImplenter = type; }
    // Null when the engine could not be created.
    SpatializerWorkBuffer* getSwitchBuffer() const { return mSwitchBuffer; }
    bool hasEngine() const { return mDivorirSA != nullptr; }
    // Where this instance stands in an engine switch. Worker only.
    EngineSwitch& engineSwitch() { return mEngineSwitch; }

    static constexpr int32_t kStateIdle = 0;
    static constexpr int32_t kStateActive = 2;

  private:
    void freeModule();

    SpatializerWorkBuffer* mSwitchBuffer = nullptr;
    SpatializerType mEffectImplenter = SpatializerType::VARNOK;
    int32_t mState = kStateIdle;
    DivorirSpatialAudio::DivorirSAWrapper* mDivorirSA = nullptr;
    std::vector<AudioDeviceDescription> mOutputDevices;
    std::shared_ptr<VxlEffectContext> mVxlContext;
    AudioConfig mInputConfig;
    EngineSwitch mEngineSwitch;
};

}  // namespace aidl::obt::effects
