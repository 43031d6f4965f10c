// Test control of the stand-in libobtgefar.so (legacy flavour). Every entry point call is recorded
// in order; results can be scripted per function; registered callbacks can be fired from a thread
// of the stand-in's own. Reach it by linking libobtgefar.so or with dlsym on the loaded library.
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Size of the parameter-info record the legacy caller passes: copied whole at call time.
#define GEFREC_PARAM_INFO_SIZE 16

typedef struct GefRecordedCall {
    char function[32];  // entry point name, e.g. "gef_set_ar_param"
    void* session;      // handle the call named (the new handle for gef_register_session)
    uint64_t thread;    // calling thread (pthread_self)
    int hasParamInfo;
    uint8_t paramInfo[GEFREC_PARAM_INFO_SIZE];
    const uint8_t* payload;  // copy of the payload bytes; valid until gefrec_reset
    uint32_t payloadSize;
    int hadPayloadData;  // the descriptor's data pointer was not null
    int result;          // what the call returned
} GefRecordedCall;

typedef int (*gefrec_call_count_t)(void);
typedef int (*gefrec_get_call_t)(int index, GefRecordedCall* out);

// Number of calls recorded since the last reset.
int gefrec_call_count(void);
// Copies call index (0 = oldest) to out; 0, or -1 when there is no such call.
int gefrec_get_call(int index, GefRecordedCall* out);
// Blocks until at least count calls are recorded; 1 when reached, 0 after timeoutMs.
int gefrec_wait_calls(int count, int timeoutMs);
// Forgets recorded calls and scripted results; live sessions and their callbacks stay.
void gefrec_reset(void);
// From now on every call of function returns result (0 restores success). For
// gef_register_session a non-zero result makes it return null.
void gefrec_script_result(const char* function, int result);
// The next n calls of function return results[0..n-1], before any persistent script.
void gefrec_script_next_results(const char* function, const int* results, int n);
// Live sessions (registered and not yet deregistered), oldest first.
int gefrec_session_count(void);
void* gefrec_session(int index);
// Calls the callback of session (null: of every live session) with type and value on a thread of
// the stand-in's own, and returns once it has run. Returns the number of callbacks called.
int gefrec_fire_event(void* session, int type, const void* value, int valueSize);

#ifdef __cplusplus
}
#endif
