// DSP driver of the legacy sound-enhancement effect: caches the settings of one effect instance,
// persists them in system properties and sends them to the DSP through libobtgefar.so.
//
// Threads: the command handler's thread (enable, device, cache reads, queuing sets), the driver's
// looper thread (every parameter set, in posting order) and the library's event thread. mLock
// guards the caches and the sample-rate map, and serialises enable changes with device switches;
// the device, flags, scenario and stream type are atomics. The working arrays (mEqGains ...)
// belong to the command handler's thread.
#pragma once

#include <media/stagefright/foundation/AHandler.h>
#include <media/stagefright/foundation/ALooper.h>
#include <media/stagefright/foundation/AMessage.h>
#include <obtgefar/gef_legacy.h>
#include <stdint.h>
#include <system/audio.h>
#include <utils/StrongPointer.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#define DIVORIR_EXPORT __attribute__((visibility("default")))
#define DIVORIR_HIDDEN __attribute__((visibility("hidden")))

typedef int32_t OdspParameterId;
typedef int32_t OdspParameterType;
enum : OdspParameterType {
    kOdspParamTypeShare = 0,
    kOdspParamTypeSpeaker = 1,
    kOdspParamTypeHeadphone = 2,
};

// Parameter-info record handed with every set, get and store of this driver.
struct OdspParamInfo {
    uint32_t stream_type;
    uint32_t device_id;
    uint32_t sample_rate;
    uint8_t flag;
    uint8_t reserved[3];
};
static_assert(sizeof(OdspParamInfo) == 16, "the library reads a 16-byte record");

// Fields of the device-active event this driver reads (byte offsets in event_value).
constexpr size_t kEventEnabledOffset = 0;
constexpr size_t kEventUuidOffset = 4;
constexpr size_t kEventDeviceOffset = 20;
constexpr size_t kEventChannelMaskOffset = 24;
constexpr size_t kEventSampleRateOffset = 28;
constexpr size_t kEventStreamTypeOffset = 32;
constexpr size_t kEventScenarioOffset = 36;

// Driver ids of the settings (cache keys).
enum : OdspParameterId {
    kOdspHeadsetType = 1,
    kOdspEq = 2,
    kOdspMusic = 4,
    kOdspEarsCompensation = 9,
    kOdspEqCompensationLeft = 10,
    kOdspEqCompensationRight = 11,
    kOdspEarsCompensationExample = 14,
    kOdspScenario = 15,
    kOdspSurroundLevel = 16,
    kOdspVocalLevel = 17,
    kOdsp3dSurround = 22,
    kOdspRivovIdGains = 23,
    kOdspRivovId = 24,
    kOdspEarCanalScan = 25,
    kOdspEarCanalScanValue = 26,
};

constexpr int kEqBandCount = 10;
constexpr int kCompensationBandCount = 6;
constexpr int kRivovIdBandCount = 9;
constexpr int kEarCanalScanCount = 1024;  // floats of one ear-canal scan
constexpr int32_t kScenarioAutomatic = 4;

class DIVORIR_EXPORT OdspDivorirGefDriver {
  public:
    // One cache entry: how the setting travels to the DSP and its last value.
    struct DIVORIR_EXPORT Values {
        uint32_t tkv = 0;
        uint32_t tag = 0;
        int32_t paramId = 0;
        bool istkv = true;
        int32_t len = 0;
        uint8_t* data = nullptr;  // owned; may be larger than len after a shorter value

        Values();
        Values(uint32_t tkv, uint32_t tag, int32_t paramId, bool istkv);
        ~Values();
        Values(const Values&) = delete;
        Values& operator=(const Values&) = delete;

        // 1 when the value changed (stored), 0 when it was already equal, -12 on no memory.
        int set(const void* bytes, int length);
        // Copies min(length, len) bytes; returns the count.
        int get(void* out, int length) const;
        int32_t firstInt() const;
    };

    class DIVORIR_EXPORT EventHandler : public android::AHandler {
      public:
        explicit EventHandler(OdspDivorirGefDriver* owner);
        ~EventHandler() override;
        void start();
        void stop();
        // Posts a message with a copy of length bytes under "buffer"; false when not posted.
        bool sendMessage(const void* data, unsigned length, unsigned what);

      protected:
        void onMessageReceived(const android::sp<android::AMessage>& msg) override;

      private:
        android::sp<android::ALooper> mLooper;
        OdspDivorirGefDriver* const mOwner;  // outlives the handler's looper thread
    };

    OdspDivorirGefDriver();
    ~OdspDivorirGefDriver();
    OdspDivorirGefDriver(const OdspDivorirGefDriver&) = delete;
    OdspDivorirGefDriver& operator=(const OdspDivorirGefDriver&) = delete;

    // Loads the library, registers the session and callback, restores the settings. 0 or -19.
    int init();
    void initDiVorirParamsCaches();

    // Queues a set to the looper thread; 0 when queued, -22 for a bad value, -12 on no memory.
    int setParam(OdspParameterId id, const void* data, int length, bool compare);
    // Carries out one set (looper thread): 0, -22, -12 or the send result.
    int doSetParam(OdspParameterId id, const void* data, int length, bool compare);
    // Copies a cached value (caller's thread): 0 or -22.
    int getCacheParam(OdspParameterId id, void* out, int length);
    void setVideoToolMode(bool on);
    int getParam(audio_devices_t device, OdspParameterId id, unsigned* values, int* length);

    int setEnabled(bool enable, bool checkSame);
    int doSetEnabled(bool enable, bool checkSame);
    int setCurrEnable();
    int setDevice(audio_devices_t device);
    int setCurrDeviceAllParam();
    static bool isSupportedDevice(audio_devices_t device);
    static bool isSupportedStreamType(int streamType);
    bool isByPassStreamType();
    static void eventCallback(void* cookie, event_type type, event_value value);

    int setEffectModuleEnabled(bool enable);
    int gefBuildAcdbCkvPayload(uint32_t tag, uint32_t paramId, const void* value, uint32_t length,
                               effect_data_in* out);

    void restoreEffectEnable();
    void restoreIntValue(OdspParameterId id, const char* key, OdspParameterType type);
    void restoreFloatArray(OdspParameterId id, const char* key, int count);
    void restoreFloatArrayforEarscan(OdspParameterId id, const char* key, int count);
    void saveParam(OdspParameterId id);
    void saveIntValue(OdspParameterId id, const char* key, OdspParameterType type);
    void saveFloatArray(OdspParameterId id, const char* key, int count);
    void saveFloatArrayforEarscan(OdspParameterId id, const char* key, int count);
    void saveEffectEnable();

    // Waits until every set queued so far has been carried out (or dropped).
    void waitForQueuedSets();

    bool isEnabled() const { return mEnabled.load(); }
    audio_devices_t currentDevice() const {
        return static_cast<audio_devices_t>(mCurrentDevice.load());
    }
    int32_t currentScenario() const { return mCurrentScenario.load(); }
    uint32_t streamType() const { return mStreamType.load(std::memory_order_acquire); }

    static std::atomic<OdspDivorirGefDriver*> sInstance;
    static const uint32_t mSupportedStreamTypes[4];
    static const uint32_t mSupportedDevices[7];

    // Working arrays of the command handler.
    float mEqGains[kEqBandCount] = {};
    float mLeftCompensation[kCompensationBandCount] = {};
    float mRightCompensation[kCompensationBandCount] = {};
    float mRivovIdGains[kRivovIdBandCount] = {};

  private:
    using Cache = std::map<OdspParameterId, Values*>;  // ordered: walks give ascending ids

    Cache* cacheOf(OdspParameterType type);
    Values* entryLocked(OdspParameterType type, OdspParameterId id);
    // Steps of doSetParam; kept out of the library's exported symbols.
    DIVORIR_HIDDEN int findSetEntryLocked(OdspParameterId id, const void* data, int length,
                                          Values** entry);
    DIVORIR_HIDDEN int32_t scenarioWordLocked(const Values& entry, OdspParameterId id,
                                              int32_t firstWord, bool compare);
    int applyEnableLocked(bool enable);
    int sendSequence(const char* caller, effect_data_in* setPayload, effect_data_in* storePayload,
                     bool moduleEnable);
    uint32_t sampleRateOf(uint32_t device);
    void onSetDone();

    std::atomic<uint32_t> mCurrentDevice{0};
    void* mSessionHandle = nullptr;
    std::atomic<bool> mEnabled{false};
    // False while the DSP may not follow mEnabled (a failed push): the next request is then sent
    // even when it names the same state.
    std::atomic<bool> mEnabledApplied{false};
    std::atomic<bool> mAutoScenario{false};
    std::atomic<bool> mVideoToolMode{false};
    std::atomic<int32_t> mCurrentScenario{1};
    void* mLibHandle = nullptr;
    gef_register_session_t mRegisterSession = nullptr;
    gef_deregister_session_t mDeregisterSession = nullptr;
    gef_enable_effect_t mEnableEffect = nullptr;
    gef_disable_effect_t mDisableEffect = nullptr;
    gef_query_version_t mQueryVersion = nullptr;
    gef_register_callback_t mRegisterCallback = nullptr;
    gef_set_ar_param_t mSetArParam = nullptr;
    gef_get_ar_param_t mGetArParam = nullptr;
    gef_store_ar_cacheparam_t mStoreArCacheParam = nullptr;
    std::atomic<uint32_t> mStreamType{0};
    std::mutex mLock;
    std::map<uint32_t, int> mSampleRates;
    Cache mShareCache;
    Cache mSpeakerCache;
    Cache mHeadphoneCache;
    android::sp<EventHandler> mEventHandler;

    // Sets posted and carried out, so release can wait for the queue to drain.
    std::mutex mQueueLock;
    std::condition_variable mQueueDrained;
    uint64_t mSetsPosted = 0;
    uint64_t mSetsDone = 0;
};

DIVORIR_EXPORT std::vector<std::string> string_split(std::string text, std::string delimiters);
