// The enable path: library switch, module switch and the persisted state, kept in step.
#define LOG_TAG "DiVorirOdspGefDriver"

#include <android-base/properties.h>
#include <cutils/properties.h>
#include <log/log.h>
#include <sorvella/OdspDiVorirGefDriver.h>

namespace {

constexpr char kKeyDisable[] = "persist.vendor.audio.divorir.disable";

}  // namespace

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

void OdspDivorirGefDriver::saveEffectEnable() {
    property_set(kKeyDisable, mEnabled ? "false" : "true");
}
