// Older effect-library interface: the effect interface every instance handle points to and the
// library record the effect factory looks up by the symbol name AUDIO_EFFECT_LIBRARY_INFO_SYM.
#pragma once

#include <system/audio_effect.h>

#ifdef __cplusplus
extern "C" {
#endif

struct effect_interface_s;
// An instance handle is the address of a pointer to the instance's interface record.
typedef const struct effect_interface_s** effect_handle_t;

struct effect_interface_s {
    int32_t (*process)(effect_handle_t self, audio_buffer_t* inBuffer, audio_buffer_t* outBuffer);
    // replySize: in, the room at pReplyData in bytes; out, the bytes written.
    int32_t (*command)(effect_handle_t self, uint32_t cmdCode, uint32_t cmdSize, void* pCmdData,
                       uint32_t* replySize, void* pReplyData);
    int32_t (*get_descriptor)(effect_handle_t self, effect_descriptor_t* pDescriptor);
    int32_t (*process_reverse)(effect_handle_t self, audio_buffer_t* inBuffer,
                               audio_buffer_t* outBuffer);
};

#define AUDIO_EFFECT_LIBRARY_TAG \
    (((uint32_t)'A' << 24) | ((uint32_t)'E' << 16) | ((uint32_t)'L' << 8) | (uint32_t)'T')
#define EFFECT_LIBRARY_API_VERSION EFFECT_MAKE_API_VERSION(3, 0)
#define AUDIO_EFFECT_LIBRARY_INFO_SYM AELI
#define AUDIO_EFFECT_LIBRARY_INFO_SYM_AS_STR "AELI"

typedef struct audio_effect_library_s {
    uint32_t tag;      // AUDIO_EFFECT_LIBRARY_TAG
    uint32_t version;  // EFFECT_LIBRARY_API_VERSION
    const char* name;
    const char* implementor;
    int32_t (*create_effect)(const effect_uuid_t* uuid, int32_t sessionId, int32_t ioId,
                             effect_handle_t* pHandle);
    int32_t (*release_effect)(effect_handle_t handle);
    int32_t (*get_descriptor)(const effect_uuid_t* uuid, effect_descriptor_t* pDescriptor);
    void* reserved;  // unused by this interface version; null
} audio_effect_library_t;

#ifdef __cplusplus
static_assert(AUDIO_EFFECT_LIBRARY_TAG == 0x41454C54u, "'AELT' with 'A' in the highest byte");
static_assert(EFFECT_LIBRARY_API_VERSION == 0x00030000u, "library interface 3.0");
#if UINTPTR_MAX == 0xFFFFFFFFFFFFFFFFu
static_assert(sizeof(struct effect_interface_s) == 32, "four function pointers");
static_assert(sizeof(audio_effect_library_t) == 56, "library record layout");
#endif
#endif

#ifdef __cplusplus
}
#endif
