// The enable path on the driver's looper thread, the library's device-active events and the
// process-wide list of connected output devices.
#include <media/AidlConversion.h>
#include <media/stagefright/foundation/ABuffer.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <map>

#include "DriverLog.h"
#include "DriverRegistry.h"
#include "OdspPayload.h"
#include "vexal/OdspDriver.h"

using aidl::android::media::audio::common::AudioDevice;
using aidl::android::media::audio::common::AudioDeviceDescription;
using android::ABuffer;
using android::AMessage;
using android::sp;

namespace vexal {
namespace {

// Message codes for the looper. onMessageReceived drops any other code and passes what ==
// kWhatEnable to dosetEnabled.
constexpr uint32_t kWhatDisable = 0;
constexpr uint32_t kWhatEnable = 1;
// A legacy device bitmask. onDeviceActive drops the whole event if any converted device shares a
// bit with it.
constexpr audio_devices_t kBypassDevices = 0x03BF8400;

// Live drivers and the callbacks inside each.
struct Liveness {
    int inside = 0;         // callbacks working in the driver
    bool retiring = false;  // its destructor has begun: no new callback may enter
};
// gRegistryLock guards gLiveDrivers and every Liveness in it. release signals gRegistryChanged so
// that retire can wait for inside to reach zero.
std::mutex gRegistryLock;
std::condition_variable gRegistryChanged;
std::map<const OdspDriver*, Liveness> gLiveDrivers;

}  // namespace

namespace registry {

// Registers the driver with inside 0 and not retiring, overwriting any earlier entry for it. The
// size is read before the insert, so the first driver gets 0.
int add(const OdspDriver* driver) {
    std::lock_guard<std::mutex> lock(gRegistryLock);
    const int others = static_cast<int>(gLiveDrivers.size());
    gLiveDrivers[driver] = Liveness{};
    return others;
}

// Fails for an unknown or retiring driver. Each success must be matched by release, or retire on
// that driver blocks forever.
bool acquire(const OdspDriver* driver) {
    std::lock_guard<std::mutex> lock(gRegistryLock);
    auto it = gLiveDrivers.find(driver);
    if (it == gLiveDrivers.end() || it->second.retiring) return false;
    ++it->second.inside;
    return true;
}

// Decrements under the lock and notifies after dropping it. An unknown driver is ignored but still
// wakes waiters.
void release(const OdspDriver* driver) {
    {
        std::lock_guard<std::mutex> lock(gRegistryLock);
        auto it = gLiveDrivers.find(driver);
        if (it != gLiveDrivers.end()) --it->second.inside;
    }
    gRegistryChanged.notify_all();
}

// Once retiring is set, acquire refuses new callbacks. The wait then lasts until those already
// inside release. The iterator stays valid across the wait because map inserts leave other
// elements in place. An unknown driver returns at once.
void retire(const OdspDriver* driver) {
    std::unique_lock<std::mutex> lock(gRegistryLock);
    auto it = gLiveDrivers.find(driver);
    if (it == gLiveDrivers.end()) return;
    it->second.retiring = true;
    gRegistryChanged.wait(lock, [&] { return it->second.inside == 0; });
    gLiveDrivers.erase(it);
}

}  // namespace registry

// ---- connected devices ----

std::vector<AudioDevice> DspDriver::sConnectedDevices;
std::mutex DspDriver::sConnectedDevicesLock;

// Returns a copy made under the lock, so callers can iterate without holding it.
std::vector<AudioDevice> DspDriver::connectedDevices() {
    std::lock_guard<std::mutex> lock(sConnectedDevicesLock);
    return sConnectedDevices;
}

// Each description becomes an AudioDevice with only its type set, and an empty input clears the
// list. The list is built outside the lock and only swapped under it. The old list lands in list,
// which is destroyed after the lock_guard releases.
void DspDriver::setOutputDevice(const std::vector<AudioDeviceDescription>& devices) {
    VXL_LOGI("%s()", "setOutputDevice");
    std::vector<AudioDevice> list;
    list.reserve(devices.size());
    for (const AudioDeviceDescription& description : devices) {
        AudioDevice device;
        device.type = description;
        list.push_back(std::move(device));
    }
    std::lock_guard<std::mutex> lock(sConnectedDevicesLock);
    sConnectedDevices.swap(list);
}

// Same swap as setOutputDevice, but the devices are copied as given. It always returns 0.
int OdspDriver::setConnectedDevices(const std::vector<AudioDevice>& devices) {
    std::vector<AudioDevice> list = devices;
    std::lock_guard<std::mutex> lock(sConnectedDevicesLock);
    sConnectedDevices.swap(list);
    return 0;
}

// ---- looper handler ----

OdspDriver::EventHandler::EventHandler(OdspDriver* owner)
    : mLooper(new android::ALooper()), mOwner(owner) {
    mLooper->setName("OdspDriver EventHandler");
}

OdspDriver::EventHandler::~EventHandler() = default;

// The handler is registered before the looper thread starts, so messages aimed at it can be
// delivered from the first one on.
void OdspDriver::EventHandler::start() {
    mLooper->registerHandler(this);
    mLooper->start(false /* runOnCallingThread */, false /* canCallJava */);
}

void OdspDriver::EventHandler::stop() {
    mLooper->unregisterHandler(id());
    mLooper->stop();
}

// The bytes are copied into a new ABuffer, so data need not outlive the call. It returns true only
// when post reports OK.
bool OdspDriver::EventHandler::sendMessage(const void* data, unsigned length, unsigned what) {
    sp<ABuffer> buffer = new ABuffer(length);
    if (length > 0) std::memcpy(buffer->data(), data, length);
    buffer->setRange(0, length);
    sp<AMessage> msg = new AMessage(what, this);
    msg->setBuffer("buffer", buffer);
    return msg->post() == android::OK;
}

// A message runs on the driver that posted it: the driver stops this looper before it goes.
void OdspDriver::EventHandler::onMessageReceived(const sp<AMessage>& msg) {
    // This runs on the looper thread, so dosetEnabled calls happen one at a time in post order.
    const uint32_t what = msg->what();
    if (what != kWhatEnable && what != kWhatDisable) return;
    const int result = mOwner->dosetEnabled(what == kWhatEnable);
    if (result != 0) {
        ALOGE("%s(): error code %d for command %d", "onMessageReceived", result,
              static_cast<int>(what));
    }
}

// ---- enable path ----

int OdspDriver::setEnabled(bool enable) {
    VXL_LOGD("%s(enable=%d)", "setEnabled", enable);
    requireInit("setEnabled");
    // The flag is cleared on every call, even when the repeat check below returns first. It
    // therefore affects at most the next setEnabled.
    const bool skip = mSkipTransientDisable.exchange(false);
    // Repeats are judged against the last request, not against what the looper has carried out
    // so far; after a failed switch the same request goes to the DSP again.
    if (enable == mRequestedEnabled.load() && mEnableApplied.load()) {
        VXL_LOGD("%s(): the enabled state is already %d", "setEnabled", enable);
        return 0;
    }
    // Only a disable is skipped. An enable arriving with the flag set still goes through.
    if (!enable && skip) {
        VXL_LOGD("%s(): Skip the transient enabled state %d", "setEnabled", enable);
        return 0;
    }
    mRequestedEnabled.store(enable);
    // Marked applied before the looper runs, so an identical request arriving meanwhile counts as
    // a repeat. dosetEnabled clears the mark on failure.
    mEnableApplied.store(true);
    mEnabled.store(enable);
    // Nothing here waits for the DSP: setEnabled returns 0 whatever happens, and failures are only
    // logged by onMessageReceived.
    sp<AMessage> msg = new AMessage(enable ? kWhatEnable : kWhatDisable, mEventHandler);
    msg->post();
    return 0;
}

// Each step runs only if the previous one returned 0, so result is the first failure. In
// PARAMETERIZED_OFF mode a disable commits the off set but still writes 1 to the enable
// sub-parameter. An enable commits the global set and switches the mode to HARD_BYPASS.
int OdspDriver::dosetEnabled(bool enable) {
    mEnabled.store(enable);
    const int32_t enableValue = enable ? 1 : 0;
    const int32_t switchedOn = 1;
    int result;
    if (mOffType.load() != static_cast<int32_t>(KexOffType::PARAMETERIZED_OFF)) {
        result = enable ? mGefApi.enableEffect(mHandle) : mGefApi.disableEffect(mHandle);
        if (result == 0) {
            result = setSingleArParam(payload::kEnableSubParam, &enableValue, 4, true);
        }
    } else if (!enable) {
        // The module stays switched on, with the off values.
        result = mGefApi.disableEffect(mHandle);
        if (result == 0) result = commit(kParamOffSet, false);
        if (result == 0) result = setSingleArParam(payload::kEnableSubParam, &switchedOn, 4, true);
    } else {
        result = mGefApi.enableEffect(mHandle);
        if (result == 0) result = commit(kGlobalParamSet, false);
        // This is stored even when enableEffect or commit failed, so later calls take the first
        // branch.
        mOffType.store(static_cast<int32_t>(KexOffType::HARD_BYPASS));
        if (result == 0) result = setSingleArParam(payload::kEnableSubParam, &switchedOn, 4, true);
    }
    VXL_LOGD("%s() returned %d", "dosetEnabled", result);
    // Clearing this on failure stops setEnabled from treating a retry of the same request as a
    // repeat.
    mEnableApplied.store(result == 0);
    return result;
}

// ---- device events ----

int OdspDriver::commitHTParams() {
    VXL_LOGD("%s() called", "commitHTParams");
    // Both writes run because | does not short-circuit. The OR is nonzero if either fails, for
    // example -22 | 0 = -22.
    const int32_t enable = mHtEnable.load();
    const int32_t binaural = mHtBinaural.load();
    return setSingleArParam(kHtParamEnable, &enable, sizeof(enable), false) |
           setSingleArParam(kHtParamBinauralContent, &binaural, sizeof(binaural), false);
}

// Nothing is stored until every device converts and none hits kBypassDevices. A conversion failure
// returns -EINVAL and a bypass device returns 0. Only the last device's mask reaches setDevice,
// although the whole list is stored.
int OdspDriver::onDeviceActive(const event_value& value) {
    audio_devices_t last = 0;
    for (const AudioDevice& device : value.devices) {
        const auto legacy =
            aidl::android::aidl2legacy_AudioDeviceDescription_audio_devices_t(device.type);
        if (!legacy.ok()) {
            ALOGE("%s(): cannot convert device %s", "eventCallback",
                  device.type.toString().c_str());
            return -EINVAL;
        }
        last = legacy.value();
        VXL_LOGD(
            "%s(): device 0x%08X (sample rate %d, channelMask 0x%08X, stream type 0x%X) becomes "
            "active!",
            "eventCallback", last, static_cast<int>(value.sampleRate), value.channelMask,
            value.streamType);
        if (last & kBypassDevices) {
            VXL_LOGD("%s(): Ignore values with unexpected device 0x%X", "eventCallback", last);
            return 0;
        }
    }
    mStreamType.store(value.streamType);
    setConnectedDevices(value.devices);
    const int result = setDevice(last);
    return result | commitHTParams();
}

// Only non-empty AUDIO_DEVICE_ACTIVE events are handled. acquire keeps a driver whose retire has
// begun from being entered, and the result of onDeviceActive is dropped.
void eventCallback(void* cookie, event_type type, event_value value) {
    if (type != AUDIO_DEVICE_ACTIVE || value.devices.empty()) return;
    // The cookie names the driver whose session reported; without one, the newest driver.
    auto* driver = static_cast<OdspDriver*>(cookie);
    if (driver == nullptr) driver = OdspDriver::sInstance.load();
    if (driver == nullptr || !registry::acquire(driver)) return;
    if (driver->mHandle != nullptr) driver->onDeviceActive(value);
    registry::release(driver);
}

}  // namespace vexal
