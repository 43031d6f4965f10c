// Runs the chain context's side of the vendor parameter protocol: setParamImpl and getParamImpl
// pick a handler by id and hand unknown ids to the base context. Parameter values reach the engine
// through two gates, content processing (the service's "VCCP" answer together with the audio
// flags' off bit) and the volume feature ("VCDV"). The gates decide whether a code is sent as
// stored, as 0, or not at all. The service connection, the audio-flag handler and the update pass
// all hold mLock while they change the gates or replay the stored parameter caches, and every
// replay ends with a commit of the global set.
#define LOG_TAG "AHAL_VxlKorEffectContext"

// The chain context's connection to the service, the dispatch of its vendor parameters, the
// parameter sets with their gates, the audio flags and binaural flag, and the update pass.
#include "helmsic/KorEffectContext.h"

#include <korparamstorage/EffectParamParser.h>
#include <korparamstorage/KorParamStore.h>
#include <korparamstorage/ParserBuffer.h>
#include <qvshal/QvsHal.h>
#include <vxl-context/VxlLog.h>

#include <cerrno>
#include <vector>

#include "KorContextShared.h"

namespace aidl::obt::effects {

using namespace kor_context;

namespace {

constexpr int32_t kValueMonoSpeaker = valueId("SPKM");
constexpr int32_t kValueKoro = valueId("KORO");
constexpr int32_t kValueContentProc = valueId("VCCP");
constexpr int32_t kValueVolumeFeature = valueId("VCDV");

constexpr int kCodeVolumeLeveler = vexal::paramCode("xvle");
constexpr int kCodeProcessingMode = vexal::paramCode("dom");
constexpr int kCodeSystemVolume = vexal::paramCode("vol");
// Sent as the system volume while the system gain is on; 0 is sent when it goes off.
constexpr int kSystemGainOn = 64;

// Classes on which binaural content and the system gain exist: wired, Bluetooth, USB (and, for
// the gain, the speaker).
bool isHeadsetClass(int32_t device) {
    return device == VxlEffectContext::kDeviceWiredHeadphone ||
           device == VxlEffectContext::kDeviceBluetooth || device == VxlEffectContext::kDeviceUsb;
}

// Calls fn(device, code, values, count) for every entry of every cache of the store, the caches
// first to last or last to first, each cache's entries in its own (ascending code) order.
template <typename Store, typename Fn>
void forEachStoredEntry(const Store& store, bool lastToFirst, Fn&& fn) {
    const size_t caches = store.size();
    for (size_t i = 0; i < caches; ++i) {
        // With three caches, last to first visits indices 2, 1, 0, and first to last visits 0, 1,
        // 2.
        const size_t index = lastToFirst ? caches - 1 - i : i;
        const auto& cache = store.valueAt(index);
        // Empty slots of the store are passed over rather than dereferenced.
        if (!cache) continue;
        for (const auto& entry : *cache) {
            fn(store.keyAt(index), entry.code, entry.data(), entry.count());
        }
    }
}

}  // namespace

KorEffectContext::KorEffectContext(const Parameter::Common& common, bool processData)
    : VxlEffectContext(common, processData) {}

KorEffectContext::~KorEffectContext() {
    // Head-tracking state is freed here as well, so a context destroyed without release leaves no
    // filter memory behind.
    freeIht();
}

RetCode KorEffectContext::init() {
    VXL_LOGD("%s()", __func__);
    return VxlEffectContext::init();
}

void KorEffectContext::release() {
    VXL_LOGD("%s()", __func__);
    VxlEffectContext::release();
    // The IHT filter is closed after the base release and its handle cleared, so later head-sensor
    // samples find no filter.
    closeIht();
}

RetCode KorEffectContext::setOutputDevice(const std::vector<AudioDeviceDescription>& devices) {
    const RetCode ret = VxlEffectContext::setOutputDevice(devices);
    // Binaural content depends on the current device class, so it is recomputed, but only when the
    // base accepted the new device list.
    if (ret == RetCode::SUCCESS) updateInputFormat();
    return ret;
}

int KorEffectContext::setConfig(const Parameter::Common& common) {
    VxlEffectContext::setConfig(common);
    // The config can change the input channel mask, and binaural content requires stereo, so the
    // format is recomputed on every call.
    updateInputFormat();
    return 0;
}

bool KorEffectContext::connectVexalService() {
    // The callback holds only a weak reference to this context, so the callback does not keep the
    // context alive.
    std::shared_ptr<vexal::IQvsHalClient> callback =
        std::make_shared<VxlEffectCallback>(weak_from_this());
    VXL_LOGD("VxlEffCallback %p created", callback.get());
    if (!VxlEffectContext::connectVexalService(callback, kQvsClientType)) {
        ALOGE("%s : Connect to Vexal Native Service failed", __func__);
        return false;
    }
    int64_t monoSpeaker = kValueUnanswered;
    // mLock is taken only after connecting. If the context was released meanwhile, or no service
    // handle is set, the connection still counts as a success and nothing is asked.
    std::unique_lock lock(mLock);
    if (isReleasedLocked() || !mQvs) return true;
    mQvs->getValue(kValueMonoSpeaker, &monoSpeaker);
    // Only an answer makes the speaker mono: a service that does not know "SPKM" leaves the
    // preset, and the speaker keeps its two channels.
    if (monoSpeaker != 0 && monoSpeaker != kValueUnanswered && mEngine != nullptr) {
        mEngine->setMonoSpeaker(true);
    }
    // Audio flags that arrived before the service could be asked take effect now.
    updateContentProcEnabled(false);
    return true;
}

// ---- set handlers ----------------------------------------------------------------------------

int KorEffectContext::setParamImpl(int id, uint32_t size, void* value) {
    VXL_LOGVV("%s()", __func__);
    int ret;
    switch (id) {
        case EFFECT_PARAM_SET_VALUES:
            ret = setParamValues(value, size);
            break;
        case EFFECT_PARAM_SELECTED_TUNING:
            ret = setSelectedTuningDevice(value, size);
            break;
        case EFFECT_PARAM_CPKP_VALUES:
            ret = setKorParameter(value, size);
            break;
        case EFFECT_PARAM_HT_MODE:
            ret = setHtMode(value, size);
            break;
        case EFFECT_PARAM_SKIP_HARD_BYPASS:
            ret = setSkipHardBypass();
            break;
        case EFFECT_PARAM_SET_AUDIO_FLAG:
            ret = setAudioFlags(value, size);
            break;
        case EFFECT_PARAM_HT_EN:
            ret = setHtEnable(value, size);
            break;
        case EFFECT_PARAM_HT_HEAD_SENSOR:
            ret = setHeadSensor(value, size);
            break;
        case EFFECT_PARAM_IHT_MAN_REC_TRG:
            VXL_LOGD("%s() received parameter EFFECT_PARAM_IHT_MAN_REC_TRG", __func__);
            // Manual recentering reaches the filter only while head tracking is open; otherwise
            // the trigger is dropped and the call still reports 0.
            if (mIhtHandle != nullptr) iht_manual_recentering_trigger(mIhtHandle);
            ret = 0;
            break;
        default:
            // Unknown ids go to the base context, and its result is returned without this
            // dispatcher's return log.
            return VxlEffectContext::setParamImpl(id, size, value);
    }
    VXL_LOGVV("%s() returned %i", __func__, ret);
    return ret;
}

int KorEffectContext::setParamValues(void* value, uint32_t size) {
    VXL_LOGI("%s()", __func__);
    vexal::EffectParamParser parser(value, static_cast<int>(size));
    // The whole record is checked before mLock is taken, so a malformed record changes nothing in
    // the engine.
    if (!parser.validate()) {
        ALOGE("%s() Invalid data for setting parameter values.", __func__);
        return -EINVAL;
    }
    parser.begin();
    std::lock_guard lock(mLock);
    // A released or engine-less context refuses with -ENODEV after validation, so a valid record
    // can fail here while an invalid one fails earlier with -EINVAL.
    if (isReleasedLocked() || mEngine == nullptr) return -ENODEV;
    while (parser.next()) {
        const int code = parser.code();
        // A code is dropped only when it belongs to the content-processing set and a gate is
        // closed. That means any such code while content processing is off, or the volume leveler
        // while the volume feature is off. Codes outside that set always pass.
        const bool gated =
            !mIsContentProcEnabled || (!mIsVexalVolumeEnabled && code == kCodeVolumeLeveler);
        if (gated && vexal::KorParamStore::isContentProcDisableParam(code)) continue;
        mEngine->setParam(parser.device(), code, parser.values(), parser.count());
    }
    const audio_devices_t commitDevice = parser.commitDevice();
    // A commit device of 0 means no commit is made here, and the call returns 0 once the values
    // are set.
    return commitDevice != 0 ? mEngine->commitChangedParams(commitDevice) : 0;
}

int KorEffectContext::setSkipHardBypass() {
    VXL_LOGV("%s() received parameter EFFECT_PARAM_SKIP_HARD_BYPASS", kSetDispatcher);
    // Only an offload engine takes the preferred off type; for any other engine the call does
    // nothing and reports 0.
    if (mEngine != nullptr && mEngine->isOffload()) {
        return mEngine->setPreferredOffType(vexal::KexOffType::SKIP_HARD_BYPASS);
    }
    return 0;
}

int KorEffectContext::setAudioFlags(void* value, uint32_t size) {
    vexal::ParserBuffer buffer(value, static_cast<int>(size));
    // The flags are one int32, and a shorter buffer is refused before readInt32 reads it.
    if (!buffer.skip(sizeof(int32_t))) {
        ALOGE("%s() Invalid data for parameter EFFECT_PARAM_SET_AUDIO_FLAG", __func__);
        return -EINVAL;
    }
    const int32_t flags = readInt32(value);
    VXL_LOGD("%s(flag=0x%08x)", __func__, flags);
    // Under mLock: the service's update pass reads the flags and the gates.
    std::lock_guard lock(mLock);
    // Repeating the current flags does nothing, not even a binaural recheck.
    if (flags == mAudioFlags) return 0;
    mAudioFlags = flags;
    updateInputFormatLocked();
    // Only the content-processing off bit feeds the gate. Example: flags moving from 0 to a value
    // with only the binaural-capable bit set update mAudioFlags and the binaural state, but leave
    // mIsFlagContentProcEnabled true.
    const bool allowed = (flags & kFlagsContentProcOff) == 0;
    if (allowed == mIsFlagContentProcEnabled) return 0;
    VXL_LOGD("%s(): isFlagContentProcEnabled=%d", __func__, allowed);
    mIsFlagContentProcEnabled = allowed;
    // Without a service this returns -ENODEV, which is ignored here. mIsContentProcEnabled is left
    // unchanged, so connectVexalService applies the flag later.
    updateContentProcEnabled(false);
    return 0;
}

void KorEffectContext::updateInputFormat() {
    std::lock_guard lock(mLock);
    updateInputFormatLocked();
}

void KorEffectContext::updateInputFormatLocked() {
    VXL_LOGD(
        "%s() mIsQvsContentProcEnabled: %d, channels: 0x%x, mCurrentDevice: 0x%x, "
        "mAudioFlags: 0x%x",
        "updateInputFormat", mIsQvsContentProcEnabled, mInputConfig.channels, mCurrentDevice,
        mAudioFlags);
    // Binaural needs all of: stereo input, a wired, Bluetooth or USB device, no never-binaural
    // flag, and the binaural-capable flag whenever the service allows content processing. Example:
    // stereo on Bluetooth with flags 0 is binaural while the service disables content processing,
    // and stops being binaural once the service enables it.
    const bool binaural =
        !(mIsQvsContentProcEnabled && (mAudioFlags & kFlagBinauralCapable) == 0) &&
        (mAudioFlags & kFlagNeverBinaural) == 0 &&
        mInputConfig.channels == AUDIO_CHANNEL_OUT_STEREO && isHeadsetClass(mCurrentDevice);
    if (binaural) VXL_LOGD("%s() content is binaural", "updateInputFormat");
    const int32_t value = binaural ? 1 : 0;
    // The engine hears only changes, and nothing is sent once released or without an engine. In
    // that case mIsBinauralContent keeps its old value, so the next recheck tries again.
    if (value == mIsBinauralContent || isReleasedLocked() || mEngine == nullptr) return;
    mEngine->setHTParam(vexal::kHtParamBinauralContent, &value, sizeof(value));
    mIsBinauralContent = value;
}

// Callers hold mLock. The effective gate is on only when both the service and the audio flags
// allow content processing; force replays the caches even when the gate did not move.
int KorEffectContext::updateContentProcEnabled(bool force) {
    if (!mQvs || isReleasedLocked() || mEngine == nullptr) return -ENODEV;
    const bool enabled = mIsQvsContentProcEnabled && mIsFlagContentProcEnabled;
    if (enabled == mIsContentProcEnabled && !force) return 0;
    mIsContentProcEnabled = enabled;
    int token = 0;
    // The stored caches are fetched into a local store; token is not read afterwards.
    ParamStore store;
    getStoredParams(false, token, store);
    std::vector<int> values;
    // Turning on replays every stored value, except that the volume leveler goes as a single 0
    // while the volume feature is off.
    if (enabled) {
        VXL_LOGI("%s() Enabling content processing in global effect", __func__);
        forEachStoredEntry(store, false,
                           [&](audio_devices_t device, int code, const int* v, int count) {
                               if (!mIsVexalVolumeEnabled && code == kCodeVolumeLeveler) {
                                   VXL_LOGD("%s() Disabling volume leveler in global effect",
                                            "updateContentProcEnabled");
                                   const int off = 0;
                                   mEngine->setParam(device, code, &off, 1);
                               } else {
                                   mEngine->setParam(device, code, v, count);
                               }
                           });
    } else {
        // Turning off touches only two kinds of code: the processing mode, whose first value is
        // set to 0 and the rest kept, and the content-processing codes, each sent as a single 0.
        // Example: a stored processing mode {2, 5} is sent as {0, 5}. Other codes keep their
        // engine values.
        VXL_LOGI("%s() Disabling content processing in effect", __func__);
        forEachStoredEntry(store, false,
                           [&](audio_devices_t device, int code, const int* v, int count) {
                               if (code == kCodeProcessingMode && count > 0) {
                                   values.assign(v, v + count);
                                   values[0] = 0;
                                   mEngine->setParam(device, code, values.data(), count);
                               } else if (vexal::KorParamStore::isContentProcDisableParam(code)) {
                                   const int off = 0;
                                   mEngine->setParam(device, code, &off, 1);
                               }
                           });
    }
    // One commit of the global set applies the whole replay.
    return mEngine->commitChangedParams(vexal::kGlobalParamSet);
}

int KorEffectContext::updateEffectParams() {
    std::lock_guard lock(mLock);
    // A released context ends the pass quietly with 0, whereas a missing service or engine is an
    // error.
    if (isReleasedLocked()) return 0;
    if (!mQvs || mEngine == nullptr) {
        ALOGE("%s(): No service connection yet", __func__);
        return -ENODEV;
    }
    int64_t koro = kValueUnanswered;
    int64_t contentProc = kValueUnanswered;
    int64_t volumeFeature = kValueUnanswered;
    // Each value stays -1 when the service does not know its id.
    mQvs->getValue(kValueKoro, &koro);
    mQvs->getValue(kValueContentProc, &contentProc);
    mQvs->getValue(kValueVolumeFeature, &volumeFeature);
    // Only an answer of exactly 0 allows the feature; -1 and every other value close the gate.
    const bool contentAllowed = contentProc == 0;
    const bool volumeAllowed = volumeFeature == 0;
    // When either gate moved, the binaural state is rechecked and the parameters are replayed. The
    // replay is forced when the volume feature changed, because the volume leveler's value differs
    // even when the content gate stayed put.
    if (contentAllowed != mIsQvsContentProcEnabled || volumeAllowed != mIsVexalVolumeEnabled) {
        VXL_LOGD("%s(): contentProcEnabled=%d, vexalVolumeEnabled=%d", __func__, contentAllowed,
                 volumeAllowed);
        mIsQvsContentProcEnabled = contentAllowed;
        updateInputFormatLocked();
        const bool volumeChanged = volumeAllowed != mIsVexalVolumeEnabled;
        mIsVexalVolumeEnabled = volumeAllowed;
        updateContentProcEnabled(volumeChanged);
    }

    // Gain is on when both koro and contentProc are non-zero and the device is the speaker or a
    // headset class. An unanswered id reads as -1 and so counts as non-zero.
    const bool gainOn = koro != 0 && contentProc != 0 &&
                        (mCurrentDevice == kDeviceSpeaker || isHeadsetClass(mCurrentDevice));
    // The gain is sent and committed only when the gain state changes.
    if (gainOn != mIsSystemGainOn) {
        mIsSystemGainOn = gainOn;
        VXL_LOGD("%s(): set system gain: %d", __func__, gainOn);
        const int gain = gainOn ? kSystemGainOn : 0;
        mEngine->setParam(vexal::kGlobalParamSet, kCodeSystemVolume, &gain, 1);
        mEngine->commitChangedParams(vexal::kGlobalParamSet);
    }

    int token = 0;
    ParamStore store;
    // Every stored entry is then sent again, last cache to first, through both gates.
    getStoredParams(true, token, store);
    if (store.isEmpty()) return 0;
    std::vector<int> values;
    forEachStoredEntry(store, true, [&](audio_devices_t device, int code, const int* v, int count) {
        const bool contentGated =
            !mIsContentProcEnabled && vexal::KorParamStore::isContentProcDisableParam(code);
        const bool volumeGated = !mIsVexalVolumeEnabled && code == kCodeVolumeLeveler;
        // Ungated entries go as stored. Of the gated ones, only the processing mode is still sent,
        // with its first value set to 0, and only while content processing is off.
        if (!contentGated && !volumeGated) {
            mEngine->setParam(device, code, v, count);
        } else if (code == kCodeProcessingMode && !mIsContentProcEnabled && count > 0) {
            values.assign(v, v + count);
            values[0] = 0;
            mEngine->setParam(device, code, values.data(), count);
        }
    });
    // Returns this commit's status; the result of the earlier gain commit is not kept.
    return mEngine->commitChangedParams(vexal::kGlobalParamSet);
}

// ---- get handlers ----------------------------------------------------------------------------

int KorEffectContext::getParamImpl(int id, uint32_t* size, void* value) {
    VXL_LOGVV("%s()", __func__);
    // Example: id 0xFFFF0003 gives index -1, because the shift keeps the sign, and handler 3 from
    // the low byte. Bits 8 to 15 select nothing here.
    const int32_t index = id >> 16;  // port or index, with its sign
    int ret;
    switch (id & 0xFF) {
        case EFFECT_PARAM_TUNING:
            ret = getTuningList(index, size, value);
            break;
        case EFFECT_PARAM_TUNING_LEN:
            ret = getTuningListLen(index, size, value);
            break;
        case EFFECT_PARAM_SELECTED_TUNING:
            ret = getSelectedTuningDevice(index, size, value);
            break;
        case EFFECT_PARAM_CPKP_VALUES:
            // This handler gets the whole id rather than the index.
            ret = getKorParameter(id, size, value);
            break;
        case EFFECT_PARAM_PROFILE_NAME:
            ret = getProfileName(index, size, value);
            break;
        case EFFECT_PARAM_TUNING_VERSION:
            ret = getTuningVersion(size, value);
            break;
        case EFFECT_PARAM_IEQ_PRESET_NAME:
            ret = getIeqPresetName(index, size, value);
            break;
        case EFFECT_PARAM_HT_MODE:
            ret = getHtMode(size, value);
            break;
        default:
            return VxlEffectContext::getParamImpl(id, size, value);
    }
    VXL_LOGVV("%s() returned %i", __func__, ret);
    return ret;
}

}  // namespace aidl::obt::effects
