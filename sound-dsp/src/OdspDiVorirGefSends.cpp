// Payloads on the way to the DSP and the sequence that sends them: live sets on every stream type,
// then the two stores the library keeps for later sessions.
#define LOG_TAG "DiVorirOdspGefDriver"

#include <log/log.h>
#include <sorvella/OdspDiVorirGefDriver.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "OdspDiVorirGefShared.h"

using divorir_driver::readU32;

namespace {

// Sample rate used for any device without an entry in mSampleRates; getParam always uses it.
constexpr int kDefaultSampleRate = 48000;
// sendSequence makes one live set per entry, in this order, whatever the earlier ones returned.
constexpr uint32_t kSetStreamTypes[4] = {0x40000, 8, 16, 1};  // order of the live sets
constexpr uint32_t kStoreStreamTypeFirst = 1;
constexpr uint32_t kStoreStreamTypeSecond = 0x40000;
// A scenario set whose value equals kScenarioAutomatic is sent to the store as the current
// scenario instead.
constexpr uint32_t kScenarioParamId = 0x1000A109;
constexpr uint32_t kModuleEnableTag = 0x0C000001;
constexpr uint32_t kModuleEnableKey = 0x10000;
// The module-enable store goes to this id when the current device is kDeviceSpeaker, and to
// kModuleEnableParamIdOther otherwise.
constexpr uint32_t kModuleEnableParamIdSpeaker = 0x1000A101;
constexpr uint32_t kModuleEnableParamIdOther = 0x1000A103;
constexpr uint32_t kDeviceSpeaker = 2;

// Payload builders: zero-filled, freed by the caller with free(). Null on no memory.
uint8_t* gefBuildKvPayload(uint32_t tag, uint32_t key, uint32_t value, uint32_t* size) {
    // The first word, 28, counts the bytes after itself (32 - 4); 16 counts the last four words.
    // With tag T, key K and value 1 the payload is {28, 1, T, 16, 1, 0, K, 1}.
    const uint32_t words[8] = {28, 1, tag, 16, 1, 0, key, value};
    auto* payload = static_cast<uint8_t*>(calloc(1, sizeof(words)));
    if (payload == nullptr) {
        ALOGE("%s:%d calloc failed for size %d", "gefBuildKvPayload", __LINE__,
              static_cast<int>(sizeof(words)));
        return nullptr;
    }
    memcpy(payload, words, sizeof(words));
    *size = sizeof(words);
    return payload;
}

uint8_t* gefBuildCustomPayload(uint32_t tag, uint32_t paramId, const void* value, uint32_t length,
                               uint32_t* size) {
    // The first word counts the bytes after itself (20 + length - 4), and length + 4 covers
    // paramId plus the value. For example, length 4 gives {20, 0, tag, 8, paramId} followed by the
    // value: 24 bytes.
    const uint32_t header[5] = {length + 16, 0, tag, length + 4, paramId};
    auto* payload = static_cast<uint8_t*>(calloc(1, sizeof(header) + length));
    if (payload == nullptr) {
        ALOGE("%s:%d calloc failed for size %d", "gefBuildCustomPayload", __LINE__,
              static_cast<int>(sizeof(header) + length));
        return nullptr;
    }
    memcpy(payload, header, sizeof(header));
    // With length 0 value is never read, so it may be null.
    if (length > 0) memcpy(payload + sizeof(header), value, length);
    *size = sizeof(header) + length;
    return payload;
}

}  // namespace

namespace divorir_driver {

uint8_t* buildSetPayload(const OdspDivorirGefDriver::Values& entry, uint32_t sendWord,
                         const void* value, uint32_t length, uint32_t* size) {
    // A key-value entry ignores value and length and carries only sendWord. A custom entry copies
    // length bytes of value.
    if (entry.istkv) return gefBuildKvPayload(entry.tag, entry.tkv, sendWord, size);
    return gefBuildCustomPayload(entry.tag, static_cast<uint32_t>(entry.paramId), value, length,
                                 size);
}

}  // namespace divorir_driver

uint32_t OdspDivorirGefDriver::sampleRateOf(uint32_t device) {
    auto it = mSampleRates.find(device);
    return static_cast<uint32_t>(it == mSampleRates.end() ? kDefaultSampleRate : it->second);
}

int OdspDivorirGefDriver::gefBuildAcdbCkvPayload(uint32_t tag, uint32_t paramId, const void* value,
                                                 uint32_t length, effect_data_in* out) {
    // Returns -22 before touching out, so the caller's descriptor keeps its prior contents.
    if (out == nullptr || (length > 0 && value == nullptr)) return -22;
    int32_t scenario = 0;
    if (paramId == kScenarioParamId && length >= 4 &&
        static_cast<int32_t>(readU32(value)) == kScenarioAutomatic) {
        // The current scenario is loaded into a local that stays alive until the memcpy below,
        // which reads it.
        scenario = mCurrentScenario.load();
        value = &scenario;
        length = sizeof(scenario);
    }
    // This header has one more zero word than the custom payload, so the first word is length +
    // 20. For example, enable with length 4 gives {24, 0, tag, 0, 8, paramId, 1}: 28 bytes.
    const uint32_t header[6] = {length + 20, 0, tag, 0, length + 4, paramId};
    auto* payload = static_cast<uint8_t*>(calloc(1, sizeof(header) + length));
    if (payload == nullptr) {
        ALOGE("%s: calloc failed for size %d", "gefBuildAcdbCkvPayload",
              static_cast<int>(length + 24));
        // out is left untouched on no memory.
        return -12;
    }
    memcpy(payload, header, sizeof(header));
    if (length > 0) memcpy(payload + sizeof(header), value, length);
    out->data = payload;
    out->size = sizeof(header) + length;
    return 0;
}

int OdspDivorirGefDriver::sendSequence(const char* caller, effect_data_in* setPayload,
                                       effect_data_in* storePayload, bool moduleEnable) {
    // Returns -19 with nothing sent when either library function or the session is missing.
    if (mSetArParam == nullptr || mStoreArCacheParam == nullptr || mSessionHandle == nullptr) {
        return -19;
    }
    // The device is read once, so all six calls name the same device even if it changes meanwhile.
    const uint32_t device = mCurrentDevice.load();
    OdspParamInfo info{};
    info.device_id = device;
    info.sample_rate = sampleRateOf(device);
    info.flag = 1;
    bool anySetSucceeded = false;
    for (uint32_t streamType : kSetStreamTypes) {
        info.stream_type = streamType;
        if (mSetArParam(mSessionHandle, &info, setPayload) == 0) anySetSucceeded = true;
    }
    if (!anySetSucceeded) {
        if (moduleEnable) {
            ALOGW("%s() Failed to enable/disable Divorir module in real time", caller);
        } else {
            ALOGW("%s() Failed to set parameters to Divorir module in real time", caller);
        }
    }
    // Stores go out with sample rate 0 and the same device and flag. Both stores are always made,
    // whatever the sets returned.
    info.sample_rate = 0;
    info.stream_type = kStoreStreamTypeFirst;
    const int firstStore = mStoreArCacheParam(mSessionHandle, &info, storePayload);
    info.stream_type = kStoreStreamTypeSecond;
    const int secondStore = mStoreArCacheParam(mSessionHandle, &info, storePayload);
    // The result is 0 if any live set or the first store succeeded; otherwise it is the second
    // store's result. For example, four failed sets and stores returning -1 and -7 give -7; stores
    // returning -1 and 0 give 0.
    return (firstStore == 0 || anySetSucceeded) ? 0 : secondStore;
}

int OdspDivorirGefDriver::setEffectModuleEnabled(bool enable) {
    const uint32_t e = enable ? 1 : 0;
    uint32_t setSize = 0;
    uint8_t* setPayload = gefBuildKvPayload(kModuleEnableTag, kModuleEnableKey, e, &setSize);
    if (setPayload == nullptr) return -12;
    const uint32_t device = mCurrentDevice.load();
    ALOGD("%s(): enable %d, device_id: %d, sample_rate: %d", "setEffectModuleEnabled", e,
          static_cast<int>(device), static_cast<int>(sampleRateOf(device)));
    // Device 2 selects 0x1000A101; any other device selects 0x1000A103.
    const uint32_t paramId =
        device == kDeviceSpeaker ? kModuleEnableParamIdSpeaker : kModuleEnableParamIdOther;
    effect_data_in setDescriptor{setPayload, setSize};
    effect_data_in storeDescriptor{nullptr, 0};
    // e has the same value as the live set's word, so the store and the live set carry one state.
    int result = gefBuildAcdbCkvPayload(kModuleEnableTag, paramId, &e, sizeof(e), &storeDescriptor);
    if (result == 0) {
        result = sendSequence("setEffectModuleEnabled", &setDescriptor, &storeDescriptor, true);
    }
    // Both buffers are freed on every path after setPayload exists; storeDescriptor.data stays
    // null if its build failed.
    free(setPayload);
    free(storeDescriptor.data);
    return result;
}

int OdspDivorirGefDriver::getParam(audio_devices_t device, OdspParameterId id, unsigned* values,
                                   int* length) {
    ALOGD("%s(device=0x%08X, param=0x%08X, values=%p, length=%d)", "getParam",
          static_cast<unsigned>(device), static_cast<unsigned>(id), values,
          length != nullptr ? *length : 0);
    if (mGetArParam == nullptr || mSessionHandle == nullptr) return -19;
    OdspParamInfo info{};
    // Unlike sendSequence, one call is made, using the stored stream type and a fixed 48000.
    info.stream_type = mStreamType.load(std::memory_order_acquire);
    info.device_id = mCurrentDevice.load();
    info.sample_rate = kDefaultSampleRate;
    info.flag = 1;
    // The reply buffer lives only for this call; only mGetArParam's return value reaches the
    // caller.
    std::vector<uint8_t> reply(4000);
    effect_data_in data{reply.data(), static_cast<uint32_t>(reply.size())};
    return mGetArParam(mSessionHandle, &info, &data);
}
