// vexal::OdspDriver: construction, library binding, the parameter caches, commits, reads and
// device switches. The enable path and the device events are in OdspDriverEvents.cpp, the
// processing-mode parameter in OdspProcessingMode.cpp.
#include "vexal/OdspDriver.h"

#include <dlfcn.h>
#include <korparamstorage/KorParamCache.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "DriverLog.h"
#include "DriverRegistry.h"
#include "OdspPayload.h"
#include "ParamText.h"

using aidl::android::media::audio::common::AudioDevice;
using aidl::android::media::audio::common::AudioUuid;

namespace vexal {
namespace {

// The one file name tried in each of openGefLibrary's three locations, and named in init's failure
// message.
constexpr const char* kGefLibraryName = "libobtgefar.so";
// Devices of the two bypass classes (HDMI-like 0x01BF0400, remote-submix-like 0x02008000).
constexpr audio_devices_t kBypassDevices = 0x03BF8400;
// Devices whose setParam is ignored (the two bypass classes).
constexpr audio_devices_t kBypassClasses = 0x8400;
// The key deviceClass gives devices with a bit of 0x00400003; setParam treats 'svm' under exactly
// this key as the speaker's layout.
constexpr audio_devices_t kSpeakerClass = 2;

// sendPerStreamType sends in this order, so once a send is done info.streamType is left at 0.
constexpr uint32_t kStreamTypesOfSend[] = {4, 3, 0};
// A single sub-parameter is stored under stream type 3, while a parameter list is stored under 0.
constexpr uint32_t kStreamTypeOfSingleStore = 3;
constexpr uint32_t kStreamTypeOfListStore = 0;

// The device class a device belongs to; a class maps to itself. withBypass: the two bypass
// classes first (a commit); without them for devices already refused (setDevice).
audio_devices_t deviceClass(audio_devices_t device, bool withBypass) {
    // Masks are tested in order and the first hit wins, so a device with bits in two masks takes
    // the earlier class: 0x82 gives 0x80, not 2. Each class value lies inside its own mask, so
    // deviceClass(0x4000, either) is 0x4000.
    if (withBypass) {
        if (device & 0x01BF0400) return 0x400;
        if (device & 0x02008000) return 0x8000;
    }
    if (device & 0x200003F0) return 0x80;
    if (device & 0x04006000) return 0x4000;
    if (device & 0x1800180C) return 8;
    if (device & 0x00400003) return kSpeakerClass;
    // Bits in no mask land on the parameterized-off key, and so does a bypass device when
    // withBypass is false (0x400 then gives this).
    return kParamOffSet;
}

// The folder of the file this code is in (libhelmsic.so, or a test program), or "." .
std::string ownFolder() {
    // dladdr on one of this file's own functions names the loaded object that holds this code,
    // wherever it was loaded from.
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&ownFolder), &info) == 0 || info.dli_fname == nullptr) {
        return ".";
    }
    std::string folder = info.dli_fname;
    // Only the part before the last slash is kept: "/a/b/lib.so" gives "/a/b", and a bare file
    // name gives ".".
    const size_t slash = folder.rfind('/');
    return slash == std::string::npos ? std::string(".") : folder.substr(0, slash);
}

// The chain's flavour of the library sits in gef-chain/ beside libhelmsic.so and is taken from
// there first: another plug-in of the process may already have loaded a library of the same
// name, which a search by name would return. Then the name alone (the run path, or a library
// the program was linked with), then the plug-in's own folder.
void* openGefLibrary() {
    const std::string folder = ownFolder();
    // With RTLD_NOW, a library whose references cannot be resolved fails here rather than at a
    // later call, and the next location is tried.
    void* handle = dlopen((folder + "/gef-chain/" + kGefLibraryName).c_str(), RTLD_NOW);
    if (handle == nullptr) handle = dlopen(kGefLibraryName, RTLD_NOW);
    if (handle == nullptr) handle = dlopen((folder + "/" + kGefLibraryName).c_str(), RTLD_NOW);
    return handle;
}

}  // namespace

const AudioUuid& korHwImplementationUuid() {
    // The first field is cast because its value is above INT32_MAX; the int32 keeps the same bit
    // pattern. The static is built once, on the first call, and every call returns the same
    // object.
    static const AudioUuid kUuid{static_cast<int32_t>(0x9D4921DA),
                                 0x8225,
                                 0x4F29,
                                 0xAEFA,
                                 {0x39, 0x53, 0x7A, 0x04, 0xBC, 0xAA}};
    return kUuid;
}

// Set by init; the destructor clears it only while it still names that driver.
std::atomic<OdspDriver*> OdspDriver::sInstance{nullptr};

DspDriver* DspDriver::DspDriverFactory() {
    VXL_LOGI("%s()", "DspDriverFactory");
    // Not initialised: operations that call requireInit abort the process until init has
    // registered a session.
    return new OdspDriver();
}

OdspDriver::OdspDriver() {
    VXL_LOGI("%s()", "OdspDriver");
    // others counts the drivers already alive; below, it decides whether the process-wide device
    // list is cleared.
    const int others = registry::add(this);
    mEventHandler = new EventHandler(this);
    mEventHandler->start();
    // A fresh process state, unless another driver still sends with the list.
    if (others == 0) setConnectedDevices({});
}

// Teardown order matters: events are drained first, then the looper, then the session before the
// library that holds its functions, and only then the buffers those paths use.
OdspDriver::~OdspDriver() {
    VXL_LOGI("%s()", "~OdspDriver");
    // No event may be inside this driver once it starts to go away; no enable may run either.
    registry::retire(this);
    // After stop, no dosetEnabled can run, so the session and library can go.
    mEventHandler->stop();
    // deregisterSession points into the library, so it must run before dlclose.
    if (mHandle != nullptr) mGefApi.deregisterSession(mHandle);
    mHandle = nullptr;
    if (mGefLibrary != nullptr) dlclose(mGefLibrary);
    mGefLibrary = nullptr;
    {
        // The caches, the payload buffer and the saved 'dom' values are freed under mLock, the
        // lock every path that uses them takes.
        std::lock_guard<std::mutex> lock(mLock);
        for (size_t i = 0; i < mParamCaches.size(); ++i) delete mParamCaches.valueAt(i);
        mParamCaches.clear();
        delete[] mPayload;
        mPayload = nullptr;
        delete[] mSavedDomCoefficients;
        mSavedDomCoefficients = nullptr;
    }
    // Only this driver's own entry is cleared: a driver named there later stays reachable.
    OdspDriver* self = this;
    // compare_exchange writes null only when sInstance still equals this.
    sInstance.compare_exchange_strong(self, nullptr);
    mEventHandler.clear();
}

// __android_log_assert does not return, so every caller past this check holds a registered
// session.
void OdspDriver::requireInit(const char* function) const {
    if (mHandle == nullptr) {
        __android_log_assert("mHandle == __null", LOG_TAG, "%s() called without init().", function);
    }
}

int OdspDriver::init() {
    VXL_LOGI("%s()", "init");
    // A second init after a success changes nothing and returns 0.
    if (mHandle != nullptr) return 0;  // one session per driver
    // A library opened by an earlier init whose registration failed is reused rather than opened
    // again.
    if (mGefLibrary == nullptr) mGefLibrary = openGefLibrary();
    if (mGefLibrary == nullptr) {
        // A missing library ends the process; there is no error return for it.
        __android_log_assert("mGefLibrary == __null", LOG_TAG, "%s(): GEF library %s open failure!",
                             "init", kGefLibraryName);
    }
    struct Symbol {
        const char* name;
        void** slot;
        const char* condition;
    };
    // Each entry pairs a symbol name with the GefApi slot it fills and the condition text logged
    // when it is absent.
    const Symbol symbols[] = {
        {"gef_register_session", reinterpret_cast<void**>(&mGefApi.registerSession),
         "mGefApi.registerSession == __null"},
        {"gef_deregister_session", reinterpret_cast<void**>(&mGefApi.deregisterSession),
         "mGefApi.deregisterSession == __null"},
        {"gef_enable_effect", reinterpret_cast<void**>(&mGefApi.enableEffect),
         "mGefApi.enableEffect == __null"},
        {"gef_disable_effect", reinterpret_cast<void**>(&mGefApi.disableEffect),
         "mGefApi.disableEffect == __null"},
        {"gef_query_version", reinterpret_cast<void**>(&mGefApi.queryVersion),
         "mGefApi.queryVersion == __null"},
        {"gef_register_callback", reinterpret_cast<void**>(&mGefApi.registerCallback),
         "mGefApi.registerCallback == __null"},
        {"gef_set_ar_param", reinterpret_cast<void**>(&mGefApi.setParam),
         "mGefApi.setParam == __null"},
        {"gef_get_ar_param", reinterpret_cast<void**>(&mGefApi.getParam),
         "mGefApi.getParam == __null"},
        {"gef_store_ar_cacheparam", reinterpret_cast<void**>(&mGefApi.storeParam),
         "mGefApi.storeParam == __null"},
    };
    for (const Symbol& symbol : symbols) {
        *symbol.slot = dlsym(mGefLibrary, symbol.name);
        // Any one missing symbol ends the process, so past this loop every GefApi pointer is set.
        if (*symbol.slot == nullptr) {
            __android_log_assert(symbol.condition, LOG_TAG, "%s(): symbol %s not found!", "init",
                                 symbol.name);
        }
    }

    const AudioUuid uuid = korHwImplementationUuid();
    void* handle = mGefApi.registerSession(&uuid);
    if (handle == nullptr) {
        ALOGE("%s(): KOR effect registration failure!", "init");
        // The library stays open and mHandle stays null, so operations still abort in requireInit
        // and a later init can try again.
        return -ENODEV;
    }
    int major = 0;
    int minor = 0;
    mGefApi.queryVersion(&major, &minor);
    VXL_LOGD("%s(): Generic Effect Framework version %d.%d", "init", major, minor);
    {
        std::lock_guard<std::mutex> lock(mLock);
        // Allocated zeroed, once per driver, and shared by every read, commit and single send, all
        // of which use it under mLock.
        if (mPayload == nullptr) mPayload = new uint8_t[payload::kPayloadBytes]();
        // mHandle is set under mLock together with the buffer, so a thread that takes mLock after
        // this sees both.
        mHandle = handle;
    }
    // The library reports this session's events with this driver as the cookie.
    mGefApi.registerCallback(mHandle, eventCallback, this);
    // Published last, once the session and its callback are in place.
    sInstance.store(this);
    return 0;
}

KorParamCache* OdspDriver::cacheFor(audio_devices_t device) const {
    // Callers hold mLock. A null result means no cache for that exact key; no class mapping is
    // applied here.
    return mParamCaches.valueFor(device);
}

int OdspDriver::setParam(audio_devices_t device, int code, const int* values, int count) {
    requireInit("setParam");
    // Any device with bit 0x400 or 0x8000 is accepted with 0, and nothing is cached.
    if (device & kBypassClasses) return 0;
    // Unknown codes, and the codes the DSP does not take, are refused before the value list is
    // checked.
    if (odspParamIdForParam(code) == -1) return -ENOENT;
    // Bounding count by kMaxRecordValues keeps every cached entry within one record of a payload
    // list.
    if (values == nullptr || count < 1 || static_cast<size_t>(count) > payload::kMaxRecordValues) {
        ALOGE("%s(): invalid value list (%p, %d) for parameter %s", "setParam", values, count,
              CodeText(code).text);
        return -EINVAL;
    }
    std::lock_guard<std::mutex> lock(mLock);
    KorParamCache* cache = cacheFor(device);
    if (cache == nullptr) {
        VXL_LOGD("%s() Creating parameter cache for device 0x%08X", "setParam", device);
        cache = new KorParamCache();
        // A cache is created on the first accepted value for its key and lives until the
        // destructor.
        mParamCaches.add(device, cache);
    }
    VXL_LOGD("%s(device=0x%08X, %s)", "setParam", device, ParamText(code, values, count).text);

    // 'dom' goes to setProcessingMode and never reaches cache->set here.
    if (code == paramCode("dom")) return setProcessingMode(device, values, count);
    // The speaker layout follows 'svm' only under the speaker key itself, and before the value is
    // cached.
    if (code == paramCode("svm") && device == kSpeakerClass) onSpeakerSvm(values[0]);

    const int result = cache->set(code, values, count);
    if (device == kGlobalParamSet && result == 0) {
        // The device sets that hold the code send it again after the global set.
        for (size_t i = 0; i < mParamCaches.size(); ++i) {
            // The global cache is skipped, and a device cache that never held code gains no entry
            // from this.
            if (mParamCaches.keyAt(i) == kGlobalParamSet) continue;
            if (KorParamCache::Entry* entry = mParamCaches.valueAt(i)->get(code)) {
                // A later commitChangedParams of the global set then re-sends this entry with the
                // current class's set, so the device's own value again goes after the global one.
                entry->modified = true;
            }
        }
    }
    return result;
}

int OdspDriver::getParam(audio_devices_t device, int code, int* values, int* count) {
    VXL_LOGVV("%s(device=0x%08X, param=0x%08X, values=%p, length=%d)", "getParam", device, code,
              values, count != nullptr ? *count : -1);
    requireInit("getParam");
    // *count is the room in ints; a negative room is refused before the lock is taken.
    if (values == nullptr || count == nullptr || *count < 0) {
        ALOGE("%s(): invalid value room for parameter %s", "getParam", CodeText(code).text);
        return -EINVAL;
    }
    std::lock_guard<std::mutex> lock(mLock);
    const int room = *count;
    if (code == paramCode("ver")) {
        // room must be at least 4 ints (16 bytes). The text is 14 bytes with its terminator, so
        // the min below always copies all 14, and the last two bytes of the fourth int stay as
        // they were.
        if (room <= 3) {
            ALOGE("%s(): Invalid values length %i for parameter %s!", "getParam", room,
                  CodeText(code).text);
            return -EINVAL;
        }
        static constexpr char kVersion[] = "ROZAZI v2.2.0";
        std::memcpy(values, kVersion, std::min(sizeof(kVersion), static_cast<size_t>(room) * 4));
        return 0;
    }
    const OdspParameterId id = odspParamIdForParam(code);
    if (id == -1) {
        ALOGE("%s(): invalid parameter %s", "getParam", CodeText(code).text);
        return -ENOENT;
    }
    // A cached entry is answered locally, with at most room values copied.
    if (const KorParamCache* cache = cacheFor(device)) {
        if (cache->get(code) != nullptr) {
            int copied = room;
            cache->get(code, values, &copied);
            return 0;
        }
        // When there is a cache but no entry and the device list is empty, the read ends with 0
        // and values untouched; otherwise the DSP is asked.
        if (connectedDevices().empty()) return 0;
    } else {
        // A missing cache only warns; the value is still read from the DSP.
        ALOGW("%s(): No parameter cache found for device 0x%08X", "getParam", device);
    }

    // Cleared so the read request carries no bytes left over from an earlier payload.
    std::memset(mPayload, 0, payload::kPayloadBytes);
    const size_t size = payload::buildRead(mPayload, static_cast<uint32_t>(id), room);
    // buildRead gives 0 when room values do not fit one payload.
    if (size == 0) {
        ALOGE("%s(): %d values of %s do not fit one read", "getParam", room, CodeText(code).text);
        return -EINVAL;
    }
    GefParamInfo info;
    info.streamType = mStreamType.load();
    info.devices = connectedDevices();
    info.flag = true;
    effect_data_in data{mPayload, static_cast<uint32_t>(size)};
    const int result = mGefApi.getParam(mHandle, &info, &data);
    // Only on success are room ints copied out, from the fixed offset where the reply's values
    // start.
    if (result == 0) std::memcpy(values, mPayload + payload::kReadValueOffset, 4 * room);
    return result;
}

int OdspDriver::commitChangedParams(audio_devices_t device) {
    requireInit("commitChangedParams");
    return commit(device, true);
}

int OdspDriver::commitAllParams(audio_devices_t device) {
    requireInit("commitAllParams");
    return commit(device, false);
}

int OdspDriver::commit(audio_devices_t device, bool modifiedOnly) {
    requireInit("commit");
    std::lock_guard<std::mutex> lock(mLock);
    // In parameterized-off mode, the check below skips an enabled commit of 0 and a disabled
    // commit of any other set. Example: disabled, device 2 gives false == false, so 0 is returned.
    if (mOffType.load() == static_cast<int32_t>(KexOffType::PARAMETERIZED_OFF)) {
        // The off set goes only while disabled, every other set only while enabled.
        const bool enabled = mEnabled.load();
        if ((device == kParamOffSet) == enabled) return 0;
    } else if (device == kParamOffSet) {
        ALOGW("%s(): Unexpected device 0x%08X with hard bypass support", "commit", device);
        return 0;
    }
    VXL_LOGD("%s(device = 0x%08X, modifiedOnly = %d)", "commit", device, modifiedOnly);
    const audio_devices_t current = mCurrentDevice.load();
    // The current device may hold a legacy device (from an event) or its class (from the
    // context): a commit of either is the current device's.
    if (device != current && device != deviceClass(current, true) && device != kParamOffSet &&
        device != kGlobalParamSet) {
        return 0;
    }
    KorParamCache* cache = cacheFor(device);
    if (cache == nullptr) {
        ALOGE("%s(): No parameter cache found for device 0x%08X", "commit", device);
        return -ENODEV;
    }
    VXL_LOGV("%s() Applying parameters for device 0x%08X", "commit", device);
    // doCommit runs with mLock held. std::mutex is not recursive, so commit must not be entered by
    // a thread that already holds mLock.
    int result = doCommit(cache, modifiedOnly);
    if (device == kGlobalParamSet && result == 0 && current != 0) {
        // The current device's own values go after the global ones. A device outside every
        // class (the initial 0x40000000 among them) has no set of its own: class 0 is the
        // parameterized-off set, which only a commit of 0 sends.
        const audio_devices_t currentClass = deviceClass(current, true);
        KorParamCache* deviceCache =
            currentClass == kParamOffSet ? nullptr : cacheFor(currentClass);
        if (deviceCache != nullptr) {
            VXL_LOGD("%s() Overriding parameters for current device 0x%08X", "commit", current);
            // When the device set is sent, its result replaces the global set's result.
            result = doCommit(deviceCache, modifiedOnly);
        }
    }
    return result;
}

void OdspDriver::sendPerStreamType(GefParamInfo& info, effect_data_in& data) {
    // Each send overwrites streamType, so it ends at 0, the last listed type.
    for (uint32_t streamType : kStreamTypesOfSend) {
        info.streamType = streamType;
        mGefApi.setParam(mHandle, &info, &data);  // the sends' results are not examined
    }
}

int OdspDriver::doCommit(KorParamCache* cache, bool modifiedOnly) {
    const audio_devices_t current = mCurrentDevice.load();
    // Under a bypass device nothing is sent, and the entries keep their modified flags, so a later
    // commit still picks them up.
    if (current & kBypassDevices) {
        VXL_LOGD("%s() Ignore the parameters for device 0x%08X", "doCommit", current);
        return 0;
    }
    GefParamInfo info;
    info.devices = connectedDevices();
    // With no connected devices nothing is sent and no entry's flag is cleared.
    if (info.devices.empty()) return 0;
    info.flag = true;

    // A set larger than one payload goes as several lists, each sent and stored whole; a
    // record never spans two. The first failing store is the result.
    payload::ParamListWriter writer(mPayload);
    int taken = 0;
    int result = 0;
    auto deliver = [&] {
        // finish closes the list for sending; persist then rewrites the same buffer into its
        // stored form, whose size replaces the send size.
        effect_data_in data{mPayload, static_cast<uint32_t>(writer.finish())};
        sendPerStreamType(info, data);
        data.size = static_cast<uint32_t>(writer.persist());
        info.streamType = kStreamTypeOfListStore;
        const int stored = mGefApi.storeParam(mHandle, &info, &data);
        // Only the first failing store is kept, and the later stores still run.
        if (result == 0) result = stored;
    };
    auto startList = [&] {
        // Every list starts from a zeroed buffer, so a shorter list carries nothing of the list
        // before it.
        std::memset(mPayload, 0, payload::kPayloadBytes);
        writer.restart();
    };
    startList();
    const bool logEntries = aidl::obt::effects::vxlLogLevel() > 2;
    for (KorParamCache::Entry& entry : *cache) {
        if (modifiedOnly && !entry.modified) continue;
        const size_t count = entry.values.size();
        // A full list is delivered and a new one started before the entry is written, so the entry
        // goes whole into the new list.
        if (!writer.fits(count)) {
            deliver();
            startList();
        }
        writer.add(static_cast<uint32_t>(odspParamIdForParam(entry.code)), entry.data(), count);
        if (logEntries) {
            ALOGV("%s() committing modified=%d %s", "doCommit", entry.modified,
                  ParamText(entry.code, entry.data(), entry.count()).text);
        }
        // An entry counts as sent once it is written into a list, before that list's store has
        // returned.
        entry.modified = false;
        ++taken;
    }
    // No entry was taken, either because every entry was unmodified under modifiedOnly or because
    // the cache is empty, so nothing is sent.
    if (taken == 0) {
        VXL_LOGV("%s() no parameters are updated to commit", "doCommit");
        return 0;
    }
    // The last, partly filled list goes out here; a list started after a delivery that received no
    // records is not sent.
    if (writer.recordCount() > 0) deliver();
    VXL_LOGD(
        "%s() Committed %d parameters out of %zu, with audio device id 0x%X sample rate %d. "
        "Returned status %d",
        "doCommit", taken, cache->size(), current, 0, result);
    return result;
}

int OdspDriver::setSingleArParam(int id, const void* data, unsigned length, bool persist) {
    requireInit("setSingleArParam");
    // The bypass test runs before the lock and before the arguments are checked, so a bypass
    // device gets 0 even for bad input.
    const audio_devices_t current = mCurrentDevice.load();
    if (current & kBypassDevices) {
        VXL_LOGD("%s() Ignore the parameters for device 0x%08X", "setSingleArParam", current);
        return 0;
    }
    // A null pointer is accepted only with length 0.
    if (data == nullptr && length > 0) return -EINVAL;
    std::lock_guard<std::mutex> lock(mLock);
    GefParamInfo info;
    info.devices = connectedDevices();
    if (info.devices.empty()) return 0;
    // flag carries persist into the sends as well as into the store.
    info.flag = persist;
    VXL_LOGV("%s() called with param 0x%X", "setSingleArParam", id);
    std::memset(mPayload, 0, payload::kPayloadBytes);
    // Refused unless the persisted form (four bytes longer) fits as well.
    const size_t size = length > payload::kPayloadBytes - payload::kPersistedHeaderBytes
                            ? 0
                            : payload::buildSingle(mPayload, id, data, length);
    // buildSingle's own 0 result is refused the same way as the length test above.
    if (size == 0) {
        ALOGE("%s(): %u bytes of param 0x%X do not fit one payload", "setSingleArParam", length,
              id);
        return -EINVAL;
    }
    effect_data_in payloadData{mPayload, static_cast<uint32_t>(size)};
    sendPerStreamType(info, payloadData);
    // A send that is not persisted reports 0 whatever the sends returned.
    if (!persist) return 0;
    // Rebuilt in the same buffer once the sends are done; the store reads the persisted form, not
    // the sent one.
    payloadData.size =
        static_cast<uint32_t>(payload::buildSinglePersisted(mPayload, id, data, length));
    info.streamType = kStreamTypeOfSingleStore;
    return mGefApi.storeParam(mHandle, &info, &payloadData);
}

int OdspDriver::setHTParam(int id, const void* data, unsigned long length) {
    requireInit("setHTParam");
    // Any other id is dropped with 0, and nothing is sent.
    if (id != kHtParamEnable && id != kHtParamOrientation && id != kHtParamBinauralContent) {
        return 0;
    }
    // At least one int32 must be present. Longer values pass here, but setSingleArParam still
    // refuses any whose persisted form would not fit.
    if (data == nullptr || length < sizeof(int32_t) || length > payload::kPayloadBytes) {
        ALOGE("%s(): invalid value (%p, %lu) for id %d", "setHTParam", data, length, id);
        return -EINVAL;
    }
    int32_t first;
    std::memcpy(&first, data, sizeof(first));
    // The enable value is recorded and trimmed to its first int32, so only 4 bytes go to the DSP
    // whatever length was passed.
    if (id == kHtParamEnable) {
        mHtEnable.store(first);
        length = sizeof(int32_t);
    } else if (id == kHtParamBinauralContent) {
        // Enable and binaural values are recorded before the send, so they are kept even when the
        // send below returns early. Orientation is sent without being recorded.
        mHtBinaural.store(first);
    }
    // Head-tracking values are sent but never stored.
    return setSingleArParam(id, data, static_cast<unsigned>(length), false);
}

int OdspDriver::setDevice(audio_devices_t device) {
    const audio_devices_t old = mCurrentDevice.load();
    VXL_LOGD("%s(device=0x%08X): old device 0x%08X", "setDevice", device, old);
    // With no devices yet the switch is refused, and the current device stays as it was.
    if (connectedDevices().empty()) {
        ALOGW("%s(): No connected devices yet", "setDevice");
        return 0;
    }
    // A device of 0, the current device and any bypass device return 0 with no change.
    if (device == 0 || device == old || (device & kBypassDevices)) return 0;
    // Bypass devices were refused above, so the class is looked up without them: device 0x82 gives
    // key 0x80.
    const audio_devices_t deviceKey = deviceClass(device, false);
    {
        std::lock_guard<std::mutex> lock(mLock);
        // A device whose class has no cache yet is not switched to.
        if (cacheFor(deviceKey) == nullptr) {
            ALOGW("%s(): No parameter cache for device 0x%X yet", "setDevice", device);
            return 0;
        }
    }
    // Stored after mLock is released and before the commit, since commit takes mLock itself and
    // tests its device against the new current one.
    mCurrentDevice.store(device);
    int result;
    int32_t enableValue;
    if (mOffType.load() == static_cast<int32_t>(KexOffType::PARAMETERIZED_OFF) &&
        !mEnabled.load()) {
        // When disabled in parameterized-off mode, the off set goes in full and the enable
        // sub-parameter is stored as 1.
        result = commit(kParamOffSet, false);
        enableValue = 1;
    } else {
        // Otherwise the global set, then the new device's class set, go in full, and the enable
        // sub-parameter follows mEnabled.
        result = commit(kGlobalParamSet, false);
        enableValue = mEnabled.load() ? 1 : 0;
    }
    // The bitwise or runs both steps whatever the first one returned; the result is 0 only when
    // both are 0.
    return result |
           setSingleArParam(payload::kEnableSubParam, &enableValue, sizeof(enableValue), true);
}

int OdspDriver::setPreferredOffType(KexOffType type) {
    VXL_LOGD("%s(type=%d)", "setPreferredOffType", static_cast<int>(type));
    // While disabled, the request is dropped and the off type kept.
    if (!mEnabled.load()) {
        VXL_LOGD("%s(): Ignore type %d since the effect is already disabled", "setPreferredOffType",
                 static_cast<int>(type));
        return 0;
    }
    switch (type) {
        case KexOffType::HARD_BYPASS:
            mOffType.store(static_cast<int32_t>(KexOffType::HARD_BYPASS));
            break;
        // The off type stays as it was; only the skip flag is raised.
        case KexOffType::SKIP_HARD_BYPASS:
            mSkipTransientDisable.store(true);
            break;
        // Every other value selects the parameterized-off mode, so commits of the off set start to
        // go out once the effect is disabled.
        default:
            mOffType.store(static_cast<int32_t>(KexOffType::PARAMETERIZED_OFF));
            break;
    }
    return 0;
}

int OdspDriver::speakerCount() {
    // mSpeakerCount is a plain int written under mLock, so it is read under mLock as well.
    std::lock_guard<std::mutex> lock(mLock);
    return mSpeakerCount;
}

}  // namespace vexal
