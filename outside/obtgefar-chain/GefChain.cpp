// Stand-in of the generic effect framework library, processing-chain flavour: records each call
// with copies of what it was handed, answers with scripted results and, for reads, with scripted
// value bytes.
#include <pthread.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>

#include "obtgefar/GefChainControl.h"
#include "obtgefar/GefRecorderCore.h"

// extern "C" keeps the exported names unmangled and default visibility keeps them visible to dlsym
// even when the library is built with hidden symbols.
#define GEF_EXPORT extern "C" __attribute__((visibility("default")))

using aidl::android::media::audio::common::AudioUuid;

namespace {

// Value bytes start after the single-parameter header: five words.
constexpr uint32_t kValueOffset = 20;
// The id is read from the fifth header word at byte 16, just before the value area at 20.
constexpr uint32_t kIdOffset = 16;

// Adds to the shared core this flavour's call record, the scripted read answers and per-function
// gates; a single instance is reached through get().
class Recorder : public obtgefar::GefRecorderCore<gefchain::RecordedCall, gef_event_callback> {
  public:
    static Recorder& get() {
        static Recorder* sRecorder = new Recorder();  // never destroyed: calls may come at exit
        return *sRecorder;
    }

    // The info fields and the payload bytes are copied at call time, so later changes by the
    // caller, or the answer written by answerRead, do not alter the log; a null info leaves
    // hasParamInfo false and a null data pointer leaves the payload empty.
    void record(const char* function, void* session, const GefParamInfo* info,
                const effect_data_in* data, int result) {
        gefchain::RecordedCall call;
        call.function = function;
        call.session = session;
        call.thread = static_cast<uint64_t>(pthread_self());
        if (info != nullptr) {
            call.hasParamInfo = true;
            call.streamType = info->streamType;
            call.sampleRate = info->sampleRate;
            call.flag = info->flag;
            call.devices = info->devices;
        }
        if (data != nullptr && data->data != nullptr) {
            call.hadPayloadData = true;
            const auto* bytes = static_cast<const uint8_t*>(data->data);
            call.payload.assign(bytes, bytes + data->size);
        }
        call.result = result;
        append(std::move(call));
    }

    // Replaces any earlier answer for id; a size of 0 stores an empty answer, which then copies
    // nothing.
    void scriptReadValue(uint32_t id, const void* bytes, uint32_t size) {
        std::lock_guard<std::mutex> lock(mReadLock);
        const auto* begin = static_cast<const uint8_t*>(bytes);
        mReadValues[id].assign(begin, begin + size);
    }

    void forgetReadValues() {
        std::lock_guard<std::mutex> lock(mReadLock);
        mReadValues.clear();
    }

    // Fills the value area of a read payload with the answer scripted for its id.
    void answerRead(effect_data_in* data) {
        // A payload shorter than the 20-byte header has no value area and is left untouched.
        if (data == nullptr || data->data == nullptr || data->size < kValueOffset) return;
        auto* bytes = static_cast<uint8_t*>(data->data);
        uint32_t id;
        // memcpy is used because the payload may not be aligned for a word read.
        std::memcpy(&id, bytes + kIdOffset, sizeof(id));
        std::lock_guard<std::mutex> lock(mReadLock);
        auto answer = mReadValues.find(id);
        if (answer == mReadValues.end()) return;
        // For example, a 28-byte payload has 8 bytes of room, so a 12-byte answer is cut to its
        // first 8 bytes.
        const size_t room = data->size - kValueOffset;
        std::memcpy(bytes + kValueOffset, answer->second.data(),
                    std::min(room, answer->second.size()));
    }

    // Blocks while function's gate is closed (at most kGateWaitLimit), then takes a permit.
    void passGate(const char* function) {
        std::unique_lock<std::mutex> lock(mGateLock);
        // Looked up afresh on every wake: the gate may have been opened (erased) meanwhile.
        auto open = [&] {
            auto gate = mGates.find(function);
            return gate == mGates.end() || gate->second != 0;
        };
        // wait_for returns after the limit even if the gate is still shut, so the call then goes
        // on without a permit.
        mGateChanged.wait_for(lock, kGateWaitLimit, open);
        auto gate = mGates.find(function);
        // Only a positive count is taken down: with two permits, calls one and two bring it to 1
        // and then 0, and call three waits.
        if (gate != mGates.end() && gate->second > 0) --gate->second;
    }

    // Clearing the map opens every gate, and the notify wakes blocked callers so they re-check and
    // find no entry.
    void openAllGates() {
        {
            std::lock_guard<std::mutex> lock(mGateLock);
            mGates.clear();
        }
        mGateChanged.notify_all();
    }

    void setGate(const char* function, int permits) {
        {
            std::lock_guard<std::mutex> lock(mGateLock);
            if (permits < 0) {
                mGates.erase(function);
            } else {
                // Raising a gate from 0 to 1 and notifying lets exactly one waiting caller take
                // the new permit.
                mGates[function] = permits;
            }
        }
        mGateChanged.notify_all();
    }

  private:
    static constexpr std::chrono::seconds kGateWaitLimit{30};

    std::mutex mGateLock;
    std::condition_variable mGateChanged;
    // The transparent comparator lets find take the const char* name without building a string.
    std::map<std::string, int, std::less<>> mGates;
    std::mutex mReadLock;
    std::map<uint32_t, std::vector<uint8_t>> mReadValues;
};

// The gate comes before the result and the record, so a call held at a closed gate is not yet in
// the log.
int simpleCall(const char* function, void* handle) {
    Recorder& recorder = Recorder::get();
    recorder.passGate(function);
    const int result = recorder.resultFor(function);
    recorder.record(function, handle, nullptr, nullptr, result);
    return result;
}

int payloadCall(const char* function, void* handle, GefParamInfo* info, effect_data_in* data) {
    Recorder& recorder = Recorder::get();
    recorder.passGate(function);
    const int result = recorder.resultFor(function);
    recorder.record(function, handle, info, data, result);
    return result;
}

}  // namespace

// Not gated; a session exists only on a zero result, and the record is built here because record()
// has no place for the uuid.
GEF_EXPORT void* gef_register_session(const AudioUuid* uuid) {
    Recorder& recorder = Recorder::get();
    const int result = recorder.resultFor(__func__);
    void* handle = result == 0 ? recorder.addSession() : nullptr;
    gefchain::RecordedCall call;
    call.function = __func__;
    call.session = handle;
    call.thread = static_cast<uint64_t>(pthread_self());
    if (uuid != nullptr) call.uuid = *uuid;
    call.result = result;
    recorder.append(std::move(call));
    return handle;
}

// removeSession returns only after any running callback of this session has finished; the call is
// always recorded with result 0.
GEF_EXPORT void gef_deregister_session(void* handle) {
    Recorder& recorder = Recorder::get();
    recorder.removeSession(handle);
    recorder.record(__func__, handle, nullptr, nullptr, 0);
}

GEF_EXPORT int gef_enable_effect(void* handle) {
    return simpleCall(__func__, handle);
}

GEF_EXPORT int gef_disable_effect(void* handle) {
    return simpleCall(__func__, handle);
}

GEF_EXPORT int gef_query_version(int* major, int* minor) {
    return obtgefar::recordQueryVersion(Recorder::get(), major, minor);
}

GEF_EXPORT int gef_register_callback(void* handle, gef_event_callback callback, void* cookie) {
    return obtgefar::recordRegisterCallback(Recorder::get(), handle, callback, cookie);
}

GEF_EXPORT int gef_set_ar_param(void* handle, GefParamInfo* info, effect_data_in* data) {
    return payloadCall(__func__, handle, info, data);
}

// Reads are not gated.
GEF_EXPORT int gef_get_ar_param(void* handle, GefParamInfo* info, effect_data_in* data) {
    Recorder& recorder = Recorder::get();
    const int result = recorder.resultFor(__func__);
    // The record shows the payload as the caller handed it, before the answer is written.
    recorder.record(__func__, handle, info, data, result);
    // The answer is written only on success, so a scripted failure leaves the payload as the
    // caller made it.
    if (result == 0) recorder.answerRead(data);
    return result;
}

GEF_EXPORT int gef_store_ar_cacheparam(void* handle, GefParamInfo* info, effect_data_in* data) {
    return payloadCall(__func__, handle, info, data);
}

GEF_EXPORT int gefchain_call_count() {
    return Recorder::get().count();
}

// The call is copied out while the log is locked, so a concurrent append cannot disturb the copy.
GEF_EXPORT int gefchain_get_call(int index, gefchain::RecordedCall* out) {
    if (out == nullptr) return -1;
    return Recorder::get().readCall(index,
                                    [out](const gefchain::RecordedCall& call) { *out = call; })
               ? 0
               : -1;
}

GEF_EXPORT int gefchain_wait_calls(int count, int timeoutMs) {
    return Recorder::get().wait(count, timeoutMs);
}

// Gates are opened last, which releases any caller still blocked inside an entry point; live
// sessions are kept.
GEF_EXPORT void gefchain_reset() {
    Recorder::get().reset();
    Recorder::get().forgetReadValues();
    Recorder::get().openAllGates();
}

GEF_EXPORT void gefchain_script_result(const char* function, int result) {
    if (function != nullptr) Recorder::get().scriptFixed(function, result);
}

// A count of zero or less appends nothing.
GEF_EXPORT void gefchain_script_next_results(const char* function, const int* results, int n) {
    if (function != nullptr && results != nullptr) Recorder::get().scriptNext(function, results, n);
}

GEF_EXPORT void gefchain_script_read_value(uint32_t id, const void* bytes, uint32_t size) {
    // A null bytes pointer is accepted only with size 0, which stores an empty answer.
    if (bytes != nullptr || size == 0) Recorder::get().scriptReadValue(id, bytes, size);
}

GEF_EXPORT void gefchain_gate(const char* function, int permits) {
    if (function != nullptr) Recorder::get().setGate(function, permits);
}

GEF_EXPORT int gefchain_session_count() {
    return Recorder::get().sessionCount();
}

// An index out of range gives null.
GEF_EXPORT void* gefchain_session(int index) {
    return Recorder::get().session(index);
}

GEF_EXPORT int gefchain_fire_event(void* session, int type, const event_value* value) {
    // Without a value the event stays default-built with all fields zeroed; this one copy is
    // handed by value to each callback.
    event_value event;
    if (value != nullptr) event = *value;
    // Sessions without a callback are skipped, so the returned count can be lower than the number
    // of live sessions.
    return Recorder::get().fire(session, [&](gef_event_callback callback, void* cookie) {
        callback(cookie, static_cast<event_type>(type), event);
    });
}
