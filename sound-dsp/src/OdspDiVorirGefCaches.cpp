// The per-setting caches: their entries, the restore order that creates them, cache reads and the
// parameter set that updates an entry and sends it.
#define LOG_TAG "DiVorirOdspGefDriver"

#include <cutils/properties.h>
#include <log/log.h>
#include <sorvella/OdspDiVorirGefDriver.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <initializer_list>

#include "OdspDiVorirGefShared.h"

using divorir_driver::buildSetPayload;
using divorir_driver::CacheRow;
using divorir_driver::kCacheRows;
using divorir_driver::kKeyAutoScenario;

namespace {

// Scans the list in order and stops at the first match; an empty list gives false.
bool isOneOf(OdspParameterId id, std::initializer_list<OdspParameterId> ids) {
    for (OdspParameterId candidate : ids) {
        if (candidate == id) return true;
    }
    return false;
}

// Arrays that every set stores and persists, whatever its compare flag.
bool isStoredOnEverySet(OdspParameterId id) {
    // Each of these four ids is also in findSetEntryLocked's headphone list, which is where this
    // test is applied.
    return isOneOf(id, {10, 11, 23, 26});
}

}  // namespace

// ---- Values ----

OdspDivorirGefDriver::Values::Values() = default;

// Only the identifying fields are set here; data and len are left to their defaults until set()
// copies bytes in.
OdspDivorirGefDriver::Values::Values(uint32_t tkv, uint32_t tag, int32_t paramId, bool istkv)
    : tkv(tkv), tag(tag), paramId(paramId), istkv(istkv) {
    ALOGD("%s() istkv: %d;tkv: 0x%08X; tag: 0x%08X;", "Values", istkv, tkv, tag);
}

// The buffer comes from malloc in set(), so free releases it.
OdspDivorirGefDriver::Values::~Values() {
    free(data);
}

// Returns 1 when the stored bytes changed, 0 when nothing changed or the input is refused, and -12
// when a larger buffer cannot be allocated.
int OdspDivorirGefDriver::Values::set(const void* bytes, int length) {
    // A negative length, or a null buffer with bytes to copy, is refused with 0, the same answer
    // as no change.
    if (length < 0 || (length > 0 && bytes == nullptr)) return 0;
    // The new buffer is filled before the old one is freed, so a failed allocation leaves the old
    // value and len intact.
    if (len < length) {
        auto* grown = static_cast<uint8_t*>(malloc(length));
        if (grown == nullptr) return -12;
        memcpy(grown, bytes, length);
        free(data);
        data = grown;
        len = length;
        return 1;
    }
    // When the first length bytes already match, len is not shortened: with len 8, setting 4 equal
    // bytes returns 0 and len stays 8.
    if (length == 0 || memcmp(data, bytes, length) == 0) return 0;
    // A value no longer than len reuses the buffer and len shrinks to it, so a later longer value
    // allocates again.
    memcpy(data, bytes, length);
    len = length;
    return 1;
}

// Copies min(length, len) bytes and returns that count; for example, length 4 against len 40
// copies the first 4 bytes.
int OdspDivorirGefDriver::Values::get(void* out, int length) const {
    int count = std::min(length, len);
    if (count <= 0 || out == nullptr) return 0;
    memcpy(out, data, count);
    return count;
}

// An empty entry gives 0, and an entry of 2 bytes fills only the first two bytes of a zeroed int.
int32_t OdspDivorirGefDriver::Values::firstInt() const {
    int32_t value = 0;
    get(&value, sizeof(value));
    return value;
}

// ---- caches ----

void OdspDivorirGefDriver::initDiVorirParamsCaches() {
    // The enable state is restored before any cache entry is created.
    restoreEffectEnable();
    for (const CacheRow& row : kCacheRows) {
        {
            // The lock covers only the entry creation; the restore helpers called below take mLock
            // themselves.
            std::lock_guard<std::mutex> lock(mLock);
            Cache* cache = cacheOf(row.type);
            auto it = cache->find(row.id);
            // A repeated init replaces the entry, so the old Values is deleted first.
            if (it != cache->end()) delete it->second;
            (*cache)[row.id] = new Values(row.tkv, row.tag, row.paramId, row.istkv);
        }
        // Rows without floats hold one int; rows with floats are restored as comma-separated float
        // arrays.
        if (row.floatCount == 0) {
            restoreIntValue(row.id, row.key, row.type);
        } else if (row.id == kOdspEarCanalScanValue) {
            restoreFloatArrayforEarscan(row.id, row.key, row.floatCount);
        } else {
            restoreFloatArray(row.id, row.key, row.floatCount);
        }
    }
}

// Any type other than share or speaker maps to the headphone cache.
OdspDivorirGefDriver::Cache* OdspDivorirGefDriver::cacheOf(OdspParameterType type) {
    switch (type) {
        case kOdspParamTypeShare:
            return &mShareCache;
        case kOdspParamTypeSpeaker:
            return &mSpeakerCache;
        default:
            return &mHeadphoneCache;
    }
}

// Caller holds mLock; the pointer stays owned by the cache and is null when the id has no entry.
OdspDivorirGefDriver::Values* OdspDivorirGefDriver::entryLocked(OdspParameterType type,
                                                                OdspParameterId id) {
    Cache* cache = cacheOf(type);
    auto it = cache->find(id);
    return it == cache->end() ? nullptr : it->second;
}

// Copies at most length bytes and returns 0 even when fewer were copied: an 8-byte request against
// a 4-byte entry fills 4 bytes and leaves the rest of out untouched.
int OdspDivorirGefDriver::getCacheParam(OdspParameterId id, void* out, int length) {
    ALOGD("%s(get param 0x%08X data %p length %d)", "getCacheParam", static_cast<unsigned>(id), out,
          length);
    std::lock_guard<std::mutex> lock(mLock);
    Values* entry = nullptr;
    // Id 22 can be set through findSetEntryLocked but is not in this list, so reading it gives
    // -22.
    if (isOneOf(id, {1, 2, 4, 9, 10, 11, 14, 21, 23, 24, 25, 26})) {
        ALOGD("%s: get headphone para", "getCacheParam");
        entry = entryLocked(kOdspParamTypeHeadphone, id);
    } else if (isOneOf(id, {15, 16, 17})) {
        entry = entryLocked(kOdspParamTypeShare, id);
        if (entry != nullptr) {
            ALOGD("%s: get share para,value: %d", "getCacheParam", entry->firstInt());
        }
    } else if (id == 20) {
        ALOGD("%s: get spk para", "getCacheParam");
        entry = entryLocked(kOdspParamTypeSpeaker, id);
    }
    if (entry == nullptr || out == nullptr || length < 0) {
        ALOGW("%s: unknown param %d", "getCacheParam", id);
        return -22;
    }
    entry->get(out, length);
    return 0;
}

// The exchange succeeds only when the flag actually flips, so a repeated call with the same value
// sends nothing.
void OdspDivorirGefDriver::setVideoToolMode(bool on) {
    bool expected = !on;
    if (!mVideoToolMode.compare_exchange_strong(expected, on)) return;
    // Turning the mode on sends 2 as a plain set, which neither updates nor persists the cached
    // scenario.
    int32_t scenario = 2;
    if (on) {
        ALOGD("%s: enable video tool mode set scenario to %d", "setVideoToolMode", scenario);
    } else {
        // The lock covers only the cache read; setParam then queues the value and does not need
        // mLock.
        std::lock_guard<std::mutex> lock(mLock);
        Values* entry = entryLocked(kOdspParamTypeShare, kOdspScenario);
        scenario = entry != nullptr ? entry->firstInt() : 0;
        ALOGD("%s: disable video tool mode set scenario to %d", "setVideoToolMode", scenario);
    }
    setParam(kOdspScenario, &scenario, sizeof(scenario), false);
}

// ---- parameter sets ----

// The entry a set of id updates; arrays stored on every set are stored (and persisted) here.
// 0 with *entry set, -22 for an id without an entry, -12 on no memory. mLock held.
int OdspDivorirGefDriver::findSetEntryLocked(OdspParameterId id, const void* data, int length,
                                             Values** entry) {
    *entry = nullptr;
    // Ids 10, 11, 23 and 26 are stored and persisted here, before doSetParam runs its change
    // check.
    if (isOneOf(id, {1, 2, 4, 9, 14, 21, 22, 24, 25, 10, 11, 23, 26})) {
        ALOGD("%s: set headphone para: %d", "doSetParam", id);
        *entry = entryLocked(kOdspParamTypeHeadphone, id);
        if (*entry != nullptr && isStoredOnEverySet(id)) {
            if ((*entry)->set(data, length) < 0) return -12;
            saveParam(id);
        }
    } else if (isOneOf(id, {15, 16, 17})) {
        ALOGD("%s: set share para: %d", "doSetParam", id);
        *entry = entryLocked(kOdspParamTypeShare, id);
    } else if (id == 20) {
        ALOGD("%s: set spk para: %d", "doSetParam", id);
        *entry = entryLocked(kOdspParamTypeSpeaker, id);
    }
    // This path covers an id outside every list and an id whose row created no entry.
    if (*entry == nullptr) {
        ALOGW("%s: unknown param %d", "doSetParam", id);
        return -22;
    }
    return 0;
}

// The word a key-value set sends: the automatic scenario goes out as the scenario in force. A
// compared scenario set also switches the automatic mode on or off. mLock held.
int32_t OdspDivorirGefDriver::scenarioWordLocked(const Values& entry, OdspParameterId id,
                                                 int32_t firstWord, bool compare) {
    // A plain set of a cached automatic scenario sends mCurrentScenario instead, for example 3
    // when the last event reported 3; the test reads the cache, not the incoming word.
    if (!entry.istkv || id != kOdspScenario) return firstWord;
    if (!compare) {
        if (entry.firstInt() != kScenarioAutomatic) return firstWord;
        const int32_t current = mCurrentScenario.load();
        ALOGD("%s: auto switch to %d", "doSetParam", current);
        return current;
    }
    // A compared automatic set turns auto mode on and sends the current scenario in its place; any
    // other compared scenario turns auto mode off and is sent as given.
    if (firstWord == kScenarioAutomatic) {
        mAutoScenario = true;
        property_set(kKeyAutoScenario, "true");
        const int32_t current = mCurrentScenario.load();
        ALOGD("%s: auto switch to %d", "doSetParam", current);
        return current;
    }
    mAutoScenario = false;
    property_set(kKeyAutoScenario, "false");
    ALOGD("%s: disable auto mode to %d", "doSetParam", firstWord);
    return firstWord;
}

// Validates the input and, under mLock, finds the entry, compares and updates it, picks the word
// to send, persists the value and builds the set payload; the store payload is built and both are
// sent after the lock is released.
int OdspDivorirGefDriver::doSetParam(OdspParameterId id, const void* data, int length,
                                     bool compare) {
    if (length < 0 || (length > 0 && data == nullptr)) return -22;
    uint8_t* setPayload = nullptr;
    uint32_t setSize = 0;
    uint32_t tag = 0;
    uint32_t paramId = 0;
    std::vector<uint8_t> storeValue;
    {
        std::lock_guard<std::mutex> lock(mLock);
        Values* entry = nullptr;
        const int found = findSetEntryLocked(id, data, length, &entry);
        if (found != 0) return found;

        int32_t firstWord = 0;
        // Copies up to four bytes: a 2-byte value fills the low bytes and the rest stay 0, and
        // length 0 leaves firstWord at 0.
        memcpy(&firstWord, data, std::min<size_t>(length, sizeof(firstWord)));
        if (compare) {
            // A value counts as unchanged when the cache already holds at least length bytes with
            // the same prefix; the -22 that follows is logged by onMessageReceived as an error.
            if (entry->len >= length && (length == 0 || memcmp(entry->data, data, length) == 0)) {
                ALOGD("%s() no para data change, not update", "doSetParam");
                return -22;
            }
            if (entry->set(data, length) < 0) return -12;
            ALOGD("%s: change and set para", "doSetParam");
        } else {
            ALOGD("%s: just set para", "doSetParam");
        }
        const int32_t sendWord = scenarioWordLocked(*entry, id, firstWord, compare);
        // Saving runs after the cache update, so the persisted text matches the cache; a plain set
        // persists nothing here.
        if (compare) saveParam(id);
        // A compared set sends what the cache now holds, a plain set the bytes it was given.
        setPayload =
            buildSetPayload(*entry, static_cast<uint32_t>(sendWord), compare ? entry->data : data,
                            static_cast<uint32_t>(compare ? entry->len : length), &setSize);
        tag = entry->tag;
        paramId = static_cast<uint32_t>(entry->paramId);
        // The store payload carries the whole cached value, which for a plain set can differ from
        // the bytes just sent.
        storeValue.assign(entry->data, entry->data + entry->len);
        ALOGD(
            "%s(),istkv: %d;tkv: 0x%08X; tag: 0x%08X; data: %d;effectConfigParams.device_id: "
            "%d;effectConfigParams.sample_rate: %d",
            "doSetParam", entry->istkv, entry->tkv, entry->tag, entry->firstInt(),
            static_cast<int>(mCurrentDevice.load()),
            static_cast<int>(sampleRateOf(mCurrentDevice.load())));
    }
    // A missing payload stops the send: the library is never handed a null payload.
    if (setPayload == nullptr) return -12;

    effect_data_in setDescriptor{setPayload, setSize};
    // This starts null, so the free below has nothing to release unless the builder filled it.
    effect_data_in storeDescriptor{nullptr, 0};
    int result = gefBuildAcdbCkvPayload(tag, paramId, storeValue.data(),
                                        static_cast<uint32_t>(storeValue.size()), &storeDescriptor);
    if (result == 0) {
        // The send runs only when the store payload was built; its result goes back to
        // onMessageReceived.
        result = sendSequence("doSetParam", &setDescriptor, &storeDescriptor, false);
    }
    // Both buffers are freed whatever the result.
    free(setPayload);
    free(storeDescriptor.data);
    ALOGD("%s() returned %d", "doSetParam", result);
    return result;
}
