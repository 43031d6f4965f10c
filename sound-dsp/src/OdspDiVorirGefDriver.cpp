// The driver's life: loading libobtgefar.so and registering the session, the looper thread that
// carries out queued sets and enable changes, and the teardown that drains it.
#define LOG_TAG "DiVorirOdspGefDriver"

#include <dlfcn.h>
#include <log/log.h>
#include <media/stagefright/foundation/ABuffer.h>
#include <sorvella/OdspDiVorirGefDriver.h>
#include <string.h>

#include "DiVorirUuid.h"
#include "OdspDiVorirGefShared.h"

using android::ABuffer;
using android::AMessage;
using android::sp;
using divorir_driver::readU32;

namespace {

constexpr int kWhatDisable = 0;
constexpr int kWhatEnable = 1;
constexpr int kWhatSetParam = 2;
constexpr size_t kSetMessageHeaderBytes = 9;  // uint32 id, uint8 compare, uint32 length

// Live drivers and, for each, the count of callbacks inside it.
std::mutex gLiveLock;
std::condition_variable gLiveChanged;
std::map<const OdspDivorirGefDriver*, int> gLiveDrivers;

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

void addLive(const OdspDivorirGefDriver* driver) {
    std::lock_guard<std::mutex> lock(gLiveLock);
    gLiveDrivers[driver] = 0;
}

// Waits until no callback is inside the driver, then forgets it.
void retireLive(const OdspDivorirGefDriver* driver) {
    std::unique_lock<std::mutex> lock(gLiveLock);
    gLiveChanged.wait(lock, [&] {
        auto it = gLiveDrivers.find(driver);
        return it == gLiveDrivers.end() || it->second == 0;
    });
    gLiveDrivers.erase(driver);
}

}  // namespace

namespace divorir_driver {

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

}  // namespace divorir_driver

std::atomic<OdspDivorirGefDriver*> OdspDivorirGefDriver::sInstance{nullptr};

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

// ---- queued sets ----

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
