// The generic effect framework library (libobtgefar.so) as the legacy sound-effect library sees
// it: the nine entry points it takes by name, and the library's own records. The parameter-info
// record and the payload words are the caller's and are passed through untouched.
#pragma once

#include <stdint.h>
#include <system/audio_effect.h>

#ifdef __cplusplus
extern "C" {
#endif

// One payload handed to the library: data points at size bytes.
typedef struct effect_data_in {
    void* data;
    uint32_t size;
} effect_data_in;

typedef enum event_type {
    EFFECT_ENABLED = 0,       // an effect's enabled state changed
    AUDIO_DEVICE_ACTIVE = 1,  // an output device became active
} event_type;

// Event record, passed by value; each caller reads its own fields out of the bytes.
typedef union event_value {
    uint8_t bytes[48];
    uint32_t words[12];
} event_value;

typedef void (*gef_event_callback)(void* cookie, event_type type, event_value value);

typedef void* (*gef_register_session_t)(effect_uuid_t uuid);
typedef void (*gef_deregister_session_t)(void* handle);
typedef int (*gef_enable_effect_t)(void* handle);
typedef int (*gef_disable_effect_t)(void* handle);
typedef int (*gef_query_version_t)(int* major, int* minor);
typedef int (*gef_register_callback_t)(void* handle, gef_event_callback callback, void* cookie);
typedef int (*gef_set_ar_param_t)(void* handle, void* paramInfo, effect_data_in* data);
typedef int (*gef_get_ar_param_t)(void* handle, void* paramInfo, effect_data_in* data);
typedef int (*gef_store_ar_cacheparam_t)(void* handle, void* paramInfo, effect_data_in* data);

#ifdef __cplusplus
}
#endif
