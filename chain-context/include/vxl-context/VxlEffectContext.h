// VxlEffectContext: the effect context of the supplier's processing-chain effects.
//
// It sits between an IEffect instance of the framework and an engine (vexal::IEffectVxl): it turns
// common parameters, output devices, audio mode and commands into engine calls, keeps the legacy
// buffer configurations, decides when the engine is bypassed, keeps the link to the supplier's
// media service and the pregain observer, and parses the vendor parameter record.
//
// Ownership. The context always lives in a shared pointer. The derived class creates the engine,
// stores it in mEngine before init() and deletes it after release(). The three callback objects
// (pregain handler, service client, death recipient) are held by the context and by the outside
// libraries; they refer back to the context weakly, so a context that is dropped without release()
// is still destroyed, and its destructor then takes its client and observer back from the service
// and the synchroniser. A callback that finds the context gone does nothing.
//
// Threads. Binder threads call the operations, serialised by the instance mutex. The pregain
// synchroniser (setPregain) and the media service (updateEffectParams, handleServiceDeath) call
// back on their own threads.
//
// Locking rule, for this class and every derived context:
//  - mLock guards the engine against the callback threads. Take it around every engine call that
//    changes the enabled, bypass or call state, every configuration call, the version read and
//    every group of setParam/commitChangedParams. Members that a callback thread reads (the bypass
//    flags, mPregain, mCurrentDevice, mQvs and the other service members) are written under it.
//  - mLock is not recursive: code that holds it calls nothing that takes it again.
//  - Service queries (getValue, getStoredParams, setKorParameter, ...) may be made under mLock.
//  - Calls that can wait for a callback in flight are never made under mLock: connecting to the
//    service (connectVexalService), registering or unregistering the client, linking or unlinking
//    the death recipient, adding or removing the pregain observer. release() follows this: it
//    takes the service members out under mLock and unregisters after dropping it, so an update
//    waiting for mLock finishes instead of deadlocking the release.
//  - release() marks the context released under mLock. After that the base makes no engine call,
//    and a derived callback (updateEffectParams) must not either: take mLock, then return when
//    isReleasedLocked() is true (mQvs is empty by then, too). The engine can then be deleted
//    after release() returns, without mLock. A released context connects and registers nothing
//    again.
//  - A callback may hold the last reference to a context that was dropped without release(); the
//    destructor then runs on that callback's thread, which both outside libraries allow.
#pragma once

#include <effect-impl/EffectContext.h>
#include <effect-impl/EffectTypes.h>
#include <korparamstorage/KorParamCache.h>
#include <qvshal/QvsHal.h>
#include <system/audio.h>
#include <system/audio_effect.h>
#include <vxl-context/IEffectVxl.h>
#include <vxlpreg/PregainSynchronizer.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace aidl::obt::effects {

// Vendor parameter ids the base handles itself; derived contexts handle theirs first.
inline constexpr int EFFECT_PARAM_VERSION = 3;      // get; matched on the low byte of the id
inline constexpr int EFFECT_PARAM_SET_BYPASS = 18;  // set; int32, non-zero requests a bypass
inline constexpr int EFFECT_PARAM_IO_HANDLE = 20;   // set; int32, the new io handle

class VxlEffectContext : public EffectContext,
                         public std::enable_shared_from_this<VxlEffectContext> {
  public:
    // Output-device classes: the keys of the engine's per-device parameter sets.
    static constexpr int32_t kDeviceSpeaker = 0x2;
    static constexpr int32_t kDeviceWiredHeadphone = 0x8;
    static constexpr int32_t kDeviceBluetooth = 0x80;
    static constexpr int32_t kDeviceHdmi = 0x400;  // also the class of an unknown device
    static constexpr int32_t kDeviceUsb = 0x4000;
    static constexpr int32_t kDeviceRemoteSubmix = 0x8000;
    static constexpr int32_t kBypassedDeviceClasses = kDeviceHdmi | kDeviceRemoteSubmix;
    static constexpr audio_devices_t kLegacyEarpiece = 0x1;

    // Values of mState: init() moves it from uninitialised to initialised, enable() on to active
    // and disable() back; nothing returns it to uninitialised.
    enum ContextState : int32_t {
        kStateUninitialised = 0,
        kStateInitialised = 1,
        kStateActive = 2,
    };

    // Pregain below this (in the synchroniser's units) bypasses the engine.
    static constexpr int32_t kTinyPregainThreshold = -830;

    // The stored parameter sets the service hands out: one cache per device key.
    using ParamStore = ::vexal::KorParamCaches;

    // The pregain synchroniser's handler: forwards each pregain to the context.
    class VxlEffectPregainHandler : public ::android::PregainHandler {
      public:
        explicit VxlEffectPregainHandler(std::weak_ptr<VxlEffectContext> context);
        ~VxlEffectPregainHandler() override;
        // On the synchroniser's thread.
        int handlePregainChange(uint32_t size, void* data) override;

      private:
        const std::weak_ptr<VxlEffectContext> mEffectContext;
    };

    // The media-service client: a parameter change of the service runs updateEffectParams().
    class VxlEffectCallback : public ::vexal::IQvsHalClient {
      public:
        explicit VxlEffectCallback(std::weak_ptr<VxlEffectContext> context);
        ~VxlEffectCallback() override;
        // On a service thread. The bytes are not read.
        void onKorParamUpdate(const std::vector<uint8_t>& bytes) override;

      private:
        const std::weak_ptr<VxlEffectContext> mEffectContext;
    };

    // The media service's death notice: ends the process (handleServiceDeath).
    class QvsDeathRecipient : public ::vexal::IQvsHalDeathRecipient {
      public:
        explicit QvsDeathRecipient(std::weak_ptr<VxlEffectContext> context);
        ~QvsDeathRecipient() override;
        // On a service thread; takes no lock.
        void onBinderDied() override;

      private:
        const std::weak_ptr<VxlEffectContext> mEffectContext;
    };

    VxlEffectContext(const Parameter::Common& common, bool processData);
    // Does not call release(); a context still registered takes its client and observer back.
    ~VxlEffectContext() override;

    // Framework operations. setOutputDevice maps the first device to its class, bypasses the
    // engine for HDMI and remote submix, tells the engine and (once connected) the service.
    RetCode setOutputDevice(const std::vector<AudioDeviceDescription>& devices) override;
    RetCode setAudioMode(const AudioMode& mode) override;
    RetCode setCommon(const Parameter::Common& common) override;

    // Engine state: enable needs init (initialised), disable needs enable (active); both give
    // ENGINE_FAILURE otherwise or when the engine refuses.
    virtual RetCode enable();
    virtual RetCode disable();
    // Gives the engine its configuration again (once initialised) and empties the input queue.
    virtual RetCode reset();
    // A legacy effect_param_t record: 12-byte header (status, psize = 4, vsize), the id, then
    // vsize value bytes. ILLEGAL_PARAMETER for a malformed record or a refused parameter.
    virtual RetCode setParams(std::vector<uint8_t>& record);
    // The reply to a get request in the same framing: the status field carries the handler's
    // result and vsize the bytes of value written. A malformed request comes back unchanged.
    virtual std::vector<uint8_t> getParams(std::vector<uint8_t> request);
    // `samples` counts floats. {-3,0,0} for bad buffers or configuration, {-5,0,0} when not active
    // or the engine fails.
    virtual IEffect::Status process(float* in, float* out, int samples);
    // Engine init, configuration, pregain observer; initialised. ENGINE_FAILURE when either fails.
    virtual RetCode init();
    // Unregisters from the service and the synchroniser; no engine call is made afterwards.
    virtual void release();
    // Logs and ends the process with exit status 1.
    [[noreturn]] virtual void handleServiceDeath();
    // The service's parameters changed (service thread). The base does nothing and returns 0.
    virtual int updateEffectParams();
    // Makes the service link (a derived client through connectVexalService(client, type)).
    // Called on binder threads without mLock while mIsQvsConnected is clear.
    virtual bool connectVexalService() = 0;
    // Set handler of one vendor parameter: 0, -2 for an unknown id, -22 for a bad value.
    // `value` holds `size` bytes.
    virtual int setParamImpl(int id, uint32_t size, void* value);
    // Get handler: `*size` is the room at `value` in bytes on entry, the bytes written on return.
    virtual int getParamImpl(int id, uint32_t* size, void* value);
    // Converts the common parameters to legacy configurations and gives changed ones to the
    // engine; 0 or the failing status (nothing stored then).
    virtual int setConfig(const Parameter::Common& common);

    // Registers `client` (of client type `type`) and the death recipient with the service,
    // creating the service object on first use. False when the service cannot be reached (the
    // next caller tries again). Binder threads, without mLock. An override of
    // connectVexalService() hides this overload: call it as VxlEffectContext::connectVexalService.
    bool connectVexalService(std::shared_ptr<::vexal::IQvsHalClient>& client, int type);
    // (Re-)registers this context's pregain observer under mIoId, for effect types 0, 2 and 3.
    // Binder threads, without mLock.
    void addPregainObserver();
    // One int32 pregain: bypasses the engine below the tiny-volume threshold (when the
    // load-time property allows it) and writes "preg" to the global set. -22 for another size.
    int setPregain(uint32_t size, void* data);
    // Reads the service's stored parameter sets; the caller holds mLock and a service object.
    int getStoredParams(bool flag, int& token, ParamStore& store);
    // EFFECT_PARAM_SET_BYPASS: one int32, non-zero requests a bypass. -22 for a short value.
    int setBypass(void* value, uint32_t size);
    // The context's offload flag matches the engine's.
    bool isEffectActive();
    // Rate, channels or format changed where the new mask marks them, or the frame count.
    static bool hasProcessConfigChanged(const buffer_config_t& stored, const buffer_config_t& next);
    // The engine's version text ("ver" of the global set); `count` in and out in int32 words.
    int getVersion(int* values, int* count);

    // The class of a legacy output-device mask: the first row whose bits the mask has.
    static int32_t deviceClass(audio_devices_t mask);

    // Read once when the library is loaded from "ro.vendor.vexal.kor_bypassed_on_tiny_volume".
    static const bool kBypassKorOnTinyVolume;

  protected:
    // True once release() has run. Callers hold mLock.
    bool isReleasedLocked() const { return mIsReleased; }
    // The engine to call, or null once released (or before one is set). Callers hold mLock.
    vexal::IEffectVxl* engineLocked() const { return mIsReleased ? nullptr : mEngine; }
    // The combined bypass: requested, by device or by pregain. Callers hold mLock.
    bool isBypassedLocked() const {
        return mIsBypassRequested || mIsBypassedByDevice || mIsBypassedByPregain;
    }

    // Who writes what: the bypass flags, mPregain, mCurrentDevice, the stored configurations and
    // the service members are written under mLock (callback threads read them under it); the
    // rest belongs to the binder threads. mEngine is set before init() and deleted by the
    // derived class after release().
    std::mutex mLock;
    vexal::IEffectVxl* mEngine = nullptr;
    buffer_config_t mInputConfig = {};
    buffer_config_t mOutputConfig = {};
    int32_t mClientType = -1;
    std::shared_ptr<::vexal::IQvsHalClient> mQvsClient;
    std::shared_ptr<vexal::QvsHal> mQvs;
    std::shared_ptr<QvsDeathRecipient> mQvsDeathRecipient;
    std::shared_ptr<VxlEffectPregainHandler> mPregainHandler;
    bool mIsQvsConnected = false;
    bool mIsOffloaded = false;  // set by the derived class
    bool mIsBypassRequested = false;
    bool mIsBypassedByDevice = false;
    bool mIsBypassedByPregain = false;
    int32_t mSessionId = 0;
    int32_t mIoId = 0;
    int32_t mEffectType = -1;  // set by the derived constructor; 0, 2 and 3 observe pregain
    std::shared_ptr<::android::PregainObserver> mPregainObserver;
    int32_t mCurrentDevice = kDeviceSpeaker;  // output-device class the service was told
    int32_t mState = kStateUninitialised;     // a ContextState
    int32_t mPregain = 0;

  private:
    bool isReleased();
    void releaseServiceLink();
    void removePregainObserver();
    [[noreturn]] static void endProcessOnServiceDeath();

    bool mIsReleased = false;  // guarded by mLock
};

}  // namespace aidl::obt::effects
