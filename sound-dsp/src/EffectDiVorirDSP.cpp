#define LOG_TAG "EffectDiVorir_FX"

#include <android-base/properties.h>
#include <dirent.h>
#include <log/log.h>
#include <platform/DeviceRoot.h>
#include <sorvella/Divorir4HeadsetList.h>
#include <sorvella/EffectDiVorirDSP.h>
#include <sorvella/OdspDiVorirGefDriver.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "DiVorirUuid.h"

namespace {

constexpr int kSlotCount = 10;
constexpr uint32_t kLastCommandCode = 25;
constexpr uint32_t kParamHeaderBytes = 12;  // status, psize, vsize
constexpr uint32_t kIntRecordBytes = 20;    // header, int32 id, int32 value
constexpr uint32_t kBandTextBytes = 10;     // "%-8.2f", at most 9 characters and a zero
constexpr uint32_t kBandTextReplyBytes = 30;
constexpr uint32_t kEarCanalScanBytes = kEarCanalScanCount * sizeof(float);
constexpr uint32_t kAppNameBytes = 256;
constexpr char kResourceFolder[] = "vendor/lib/rfsa/adsp/";

const effect_descriptor_t kDescriptor = {
    kDiVorirTypeUuid,
    kDiVorirImplementationUuid,
    EFFECT_MAKE_API_VERSION(2, 0),
    EFFECT_FLAG_INSERT_FIRST | EFFECT_FLAG_DEVICE_IND | EFFECT_FLAG_HW_ACC_TUNNEL |
        EFFECT_FLAG_AUDIO_MODE_IND | EFFECT_FLAG_OFFLOAD_SUPPORTED | 0x07000000u,
    0,
    1,
    "DiVorir",
    "DiVorir Audio Effect",
};
static_assert((EFFECT_FLAG_INSERT_FIRST | EFFECT_FLAG_DEVICE_IND | EFFECT_FLAG_HW_ACC_TUNNEL |
               EFFECT_FLAG_AUDIO_MODE_IND | EFFECT_FLAG_OFFLOAD_SUPPORTED | 0x07000000u) ==
              0x07460208u);

// Guards the slots, the live handles and the headset list.
std::mutex gLock;
uint8_t gAppIdUsed[kSlotCount] = {};
std::set<const DiVorirContext*> gLiveContexts;
std::vector<int> gheadsetList;

// External headset type 1..29 -> driver type; index 0 unused.
constexpr int32_t kHeadsetTypeToDriver[30] = {6,  0,  1,  2,  3,  6,  7,  4,  5,  8,
                                              9,  10, 6,  11, 12, 13, 14, 15, 16, 17,
                                              18, 19, 20, 21, 24, 25, 26, 27, 28, 29};
// Driver type 0..29 -> external type.
constexpr int32_t kHeadsetTypeFromDriver[30] = {1,  2,  3,  4,  7,  8,  5,  6,  9,  10,
                                                11, 13, 14, 15, 16, 17, 18, 19, 20, 21,
                                                22, 23, 5,  5,  24, 25, 26, 27, 28, 29};

int32_t headsetTypeToDriver(int32_t external) {
    return (external >= 1 && external <= 29) ? kHeadsetTypeToDriver[external] : 6;
}

// The cached type comes from persisted text and may hold anything, -1 included.
int32_t headsetTypeFromDriver(int32_t driverType) {
    return (driverType >= 0 && driverType <= 29) ? kHeadsetTypeFromDriver[driverType] : 5;
}

int32_t readInt(const void* base, size_t offset) {
    int32_t value;
    memcpy(&value, static_cast<const uint8_t*>(base) + offset, sizeof(value));
    return value;
}

void writeInt(void* base, size_t offset, int32_t value) {
    memcpy(static_cast<uint8_t*>(base) + offset, &value, sizeof(value));
}

bool isLive(const DiVorirContext* context) {
    std::lock_guard<std::mutex> lock(gLock);
    return gLiveContexts.count(context) != 0;
}

int32_t allocateSlotLocked() {
    for (int i = 0; i < kSlotCount; ++i) {
        if (gAppIdUsed[i] == 0) {
            gAppIdUsed[i] = 1;
            return i;
        }
    }
    return -1;
}

void releaseSlotLocked(int32_t slot) {
    if (slot >= 0 && slot < kSlotCount) gAppIdUsed[slot] = 0;
}

// The decimal text of a float, read only within its vsize bytes. Text that gives no finite float
// ("nan", "inf", "1e39") is no number here: such a gain would reach the DSP's filters.
bool parseBandText(const uint8_t* text, uint32_t vsize, float* value) {
    char copy[64] = {};
    memcpy(copy, text, std::min<size_t>(vsize, sizeof(copy) - 1));
    char* end = nullptr;
    const float parsed = strtof(copy, &end);
    if (end == copy || !std::isfinite(parsed)) return false;
    *value = parsed;
    return true;
}

float bandTextOrZero(const uint8_t* text, uint32_t vsize) {
    float value = 0.0f;
    return parseBandText(text, vsize, &value) ? value : 0.0f;
}

// Reads the resource files without the lock: opening a file may take long. The first reader
// that yields models installs them.
std::vector<int> supportedHeadsets() {
    {
        std::lock_guard<std::mutex> lock(gLock);
        if (!gheadsetList.empty()) return gheadsetList;
    }
    std::vector<int> models;
    const std::string folder = platform::devicePath(kResourceFolder);
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) return models;
    Divorir4_HeadsetListHelper helper;
    while (dirent* entry = readdir(dir)) {
        const bool headphone = strcmp(entry->d_name, "divorir_res_headphone.bin") == 0;
        const bool main = strcmp(entry->d_name, "divorir_res.bin") == 0;
        if (!headphone && !main) continue;
        std::string path = folder + "/" + entry->d_name;
        models = helper.getSupportedHeadsetList(path, headphone);
        std::sort(models.begin(), models.end(), cmp);
    }
    closedir(dir);
    std::lock_guard<std::mutex> lock(gLock);
    if (gheadsetList.empty()) gheadsetList = models;
    return gheadsetList;
}

bool replyOf4(const uint32_t* replySize, const void* pReplyData) {
    return pReplyData != nullptr && replySize != nullptr && *replySize == sizeof(int32_t);
}

void setParameter(DiVorirContext* context, uint32_t cmdSize, const uint8_t* cmd,
                  uint32_t* replySize, void* pReplyData);
int32_t getParameter(DiVorirContext* context, uint32_t cmdSize, const uint8_t* cmd,
                     uint32_t* replySize, uint8_t* reply);

}  // namespace

extern "C" {

const int32_t gPresetDSP_HP[32] = {0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 0, 1, 0, 1, 0, 0,
                                   1, 0, 0, 1, 0, 1, 1, 0, 1, 0, 0, 1, 0, 1, 1, 5};
const int32_t gPresetDSP_SPK[21] = {0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 1, 1, 0, 0, 1, 1, 0, 1, 1, 1, 0};
const int32_t DSPVarFS[5] = {44100, 48000, 88200, 96000, 192000};

const struct effect_interface_s gDiVorirInterface = {
    DiVorir_process,
    DiVorir_command,
    DiVorir_getDescriptor,
    nullptr,
};

audio_effect_library_t AELI = {
    AUDIO_EFFECT_LIBRARY_TAG, EFFECT_LIBRARY_API_VERSION,
    "DiVorir Library",        "DiVorir Audio Effect",
    DiVorirLib_Create,        DiVorirLib_Release,
    DiVorirLib_GetDescriptor, nullptr,
};

int32_t DiVorirLib_Create(const effect_uuid_t* uuid, int32_t sessionId, int32_t /*ioId*/,
                          effect_handle_t* pHandle) {
    ALOGI("DiVorirLib_Create() start, sessionId=%d", sessionId);
    if (uuid == nullptr || pHandle == nullptr) {
        ALOGE("DiVorirLib_Create(), invalid parameter pHandle=%p uuid=%p", pHandle, uuid);
        return -22;
    }
    if (memcmp(uuid, &kDiVorirImplementationUuid, sizeof(effect_uuid_t)) != 0) return -22;
    int32_t slot;
    {
        std::lock_guard<std::mutex> lock(gLock);
        slot = allocateSlotLocked();
    }
    if (slot < 0) {
        ALOGE("DiVorirLib_Create(), allocate application id failed! ");
        return -22;
    }
    auto* context = new DiVorirContext{};
    context->itfe = &gDiVorirInterface;
    context->appId = slot;
    context->driver = new OdspDivorirGefDriver();
    context->driver->init();
    {
        std::lock_guard<std::mutex> lock(gLock);
        gLiveContexts.insert(context);
    }
    *pHandle = reinterpret_cast<effect_handle_t>(context);
    ALOGI("DiVorirLib_Create %p", context);
    return 0;
}

int32_t DiVorirLib_Release(effect_handle_t handle) {
    ALOGI("DiVorirLib_Release %p", handle);
    if (handle == nullptr) return -22;
    auto* context = reinterpret_cast<DiVorirContext*>(handle);
    {
        // Only a handle this library handed out and has not released yet is freed.
        std::lock_guard<std::mutex> lock(gLock);
        if (gLiveContexts.erase(context) == 0) {
            ALOGE("DiVorirLib_Release(), unknown handle %p", handle);
            return -22;
        }
        releaseSlotLocked(context->appId);
    }
    delete context->driver;
    delete context;
    return 0;
}

int32_t DiVorirLib_GetDescriptor(const effect_uuid_t* uuid, effect_descriptor_t* out) {
    ALOGI("DiVorirLib_GetDescriptor() start");
    if (uuid == nullptr || out == nullptr) {
        ALOGE("DiVorirLib_GetDescriptor() called with NULL pointer");
        return -22;
    }
    if (memcmp(uuid, &kDiVorirImplementationUuid, sizeof(effect_uuid_t)) != 0) return -22;
    *out = kDescriptor;
    return 0;
}

int32_t DiVorirLib_QueryNumberEffects(uint32_t* out) {
    ALOGV("DiVorirLib_QueryNumberEffects() start");
    if (out == nullptr) return -22;
    *out = 1;
    return 0;
}

int32_t DiVorirLib_QueryEffect(uint32_t index, effect_descriptor_t* out) {
    if (index != 0 || out == nullptr) return -22;
    ALOGV("DiVorirLib_QueryEffect() start");
    *out = kDescriptor;
    return 0;
}

// Audio is processed on the DSP: the buffers are only checked.
int32_t DiVorir_process(effect_handle_t self, audio_buffer_t* in, audio_buffer_t* out) {
    if (self == nullptr || in == nullptr || out == nullptr || in->raw == nullptr ||
        out->raw == nullptr || in->frameCount != out->frameCount || in->frameCount == 0) {
        return -22;
    }
    return 0;
}

int32_t DiVorir_getDescriptor(effect_handle_t self, effect_descriptor_t* out) {
    if (self == nullptr || out == nullptr) {
        ALOGW("DiVorir_getDescriptor() invalid param");
        return -22;
    }
    *out = kDescriptor;
    return 0;
}

int32_t DiVorir_allocateAppId(void) {
    std::lock_guard<std::mutex> lock(gLock);
    return allocateSlotLocked();
}

void DiVorir_releaseAppId(int32_t slot) {
    std::lock_guard<std::mutex> lock(gLock);
    releaseSlotLocked(slot);
}

void parameterInfoInit(uint32_t* record) {
    if (record == nullptr) return;
    const uint32_t values[9] = {0, 2, 0x11130, 0, 48000, 0x1000A100, 0x1000A100, 0x1000A103, 0};
    memcpy(record, values, sizeof(values));
}

int32_t Divorir_getDeviceIndex(const uint8_t* record) {
    return (record != nullptr && (record[12] & 0x2) != 0) ? 2 : 1;
}

int32_t DiVorir_setConfig(DiVorirContext* context, const effect_config_t* config) {
    ALOGV("DiVorir_setConfig start");
    if (context == nullptr || config == nullptr) return -22;
    const buffer_config_t& in = config->inputCfg;
    const buffer_config_t& out = config->outputCfg;
    if (in.samplingRate != out.samplingRate || in.channels != out.channels ||
        in.format != out.format ||
        (out.accessMode != EFFECT_BUFFER_ACCESS_WRITE &&
         out.accessMode != EFFECT_BUFFER_ACCESS_ACCUMULATE)) {
        return -22;
    }
    context->config = *config;
    return 0;
}

void DiVorir_getConfig(DiVorirContext* context, effect_config_t* out) {
    ALOGV("DiVorir_getConfig() start");
    if (context == nullptr || out == nullptr) return;
    *out = context->config;
}

int32_t DiVorir_command(effect_handle_t self, uint32_t cmdCode, uint32_t cmdSize, void* pCmdData,
                        uint32_t* replySize, void* pReplyData) {
    ALOGV("DiVorir_command() start, cmdCode=%d", static_cast<int>(cmdCode));
    auto* context = reinterpret_cast<DiVorirContext*>(self);
    if (context == nullptr) {
        ALOGE("DiVorir_command(), pContext is NULL pointer");
        return -22;
    }
    if (cmdCode > kLastCommandCode) return 0;
    if (!isLive(context)) {
        ALOGE("DiVorir_command(), unknown handle %p", self);
        return -22;
    }
    const auto* cmd = static_cast<const uint8_t*>(pCmdData);
    switch (cmdCode) {
        case EFFECT_CMD_INIT:
            if (!replyOf4(replySize, pReplyData)) return -22;
            writeInt(pReplyData, 0, 0);
            return 0;
        case EFFECT_CMD_SET_CONFIG: {
            if (cmdSize != sizeof(effect_config_t) || cmd == nullptr ||
                !replyOf4(replySize, pReplyData)) {
                return -22;
            }
            effect_config_t config;
            memcpy(&config, cmd, sizeof(config));
            writeInt(pReplyData, 0, DiVorir_setConfig(context, &config));
            return 0;
        }
        case EFFECT_CMD_ENABLE:
            if (!replyOf4(replySize, pReplyData)) return -22;
            context->driver->setEnabled(true, true);
            ALOGV("EFFECT_CMD_ENABLE() OK");
            writeInt(pReplyData, 0, 0);
            return 0;
        case EFFECT_CMD_DISABLE:
            if (!replyOf4(replySize, pReplyData)) return -22;
            if (context->skipNextDisable) {
                ALOGV("EFFECT_CMD_DISABLE() skip next off");
                context->skipNextDisable = false;
                return 0;
            }
            context->driver->setEnabled(false, true);
            ALOGV("EFFECT_CMD_DISABLE() OK");
            writeInt(pReplyData, 0, 0);
            return 0;
        case EFFECT_CMD_SET_PARAM:
            if (cmdSize < kIntRecordBytes || cmd == nullptr || !replyOf4(replySize, pReplyData)) {
                return -22;
            }
            writeInt(pReplyData, 0, 0);
            setParameter(context, cmdSize, cmd, replySize, pReplyData);
            return 0;
        case EFFECT_CMD_GET_PARAM:
            if (cmdSize < 16 || cmd == nullptr || pReplyData == nullptr || replySize == nullptr ||
                *replySize < kIntRecordBytes) {
                return -22;
            }
            return getParameter(context, cmdSize, cmd, replySize,
                                static_cast<uint8_t*>(pReplyData));
        case EFFECT_CMD_SET_DEVICE: {
            if (cmdSize != sizeof(uint32_t) || cmd == nullptr) return -22;
            const uint32_t device = static_cast<uint32_t>(readInt(cmd, 0));
            ALOGV("DiVorir_Command EFFECT_CMD_SET_DEVICE: 0x%08x", device);
            context->driver->setDevice(static_cast<audio_devices_t>(device));
            return 0;
        }
        case EFFECT_CMD_SET_AUDIO_MODE:
            if (cmdSize != sizeof(int32_t) || cmd == nullptr) return -22;
            ALOGV("DiVorir_Command EFFECT_CMD_SET_AUDIO_MODE: %d", readInt(cmd, 0));
            return 0;
        case EFFECT_CMD_GET_CONFIG: {
            if (pReplyData == nullptr || replySize == nullptr ||
                *replySize != sizeof(effect_config_t)) {
                return -22;
            }
            effect_config_t config;
            DiVorir_getConfig(context, &config);
            memcpy(pReplyData, &config, sizeof(config));
            return 0;
        }
        case EFFECT_CMD_OFFLOAD:
            if (!replyOf4(replySize, pReplyData)) return -22;
            ALOGV("DiVorir_Command EFFECT_CMD_OFFLOAD");
            writeInt(pReplyData, 0, 0);
            return 0;
        case EFFECT_CMD_GET_INITIAL_ENABLED:
            if (!replyOf4(replySize, pReplyData)) return -22;
            ALOGV("DiVorir_Command EFFECT_CMD_GET_INITIAL_ENABLED");
            writeInt(pReplyData, 0, 1);
            return 0;
        case EFFECT_CMD_SET_AUDIO_STANDBY:
            if (!replyOf4(replySize, pReplyData)) return -22;
            ALOGV("DiVorir_Command EFFECT_CMD_SET_AUDIO_STANDBY, current mode = %d", 0);
            writeInt(pReplyData, 0, 0);
            return 0;
        case EFFECT_CMD_SET_APP_NAME: {
            if (cmdSize != sizeof(uint32_t) + kAppNameBytes || cmd == nullptr) return -22;
            const auto* name = reinterpret_cast<const char*>(cmd + sizeof(uint32_t));
            ALOGV("DiVorir_Command EFFECT_CMD_SET_APP_NAME: stream=%d, name=%.*s", readInt(cmd, 0),
                  static_cast<int>(strnlen(name, kAppNameBytes)), name);
            if (pReplyData != nullptr && replySize != nullptr && *replySize >= sizeof(int32_t)) {
                writeInt(pReplyData, 0, 0);
            }
            return 0;
        }
        case kLastCommandCode:
            if (cmdSize != 8 || cmd == nullptr) return -22;
            return 0;
        default:
            return 0;
    }
}

}  // extern "C"

bool cmp(int32_t a, int32_t b) {
    return b < a;
}

namespace {

void setParameter(DiVorirContext* context, uint32_t cmdSize, const uint8_t* cmd,
                  uint32_t* replySize, void* pReplyData) {
    OdspDivorirGefDriver* driver = context->driver;
    const uint32_t psize = static_cast<uint32_t>(readInt(cmd, 4));
    const uint32_t vsize = static_cast<uint32_t>(readInt(cmd, 8));
    // Nothing past cmdSize is read: a header that announces more counts as a size error.
    const uint64_t recordBytes = uint64_t{kParamHeaderBytes} + psize + vsize;
    const bool fits = recordBytes <= cmdSize;
    const int32_t id = readInt(cmd, 12);
    if (id < 1 || id > 27) return;
    const bool intOk = fits && psize == 4 && vsize == 4;
    const bool textOk = fits && psize == 8 && vsize != 0;
    const int32_t v = intOk ? readInt(cmd, 16) : 0;
    const int32_t band = textOk ? readInt(cmd, 16) : 0;
    const uint8_t* text = cmd + 20;
    auto intFailed = [&] {
        if (intOk) return false;
        writeInt(pReplyData, 0, -22);
        return true;
    };
    auto textFailed = [&](const char* message) {
        if (textOk) return false;
        ALOGE(message, static_cast<int>(psize), static_cast<int>(vsize));
        return true;
    };
    constexpr char kEqSizeError[] = "Set EQ data size is not correct, psize=%d, vsize=%d";

    switch (id) {
        case 1:
            if (intFailed()) return;
            ALOGV("Set mHeadsetType = %d", v);
            {
                const int32_t mapped = headsetTypeToDriver(v);
                driver->setParam(kOdspHeadsetType, &mapped, sizeof(mapped), true);
            }
            return;
        case 2: {
            ALOGV("Set EQ level:");
            if (textFailed(kEqSizeError)) return;
            ALOGV("EQ band = %d", band);
            if (static_cast<uint32_t>(band) > 9) return;
            float value = 0.0f;
            // Text that is no number changes nothing rather than flattening the band.
            if (!parseBandText(text, vsize, &value)) {
                ALOGE("Set EQ value is not a finite number");
                return;
            }
            ALOGV("EQ value = %f", value);
            if (value != driver->mEqGains[band]) {
                driver->mEqGains[band] = value;
                driver->setParam(kOdspEq, driver->mEqGains, sizeof(driver->mEqGains), true);
            }
            return;
        }
        case 3:
        case 7:
        case 8:
            if (intFailed()) return;
            ALOGV("the param not use");
            return;
        case 4:
            if (intFailed()) return;
            ALOGV("Set music = %d", v);
            driver->setParam(kOdspMusic, &v, sizeof(v), true);
            return;
        case 5:
            if (intFailed()) return;
            ALOGV("Set movie = %d", v);
            return;
        case 6: {
            if (!fits || psize != 4 || vsize == 0) {
                writeInt(pReplyData, 0, -22);
                return;
            }
            const char action = static_cast<char>(cmd[16]);
            const auto* name = reinterpret_cast<const char*>(cmd + 17);
            ALOGV("Set blacklist action = %c, name = %.*s", action,
                  static_cast<int>(strnlen(name, vsize - 1)), name);
            return;
        }
        case 9:
            if (intFailed()) return;
            ALOGD("Enable EARS_COMPENSATION = %d", v);
            driver->setParam(kOdspEarsCompensation, &v, sizeof(v), true);
            return;
        case 10:
        case 11:
        case 12:
        case 13: {
            const bool left = id == 10 || id == 12;
            const bool send = id == 10 || id == 11;
            static const char* const kStart[] = {
                "Set EQ level: DIVORIR_PARAM_EQ_COMPENSATION_LEFT",
                "Set EQ level: DIVORIR_PARAM_EQ_COMPENSATION_RIGHT",
                "Set EQ level: DIVORIR_PARAM_EQ_COMPENSATION_LEFT_SAVE",
                "Set EQ level: DIVORIR_PARAM_EQ_COMPENSATION_RIGHT_SAVE"};
            static const char* const kBand[] = {
                "DIVORIR_PARAM_EQ_COMPENSATION:EQ_left band = %d",
                "DIVORIR_PARAM_EQ_COMPENSATION:EQ_right band = %d",
                "DIVORIR_PARAM_EQ_COMPENSATION_LEFT_SAVE:EQ_left band = %d",
                "DIVORIR_PARAM_EQ_COMPENSATION_RIGHT_SAVE:EQ_right band = %d"};
            ALOGD("%s", kStart[id - 10]);
            if (textFailed(kEqSizeError)) return;
            ALOGV(kBand[id - 10], band);
            if (band < 1 || band > kCompensationBandCount) return;
            const float value = bandTextOrZero(text, vsize);
            float* gains = left ? driver->mLeftCompensation : driver->mRightCompensation;
            if (send) {
                ALOGV(left ? "DIVORIR_PARAM_EQ_COMPENSATION EQ Left: value = %f"
                           : "DIVORIR_PARAM_EQ_COMPENSATION EQ Right: value = %f",
                      value);
            }
            gains[band - 1] = value;
            if (send) {
                driver->setParam(left ? kOdspEqCompensationLeft : kOdspEqCompensationRight, gains,
                                 kCompensationBandCount * sizeof(float), false);
            }
            return;
        }
        case 14:
            if (intFailed()) return;
            ALOGD("EARS_COMPENSATION example = %d", v);
            driver->setParam(kOdspEarsCompensationExample, &v, sizeof(v), true);
            return;
        case 15:
            if (intFailed()) return;
            ALOGD("Set Scenario to : %d", v);
            driver->setParam(kOdspScenario, &v, sizeof(v), true);
            return;
        case 16:
            if (intFailed()) return;
            ALOGD("Set SurroundLevel to : %d", v);
            driver->setParam(kOdspSurroundLevel, &v, sizeof(v), true);
            return;
        case 17:
            if (intFailed()) return;
            ALOGD("Set mVocalLevel to : %d", v);
            driver->setParam(kOdspVocalLevel, &v, sizeof(v), true);
            return;
        case 18:
            if (intFailed()) return;
            ALOGD("Set Movie Mode enable to : %d", v);
            driver->setVideoToolMode(v != 0);
            return;
        case 20:
            if (intFailed()) return;
            ALOGD("Set 3d Surround to : %d", v);
            driver->setParam(kOdsp3dSurround, &v, sizeof(v), true);
            return;
        case 22:
            if (intFailed()) return;
            context->skipNextDisable = true;
            return;
        case 23: {
            ALOGD("Set : DIVORIR_PARAM_SOUNDID_GAIN");
            if (textFailed("Set sound id data size is not correct, psize=%d, vsize=%d")) return;
            ALOGV("rivov id band = %d", band);
            if (static_cast<uint32_t>(band) > 8) return;
            const float value = bandTextOrZero(text, vsize);
            ALOGV("rivov id value = %f", value);
            driver->mRivovIdGains[band] = value;
            if (band == 8) {
                driver->setParam(kOdspRivovIdGains, driver->mRivovIdGains,
                                 sizeof(driver->mRivovIdGains), false);
            }
            return;
        }
        case 24:
            if (intFailed()) return;
            ALOGD("Enable SOUNDID = %d", v);
            driver->setParam(kOdspRivovId, &v, sizeof(v), true);
            return;
        case 25: {
            if (intFailed()) return;
            const int32_t result = DiVorir_command(reinterpret_cast<effect_handle_t>(context),
                                                   v != 0 ? EFFECT_CMD_ENABLE : EFFECT_CMD_DISABLE,
                                                   0, nullptr, replySize, pReplyData);
            ALOGV("DIVORIR_PARAM_ENABLE return %d", result);
            return;
        }
        case 26:
            if (intFailed()) return;
            ALOGD("Enable EARCANALSCAN = %d", v);
            driver->setParam(kOdspEarCanalScan, &v, sizeof(v), true);
            return;
        case 27:
            ALOGD("Set : DIVORIR_PARAM_EARCANALSCAN_VALUE");
            if (!fits || psize != 4 || vsize < kEarCanalScanBytes) return;
            driver->setParam(kOdspEarCanalScanValue, cmd + 16, kEarCanalScanBytes, false);
            return;
        default:  // 19, 21
            return;
    }
}

int32_t getFailed(uint8_t* reply) {
    writeInt(reply, 0, -22);
    return -22;
}

int32_t getParameter(DiVorirContext* context, uint32_t cmdSize, const uint8_t* cmd,
                     uint32_t* replySize, uint8_t* reply) {
    OdspDivorirGefDriver* driver = context->driver;
    // Callers often pass one buffer as both command and reply.
    memmove(reply, cmd, 16);
    writeInt(reply, 0, 0);
    const uint32_t psize = static_cast<uint32_t>(readInt(reply, 4));
    const int32_t id = readInt(reply, 12);
    const bool paramFits = uint64_t{kParamHeaderBytes} + psize <= cmdSize;
    auto answerInt = [&](int32_t value) {
        writeInt(reply, 16, value);
        writeInt(reply, 8, sizeof(int32_t));
        *replySize = kIntRecordBytes;
        return 0;
    };
    auto cachedInt = [&](OdspParameterId driverId) {
        int32_t value = 0;
        driver->getCacheParam(driverId, &value, sizeof(value));
        return value;
    };
    auto answerBand = [&](const char* startLog, const float* gains, int firstBand, int lastBand,
                          const char* valueLog, const char* textLog) -> int32_t {
        ALOGV("%s", startLog);
        if (psize != 8 || !paramFits) {
            ALOGE("Get EQ invalid argument, psize=%d", static_cast<int>(psize));
            return getFailed(reply);
        }
        if (*replySize < kBandTextReplyBytes) {
            ALOGE("Get EQ invalid argument, replySize=%d", static_cast<int>(*replySize));
            return getFailed(reply);
        }
        const int32_t band = readInt(cmd, 16);
        writeInt(reply, 16, band);
        if (band < firstBand || band > lastBand) {
            ALOGE("Get EQ invalid argument, band=%d", band);
            return getFailed(reply);
        }
        const float value = gains[band - (firstBand == 1 && lastBand == 6 ? 1 : 0)];
        char text[kBandTextBytes] = {};
        snprintf(text, sizeof(text), "%-8.2f", value);
        memcpy(reply + 20, text, sizeof(text));
        ALOGV(valueLog, band, value);
        ALOGV(textLog, text);
        writeInt(reply, 8, kBandTextBytes);
        *replySize = kBandTextReplyBytes;
        return 0;
    };
    const bool needsPsize4 = id == 1 || id == 3 || id == 4 || id == 5 || id == 7 || id == 9 ||
                             id == 14 || id == 15 || id == 25;
    if (needsPsize4 && psize != 4) return getFailed(reply);

    switch (id) {
        case 1: {
            const int32_t external = headsetTypeFromDriver(cachedInt(kOdspHeadsetType));
            ALOGV("Get mHeadsetType = %d", external);
            return answerInt(external);
        }
        case 2:
            return answerBand("Get EQ level:", driver->mEqGains, 1, 9, "EQ band = %d, value = %f",
                              "EQ level string: %s");
        case 3:
        case 5:
        case 7:
            ALOGV("the param not use");
            return 0;
        case 4: {
            const int32_t value = cachedInt(kOdspMusic);
            ALOGV("Get music = %d", value);
            return answerInt(value);
        }
        case 9: {
            const int32_t value = cachedInt(kOdspEarsCompensation);
            ALOGV("Get EQ compensation status = %d", value);
            return answerInt(value);
        }
        case 10:
            return answerBand("Get EQ compensation left level:", driver->mLeftCompensation, 1, 6,
                              "EQ compensation left band = %d, value = %f",
                              "EQ compensation left level string: %s");
        case 11:
            return answerBand("Get EQ compensation right level:", driver->mRightCompensation, 1, 6,
                              "EQ compensation right band = %d, value = %f",
                              "EQ compensation right level string: %s");
        case 14: {
            const int32_t value = cachedInt(kOdspEarsCompensationExample);
            ALOGV("Get EQ compensation example = %d", value);
            return answerInt(value);
        }
        case 15: {
            const int32_t value = cachedInt(kOdspScenario);
            ALOGV("Get scenario = %d", value);
            return answerInt(value);
        }
        case 19: {
            const std::vector<int> models = supportedHeadsets();
            // The list is count + ids; the caller's room is checked for all of it.
            const uint64_t bytes = 20 + 4 * uint64_t{models.size()};
            if (bytes > *replySize) return getFailed(reply);
            writeInt(reply, 16, static_cast<int32_t>(models.size()));
            for (size_t i = 0; i < models.size(); ++i) writeInt(reply, 20 + 4 * i, models[i]);
            writeInt(reply, 8, static_cast<int32_t>(4 + 4 * models.size()));
            *replySize = static_cast<uint32_t>(bytes);
            return 0;
        }
        case 25: {
            const int32_t enabled =
                android::base::GetProperty("persist.vendor.audio.divorir.disable", "") == "true"
                    ? 0
                    : 1;
            ALOGV("Get enabled status : %d", enabled);
            return answerInt(enabled);
        }
        default:
            return 0;
    }
}

}  // namespace
