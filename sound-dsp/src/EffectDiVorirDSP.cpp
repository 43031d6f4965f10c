// Implements an audio effect library whose audio work is left to a DSP driver; process only checks
// buffers. DiVorirLib_Create reserves one of ten slots and builds a DiVorirContext with its own
// OdspDivorirGefDriver. It records the context in gLiveContexts, and DiVorir_command and
// DiVorirLib_Release accept only handles found there. DiVorir_command checks sizes and routes each
// command to a helper that writes a status word or config into the reply; parameter commands go to
// setParameter and getParameter. Shared state sits behind gLock, and supportedHeadsets caches the
// headset ids read from the resource files.
#define LOG_TAG "EffectDiVorir_FX"

#include <dirent.h>
#include <log/log.h>
#include <platform/DeviceRoot.h>
#include <sorvella/Divorir4HeadsetList.h>
#include <sorvella/EffectDiVorirDSP.h>
#include <sorvella/OdspDiVorirGefDriver.h>
#include <string.h>

#include <algorithm>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "DiVorirParameters.h"
#include "DiVorirUuid.h"

using divorir_effect::getParameter;
using divorir_effect::kIntRecordBytes;
using divorir_effect::readInt;
using divorir_effect::setParameter;
using divorir_effect::writeInt;

namespace {

// Create and DiVorir_allocateAppId share these slots; once all are taken, Create fails with -22.
constexpr int kSlotCount = 10;
// Highest command code handled. DiVorir_command answers 0 to any code above it without checking
// the handle.
constexpr uint32_t kLastCommandCode = 25;
// Length of the name field in EFFECT_CMD_SET_APP_NAME, which follows a 4-byte stream id.
constexpr uint32_t kAppNameBytes = 256;
// A relative path, resolved through platform::devicePath before the folder is scanned.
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
// Pins the combined flag word, so a change to any flag constant fails the build.
static_assert((EFFECT_FLAG_INSERT_FIRST | EFFECT_FLAG_DEVICE_IND | EFFECT_FLAG_HW_ACC_TUNNEL |
               EFFECT_FLAG_AUDIO_MODE_IND | EFFECT_FLAG_OFFLOAD_SUPPORTED | 0x07000000u) ==
              0x07460208u);

// Guards the slots, the live handles and the headset list.
std::mutex gLock;
// 1 marks a taken slot; the index is the appId stored in the owning context.
uint8_t gAppIdUsed[kSlotCount] = {};
// Handles handed out and not yet released; lookups compare raw pointers and never dereference
// them.
std::set<const DiVorirContext*> gLiveContexts;
// Stays empty until a scan finds models; an empty result is never cached, so the next call scans
// again.
std::vector<int> gheadsetList;

// Takes gLock itself, so callers must not already hold it.
bool isLive(const DiVorirContext* context) {
    std::lock_guard<std::mutex> lock(gLock);
    return gLiveContexts.count(context) != 0;
}

// The caller must hold gLock. Marks and returns the lowest free index, or -1 when all slots are
// taken.
int32_t allocateSlotLocked() {
    for (int i = 0; i < kSlotCount; ++i) {
        if (gAppIdUsed[i] == 0) {
            gAppIdUsed[i] = 1;
            return i;
        }
    }
    return -1;
}

// Out-of-range values, including the -1 of a failed allocation, are ignored.
void releaseSlotLocked(int32_t slot) {
    if (slot >= 0 && slot < kSlotCount) gAppIdUsed[slot] = 0;
}

// Status replies need exactly four bytes; larger reply buffers are refused too.
bool replyOf4(const uint32_t* replySize, const void* pReplyData) {
    return pReplyData != nullptr && replySize != nullptr && *replySize == sizeof(int32_t);
}

// Commands answered with a status word alone: -22 unless the reply has room for exactly one.
int32_t answerStatus(uint32_t* replySize, void* pReplyData, int32_t status,
                     const char* log = nullptr) {
    if (!replyOf4(replySize, pReplyData)) return -22;
    if (log != nullptr) ALOGV("%s", log);
    writeInt(pReplyData, 0, status);
    return 0;
}

int32_t commandSetConfig(DiVorirContext* context, uint32_t cmdSize, const uint8_t* cmd,
                         uint32_t* replySize, void* pReplyData) {
    // The command must be exactly one effect_config_t. It is copied into a local before use, so
    // the byte buffer needs no particular alignment.
    if (cmdSize != sizeof(effect_config_t) || cmd == nullptr || !replyOf4(replySize, pReplyData)) {
        return -22;
    }
    effect_config_t config;
    memcpy(&config, cmd, sizeof(config));
    // The reply carries DiVorir_setConfig's status, -22 for a rejected config, while the command
    // itself returns 0.
    writeInt(pReplyData, 0, DiVorir_setConfig(context, &config));
    return 0;
}

// A disable that follows the skip-next-disable parameter is swallowed, reply untouched.
int32_t commandEnable(DiVorirContext* context, bool enable, uint32_t* replySize, void* pReplyData) {
    if (!replyOf4(replySize, pReplyData)) return -22;
    if (!enable && context->skipNextDisable) {
        ALOGV("EFFECT_CMD_DISABLE() skip next off");
        context->skipNextDisable = false;
        return 0;
    }
    // Enable and disable both reach the driver here, and the reply is 0 in both cases.
    context->driver->setEnabled(enable, true);
    ALOGV("%s", enable ? "EFFECT_CMD_ENABLE() OK" : "EFFECT_CMD_DISABLE() OK");
    writeInt(pReplyData, 0, 0);
    return 0;
}

int32_t commandSetParam(DiVorirContext* context, uint32_t cmdSize, const uint8_t* cmd,
                        uint32_t* replySize, void* pReplyData) {
    if (cmdSize < kIntRecordBytes || cmd == nullptr || !replyOf4(replySize, pReplyData)) {
        return -22;
    }
    // The reply is preset to 0 and setParameter's return value is ignored, so the command returns
    // 0 once the sizes pass.
    writeInt(pReplyData, 0, 0);
    setParameter(context, cmdSize, cmd, replySize, pReplyData);
    return 0;
}

int32_t commandGetParam(DiVorirContext* context, uint32_t cmdSize, const uint8_t* cmd,
                        uint32_t* replySize, void* pReplyData) {
    // Needs at least 16 command bytes and reply room for one int record; getParameter's return
    // becomes the command's result.
    if (cmdSize < 16 || cmd == nullptr || pReplyData == nullptr || replySize == nullptr ||
        *replySize < kIntRecordBytes) {
        return -22;
    }
    return getParameter(context, cmdSize, cmd, replySize, static_cast<uint8_t*>(pReplyData));
}

int32_t commandSetDevice(DiVorirContext* context, uint32_t cmdSize, const uint8_t* cmd) {
    // The device is one 32-bit word, passed to the driver as an audio_devices_t.
    if (cmdSize != sizeof(uint32_t) || cmd == nullptr) return -22;
    const uint32_t device = static_cast<uint32_t>(readInt(cmd, 0));
    ALOGV("DiVorir_Command EFFECT_CMD_SET_DEVICE: 0x%08x", device);
    context->driver->setDevice(static_cast<audio_devices_t>(device));
    return 0;
}

int32_t commandGetConfig(DiVorirContext* context, uint32_t* replySize, void* pReplyData) {
    // The reply must be exactly one effect_config_t.
    if (pReplyData == nullptr || replySize == nullptr || *replySize != sizeof(effect_config_t)) {
        return -22;
    }
    effect_config_t config;
    DiVorir_getConfig(context, &config);
    memcpy(pReplyData, &config, sizeof(config));
    return 0;
}

// The name is logged only; a reply, when there is room for one, says 0.
int32_t commandSetAppName(uint32_t cmdSize, const uint8_t* cmd, uint32_t* replySize,
                          void* pReplyData) {
    // The payload is a 4-byte stream id and a 256-byte name that need not end in NUL, so strnlen
    // caps what is logged. Unlike the other status replies, any reply of four or more bytes is
    // filled, and a missing reply is allowed.
    if (cmdSize != sizeof(uint32_t) + kAppNameBytes || cmd == nullptr) return -22;
    const auto* name = reinterpret_cast<const char*>(cmd + sizeof(uint32_t));
    ALOGV("DiVorir_Command EFFECT_CMD_SET_APP_NAME: stream=%d, name=%.*s", readInt(cmd, 0),
          static_cast<int>(strnlen(name, kAppNameBytes)), name);
    if (pReplyData != nullptr && replySize != nullptr && *replySize >= sizeof(int32_t)) {
        writeInt(pReplyData, 0, 0);
    }
    return 0;
}

}  // namespace

namespace divorir_effect {

// Reads the resource files without the lock: opening a file may take long. The first reader
// that yields models installs them.
std::vector<int> supportedHeadsets() {
    {
        std::lock_guard<std::mutex> lock(gLock);
        // Returns a copy of the cached list.
        if (!gheadsetList.empty()) return gheadsetList;
    }
    std::vector<int> models;
    const std::string folder = platform::devicePath(kResourceFolder);
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) return models;
    Divorir4_HeadsetListHelper helper;
    // Each matching file replaces models, so if both names exist, the one readdir lists last
    // decides the result.
    while (dirent* entry = readdir(dir)) {
        const bool headphone = strcmp(entry->d_name, "divorir_res_headphone.bin") == 0;
        const bool main = strcmp(entry->d_name, "divorir_res.bin") == 0;
        if (!headphone && !main) continue;
        std::string path = folder + "/" + entry->d_name;
        models = helper.getSupportedHeadsetList(path, headphone);
        // cmp orders ids from high to low: {3, 7, 5} becomes {7, 5, 3}.
        std::sort(models.begin(), models.end(), cmp);
    }
    closedir(dir);
    std::lock_guard<std::mutex> lock(gLock);
    // Another caller may have installed a list during the scan; that list is kept and returned
    // instead of this one.
    if (gheadsetList.empty()) gheadsetList = models;
    return gheadsetList;
}

}  // namespace divorir_effect

extern "C" {

const int32_t gPresetDSP_HP[32] = {0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 0, 1, 0, 1, 0, 0,
                                   1, 0, 0, 1, 0, 1, 1, 0, 1, 0, 0, 1, 0, 1, 1, 5};
const int32_t gPresetDSP_SPK[21] = {0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 1, 1, 0, 0, 1, 1, 0, 1, 1, 1, 0};
const int32_t DSPVarFS[5] = {44100, 48000, 88200, 96000, 192000};

// The per-handle interface: process, command and getDescriptor; the reverse-processing entry is
// null.
const struct effect_interface_s gDiVorirInterface = {
    DiVorir_process,
    DiVorir_command,
    DiVorir_getDescriptor,
    nullptr,
};

// Exported under the symbol name the Android effect loader looks up; it routes create, release and
// descriptor queries to the functions below.
audio_effect_library_t AELI = {
    AUDIO_EFFECT_LIBRARY_TAG, EFFECT_LIBRARY_API_VERSION,
    "DiVorir Library",        "DiVorir Audio Effect",
    DiVorirLib_Create,        DiVorirLib_Release,
    DiVorirLib_GetDescriptor, nullptr,
};

// Only the implementation UUID is accepted. The slot is reserved before anything is allocated, and
// the context joins gLiveContexts only after its driver is initialised, just before the handle is
// returned.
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
    // itfe points the handle at gDiVorirInterface, whose entries the framework calls with this
    // handle.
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
        // A second release of the same pointer, or a pointer this library never returned, finds
        // nothing here and returns -22 without touching the memory it points to.
        if (gLiveContexts.erase(context) == 0) {
            ALOGE("DiVorirLib_Release(), unknown handle %p", handle);
            return -22;
        }
        releaseSlotLocked(context->appId);
    }
    // Freed after the lock is dropped; the context was already removed from the set.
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

// The library holds one effect, the one kDescriptor describes.
int32_t DiVorirLib_QueryNumberEffects(uint32_t* out) {
    ALOGV("DiVorirLib_QueryNumberEffects() start");
    if (out == nullptr) return -22;
    *out = 1;
    return 0;
}

// Index 0 is the only valid index.
int32_t DiVorirLib_QueryEffect(uint32_t index, effect_descriptor_t* out) {
    if (index != 0 || out == nullptr) return -22;
    ALOGV("DiVorirLib_QueryEffect() start");
    *out = kDescriptor;
    return 0;
}

// Audio is processed on the DSP: the buffers are only checked.
int32_t DiVorir_process(effect_handle_t self, audio_buffer_t* in, audio_buffer_t* out) {
    // Both buffers must be present and non-empty with equal frame counts; the output is left
    // unwritten.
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

// Locked wrappers over the same slot table Create uses, so a slot taken here leaves one fewer for
// new handles.
int32_t DiVorir_allocateAppId(void) {
    std::lock_guard<std::mutex> lock(gLock);
    return allocateSlotLocked();
}

void DiVorir_releaseAppId(int32_t slot) {
    std::lock_guard<std::mutex> lock(gLock);
    releaseSlotLocked(slot);
}

// Overwrites the first nine words of record with fixed values; record must hold at least nine
// uint32_t.
void parameterInfoInit(uint32_t* record) {
    if (record == nullptr) return;
    const uint32_t values[9] = {0, 2, 0x11130, 0, 48000, 0x1000A100, 0x1000A100, 0x1000A103, 0};
    memcpy(record, values, sizeof(values));
}

// Tests bit 1 of byte 12: 0x02 or 0x03 there gives 2, while a byte without that bit, or a null
// record, gives 1.
int32_t Divorir_getDeviceIndex(const uint8_t* record) {
    return (record != nullptr && (record[12] & 0x2) != 0) ? 2 : 1;
}

// Input and output must agree on rate, channels and format, and the output access mode must be
// write or accumulate. On success the whole config, buffer descriptions included, is kept for
// GET_CONFIG.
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

// With a null argument nothing is written.
void DiVorir_getConfig(DiVorirContext* context, effect_config_t* out) {
    ALOGV("DiVorir_getConfig() start");
    if (context == nullptr || out == nullptr) return;
    *out = context->config;
}

// Null and unknown handles give -22, but codes above kLastCommandCode return 0 before the handle
// is checked. Each case's size rules live in its helper, and codes without a case are accepted
// with no reply written.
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
            return answerStatus(replySize, pReplyData, 0);
        case EFFECT_CMD_SET_CONFIG:
            return commandSetConfig(context, cmdSize, cmd, replySize, pReplyData);
        case EFFECT_CMD_ENABLE:
        case EFFECT_CMD_DISABLE:
            return commandEnable(context, cmdCode == EFFECT_CMD_ENABLE, replySize, pReplyData);
        case EFFECT_CMD_SET_PARAM:
            return commandSetParam(context, cmdSize, cmd, replySize, pReplyData);
        case EFFECT_CMD_GET_PARAM:
            return commandGetParam(context, cmdSize, cmd, replySize, pReplyData);
        case EFFECT_CMD_SET_DEVICE:
            return commandSetDevice(context, cmdSize, cmd);
        case EFFECT_CMD_SET_AUDIO_MODE:
            // The mode is only logged.
            if (cmdSize != sizeof(int32_t) || cmd == nullptr) return -22;
            ALOGV("DiVorir_Command EFFECT_CMD_SET_AUDIO_MODE: %d", readInt(cmd, 0));
            return 0;
        case EFFECT_CMD_GET_CONFIG:
            return commandGetConfig(context, replySize, pReplyData);
        case EFFECT_CMD_OFFLOAD:
            return answerStatus(replySize, pReplyData, 0, "DiVorir_Command EFFECT_CMD_OFFLOAD");
        case EFFECT_CMD_GET_INITIAL_ENABLED:
            // Answers 1, where INIT, OFFLOAD and SET_AUDIO_STANDBY answer 0.
            return answerStatus(replySize, pReplyData, 1,
                                "DiVorir_Command EFFECT_CMD_GET_INITIAL_ENABLED");
        case EFFECT_CMD_SET_AUDIO_STANDBY:
            return answerStatus(replySize, pReplyData, 0,
                                "DiVorir_Command EFFECT_CMD_SET_AUDIO_STANDBY, current mode = 0");
        case EFFECT_CMD_SET_APP_NAME:
            return commandSetAppName(cmdSize, cmd, replySize, pReplyData);
        case kLastCommandCode:
            // Only the 8-byte payload size is checked; the data itself is not used.
            if (cmdSize != 8 || cmd == nullptr) return -22;
            return 0;
        default:
            return 0;
    }
}

}  // extern "C"

// Orders from high to low: true when a is greater than b, as the std::sort in supportedHeadsets
// uses it.
bool cmp(int32_t a, int32_t b) {
    return b < a;
}
