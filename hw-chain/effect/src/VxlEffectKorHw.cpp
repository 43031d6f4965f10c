// Wraps a DSP driver that DspDriver::DspDriverFactory makes and that this object owns and deletes.
// No audio passes through here: process refuses with -ENODATA and setConfig accepts anything.
// Device, parameter, commit and speaker calls go to the driver unchanged. On/off is the only local
// state: mEnabled, mBypassed and mInCall combine in updateEnabled. The driver is enabled only when
// the chain is enabled and not bypassed, and a call forces the bypass on.
#define LOG_TAG "AHAL_VxlVxlEffectKorHw"

#include "helmsic/VxlEffectKorHw.h"

#include <vexal/DspDriver.h>
#include <vxl-context/VxlLog.h>

#include <cerrno>

namespace vexal {

VxlEffectKorHw::VxlEffectKorHw() : mDriver(DspDriver::DspDriverFactory()) {
    VXL_LOGD("%s()", __func__);
}

VxlEffectKorHw::~VxlEffectKorHw() {
    VXL_LOGD("%s()", __func__);
    delete mDriver;
}

int VxlEffectKorHw::init() {
    VXL_LOGD("%s()", __func__);
    return mDriver->init();
}

int VxlEffectKorHw::process(audio_buffer_t* /*in*/, audio_buffer_t* /*out*/) {
    // Refuses every buffer, since no audio is processed in this object.
    return -ENODATA;
}

int VxlEffectKorHw::setConfig(const buffer_config_t& /*in*/, const buffer_config_t& /*out*/) {
    return 0;
}

// Example: enabled and not bypassed, then in-call mode: mBypassed is set and the driver gets
// false. After the call the driver stays off until setBypass(false) clears the bypass.
int VxlEffectKorHw::updateEnabled() {
    if (mInCall) mBypassed = true;
    VXL_LOGD("%s(enabled=%d, bypassed=%d)", "updateEnabled", mEnabled, mBypassed);
    return mDriver->setEnabled(mEnabled && !mBypassed);
}

int VxlEffectKorHw::setEnabled(bool enabled) {
    // A repeat of the current value does nothing and does not reach the driver.
    if (enabled == mEnabled) return 0;
    VXL_LOGV("%s()", __func__);
    mEnabled = enabled;
    return updateEnabled();
}

int VxlEffectKorHw::setBypass(bool bypass) {
    VXL_LOGV("%s(bypass = %d)", __func__, bypass);
    if (bypass == mBypassed) return 0;
    mBypassed = bypass;  // updateEnabled keeps it set during a call
    return updateEnabled();
}

int VxlEffectKorHw::setAudioMode(audio_mode_t mode) {
    VXL_LOGD("%s(mode = %d)", __func__, static_cast<int>(mode));
    // Voice-call and communication modes both count as a call, and any other mode counts as
    // leaving one.
    const bool inCall = mode == AUDIO_MODE_IN_CALL || mode == AUDIO_MODE_IN_COMMUNICATION;
    if (inCall == mInCall) return 0;
    mInCall = inCall;
    // Entering a call bypasses the chain. Leaving it does not lift the bypass: the context's next
    // setBypass(false), made with every output-device change, does.
    updateEnabled();
    return 0;
}

int VxlEffectKorHw::setDevice(audio_devices_t device) {
    VXL_LOGV("%s()", __func__);
    return mDriver->setDevice(device);
}

int VxlEffectKorHw::setParam(audio_devices_t device, int code, const int* values, int count) {
    VXL_LOGVV("%s()", __func__);
    return mDriver->setParam(device, code, values, count);
}

int VxlEffectKorHw::setHTParam(int id, const void* data, unsigned long length) {
    VXL_LOGVV("%s()", __func__);
    return mDriver->setHTParam(id, data, length);
}

int VxlEffectKorHw::getParam(audio_devices_t device, int code, int* values, int* count) {
    VXL_LOGVV("%s()", __func__);
    return mDriver->getParam(device, code, values, count);
}

int VxlEffectKorHw::commitChangedParams(audio_devices_t device) {
    VXL_LOGV("%s()", __func__);
    return mDriver->commitChangedParams(device);
}

int VxlEffectKorHw::commitAllParams(audio_devices_t device) {
    VXL_LOGV("%s()", __func__);
    return mDriver->commitAllParams(device);
}

int VxlEffectKorHw::setMonoSpeaker(bool mono) {
    VXL_LOGV("%s()", __func__);
    return mDriver->setMonoSpeaker(mono);
}

int VxlEffectKorHw::setPreferredOffType(KexOffType type) {
    VXL_LOGV("%s()", __func__);
    return mDriver->setPreferredOffType(type);
}

}  // namespace vexal
