// Test control of the stand-in libobtgefar.so, processing-chain flavour. Every entry point call
// is recorded in order, with copies of the parameter-info record (its device list read out) and
// of the payload taken at call time; results can be scripted per function; gef_get_ar_param can
// be given the value bytes it answers with; registered callbacks can be fired from a thread of
// the stand-in's own. Reach it by linking this flavour's libobtgefar.so, or with dlsym on the
// loaded library (the gefchain_* names are unmangled).
#pragma once

#include <obtgefar/gef_chain.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace gefchain {

struct RecordedCall {
    std::string function;     // entry point name, e.g. "gef_set_ar_param"
    void* session = nullptr;  // handle the call named (the new handle for gef_register_session)
    uint64_t thread = 0;      // calling thread (pthread_self)
    bool hasParamInfo = false;
    uint32_t streamType = 0;
    uint32_t sampleRate = 0;
    bool flag = false;
    std::vector<aidl::android::media::audio::common::AudioDevice> devices;
    bool hadPayloadData = false;   // the descriptor's data pointer was not null
    std::vector<uint8_t> payload;  // the payload bytes as they were at call time
    aidl::android::media::audio::common::AudioUuid uuid;  // gef_register_session only
    int result = 0;                                       // what the call returned

    // The payload as little-endian words (a trailing partial word is left out).
    std::vector<uint32_t> words() const {
        std::vector<uint32_t> out(payload.size() / 4);
        if (!out.empty()) std::memcpy(out.data(), payload.data(), out.size() * 4);
        return out;
    }
};

}  // namespace gefchain

extern "C" {
// Number of calls recorded since the last reset.
int gefchain_call_count();
// Copies call index (0 = oldest) to out; 0, or -1 when there is no such call.
int gefchain_get_call(int index, gefchain::RecordedCall* out);
// Blocks until at least count calls are recorded; 1 when reached, 0 after timeoutMs.
int gefchain_wait_calls(int count, int timeoutMs);
// Forgets recorded calls, scripted results and read answers and opens every gate; live
// sessions stay.
void gefchain_reset();
// From now on every call of function returns result (0 restores success). For
// gef_register_session a non-zero result makes it return null.
void gefchain_script_result(const char* function, int result);
// The next n calls of function return results[0..n-1], before any persistent script.
void gefchain_script_next_results(const char* function, const int* results, int n);
// A successful gef_get_ar_param for DSP parameter id fills the payload's value area with these
// bytes (cut to the area; the rest stays as the caller left it).
void gefchain_script_read_value(uint32_t id, const void* bytes, uint32_t size);
// Gates the enable, disable, set and store entry points of function: with permits >= 0 the
// next permits calls pass and later ones block until the gate is changed (30 s at most);
// permits < 0 opens it for good. Lets a test hold the driver's looper inside a call.
void gefchain_gate(const char* function, int permits);
// Live sessions (registered and not yet deregistered), oldest first.
int gefchain_session_count();
void* gefchain_session(int index);
// Calls the callback of session (null: of every live session) with type and a copy of value on a
// thread of the stand-in's own, and returns once it has run: the number of callbacks called.
int gefchain_fire_event(void* session, int type, const event_value* value);
}

typedef int (*gefchain_call_count_t)();
typedef int (*gefchain_get_call_t)(int index, gefchain::RecordedCall* out);
typedef int (*gefchain_wait_calls_t)(int count, int timeoutMs);
