// Device switches and the library's events: a new device gets every cached setting again.
#define LOG_TAG "DiVorirOdspGefDriver"

#include <log/log.h>
#include <sorvella/OdspDiVorirGefDriver.h>
#include <string.h>

#include "OdspDiVorirGefShared.h"

using divorir_driver::acquireLive;
using divorir_driver::readU32;
using divorir_driver::releaseLive;

// A device or stream type counts only when it equals one entry exactly; a value with several bits
// set matches none.
const uint32_t OdspDivorirGefDriver::mSupportedStreamTypes[4] = {1, 16, 8, 0x40000};
const uint32_t OdspDivorirGefDriver::mSupportedDevices[7] = {2,         4,    8,         0x4000,
                                                             0x4000000, 0x80, 0x20000000};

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

// Tests one bit of the stream type last stored by eventCallback; this acquire load pairs with the
// release store made there.
bool OdspDivorirGefDriver::isByPassStreamType() {
    return (mStreamType.load(std::memory_order_acquire) & 0x4) != 0;
}

// Returns 0 on every path: an unchanged or unsupported device is ignored, and a failed resend puts
// the old device back.
int OdspDivorirGefDriver::setDevice(audio_devices_t device) {
    const uint32_t newDevice = static_cast<uint32_t>(device);
    // mCurrentDevice is read before locking only for this log; the comparison uses the value read
    // under mLock.
    ALOGD("%s(device=0x%08X): old device 0x%08X", "setDevice", newDevice, mCurrentDevice.load());
    std::lock_guard<std::mutex> lock(mLock);
    const uint32_t oldDevice = mCurrentDevice.load();
    if (newDevice == oldDevice) return 0;
    if (!isSupportedDevice(device)) {
        ALOGD("%s() device %x not support", "setDevice", newDevice);
        return 0;
    }
    mCurrentDevice = newDevice;
    // The new device is stored first because setCurrDeviceAllParam reads mCurrentDevice.
    if (setCurrDeviceAllParam() != 0) {
        mCurrentDevice = oldDevice;
        ALOGE("switch device send param failed!,not update curr devices");
    }
    return 0;
}

// mLock held (from setDevice).
int OdspDivorirGefDriver::setCurrDeviceAllParam() {
    // The enable state is applied again first; if that fails, -22 is returned before anything is
    // queued.
    if (applyEnableLocked(mEnabled) != 0) return -22;
    int index = 0;
    for (auto& [id, entry] : mShareCache) {
        ALOGD("%s: set index %d share para", "setCurrDeviceAllParam", index++);
        // These are queued plain sets: they run later on the looper thread, so the 0 returned here
        // says nothing of their results.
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

// Only EFFECT_ENABLED, which is just logged, and AUDIO_DEVICE_ACTIVE are handled; any other event
// is dropped.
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
    // Events below 32000 Hz are dropped before any driver state is read.
    if (sampleRate < 32000) {
        ALOGD("%s(): Ignore values with unexpected sample rate %d", "eventCallback",
              static_cast<int>(sampleRate));
        return;
    }
    // The cookie names the driver whose session reported; without one, the newest driver.
    auto* driver = static_cast<OdspDivorirGefDriver*>(cookie);
    if (driver == nullptr) driver = sInstance.load();
    // acquireLive fails for a driver whose destructor has begun, and each successful acquire is
    // matched by releaseLive at the end.
    if (driver == nullptr || !acquireLive(driver)) return;

    // Bits 0x110 are cleared before the range check: an event scenario of 0x112 gives 2, and only
    // 1 to 3 are taken.
    const int32_t scenario = static_cast<int32_t>(eventScenario & ~0x110u);
    if (scenario >= 1 && scenario <= 3 && scenario != driver->mCurrentScenario.load()) {
        driver->mCurrentScenario = scenario;
        if (driver->mAutoScenario && !driver->mVideoToolMode) {
            const int32_t automatic = kScenarioAutomatic;
            // The automatic word goes out as a plain set, and scenarioWordLocked replaces it with
            // the new current scenario when the cache holds automatic.
            driver->setParam(kOdspScenario, &automatic, sizeof(automatic), false);
        }
    }
    // The stream type is stored, and the device followed, only when the stream type is supported.
    if (isSupportedStreamType(static_cast<int>(streamType))) {
        driver->mStreamType.store(streamType, std::memory_order_release);
        if (device != driver->mCurrentDevice.load()) {
            // setDevice takes mLock itself, and this callback holds no lock here.
            driver->setDevice(static_cast<audio_devices_t>(device));
        }
    }
    releaseLive(driver);
}
