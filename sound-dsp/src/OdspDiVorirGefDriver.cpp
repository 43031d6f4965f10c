#define LOG_TAG "DiVorirOdspGefDriver"

#include <android-base/properties.h>
#include <cutils/properties.h>
#include <dlfcn.h>
#include <log/log.h>
#include <media/stagefright/foundation/ABuffer.h>
#include <sorvella/OdspDiVorirGefDriver.h>
#include <stdlib.h>
#include <string.h>

#include <cmath>

#include "DiVorirUuid.h"

using android::ABuffer;
using android::AMessage;
using android::sp;

namespace {

constexpr int kDefaultSampleRate = 48000;
constexpr uint32_t kSetStreamTypes[4] = {0x40000, 8, 16, 1};  // order of the live sets
constexpr uint32_t kStoreStreamTypeFirst = 1;
constexpr uint32_t kStoreStreamTypeSecond = 0x40000;
constexpr uint32_t kScenarioParamId = 0x1000A109;
constexpr uint32_t kModuleEnableTag = 0x0C000001;
constexpr uint32_t kModuleEnableKey = 0x10000;
constexpr uint32_t kModuleEnableParamIdSpeaker = 0x1000A101;
constexpr uint32_t kModuleEnableParamIdOther = 0x1000A103;
constexpr uint32_t kDeviceSpeaker = 2;
constexpr int kWhatDisable = 0;
constexpr int kWhatEnable = 1;
constexpr int kWhatSetParam = 2;
constexpr size_t kSetMessageHeaderBytes = 9;  // uint32 id, uint8 compare, uint32 length
// The store refuses values of PROPERTY_VALUE_MAX bytes or more, terminating zero included.
constexpr size_t kPropertyTextLimit = PROPERTY_VALUE_MAX - 1;

constexpr char kKeyDisable[] = "persist.vendor.audio.divorir.disable";
constexpr char kKeyAutoScenario[] = "persist.vendor.audio.auto.scenario";

struct CacheRow {
    OdspParameterId id;
    OdspParameterType type;
    int floatCount;  // 0: one int32
    bool istkv;
    uint32_t tkv;
    uint32_t tag;
    int32_t paramId;
    const char* key;
};

// Restore order of the caches; keys and formats of the persisted settings.
constexpr CacheRow kCacheRows[] = {
    {15, kOdspParamTypeShare, 0, true, 0x30000, 0x0C000003, 0x1000A109,
     "persist.vendor.audio.divorir.scenario"},
    {17, kOdspParamTypeShare, 0, true, 0x60000, 0x0C000006, 0x1000A112,
     "persist.vendor.audio.vocal.level"},
    {16, kOdspParamTypeShare, 0, true, 0x50000, 0x0C000005, 0x1000A111,
     "persist.vendor.audio.surround.level"},
    {4, kOdspParamTypeHeadphone, 0, true, 0xC0000, 0x0C00000C, 0x1000A108,
     "persist.vendor.audio.sfx.hd.music.state"},
    {1, kOdspParamTypeHeadphone, 0, false, 0x1E0000, 0x0C00002D, 0x1000A104,
     "persist.vendor.audio.sfx.hd.type"},
    {2, kOdspParamTypeHeadphone, kEqBandCount, false, 0x1F0000, 0x0C00002E, 0x1000A106,
     "persist.vendor.audio.sfx.hd.eq"},
    {9, kOdspParamTypeHeadphone, 0, true, 0x110000, 0x0C000011, 0x1000A121,
     "persist.vendor.audio.ears.compensation.state"},
    {10, kOdspParamTypeHeadphone, kCompensationBandCount, false, 0x200000, 0x0C00002F, 0x1000A122,
     "persist.vendor.audio.ears.compensation.eq.left"},
    {11, kOdspParamTypeHeadphone, kCompensationBandCount, false, 0x210000, 0x0C000030, 0x1000A123,
     "persist.vendor.audio.ears.compensation.eq.right"},
    {14, kOdspParamTypeHeadphone, 0, true, 0x100000, 0x0C000010, 0x1000A120,
     "persist.vendor.audio.ears.compensation.example"},
    {22, kOdspParamTypeHeadphone, 0, true, 0x240000, 0x0C000036, 0x1000AD03,
     "persist.vendor.audio.3dsurround.enable"},
    {24, kOdspParamTypeHeadphone, 0, true, 0x220000, 0x0C000034, 0x1000A125,
     "persist.vendor.audio.rivov.id.state"},
    {23, kOdspParamTypeHeadphone, kRivovIdBandCount, false, 0x220000, 0x0C000035, 0x1000A124,
     "persist.vendor.audio.soundid.gain"},
    {25, kOdspParamTypeHeadphone, 0, true, 0x260000, 0x0C000037, 0x1000A128,
     "persist.vendor.audio.earcanalscan.state"},
    {26, kOdspParamTypeHeadphone, kEarCanalScanCount, false, 0x260000, 0x0C000038, 0x1000A129,
     "persist.vendor.audio.earcanalscan.value"},
};

const CacheRow* rowOf(OdspParameterId id) {
    for (const CacheRow& row : kCacheRows) {
        if (row.id == id) return &row;
    }
    return nullptr;
}

bool isOneOf(OdspParameterId id, std::initializer_list<OdspParameterId> ids) {
    for (OdspParameterId candidate : ids) {
        if (candidate == id) return true;
    }
    return false;
}

// Arrays that every set stores and persists, whatever its compare flag.
bool isStoredOnEverySet(OdspParameterId id) {
    return isOneOf(id, {10, 11, 23, 26});
}

uint32_t readU32(const void* bytes) {
    uint32_t value;
    memcpy(&value, bytes, sizeof(value));
    return value;
}

// Live drivers, so that a callback reaches only a driver that still exists, and its destructor
// waits for callbacks already working on it. The count is the callbacks inside the driver.
std::mutex gLiveLock;
std::condition_variable gLiveChanged;
std::map<const OdspDivorirGefDriver*, int> gLiveDrivers;

void addLive(const OdspDivorirGefDriver* driver) {
    std::lock_guard<std::mutex> lock(gLiveLock);
    gLiveDrivers[driver] = 0;
}

bool acquireLive(const OdspDivorirGefDriver* driver) {
    std::lock_guard<std::mutex> lock(gLiveLock);
    auto it = gLiveDrivers.find(driver);
    if (it == gLiveDrivers.end()) return false;
    ++it->second;
    return true;
}

void releaseLive(const OdspDivorirGefDriver* driver) {
    {
        std::lock_guard<std::mutex> lock(gLiveLock);
        auto it = gLiveDrivers.find(driver);
        if (it != gLiveDrivers.end()) --it->second;
    }
    gLiveChanged.notify_all();
}

void retireLive(const OdspDivorirGefDriver* driver) {
    std::unique_lock<std::mutex> lock(gLiveLock);
    gLiveChanged.wait(lock, [&] {
        auto it = gLiveDrivers.find(driver);
        return it == gLiveDrivers.end() || it->second == 0;
    });
    gLiveDrivers.erase(driver);
}

// The legacy flavour of the library sits in gef-legacy/ beside libsorvella.so and is taken from
// there first: another plug-in of the process may already have loaded its own library of the same
// name, which a search by name would return. Then the name alone (the run path; under a
// sanitizer's dlopen wrapper the wrapper is the caller and the run path is not searched).
void* openBesideThisLibrary() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&openBesideThisLibrary), &info) == 0 ||
        info.dli_fname == nullptr) {
        return nullptr;
    }
    std::string folder = info.dli_fname;
    const size_t slash = folder.rfind('/');
    folder = slash == std::string::npos ? std::string(".") : folder.substr(0, slash);
    for (const char* sub : {"/gef-legacy/", "/"}) {
        void* handle = dlopen((folder + sub + "libobtgefar.so").c_str(), RTLD_LAZY);
        if (handle != nullptr) return handle;
    }
    return nullptr;
}

std::string formatFloats(const float* values, int count) {
    std::string text;
    char field[64];
    for (int i = 0; i < count; ++i) {
        snprintf(field, sizeof(field), "%.2f", values[i]);
        if (i > 0) text += ',';
        text += field;
    }
    return text;
}

// Payload builders: zero-filled, freed by the caller with free(). Null on no memory.
uint8_t* buildKvPayload(uint32_t tag, uint32_t key, uint32_t value, uint32_t* size) {
    const uint32_t words[8] = {28, 1, tag, 16, 1, 0, key, value};
    auto* payload = static_cast<uint8_t*>(calloc(1, sizeof(words)));
    if (payload == nullptr) {
        ALOGE("%s:%d calloc failed for size %d", "gefBuildKvPayload", __LINE__,
              static_cast<int>(sizeof(words)));
        return nullptr;
    }
    memcpy(payload, words, sizeof(words));
    *size = sizeof(words);
    return payload;
}

uint8_t* buildCustomPayload(uint32_t tag, uint32_t paramId, const void* value, uint32_t length,
                            uint32_t* size) {
    const uint32_t header[5] = {length + 16, 0, tag, length + 4, paramId};
    auto* payload = static_cast<uint8_t*>(calloc(1, sizeof(header) + length));
    if (payload == nullptr) {
        ALOGE("%s:%d calloc failed for size %d", "gefBuildCustomPayload", __LINE__,
              static_cast<int>(sizeof(header) + length));
        return nullptr;
    }
    memcpy(payload, header, sizeof(header));
    if (length > 0) memcpy(payload + sizeof(header), value, length);
    *size = sizeof(header) + length;
    return payload;
}

}  // namespace

std::atomic<OdspDivorirGefDriver*> OdspDivorirGefDriver::sInstance{nullptr};
const uint32_t OdspDivorirGefDriver::mSupportedStreamTypes[4] = {1, 16, 8, 0x40000};
const uint32_t OdspDivorirGefDriver::mSupportedDevices[7] = {2,         4,    8,         0x4000,
                                                             0x4000000, 0x80, 0x20000000};

std::vector<std::string> string_split(std::string text, std::string delimiters) {
    std::vector<std::string> fields;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find_first_of(delimiters, start);
        if (end == std::string::npos) end = text.size();
        if (end > start) fields.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return fields;
}

// ---- Values ----

OdspDivorirGefDriver::Values::Values() = default;

OdspDivorirGefDriver::Values::Values(uint32_t tkv, uint32_t tag, int32_t paramId, bool istkv)
    : tkv(tkv), tag(tag), paramId(paramId), istkv(istkv) {
    ALOGD("%s() istkv: %d;tkv: 0x%08X; tag: 0x%08X;", "Values", istkv, tkv, tag);
}

OdspDivorirGefDriver::Values::~Values() {
    free(data);
}

int OdspDivorirGefDriver::Values::set(const void* bytes, int length) {
    if (length < 0 || (length > 0 && bytes == nullptr)) return 0;
    if (len < length) {
        auto* grown = static_cast<uint8_t*>(malloc(length));
        if (grown == nullptr) return -12;
        memcpy(grown, bytes, length);
        free(data);
        data = grown;
        len = length;
        return 1;
    }
    if (length == 0 || memcmp(data, bytes, length) == 0) return 0;
    memcpy(data, bytes, length);
    len = length;
    return 1;
}

int OdspDivorirGefDriver::Values::get(void* out, int length) const {
    int count = std::min(length, len);
    if (count <= 0 || out == nullptr) return 0;
    memcpy(out, data, count);
    return count;
}

int32_t OdspDivorirGefDriver::Values::firstInt() const {
    int32_t value = 0;
    get(&value, sizeof(value));
    return value;
}

// ---- EventHandler ----

OdspDivorirGefDriver::EventHandler::EventHandler(OdspDivorirGefDriver* owner)
    : mLooper(new android::ALooper()), mOwner(owner) {
    mLooper->setName("OdspDivorirGefDriver EventHandler");
}

OdspDivorirGefDriver::EventHandler::~EventHandler() = default;

void OdspDivorirGefDriver::EventHandler::start() {
    mLooper->registerHandler(this);
    mLooper->start(false /* runOnCallingThread */, false /* canCallJava */);
}

void OdspDivorirGefDriver::EventHandler::stop() {
    mLooper->unregisterHandler(id());
    mLooper->stop();
}

bool OdspDivorirGefDriver::EventHandler::sendMessage(const void* data, unsigned length,
                                                     unsigned what) {
    sp<ABuffer> buffer = new ABuffer(length);
    if (length > 0) memcpy(buffer->data(), data, length);
    buffer->setRange(0, length);
    sp<AMessage> msg = new AMessage(what, this);
    msg->setBuffer("buffer", buffer);
    return msg->post() == android::OK;
}

// Messages reach the driver that owns this handler: its destructor drains and stops the looper
// before the driver goes, so the owner is alive whenever a message runs.
void OdspDivorirGefDriver::EventHandler::onMessageReceived(const sp<AMessage>& msg) {
    const int what = static_cast<int>(msg->what());
    sp<ABuffer> buffer;
    const bool hasBuffer = msg->findBuffer("buffer", &buffer) && buffer != nullptr;
    int result = 0;
    if (what == kWhatSetParam) {
        if (hasBuffer && buffer->size() >= kSetMessageHeaderBytes) {
            const uint8_t* bytes = buffer->data();
            const auto id = static_cast<OdspParameterId>(readU32(bytes));
            const bool compare = bytes[4] != 0;
            const uint32_t length = readU32(bytes + 5);
            if (length <= buffer->size() - kSetMessageHeaderBytes && length <= INT32_MAX) {
                result = mOwner->doSetParam(id, bytes + kSetMessageHeaderBytes,
                                            static_cast<int>(length), compare);
            } else {
                ALOGE("%s(): set message of %zu bytes announces %u value bytes",
                      "onMessageReceived", buffer->size(), length);
                result = -22;
            }
        } else {
            ALOGE("%s(): set message without a complete header", "onMessageReceived");
            result = -22;
        }
        mOwner->onSetDone();
    } else if (what == kWhatEnable || what == kWhatDisable) {
        const bool checkSame = hasBuffer && buffer->size() >= 1 && buffer->data()[0] != 0;
        result = mOwner->setEnabled(what == kWhatEnable, checkSame);
    }
    if (result != 0) {
        ALOGE("%s(): error code %d for command %d", "onMessageReceived", result, what);
    }
}

// ---- construction ----

OdspDivorirGefDriver::OdspDivorirGefDriver() {
    ALOGI("%s()", "OdspDivorirGefDriver");
    addLive(this);
    sInstance.store(this);
    mEventHandler = new EventHandler(this);
    mEventHandler->start();
}

OdspDivorirGefDriver::~OdspDivorirGefDriver() {
    ALOGI("%s()", "~OdspDivorirGefDriver");
    // No callback may be inside this driver once it starts to go away.
    retireLive(this);
    // Sets already queued are still carried out (sent and persisted) before the session ends.
    waitForQueuedSets();
    mEventHandler->stop();
    if (mSessionHandle != nullptr && mDeregisterSession != nullptr) {
        mDeregisterSession(mSessionHandle);
        mSessionHandle = nullptr;
    }
    if (mLibHandle != nullptr) {
        dlclose(mLibHandle);
        mLibHandle = nullptr;
    }
    {
        std::lock_guard<std::mutex> lock(mLock);
        for (Cache* cache : {&mShareCache, &mSpeakerCache, &mHeadphoneCache}) {
            for (auto& [id, values] : *cache) delete values;
            cache->clear();
        }
    }
    // Only this driver's own entry is cleared: an older driver named there stays reachable.
    OdspDivorirGefDriver* self = this;
    sInstance.compare_exchange_strong(self, nullptr);
    mEventHandler.clear();
}

int OdspDivorirGefDriver::init() {
    ALOGI("%s()", "init");
    mLibHandle = openBesideThisLibrary();
    if (mLibHandle == nullptr) mLibHandle = dlopen("libobtgefar.so", RTLD_LAZY);
    if (mLibHandle == nullptr) {
        ALOGE("%s(): cannot open libobtgefar.so: %s", "init", dlerror());
        return -19;
    }
    auto take = [this](const char* name) -> void* {
        void* symbol = dlsym(mLibHandle, name);
        if (symbol == nullptr) ALOGE("%s(): %s missing", "init", name);
        return symbol;
    };
    auto registerSession = reinterpret_cast<gef_register_session_t>(take("gef_register_session"));
    auto deregisterSession =
        reinterpret_cast<gef_deregister_session_t>(take("gef_deregister_session"));
    auto enableEffect = reinterpret_cast<gef_enable_effect_t>(take("gef_enable_effect"));
    auto disableEffect = reinterpret_cast<gef_disable_effect_t>(take("gef_disable_effect"));
    auto queryVersion = reinterpret_cast<gef_query_version_t>(take("gef_query_version"));
    auto registerCallback =
        reinterpret_cast<gef_register_callback_t>(take("gef_register_callback"));
    auto setArParam = reinterpret_cast<gef_set_ar_param_t>(take("gef_set_ar_param"));
    auto getArParam = reinterpret_cast<gef_get_ar_param_t>(take("gef_get_ar_param"));
    auto storeArCacheParam =
        reinterpret_cast<gef_store_ar_cacheparam_t>(take("gef_store_ar_cacheparam"));
    if (!registerSession || !deregisterSession || !enableEffect || !disableEffect ||
        !queryVersion || !registerCallback || !setArParam || !getArParam || !storeArCacheParam) {
        dlclose(mLibHandle);
        mLibHandle = nullptr;
        return -19;
    }

    void* session = registerSession(kDiVorirImplementationUuid);
    if (session == nullptr) {
        ALOGE("%s(): Divorir effect registration failure!", "init");
        dlclose(mLibHandle);
        mLibHandle = nullptr;
        return -19;
    }
    {
        // The library calls are only made once every entry point and the session exist.
        std::lock_guard<std::mutex> lock(mLock);
        mRegisterSession = registerSession;
        mDeregisterSession = deregisterSession;
        mEnableEffect = enableEffect;
        mDisableEffect = disableEffect;
        mQueryVersion = queryVersion;
        mRegisterCallback = registerCallback;
        mSetArParam = setArParam;
        mGetArParam = getArParam;
        mStoreArCacheParam = storeArCacheParam;
        mSessionHandle = session;
    }

    int major = 0;
    int minor = 0;
    mQueryVersion(&major, &minor);
    ALOGD("%s(): Generic Effect Framework version %d.%d", "init", major, minor);
    // The driver is the cookie, so each session's events reach the driver that registered it.
    mRegisterCallback(mSessionHandle, eventCallback, this);
    initDiVorirParamsCaches();
    return 0;
}

void OdspDivorirGefDriver::initDiVorirParamsCaches() {
    restoreEffectEnable();
    for (const CacheRow& row : kCacheRows) {
        {
            std::lock_guard<std::mutex> lock(mLock);
            Cache* cache = cacheOf(row.type);
            auto it = cache->find(row.id);
            if (it != cache->end()) delete it->second;
            (*cache)[row.id] = new Values(row.tkv, row.tag, row.paramId, row.istkv);
        }
        if (row.floatCount == 0) {
            restoreIntValue(row.id, row.key, row.type);
        } else if (row.id == kOdspEarCanalScanValue) {
            restoreFloatArrayforEarscan(row.id, row.key, row.floatCount);
        } else {
            restoreFloatArray(row.id, row.key, row.floatCount);
        }
    }
}

OdspDivorirGefDriver::Cache* OdspDivorirGefDriver::cacheOf(OdspParameterType type) {
    switch (type) {
        case kOdspParamTypeShare:
            return &mShareCache;
        case kOdspParamTypeSpeaker:
            return &mSpeakerCache;
        default:
            return &mHeadphoneCache;
    }
}

OdspDivorirGefDriver::Values* OdspDivorirGefDriver::entryLocked(OdspParameterType type,
                                                                OdspParameterId id) {
    Cache* cache = cacheOf(type);
    auto it = cache->find(id);
    return it == cache->end() ? nullptr : it->second;
}

uint32_t OdspDivorirGefDriver::sampleRateOf(uint32_t device) {
    auto it = mSampleRates.find(device);
    return static_cast<uint32_t>(it == mSampleRates.end() ? kDefaultSampleRate : it->second);
}

void OdspDivorirGefDriver::onSetDone() {
    {
        std::lock_guard<std::mutex> lock(mQueueLock);
        ++mSetsDone;
    }
    mQueueDrained.notify_all();
}

void OdspDivorirGefDriver::waitForQueuedSets() {
    std::unique_lock<std::mutex> lock(mQueueLock);
    mQueueDrained.wait(lock, [this] { return mSetsDone >= mSetsPosted; });
}

// ---- parameter sets ----

int OdspDivorirGefDriver::setParam(OdspParameterId id, const void* data, int length, bool compare) {
    if (length < 0 || (length > 0 && data == nullptr)) return -22;
    std::vector<uint8_t> message(kSetMessageHeaderBytes + length);
    const uint32_t id32 = static_cast<uint32_t>(id);
    const uint32_t length32 = static_cast<uint32_t>(length);
    memcpy(message.data(), &id32, 4);
    message[4] = compare ? 1 : 0;
    memcpy(message.data() + 5, &length32, 4);
    if (length > 0) memcpy(message.data() + kSetMessageHeaderBytes, data, length);
    {
        std::lock_guard<std::mutex> lock(mQueueLock);
        ++mSetsPosted;
    }
    if (!mEventHandler->sendMessage(message.data(), message.size(), kWhatSetParam)) {
        ALOGE("%s(): cannot queue param %d", "setParam", id);
        onSetDone();
        return -22;
    }
    return 0;
}

int OdspDivorirGefDriver::doSetParam(OdspParameterId id, const void* data, int length,
                                     bool compare) {
    if (length < 0 || (length > 0 && data == nullptr)) return -22;
    uint8_t* setPayload = nullptr;
    uint32_t setSize = 0;
    uint32_t tag = 0;
    uint32_t paramId = 0;
    std::vector<uint8_t> storeValue;
    bool allocationFailed = false;
    {
        std::lock_guard<std::mutex> lock(mLock);
        Values* entry = nullptr;
        if (isOneOf(id, {1, 2, 4, 9, 14, 21, 22, 24, 25, 10, 11, 23, 26})) {
            ALOGD("%s: set headphone para: %d", "doSetParam", id);
            entry = entryLocked(kOdspParamTypeHeadphone, id);
            if (entry != nullptr && isStoredOnEverySet(id)) {
                if (entry->set(data, length) < 0) return -12;
                saveParam(id);
            }
        } else if (isOneOf(id, {15, 16, 17})) {
            ALOGD("%s: set share para: %d", "doSetParam", id);
            entry = entryLocked(kOdspParamTypeShare, id);
        } else if (id == 20) {
            ALOGD("%s: set spk para: %d", "doSetParam", id);
            entry = entryLocked(kOdspParamTypeSpeaker, id);
        }
        if (entry == nullptr) {
            ALOGW("%s: unknown param %d", "doSetParam", id);
            return -22;
        }

        int32_t firstWord = 0;
        memcpy(&firstWord, data, std::min<size_t>(length, sizeof(firstWord)));
        int32_t sendWord = firstWord;
        if (compare) {
            if (entry->len >= length && (length == 0 || memcmp(entry->data, data, length) == 0)) {
                ALOGD("%s() no para data change, not update", "doSetParam");
                return -22;
            }
            if (entry->set(data, length) < 0) return -12;
            ALOGD("%s: change and set para", "doSetParam");
            if (entry->istkv && id == kOdspScenario) {
                if (firstWord == kScenarioAutomatic) {
                    mAutoScenario = true;
                    property_set(kKeyAutoScenario, "true");
                    sendWord = mCurrentScenario.load();
                    ALOGD("%s: auto switch to %d", "doSetParam", sendWord);
                } else {
                    mAutoScenario = false;
                    property_set(kKeyAutoScenario, "false");
                    ALOGD("%s: disable auto mode to %d", "doSetParam", firstWord);
                }
            }
            saveParam(id);
        } else {
            ALOGD("%s: just set para", "doSetParam");
            if (entry->istkv && id == kOdspScenario && entry->firstInt() == kScenarioAutomatic) {
                sendWord = mCurrentScenario.load();
                ALOGD("%s: auto switch to %d", "doSetParam", sendWord);
            }
        }
        if (entry->istkv) {
            setPayload =
                buildKvPayload(entry->tag, entry->tkv, static_cast<uint32_t>(sendWord), &setSize);
        } else if (compare) {
            setPayload =
                buildCustomPayload(entry->tag, entry->paramId, entry->data, entry->len, &setSize);
        } else {
            setPayload = buildCustomPayload(entry->tag, entry->paramId, data, length, &setSize);
        }
        allocationFailed = setPayload == nullptr;
        tag = entry->tag;
        paramId = static_cast<uint32_t>(entry->paramId);
        storeValue.assign(entry->data, entry->data + entry->len);
        ALOGD(
            "%s(),istkv: %d;tkv: 0x%08X; tag: 0x%08X; data: %d;effectConfigParams.device_id: "
            "%d;effectConfigParams.sample_rate: %d",
            "doSetParam", entry->istkv, entry->tkv, entry->tag, entry->firstInt(),
            static_cast<int>(mCurrentDevice.load()),
            static_cast<int>(sampleRateOf(mCurrentDevice.load())));
    }
    // A missing payload stops the send: the library is never handed a null payload.
    if (allocationFailed) return -12;

    effect_data_in setDescriptor{setPayload, setSize};
    effect_data_in storeDescriptor{nullptr, 0};
    int result = gefBuildAcdbCkvPayload(tag, paramId, storeValue.data(),
                                        static_cast<uint32_t>(storeValue.size()), &storeDescriptor);
    if (result == 0) {
        result = sendSequence("doSetParam", &setDescriptor, &storeDescriptor, false);
    }
    free(setPayload);
    free(storeDescriptor.data);
    ALOGD("%s() returned %d", "doSetParam", result);
    return result;
}

int OdspDivorirGefDriver::gefBuildAcdbCkvPayload(uint32_t tag, uint32_t paramId, const void* value,
                                                 uint32_t length, effect_data_in* out) {
    if (out == nullptr || (length > 0 && value == nullptr)) return -22;
    int32_t scenario = 0;
    if (paramId == kScenarioParamId && length >= 4 &&
        static_cast<int32_t>(readU32(value)) == kScenarioAutomatic) {
        scenario = mCurrentScenario.load();
        value = &scenario;
        length = sizeof(scenario);
    }
    const uint32_t header[6] = {length + 20, 0, tag, 0, length + 4, paramId};
    auto* payload = static_cast<uint8_t*>(calloc(1, sizeof(header) + length));
    if (payload == nullptr) {
        ALOGE("%s: calloc failed for size %d", "gefBuildAcdbCkvPayload",
              static_cast<int>(length + 24));
        return -12;
    }
    memcpy(payload, header, sizeof(header));
    if (length > 0) memcpy(payload + sizeof(header), value, length);
    out->data = payload;
    out->size = sizeof(header) + length;
    return 0;
}

int OdspDivorirGefDriver::sendSequence(const char* caller, effect_data_in* setPayload,
                                       effect_data_in* storePayload, bool moduleEnable) {
    if (mSetArParam == nullptr || mStoreArCacheParam == nullptr || mSessionHandle == nullptr) {
        return -19;
    }
    const uint32_t device = mCurrentDevice.load();
    OdspParamInfo info{};
    info.device_id = device;
    info.sample_rate = sampleRateOf(device);
    info.flag = 1;
    bool anySetSucceeded = false;
    for (uint32_t streamType : kSetStreamTypes) {
        info.stream_type = streamType;
        if (mSetArParam(mSessionHandle, &info, setPayload) == 0) anySetSucceeded = true;
    }
    if (!anySetSucceeded) {
        if (moduleEnable) {
            ALOGW("%s() Failed to enable/disable Divorir module in real time", caller);
        } else {
            ALOGW("%s() Failed to set parameters to Divorir module in real time", caller);
        }
    }
    info.sample_rate = 0;
    info.stream_type = kStoreStreamTypeFirst;
    const int firstStore = mStoreArCacheParam(mSessionHandle, &info, storePayload);
    info.stream_type = kStoreStreamTypeSecond;
    const int secondStore = mStoreArCacheParam(mSessionHandle, &info, storePayload);
    return (firstStore == 0 || anySetSucceeded) ? 0 : secondStore;
}

int OdspDivorirGefDriver::setEffectModuleEnabled(bool enable) {
    const uint32_t e = enable ? 1 : 0;
    uint32_t setSize = 0;
    uint8_t* setPayload = buildKvPayload(kModuleEnableTag, kModuleEnableKey, e, &setSize);
    if (setPayload == nullptr) return -12;
    const uint32_t device = mCurrentDevice.load();
    ALOGD("%s(): enable %d, device_id: %d, sample_rate: %d", "setEffectModuleEnabled", e,
          static_cast<int>(device), static_cast<int>(sampleRateOf(device)));
    const uint32_t paramId =
        device == kDeviceSpeaker ? kModuleEnableParamIdSpeaker : kModuleEnableParamIdOther;
    effect_data_in setDescriptor{setPayload, setSize};
    effect_data_in storeDescriptor{nullptr, 0};
    int result = gefBuildAcdbCkvPayload(kModuleEnableTag, paramId, &e, sizeof(e), &storeDescriptor);
    if (result == 0) {
        result = sendSequence("setEffectModuleEnabled", &setDescriptor, &storeDescriptor, true);
    }
    free(setPayload);
    free(storeDescriptor.data);
    return result;
}

int OdspDivorirGefDriver::getCacheParam(OdspParameterId id, void* out, int length) {
    ALOGD("%s(get param 0x%08X data %p length %d)", "getCacheParam", static_cast<unsigned>(id), out,
          length);
    std::lock_guard<std::mutex> lock(mLock);
    Values* entry = nullptr;
    if (isOneOf(id, {1, 2, 4, 9, 10, 11, 14, 21, 23, 24, 25, 26})) {
        ALOGD("%s: get headphone para", "getCacheParam");
        entry = entryLocked(kOdspParamTypeHeadphone, id);
    } else if (isOneOf(id, {15, 16, 17})) {
        entry = entryLocked(kOdspParamTypeShare, id);
        if (entry != nullptr) {
            ALOGD("%s: get share para,value: %d", "getCacheParam", entry->firstInt());
        }
    } else if (id == 20) {
        ALOGD("%s: get spk para", "getCacheParam");
        entry = entryLocked(kOdspParamTypeSpeaker, id);
    }
    if (entry == nullptr || out == nullptr || length < 0) {
        ALOGW("%s: unknown param %d", "getCacheParam", id);
        return -22;
    }
    entry->get(out, length);
    return 0;
}

void OdspDivorirGefDriver::setVideoToolMode(bool on) {
    bool expected = !on;
    if (!mVideoToolMode.compare_exchange_strong(expected, on)) return;
    int32_t scenario = 2;
    if (on) {
        ALOGD("%s: enable video tool mode set scenario to %d", "setVideoToolMode", scenario);
    } else {
        std::lock_guard<std::mutex> lock(mLock);
        Values* entry = entryLocked(kOdspParamTypeShare, kOdspScenario);
        scenario = entry != nullptr ? entry->firstInt() : 0;
        ALOGD("%s: disable video tool mode set scenario to %d", "setVideoToolMode", scenario);
    }
    setParam(kOdspScenario, &scenario, sizeof(scenario), false);
}

int OdspDivorirGefDriver::getParam(audio_devices_t device, OdspParameterId id, unsigned* values,
                                   int* length) {
    ALOGD("%s(device=0x%08X, param=0x%08X, values=%p, length=%d)", "getParam",
          static_cast<unsigned>(device), static_cast<unsigned>(id), values,
          length != nullptr ? *length : 0);
    if (mGetArParam == nullptr || mSessionHandle == nullptr) return -19;
    OdspParamInfo info{};
    info.stream_type = mStreamType.load(std::memory_order_acquire);
    info.device_id = mCurrentDevice.load();
    info.sample_rate = kDefaultSampleRate;
    info.flag = 1;
    std::vector<uint8_t> reply(4000);
    effect_data_in data{reply.data(), static_cast<uint32_t>(reply.size())};
    return mGetArParam(mSessionHandle, &info, &data);
}

// ---- enable state and device ----

// Steps 2 to 4 of an enable change; mLock held.
int OdspDivorirGefDriver::applyEnableLocked(bool enable) {
    if (mEnableEffect == nullptr || mDisableEffect == nullptr || mSessionHandle == nullptr) {
        return -19;
    }
    int result = enable ? mEnableEffect(mSessionHandle) : mDisableEffect(mSessionHandle);
    if (result != 0) return result;
    result = setEffectModuleEnabled(enable);
    if (result != 0) {
        // The library switched but the module did not: the DSP state is no longer known.
        mEnabledApplied = false;
        return result;
    }
    mEnabled = enable;
    mEnabledApplied = true;
    property_set(kKeyDisable, enable ? "false" : "true");
    return 0;
}

int OdspDivorirGefDriver::setEnabled(bool enable, bool checkSame) {
    std::lock_guard<std::mutex> lock(mLock);
    if (checkSame && mEnabledApplied && mEnabled == enable) {
        ALOGD("%s(): the enabled state is already %d", "doSetEnabled", enable);
        return 0;
    }
    return applyEnableLocked(enable);
}

int OdspDivorirGefDriver::doSetEnabled(bool enable, bool checkSame) {
    return setEnabled(enable, checkSame);
}

int OdspDivorirGefDriver::setCurrEnable() {
    std::lock_guard<std::mutex> lock(mLock);
    return applyEnableLocked(mEnabled);
}

bool OdspDivorirGefDriver::isSupportedDevice(audio_devices_t device) {
    for (uint32_t supported : mSupportedDevices) {
        if (supported == static_cast<uint32_t>(device)) return true;
    }
    return false;
}

bool OdspDivorirGefDriver::isSupportedStreamType(int streamType) {
    for (uint32_t supported : mSupportedStreamTypes) {
        if (supported == static_cast<uint32_t>(streamType)) return true;
    }
    return false;
}

bool OdspDivorirGefDriver::isByPassStreamType() {
    return (mStreamType.load(std::memory_order_acquire) & 0x4) != 0;
}

int OdspDivorirGefDriver::setDevice(audio_devices_t device) {
    const uint32_t newDevice = static_cast<uint32_t>(device);
    ALOGD("%s(device=0x%08X): old device 0x%08X", "setDevice", newDevice, mCurrentDevice.load());
    std::lock_guard<std::mutex> lock(mLock);
    const uint32_t oldDevice = mCurrentDevice.load();
    if (newDevice == oldDevice) return 0;
    if (!isSupportedDevice(device)) {
        ALOGD("%s() device %x not support", "setDevice", newDevice);
        return 0;
    }
    mCurrentDevice = newDevice;
    if (setCurrDeviceAllParam() != 0) {
        mCurrentDevice = oldDevice;
        ALOGE("switch device send param failed!,not update curr devices");
    }
    return 0;
}

// mLock held (from setDevice).
int OdspDivorirGefDriver::setCurrDeviceAllParam() {
    if (applyEnableLocked(mEnabled) != 0) return -22;
    int index = 0;
    for (auto& [id, entry] : mShareCache) {
        ALOGD("%s: set index %d share para", "setCurrDeviceAllParam", index++);
        if (entry->len > 0) setParam(id, entry->data, entry->len, false);
    }
    if (isSupportedDevice(static_cast<audio_devices_t>(mCurrentDevice.load()))) {
        index = 0;
        for (auto& [id, entry] : mHeadphoneCache) {
            ALOGD("%s: set index %d headset para", "setCurrDeviceAllParam", index++);
            if (entry->len > 0) setParam(id, entry->data, entry->len, false);
        }
    }
    return 0;
}

void OdspDivorirGefDriver::eventCallback(void* cookie, event_type type, event_value value) {
    if (type == EFFECT_ENABLED) {
        effect_uuid_t uuid;
        memcpy(&uuid, value.bytes + kEventUuidOffset, sizeof(uuid));
        ALOGW("%s(): An effect with uuid=%08X-%04X-%04X-%04X-%02X%02X%02X%02X%02X%02X enabled %d!",
              "eventCallback", uuid.timeLow, uuid.timeMid, uuid.timeHiAndVersion, uuid.clockSeq,
              uuid.node[0], uuid.node[1], uuid.node[2], uuid.node[3], uuid.node[4], uuid.node[5],
              static_cast<int>(readU32(value.bytes + kEventEnabledOffset)));
        return;
    }
    if (type != AUDIO_DEVICE_ACTIVE) return;
    const uint32_t device = readU32(value.bytes + kEventDeviceOffset);
    const uint32_t channelMask = readU32(value.bytes + kEventChannelMaskOffset);
    const uint32_t sampleRate = readU32(value.bytes + kEventSampleRateOffset);
    const uint32_t streamType = readU32(value.bytes + kEventStreamTypeOffset);
    const uint32_t eventScenario = readU32(value.bytes + kEventScenarioOffset);
    ALOGD(
        "%s(): audio device 0x%08X (sample rate %d, channelMask 0x%08X, stream_type 0x%X, "
        "scenario 0X%X) becomes active!",
        "eventCallback", device, static_cast<int>(sampleRate), channelMask, streamType,
        eventScenario);
    if (sampleRate < 32000) {
        ALOGD("%s(): Ignore values with unexpected sample rate %d", "eventCallback",
              static_cast<int>(sampleRate));
        return;
    }
    // The cookie names the driver whose session reported; without one, the newest driver.
    auto* driver = static_cast<OdspDivorirGefDriver*>(cookie);
    if (driver == nullptr) driver = sInstance.load();
    if (driver == nullptr || !acquireLive(driver)) return;

    const int32_t scenario = static_cast<int32_t>(eventScenario & ~0x110u);
    if (scenario >= 1 && scenario <= 3 && scenario != driver->mCurrentScenario.load()) {
        driver->mCurrentScenario = scenario;
        if (driver->mAutoScenario && !driver->mVideoToolMode) {
            const int32_t automatic = kScenarioAutomatic;
            driver->setParam(kOdspScenario, &automatic, sizeof(automatic), false);
        }
    }
    if (isSupportedStreamType(static_cast<int>(streamType))) {
        driver->mStreamType.store(streamType, std::memory_order_release);
        if (device != driver->mCurrentDevice.load()) {
            driver->setDevice(static_cast<audio_devices_t>(device));
        }
    }
    releaseLive(driver);
}

// ---- persistence ----

void OdspDivorirGefDriver::restoreEffectEnable() {
    const std::string text = android::base::GetProperty(kKeyDisable, "");
    const bool enabled = text != "true";
    std::lock_guard<std::mutex> lock(mLock);
    mEnabled = enabled;
    mEnabledApplied = false;
    ALOGI("restoreEffectEnable(), effect enable=%d", enabled);
    // On failure mEnabledApplied stays false, so the next enable request is carried out.
    applyEnableLocked(enabled);
}

void OdspDivorirGefDriver::restoreIntValue(OdspParameterId id, const char* key,
                                           OdspParameterType type) {
    std::string text;
    if (id == kOdspScenario) {
        text = android::base::GetProperty(key, "4");
        if (atoi(text.c_str()) == kScenarioAutomatic) {
            mAutoScenario = true;
            property_set(kKeyAutoScenario, "true");
        }
    } else {
        text = android::base::GetProperty(key, "0");
    }
    const int32_t value = atoi(text.c_str());
    {
        std::lock_guard<std::mutex> lock(mLock);
        Values* entry = entryLocked(type, id);
        if (entry != nullptr) entry->set(&value, sizeof(value));
    }
    ALOGD("%s: param: %d value: %d", "restoreIntValue", id, value);
}

void OdspDivorirGefDriver::restoreFloatArray(OdspParameterId id, const char* key, int count) {
    if (count <= 0) return;
    const std::vector<std::string> fields = string_split(android::base::GetProperty(key, ""), ",");
    const int restored = std::min<int>(count, static_cast<int>(fields.size()));
    std::vector<float> values(count, 0.0f);
    for (int i = 0; i < restored; ++i) {
        // "nan", "inf" or a value beyond float's range is no gain: it reads as 0.0, as text that
        // is no number does.
        const auto value = static_cast<float>(atof(fields[i].c_str()));
        values[i] = std::isfinite(value) ? value : 0.0f;
    }
    float* working = nullptr;
    int workingCount = 0;
    if (id == kOdspEq) {
        working = mEqGains;
        workingCount = kEqBandCount;
    } else if (id == kOdspEqCompensationLeft) {
        working = mLeftCompensation;
        workingCount = kCompensationBandCount;
    } else if (id == kOdspEqCompensationRight) {
        working = mRightCompensation;
        workingCount = kCompensationBandCount;
    }
    for (int i = 0; working != nullptr && i < std::min(restored, workingCount); ++i) {
        working[i] = values[i];
    }
    std::lock_guard<std::mutex> lock(mLock);
    Values* entry = entryLocked(kOdspParamTypeHeadphone, id);
    if (entry != nullptr) entry->set(values.data(), count * static_cast<int>(sizeof(float)));
}

void OdspDivorirGefDriver::restoreFloatArrayforEarscan(OdspParameterId id, const char* key,
                                                       int count) {
    restoreFloatArray(id, key, count);
}

void OdspDivorirGefDriver::saveParam(OdspParameterId id) {
    const CacheRow* row = rowOf(id);
    if (row == nullptr) {
        ALOGW("%s: unknown param %d", "saveParam", id);
        return;
    }
    if (row->floatCount == 0) {
        saveIntValue(id, row->key, row->type);
    } else if (id == kOdspEarCanalScanValue) {
        saveFloatArrayforEarscan(id, row->key, row->floatCount);
    } else {
        saveFloatArray(id, row->key, row->floatCount);
    }
}

// The save helpers run with mLock held (from doSetParam): they read the entry directly.
void OdspDivorirGefDriver::saveIntValue(OdspParameterId id, const char* key,
                                        OdspParameterType type) {
    Values* entry = entryLocked(type, id);
    if (entry == nullptr) return;
    char text[16];
    snprintf(text, sizeof(text), "%d", entry->firstInt());
    ALOGD("%s: param: %d data: %s", "saveIntValue", id, text);
    property_set(key, text);
}

void OdspDivorirGefDriver::saveFloatArray(OdspParameterId id, const char* key, int count) {
    Values* entry = entryLocked(kOdspParamTypeHeadphone, id);
    if (entry == nullptr || count <= 0) return;
    std::vector<float> values(count, 0.0f);
    entry->get(values.data(), count * static_cast<int>(sizeof(float)));
    const std::string text = formatFloats(values.data(), count);
    if (text.size() > kPropertyTextLimit) {
        // The key keeps the last array that fitted: the next start restores that one.
        ALOGE("%s: maximum length limit exceeded, limit %d, value %d, ignored!", "saveFloatArray",
              PROPERTY_VALUE_MAX, static_cast<int>(text.size()));
        return;
    }
    property_set(key, text.c_str());
}

void OdspDivorirGefDriver::saveFloatArrayforEarscan(OdspParameterId id, const char* key,
                                                    int count) {
    std::string text;
    if (count >= 1) {
        Values* entry = entryLocked(kOdspParamTypeHeadphone, id);
        if (entry == nullptr) return;
        std::vector<float> values(count, 0.0f);
        entry->get(values.data(), count * static_cast<int>(sizeof(float)));
        text = formatFloats(values.data(), count);
    }
    // A scan of 1024 values never fits the store. Nothing is cut to fit (a restore would read a
    // partial scan), and the key is left as it is.
    if (text.size() > kPropertyTextLimit) {
        ALOGE("%s: maximum length limit exceeded, limit %d, value %d, ignored!",
              "saveFloatArrayforEarscan", PROPERTY_VALUE_MAX, static_cast<int>(text.size()));
        return;
    }
    property_set(key, text.c_str());
}

void OdspDivorirGefDriver::saveEffectEnable() {
    property_set(kKeyDisable, mEnabled ? "false" : "true");
}
