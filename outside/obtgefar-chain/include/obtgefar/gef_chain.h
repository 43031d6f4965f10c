// The generic effect framework library (libobtgefar.so) as the hardware processing chain sees
// it: the nine entry points it takes by name and the records that cross them. The parameter-info
// record and the event record carry C++ device lists, so this view is C++ only; the entry points
// keep unmangled names.
#pragma once

#include <aidl/android/media/audio/common/AudioDevice.h>
#include <aidl/android/media/audio/common/AudioUuid.h>

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

// Parameter-info record, handed by pointer with every set, get and store.
struct GefParamInfo {
    uint32_t streamType = 0;
    // The connected output devices, copied at the time of the call.
    std::vector<aidl::android::media::audio::common::AudioDevice> devices;
    uint32_t sampleRate = 0;
    bool flag = false;
};
static_assert(std::is_standard_layout_v<GefParamInfo>);
static_assert(offsetof(GefParamInfo, devices) == 8 && offsetof(GefParamInfo, sampleRate) == 32 &&
                  offsetof(GefParamInfo, flag) == 36 && sizeof(GefParamInfo) == 40,
              "the library reads a 40-byte record");

// One payload handed to the library: data points at size bytes.
struct effect_data_in {
    void* data = nullptr;
    uint32_t size = 0;
};
static_assert(sizeof(effect_data_in) == 16);

enum event_type : int {
    EFFECT_ENABLED = 0,       // an effect's enabled state changed
    AUDIO_DEVICE_ACTIVE = 1,  // output devices became active
};

// Event record, passed by value. The processing chain reads the fields from offset 48 on.
struct event_value {
    uint8_t reserved[48] = {};
    // The devices that became active, in the order the library lists them.
    std::vector<aidl::android::media::audio::common::AudioDevice> devices;
    uint32_t channelMask = 0;
    uint32_t sampleRate = 0;
    uint32_t streamType = 0;
};
static_assert(std::is_standard_layout_v<event_value>);
static_assert(offsetof(event_value, devices) == 48 && offsetof(event_value, channelMask) == 72 &&
              offsetof(event_value, sampleRate) == 76 && offsetof(event_value, streamType) == 80);

using gef_event_callback = void (*)(void* cookie, event_type type, event_value value);

extern "C" {
typedef void* (*gef_register_session_t)(const aidl::android::media::audio::common::AudioUuid* uuid);
typedef void (*gef_deregister_session_t)(void* handle);
typedef int (*gef_enable_effect_t)(void* handle);
typedef int (*gef_disable_effect_t)(void* handle);
typedef int (*gef_query_version_t)(int* major, int* minor);
typedef int (*gef_register_callback_t)(void* handle, gef_event_callback callback, void* cookie);
typedef int (*gef_set_ar_param_t)(void* handle, GefParamInfo* info, effect_data_in* data);
typedef int (*gef_get_ar_param_t)(void* handle, GefParamInfo* info, effect_data_in* data);
typedef int (*gef_store_ar_cacheparam_t)(void* handle, GefParamInfo* info, effect_data_in* data);
}
