// vexal::OdspDriver: the processing chain's parameters on their way to the DSP.
//
// One parameter cache per output-device class, a global cache (0x40000000) and the
// parameterized-off cache (0); commits turn them into payloads for libobtgefar.so, loaded at
// init. Enabling and disabling run on the driver's own looper thread; device-active
// events arrive on a thread of the library.
//
// Threads and locks: binder threads call every operation (through the engine); the looper thread
// runs dosetEnabled; the library's event thread runs eventCallback. mLock guards the caches, the
// 'dom' state and the one payload buffer, and serialises every delivery; the process-wide device
// list has its own lock, taken inside mLock and never the other way round. The values the event
// thread and the looper touch without mLock are atomics.
//
// Lifetime: looper messages reach the driver that posted them (its handler belongs to it, and the
// destructor stops the looper first). Events reach the driver whose session reported them; the
// destructor waits for an event already inside the driver and keeps new ones out.
#pragma once

#include <media/stagefright/foundation/AHandler.h>
#include <media/stagefright/foundation/ALooper.h>
#include <media/stagefright/foundation/AMessage.h>
#include <obtgefar/gef_chain.h>
#include <utils/KeyedVector.h>
#include <utils/StrongPointer.h>

#include <atomic>
#include <cstdint>
#include <mutex>

#include "vexal/DspDriver.h"

namespace vexal {

class KorParamCache;

class VEXAL_DRIVER_EXPORT OdspDriver : public DspDriver {
  public:
    // The driver's message-looper handler: enable (what 1) and disable (what 0).
    class VEXAL_DRIVER_EXPORT EventHandler : public android::AHandler {
      public:
        explicit EventHandler(OdspDriver* owner);
        ~EventHandler() override;
        // Registers with the looper and starts its thread.
        void start();
        // Unregisters and stops the looper; queued messages are dropped.
        void stop();
        // Posts what with a copy of length bytes under "buffer"; false when not posted.
        bool sendMessage(const void* data, unsigned length, unsigned what);

      protected:
        void onMessageReceived(const android::sp<android::AMessage>& msg) override;

      private:
        android::sp<android::ALooper> mLooper;
        OdspDriver* const mOwner;  // outlives every message its looper runs
    };

    OdspDriver();
    ~OdspDriver() override;
    OdspDriver(const OdspDriver&) = delete;
    OdspDriver& operator=(const OdspDriver&) = delete;

    int init() override;
    int setEnabled(bool enable) override;
    int setParam(audio_devices_t device, int code, const int* values, int count) override;
    int setHTParam(int id, const void* data, unsigned long length) override;
    int getParam(audio_devices_t device, int code, int* values, int* count) override;
    int commitChangedParams(audio_devices_t device) override;
    int commitAllParams(audio_devices_t device) override;
    int setDevice(audio_devices_t device) override;
    int setMonoSpeaker(bool mono) override;
    int setPreferredOffType(KexOffType type) override;

    // Sends device's cache (and after the global set, the current device's class): the result
    // of the last store, 0 when there was nothing to send, -ENODEV when device has no cache.
    int commit(audio_devices_t device, bool modifiedOnly);
    // Sends one sub-parameter once per stream type and, when persist, stores it: the store's
    // result.
    int setSingleArParam(int id, const void* data, unsigned length, bool persist);
    // Carries out an enable request on the DSP (looper thread): 0 or the failing step's result.
    int dosetEnabled(bool enable);
    // Re-sends the head-tracking state (512, 514).
    int commitHTParams();
    // Replaces the connected-device list.
    int setConnectedDevices(
        const std::vector<aidl::android::media::audio::common::AudioDevice>& devices);

    // State, for the engine's logs and for tests. Any thread.
    bool isEnabled() const { return mEnabled.load(); }
    audio_devices_t currentDevice() const { return mCurrentDevice.load(); }
    uint32_t streamType() const { return mStreamType.load(); }
    KexOffType offType() const { return static_cast<KexOffType>(mOffType.load()); }
    int speakerCount();

    // The most recently initialised driver still alive, or null.
    static std::atomic<OdspDriver*> sInstance;

  private:
    friend void eventCallback(void* cookie, event_type type, event_value value);

    struct GefApi {
        gef_register_session_t registerSession = nullptr;
        gef_deregister_session_t deregisterSession = nullptr;
        gef_enable_effect_t enableEffect = nullptr;
        gef_disable_effect_t disableEffect = nullptr;
        gef_query_version_t queryVersion = nullptr;
        gef_register_callback_t registerCallback = nullptr;
        gef_set_ar_param_t setParam = nullptr;
        gef_get_ar_param_t getParam = nullptr;
        gef_store_ar_cacheparam_t storeParam = nullptr;
    };

    void requireInit(const char* function) const;
    KorParamCache* cacheFor(audio_devices_t device) const;  // under mLock
    int doCommit(KorParamCache* cache, bool modifiedOnly);  // under mLock
    // Sends the built payload once for each stream type of a send (4, 3, 0), under mLock.
    void sendPerStreamType(GefParamInfo& info, effect_data_in& data);
    int onDeviceActive(const event_value& value);

    // 'dom' and the speaker layout, all under mLock.
    int getProcessingMode(const int* values, int count);
    int setProcessingMode(audio_devices_t device, const int* values, int count);
    void onSpeakerSvm(int svm);
    int domCoefficientCount() const;
    bool resizeSavedDom(int count);

    void* mHandle = nullptr;
    std::atomic<bool> mEnabled{false};
    std::atomic<audio_devices_t> mCurrentDevice{kGlobalParamSet};
    void* mGefLibrary = nullptr;
    GefApi mGefApi;
    std::mutex mLock;
    android::KeyedVector<audio_devices_t, KorParamCache*> mParamCaches;
    std::atomic<int32_t> mOffType{0};
    std::atomic<bool> mMonoSpeaker{false};
    std::atomic<uint32_t> mStreamType{16};
    std::atomic<bool> mSkipTransientDisable{false};
    uint8_t* mPayload = nullptr;
    std::atomic<int32_t> mHtEnable{0};
    std::atomic<int32_t> mHtBinaural{0};
    int mSpeakerCount = 2;
    int mSvmMode = 2;
    int32_t* mSavedDomCoefficients = nullptr;
    int mSavedDomCount = 0;  // values in mSavedDomCoefficients
    android::sp<EventHandler> mEventHandler;

    // The state last asked for by setEnabled (binder thread), against which repeats are
    // dropped; mEnabled also follows the looper. A failed DSP switch clears mEnableApplied, so
    // the next request for the same state is carried out again.
    std::atomic<bool> mRequestedEnabled{false};
    std::atomic<bool> mEnableApplied{true};
};

// The library's event callback, registered by init with the driver as its cookie.
VEXAL_DRIVER_EXPORT void eventCallback(void* cookie, event_type type, event_value value);

}  // namespace vexal
