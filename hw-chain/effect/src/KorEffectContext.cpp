#define LOG_TAG "AHAL_VxlKorEffectContext"

#include "helmsic/KorEffectContext.h"

#include <korparamstorage/EffectParamParser.h>
#include <korparamstorage/KorParamStore.h>
#include <korparamstorage/ParserBuffer.h>
#include <qvshal/QvsHal.h>
#include <vxl-context/VxlLog.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "RotationVector.h"

namespace aidl::obt::effects {

namespace {

// Service value ids: four characters, the first in the most significant byte.
constexpr int32_t valueId(const char (&text)[5]) {
    return static_cast<int32_t>((static_cast<uint32_t>(static_cast<uint8_t>(text[0])) << 24) |
                                (static_cast<uint32_t>(static_cast<uint8_t>(text[1])) << 16) |
                                (static_cast<uint32_t>(static_cast<uint8_t>(text[2])) << 8) |
                                static_cast<uint32_t>(static_cast<uint8_t>(text[3])));
}

constexpr int32_t kValueMonoSpeaker = valueId("SPKM");
constexpr int32_t kValueKoro = valueId("KORO");
constexpr int32_t kValueContentProc = valueId("VCCP");
constexpr int32_t kValueVolumeFeature = valueId("VCDV");
constexpr int32_t kValueTuningFormat = valueId("VTFV");
// What getValue leaves in place when the service does not know the id.
constexpr int64_t kValueUnanswered = -1;

constexpr int kCodeVolumeLeveler = vexal::paramCode("xvle");
constexpr int kCodeProcessingMode = vexal::paramCode("dom");
constexpr int kCodeSystemVolume = vexal::paramCode("vol");
constexpr int kSystemGainOn = 64;

// Classes on which binaural content and the system gain exist: wired, Bluetooth, USB (and, for
// the gain, the speaker).
bool isHeadsetClass(int32_t device) {
    return device == VxlEffectContext::kDeviceWiredHeadphone ||
           device == VxlEffectContext::kDeviceBluetooth || device == VxlEffectContext::kDeviceUsb;
}

int32_t readInt32(const void* value) {
    int32_t word;
    std::memcpy(&word, value, sizeof(word));
    return word;
}

// Calls fn(device, code, values, count) for every entry of every cache of the store, the caches
// first to last or last to first, each cache's entries in its own (ascending code) order.
template <typename Store, typename Fn>
void forEachStoredEntry(const Store& store, bool lastToFirst, Fn&& fn) {
    const size_t caches = store.size();
    for (size_t i = 0; i < caches; ++i) {
        const size_t index = lastToFirst ? caches - 1 - i : i;
        const auto& cache = store.valueAt(index);
        if (!cache) continue;
        for (const auto& entry : *cache) {
            fn(store.keyAt(index), entry.code, entry.data(), entry.count());
        }
    }
}

// The handlers of EFFECT_PARAM_SKIP_HARD_BYPASS and of the head-tracking ids belong to the
// dispatchers: they log under the dispatchers' names.
constexpr const char* kSetDispatcher = "setParamImpl";
constexpr const char* kGetDispatcher = "getParamImpl";

// The first failing status of two steps that both ran; 0 when both succeeded.
int firstFailure(int first, int second) {
    return first != 0 ? first : second;
}

}  // namespace

KorEffectContext::KorEffectContext(const Parameter::Common& common, bool processData)
    : VxlEffectContext(common, processData) {}

KorEffectContext::~KorEffectContext() {
    freeIht();
}

RetCode KorEffectContext::init() {
    VXL_LOGD("%s()", __func__);
    return VxlEffectContext::init();
}

void KorEffectContext::release() {
    VXL_LOGD("%s()", __func__);
    VxlEffectContext::release();
    closeIht();
}

RetCode KorEffectContext::setOutputDevice(const std::vector<AudioDeviceDescription>& devices) {
    const RetCode ret = VxlEffectContext::setOutputDevice(devices);
    if (ret == RetCode::SUCCESS) updateInputFormat();
    return ret;
}

int KorEffectContext::setConfig(const Parameter::Common& common) {
    VxlEffectContext::setConfig(common);
    updateInputFormat();
    return 0;
}

bool KorEffectContext::connectVexalService() {
    std::shared_ptr<vexal::IQvsHalClient> callback =
        std::make_shared<VxlEffectCallback>(weak_from_this());
    VXL_LOGD("VxlEffCallback %p created", callback.get());
    if (!VxlEffectContext::connectVexalService(callback, kQvsClientType)) {
        ALOGE("%s : Connect to Vexal Native Service failed", __func__);
        return false;
    }
    int64_t monoSpeaker = kValueUnanswered;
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

int KorEffectContext::connectedService(std::shared_ptr<vexal::QvsHal>* service) {
    if (!mIsQvsConnected && !connectVexalService()) {
        ALOGE("Failed to connect vexal service");
        return -ENODEV;
    }
    std::lock_guard lock(mLock);
    *service = mQvs;
    return 0;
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
            if (mIhtHandle != nullptr) iht_manual_recentering_trigger(mIhtHandle);
            ret = 0;
            break;
        default:
            return VxlEffectContext::setParamImpl(id, size, value);
    }
    VXL_LOGVV("%s() returned %i", __func__, ret);
    return ret;
}

int KorEffectContext::setParamValues(void* value, uint32_t size) {
    VXL_LOGI("%s()", __func__);
    vexal::EffectParamParser parser(value, static_cast<int>(size));
    if (!parser.validate()) {
        ALOGE("%s() Invalid data for setting parameter values.", __func__);
        return -EINVAL;
    }
    parser.begin();
    std::lock_guard lock(mLock);
    if (isReleasedLocked() || mEngine == nullptr) return -ENODEV;
    while (parser.next()) {
        const int code = parser.code();
        const bool gated =
            !mIsContentProcEnabled || (!mIsVexalVolumeEnabled && code == kCodeVolumeLeveler);
        if (gated && vexal::KorParamStore::isContentProcDisableParam(code)) continue;
        mEngine->setParam(parser.device(), code, parser.values(), parser.count());
    }
    const audio_devices_t commitDevice = parser.commitDevice();
    return commitDevice != 0 ? mEngine->commitChangedParams(commitDevice) : 0;
}

int KorEffectContext::setSelectedTuningDevice(void* value, uint32_t size) {
    // The port comes first: a shorter value has no port and no tuning.
    if (size < sizeof(int32_t)) {
        ALOGE("%s(): invalid length %u", __func__, size);
        return -EINVAL;
    }
    std::shared_ptr<vexal::QvsHal> service;
    if (const int ret = connectedService(&service); ret != 0 || !service) return ret;
    const auto* bytes = static_cast<const uint8_t*>(value);
    const int32_t port = readInt32(bytes);
    std::vector<uint8_t> tuning(bytes + sizeof(int32_t), bytes + size);
    service->setSelectedTuningDevice(port, tuning);
    return 0;
}

int KorEffectContext::setKorParameter(void* value, uint32_t size) {
    std::shared_ptr<vexal::QvsHal> service;
    if (const int ret = connectedService(&service); ret != 0 || !service) return ret;
    const auto* bytes = static_cast<const uint8_t*>(value);
    std::vector<uint8_t> values(bytes, bytes + size);
    int status = 0;
    return service->setKorParameter(values, &status);
}

int KorEffectContext::setSkipHardBypass() {
    VXL_LOGV("%s() received parameter EFFECT_PARAM_SKIP_HARD_BYPASS", kSetDispatcher);
    if (mEngine != nullptr && mEngine->isOffload()) {
        return mEngine->setPreferredOffType(vexal::KexOffType::SKIP_HARD_BYPASS);
    }
    return 0;
}

int KorEffectContext::setAudioFlags(void* value, uint32_t size) {
    vexal::ParserBuffer buffer(value, static_cast<int>(size));
    if (!buffer.skip(sizeof(int32_t))) {
        ALOGE("%s() Invalid data for parameter EFFECT_PARAM_SET_AUDIO_FLAG", __func__);
        return -EINVAL;
    }
    const int32_t flags = readInt32(value);
    VXL_LOGD("%s(flag=0x%08x)", __func__, flags);
    // Under mLock: the service's update pass reads the flags and the gates.
    std::lock_guard lock(mLock);
    if (flags == mAudioFlags) return 0;
    mAudioFlags = flags;
    updateInputFormatLocked();
    const bool allowed = (flags & kFlagsContentProcOff) == 0;
    if (allowed == mIsFlagContentProcEnabled) return 0;
    VXL_LOGD("%s(): isFlagContentProcEnabled=%d", __func__, allowed);
    mIsFlagContentProcEnabled = allowed;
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
    const bool binaural =
        !(mIsQvsContentProcEnabled && (mAudioFlags & kFlagBinauralCapable) == 0) &&
        (mAudioFlags & kFlagNeverBinaural) == 0 &&
        mInputConfig.channels == AUDIO_CHANNEL_OUT_STEREO && isHeadsetClass(mCurrentDevice);
    if (binaural) VXL_LOGD("%s() content is binaural", "updateInputFormat");
    const int32_t value = binaural ? 1 : 0;
    if (value == mIsBinauralContent || isReleasedLocked() || mEngine == nullptr) return;
    mEngine->setHTParam(vexal::kHtParamBinauralContent, &value, sizeof(value));
    mIsBinauralContent = value;
}

int KorEffectContext::updateContentProcEnabled(bool force) {
    if (!mQvs || isReleasedLocked() || mEngine == nullptr) return -ENODEV;
    const bool enabled = mIsQvsContentProcEnabled && mIsFlagContentProcEnabled;
    if (enabled == mIsContentProcEnabled && !force) return 0;
    mIsContentProcEnabled = enabled;
    int token = 0;
    ParamStore store;
    getStoredParams(false, token, store);
    std::vector<int> values;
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
    return mEngine->commitChangedParams(vexal::kGlobalParamSet);
}

int KorEffectContext::updateEffectParams() {
    std::lock_guard lock(mLock);
    if (isReleasedLocked()) return 0;
    if (!mQvs || mEngine == nullptr) {
        ALOGE("%s(): No service connection yet", __func__);
        return -ENODEV;
    }
    int64_t koro = kValueUnanswered;
    int64_t contentProc = kValueUnanswered;
    int64_t volumeFeature = kValueUnanswered;
    mQvs->getValue(kValueKoro, &koro);
    mQvs->getValue(kValueContentProc, &contentProc);
    mQvs->getValue(kValueVolumeFeature, &volumeFeature);
    const bool contentAllowed = contentProc == 0;
    const bool volumeAllowed = volumeFeature == 0;
    if (contentAllowed != mIsQvsContentProcEnabled || volumeAllowed != mIsVexalVolumeEnabled) {
        VXL_LOGD("%s(): contentProcEnabled=%d, vexalVolumeEnabled=%d", __func__, contentAllowed,
                 volumeAllowed);
        mIsQvsContentProcEnabled = contentAllowed;
        updateInputFormatLocked();
        const bool volumeChanged = volumeAllowed != mIsVexalVolumeEnabled;
        mIsVexalVolumeEnabled = volumeAllowed;
        updateContentProcEnabled(volumeChanged);
    }

    const bool gainOn = koro != 0 && contentProc != 0 &&
                        (mCurrentDevice == kDeviceSpeaker || isHeadsetClass(mCurrentDevice));
    if (gainOn != mIsSystemGainOn) {
        mIsSystemGainOn = gainOn;
        VXL_LOGD("%s(): set system gain: %d", __func__, gainOn);
        const int gain = gainOn ? kSystemGainOn : 0;
        mEngine->setParam(vexal::kGlobalParamSet, kCodeSystemVolume, &gain, 1);
        mEngine->commitChangedParams(vexal::kGlobalParamSet);
    }

    int token = 0;
    ParamStore store;
    getStoredParams(true, token, store);
    if (store.isEmpty()) return 0;
    std::vector<int> values;
    forEachStoredEntry(store, true, [&](audio_devices_t device, int code, const int* v, int count) {
        const bool contentGated =
            !mIsContentProcEnabled && vexal::KorParamStore::isContentProcDisableParam(code);
        const bool volumeGated = !mIsVexalVolumeEnabled && code == kCodeVolumeLeveler;
        if (!contentGated && !volumeGated) {
            mEngine->setParam(device, code, v, count);
        } else if (code == kCodeProcessingMode && !mIsContentProcEnabled && count > 0) {
            values.assign(v, v + count);
            values[0] = 0;
            mEngine->setParam(device, code, values.data(), count);
        }
    });
    return mEngine->commitChangedParams(vexal::kGlobalParamSet);
}

// ---- get handlers ----------------------------------------------------------------------------

int KorEffectContext::getParamImpl(int id, uint32_t* size, void* value) {
    VXL_LOGVV("%s()", __func__);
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

namespace {

// Copies a whole reply into the room, or refuses it: a cut tuning or parameter reply would be
// read as a whole one.
int copyWholeReply(const char* what, const std::vector<uint8_t>& reply, uint32_t* size,
                   void* value) {
    if (reply.size() > *size) {
        ALOGE("%s(): reply of %zu bytes exceeds buffer length %u", what, reply.size(), *size);
        *size = 0;
        return -EINVAL;
    }
    if (!reply.empty()) std::memcpy(value, reply.data(), reply.size());
    *size = static_cast<uint32_t>(reply.size());
    return 0;
}

// Copies a name without its terminating zero, cut to the room.
void copyName(const std::string& name, uint32_t* size, void* value) {
    const size_t taken = std::min<size_t>(name.size(), *size);
    if (taken > 0) std::memcpy(value, name.data(), taken);
    *size = static_cast<uint32_t>(taken);
}

std::string bytesText(const std::vector<uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

}  // namespace

int KorEffectContext::getTuningList(int32_t port, uint32_t* size, void* value) {
    std::shared_ptr<vexal::QvsHal> service;
    if (const int ret = connectedService(&service); ret != 0 || !service) return ret;
    std::vector<uint8_t> list;
    service->getTuningList(port, &list);
    VXL_LOGD("%s(port = %d): %s", __func__, port, bytesText(list).c_str());
    return copyWholeReply(__func__, list, size, value);
}

int KorEffectContext::getTuningListLen(int32_t port, uint32_t* size, void* value) {
    std::shared_ptr<vexal::QvsHal> service;
    if (const int ret = connectedService(&service); ret != 0 || !service) return ret;
    if (*size != sizeof(int32_t)) {
        ALOGE("%s(): invalid length buffer", __func__);
        return -EINVAL;
    }
    int length = -1;
    service->getTuningListLen(port, &length);
    const int32_t word = length;
    std::memcpy(value, &word, sizeof(word));
    return 0;
}

int KorEffectContext::getSelectedTuningDevice(int32_t port, uint32_t* size, void* value) {
    std::shared_ptr<vexal::QvsHal> service;
    if (const int ret = connectedService(&service); ret != 0 || !service) return ret;
    std::vector<uint8_t> tuning;
    service->getSelectedTuningDevice(port, &tuning);
    VXL_LOGD("%s(port = %d): [%s]", __func__, port, bytesText(tuning).c_str());
    return copyWholeReply(__func__, tuning, size, value);
}

int KorEffectContext::getKorParameter(int32_t id, uint32_t* size, void* value) {
    std::shared_ptr<vexal::QvsHal> service;
    if (const int ret = connectedService(&service); ret != 0 || !service) return ret;
    // The request starts with three words made from the id: it needs their room.
    constexpr uint32_t kHeaderBytes = 3 * sizeof(int32_t);
    if (*size < kHeaderBytes) {
        ALOGE("%s(): invalid length buffer %u", __func__, *size);
        *size = 0;
        return -EINVAL;
    }
    const uint32_t uid = static_cast<uint32_t>(id);
    const int32_t header[3] = {static_cast<int32_t>(uid & 0xFF000000u),
                               static_cast<int32_t>((uid >> 16) & 0xFF),
                               static_cast<int32_t>((uid >> 8) & 0xFF)};
    std::memcpy(value, header, sizeof(header));
    const auto* bytes = static_cast<const uint8_t*>(value);
    const std::vector<uint8_t> request(bytes, bytes + *size);
    std::vector<uint8_t> reply;
    int status = 0;
    service->getKorParameter(request, &reply, &status);
    VXL_LOGV("%s() outval size = %d, ret = %d", __func__, static_cast<int>(reply.size()), status);
    const int copied = copyWholeReply(__func__, reply, size, value);
    return copied != 0 ? copied : status;
}

int KorEffectContext::getProfileName(int32_t index, uint32_t* size, void* value) {
    std::shared_ptr<vexal::QvsHal> service;
    if (const int ret = connectedService(&service); ret != 0 || !service) return ret;
    std::string name;
    service->getProfileName(index, &name);
    VXL_LOGD("%s(%d) = %s", __func__, index, name.c_str());
    if (name.size() > *size) ALOGE("Profile name '%s' exceeds buffer length!", name.c_str());
    copyName(name, size, value);
    return 0;
}

int KorEffectContext::getTuningVersion(uint32_t* size, void* value) {
    std::shared_ptr<vexal::QvsHal> service;
    if (const int ret = connectedService(&service); ret != 0 || !service) return ret;
    if (*size != sizeof(int32_t)) {
        ALOGE("%s(): invalid length buffer", __func__);
        return -EINVAL;
    }
    int64_t version = kValueUnanswered;
    service->getValue(kValueTuningFormat, &version);
    const auto word = static_cast<int32_t>(static_cast<uint64_t>(version) & 0xFFFFFFFFu);
    VXL_LOGD("Tuning XML formation version is %d", word);
    std::memcpy(value, &word, sizeof(word));
    return 0;
}

int KorEffectContext::getIeqPresetName(int32_t index, uint32_t* size, void* value) {
    std::shared_ptr<vexal::QvsHal> service;
    if (const int ret = connectedService(&service); ret != 0 || !service) return ret;
    std::string name;
    service->getIeqPresetName(index, &name);
    VXL_LOGD("%s(), preset[%d] name:[%s]", __func__, index, name.c_str());
    if (name.size() > *size) ALOGE("Preset name exceeds buffer length!");
    copyName(name, size, value);
    return 0;
}

// ---- head-orientation feed -------------------------------------------------------------------

int KorEffectContext::setHtMode(void* value, uint32_t size) {
    if (size < sizeof(int32_t)) return -EINVAL;
    mHtMode = readInt32(value);
    VXL_LOGD("%s() received parameter EFFECT_PARAM_HT_MODE: %d", kSetDispatcher, mHtMode);
    if (mHtMode != 0) return openIht();
    closeIht();
    return 0;
}

int KorEffectContext::getHtMode(uint32_t* size, void* value) {
    if (*size <= 3) {
        ALOGE("%s(): Insufficient length %u for EFFECT_PARAM_HT_MODE!", kGetDispatcher, *size);
        return -EINVAL;
    }
    std::memcpy(value, &mHtMode, sizeof(mHtMode));
    *size = sizeof(mHtMode);
    return 0;
}

int KorEffectContext::setHtEnable(void* value, uint32_t size) {
    VXL_LOGD("%s() received parameter EFFECT_PARAM_HT_EN", kSetDispatcher);
    // The switch is one int32: a shorter value is refused before anything reads it.
    if (size < sizeof(int32_t)) {
        ALOGE("%s(): invalid length %u for EFFECT_PARAM_HT_EN", kSetDispatcher, size);
        return -EINVAL;
    }
    if (mEngine == nullptr) return -ENODEV;
    const int sent = mEngine->setHTParam(vexal::kHtParamEnable, value, sizeof(int32_t));
    const int reset = readInt32(value) != 0 ? resetIhtConfig() : 0;
    return firstFailure(sent, reset);
}

// Binder thread, once per sensor sample: no allocation.
int KorEffectContext::setHeadSensor(void* value, uint32_t size) {
    VXL_LOGVV("%s()", kSetDispatcher);
    if (size != 3 * sizeof(float)) {
        ALOGE("%s() Unexpected size %u for parameter EFFECT_PARAM_HT_HEAD_SENSOR", kSetDispatcher,
              size);
        return -EINVAL;
    }
    if (!isEffectActive()) return 0;
    float vector[3];
    std::memcpy(vector, value, sizeof(vector));
    float ypr[3];
    int filtered;
    if (rotationVectorToYprDegrees(vector[0], vector[1], vector[2], ypr)) {
        filtered = setYprDegree(ypr, sizeof(ypr));
    } else {
        ALOGE("%s() rotation vector (%f, %f, %f) gives no orientation", kSetDispatcher, vector[0],
              vector[1], vector[2]);
        filtered = -EINVAL;
    }
    if (mEngine == nullptr) return -ENODEV;
    const int sent =
        mEngine->setHTParam(vexal::kHtParamOrientation, mHtOrientation, sizeof(mHtOrientation));
    return firstFailure(filtered, sent);
}

int KorEffectContext::setYprDegree(const void* ypr, unsigned long length) {
    VXL_LOGVV("%s()", __func__);
    if (length != 3 * sizeof(float) || mIhtHandle == nullptr) return -EINVAL;
    float degrees[3];
    std::memcpy(degrees, ypr, sizeof(degrees));
    VXL_LOGV("%s() : set YPR : %f , %f , %f ", __func__, degrees[0], degrees[1], degrees[2]);
    int16_t in[3];
    if (!yprDegreesToQ7(degrees, in)) return -EINVAL;
    int32_t matrix[9] = {};
    int16_t whole[2] = {};
    iht_process(mIhtHandle, in, matrix, whole);
    int16_t last[3] = {};
    int16_t current[3] = {};
    int16_t reference[3] = {};
    iht_ypr_get(mIhtHandle, last, current, reference);
    mHtOrientation[0] = -current[0];
    mHtOrientation[1] = current[1];
    mHtOrientation[2] = -current[2];
    if (vxlLogLevel() > 2) {
        const int32_t state = iht_ref_axis_state_get(mIhtHandle);
        constexpr float kQ7 = 128.0f;
        ALOGV(
            "YPR Cur:(%4.3f, %4.3f, %4.3f), Last:((%4.3f, %4.3f, %4.3f), Ref:(%4.3f, %4.3f, "
            "%4.3f), State:[%d]\n",
            current[0] / kQ7, current[1] / kQ7, current[2] / kQ7, last[0] / kQ7, last[1] / kQ7,
            last[2] / kQ7, reference[0] / kQ7, reference[1] / kQ7, reference[2] / kQ7, state);
    }
    return 0;
}

int KorEffectContext::openIht() {
    VXL_LOGI("%s()", __func__);
    mIhtConfig = {kIhtRate, kIhtLinearRamp};
    if (mIhtMemory == nullptr) {
        const size_t bytes = iht_query_memory(&mIhtConfig);
        if (bytes == 0) {
            ALOGE("The size of iht persistent memory should not be 0!");
            return -ENOMEM;
        }
        mIhtMemory = std::malloc(bytes);
        if (mIhtMemory == nullptr) {
            ALOGE("Fail to allocate iht persistent memory!");
            return -ENOMEM;
        }
        VXL_LOGV("%s(): IHT persistent memory %p size %zu", __func__, mIhtMemory, bytes);
    }
    if (mIhtHandle == nullptr) mIhtHandle = iht_init(&mIhtConfig, mIhtMemory);
    return resetIhtConfig();
}

int KorEffectContext::resetIhtConfig() {
    if (mIhtHandle == nullptr) return 0;
    iht_reset(mIhtHandle);
    iht_time_constant_param_set(mIhtHandle, 8);
    iht_time_constant_smoothing_enable_set(mIhtHandle, 1);
    iht_stability_detection_threshold_degree_param_set(mIhtHandle, 384);  // 3 degrees
    iht_stability_time_constant_param_set(mIhtHandle, 5);
    mHtOrientation[0] = mHtOrientation[1] = mHtOrientation[2] = 0;
    if (mEngine == nullptr) return -ENODEV;
    return mEngine->setHTParam(vexal::kHtParamOrientation, mHtOrientation, sizeof(mHtOrientation));
}

void KorEffectContext::closeIht() {
    VXL_LOGI("%s()", __func__);
    freeIht();
}

void KorEffectContext::freeIht() {
    if (mIhtHandle != nullptr) {
        iht_close(mIhtHandle);
        mIhtHandle = nullptr;
    }
    std::free(mIhtMemory);
    mIhtMemory = nullptr;
}

}  // namespace aidl::obt::effects
