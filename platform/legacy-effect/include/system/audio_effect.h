// Older effect-library interface: the records an effect library and the effect factory exchange.
// Sizes and field orders are a binary contract with the factory, hence the static assertions.
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// The fields take 4 + 2 + 2 + 2 + 6 = 16 bytes with no padding, which the size assertion at the
// end of the header checks.
typedef struct effect_uuid_s {
    uint32_t timeLow;
    uint16_t timeMid;
    uint16_t timeHiAndVersion;
    uint16_t clockSeq;
    uint8_t node[6];
} effect_uuid_t;

// This is the fixed size of the name and implementor arrays, so it is part of the descriptor's
// binary size.
#define EFFECT_STRING_LEN_MAX 64

// The size is 16 + 16 + 4 + 4 + 2 + 2 + 64 + 64 = 172 bytes with no padding. Any change to a
// field's type or order breaks the 172-byte assertion below.
typedef struct effect_descriptor_s {
    effect_uuid_t type;  // effect type (the kind of effect)
    effect_uuid_t uuid;  // this implementation
    uint32_t apiVersion;
    uint32_t flags;
    uint16_t cpuLoad;      // in 0.1 MIPS
    uint16_t memoryUsage;  // in KB
    char name[EFFECT_STRING_LEN_MAX];
    char implementor[EFFECT_STRING_LEN_MAX];
} effect_descriptor_t;

// Effect descriptor flags. Each field is a few bits wide at a fixed shift.
#define EFFECT_FLAG_TYPE_SHIFT 0
// The type is a 3-bit number in bits 0–2, not a set of bits. Test it as (flags &
// EFFECT_FLAG_TYPE_MASK) == EFFECT_FLAG_TYPE_X. For example, flags 0x0B gives type 3 (PRE_PROC)
// and an insert field of (0x0B & 0x18) >> 3 = 1 (FIRST).
#define EFFECT_FLAG_TYPE_MASK (0x7u << EFFECT_FLAG_TYPE_SHIFT)
// INSERT is zero, so a flags word with no type bits set reads as an insert effect.
#define EFFECT_FLAG_TYPE_INSERT (0u << EFFECT_FLAG_TYPE_SHIFT)
#define EFFECT_FLAG_TYPE_AUXILIARY (1u << EFFECT_FLAG_TYPE_SHIFT)
#define EFFECT_FLAG_TYPE_REPLACE (2u << EFFECT_FLAG_TYPE_SHIFT)
#define EFFECT_FLAG_TYPE_PRE_PROC (3u << EFFECT_FLAG_TYPE_SHIFT)
#define EFFECT_FLAG_TYPE_POST_PROC (4u << EFFECT_FLAG_TYPE_SHIFT)

// This 2-bit field in bits 3–4 starts right after the 3-bit type field.
#define EFFECT_FLAG_INSERT_SHIFT 3
#define EFFECT_FLAG_INSERT_MASK (0x3u << EFFECT_FLAG_INSERT_SHIFT)
#define EFFECT_FLAG_INSERT_ANY (0u << EFFECT_FLAG_INSERT_SHIFT)
#define EFFECT_FLAG_INSERT_FIRST (1u << EFFECT_FLAG_INSERT_SHIFT)
#define EFFECT_FLAG_INSERT_LAST (2u << EFFECT_FLAG_INSERT_SHIFT)
#define EFFECT_FLAG_INSERT_EXCLUSIVE (3u << EFFECT_FLAG_INSERT_SHIFT)

// This 3-bit field sits in bits 6–8; the value 0 has no name here.
#define EFFECT_FLAG_VOLUME_SHIFT 6
#define EFFECT_FLAG_VOLUME_MASK (0x7u << EFFECT_FLAG_VOLUME_SHIFT)
#define EFFECT_FLAG_VOLUME_CTRL (1u << EFFECT_FLAG_VOLUME_SHIFT)
#define EFFECT_FLAG_VOLUME_IND (2u << EFFECT_FLAG_VOLUME_SHIFT)
#define EFFECT_FLAG_VOLUME_MONITOR (3u << EFFECT_FLAG_VOLUME_SHIFT)

// This 3-bit field sits in bits 9–11, and only the value 1 is named.
#define EFFECT_FLAG_DEVICE_SHIFT 9
#define EFFECT_FLAG_DEVICE_MASK (0x7u << EFFECT_FLAG_DEVICE_SHIFT)
#define EFFECT_FLAG_DEVICE_IND (1u << EFFECT_FLAG_DEVICE_SHIFT)

// Input and output are 2-bit fields in bits 12–13 and 14–15, with no named values.
#define EFFECT_FLAG_INPUT_SHIFT 12
#define EFFECT_FLAG_INPUT_MASK (0x3u << EFFECT_FLAG_INPUT_SHIFT)
#define EFFECT_FLAG_OUTPUT_SHIFT 14
#define EFFECT_FLAG_OUTPUT_MASK (0x3u << EFFECT_FLAG_OUTPUT_SHIFT)

// This 2-bit field sits in bits 16–17; SIMPLE is 1 and TUNNEL is 2.
#define EFFECT_FLAG_HW_ACC_SHIFT 16
#define EFFECT_FLAG_HW_ACC_MASK (0x3u << EFFECT_FLAG_HW_ACC_SHIFT)
#define EFFECT_FLAG_HW_ACC_SIMPLE (1u << EFFECT_FLAG_HW_ACC_SHIFT)
#define EFFECT_FLAG_HW_ACC_TUNNEL (2u << EFFECT_FLAG_HW_ACC_SHIFT)

// Audio mode and audio source, below, are 2-bit fields in bits 18–19 and 20–21.
#define EFFECT_FLAG_AUDIO_MODE_SHIFT 18
#define EFFECT_FLAG_AUDIO_MODE_MASK (0x3u << EFFECT_FLAG_AUDIO_MODE_SHIFT)
#define EFFECT_FLAG_AUDIO_MODE_IND (1u << EFFECT_FLAG_AUDIO_MODE_SHIFT)

#define EFFECT_FLAG_AUDIO_SOURCE_SHIFT 20
#define EFFECT_FLAG_AUDIO_SOURCE_MASK (0x3u << EFFECT_FLAG_AUDIO_SOURCE_SHIFT)
#define EFFECT_FLAG_AUDIO_SOURCE_IND (1u << EFFECT_FLAG_AUDIO_SOURCE_SHIFT)

// Offload is a single bit, 22, so its mask and its one value are equal.
#define EFFECT_FLAG_OFFLOAD_SHIFT 22
#define EFFECT_FLAG_OFFLOAD_MASK (0x1u << EFFECT_FLAG_OFFLOAD_SHIFT)
#define EFFECT_FLAG_OFFLOAD_SUPPORTED (1u << EFFECT_FLAG_OFFLOAD_SHIFT)

// Bit 23 has no mask macro; the flag value is its own mask. No field is defined above bit 23.
#define EFFECT_FLAG_NO_PROCESS_SHIFT 23
#define EFFECT_FLAG_NO_PROCESS (1u << EFFECT_FLAG_NO_PROCESS_SHIFT)

// The major version goes in the high 16 bits and the minor in the low 16, each cut to 16 bits. For
// example, (2, 1) gives 0x00020001, and a major of 0x10002 is stored as 2.
#define EFFECT_MAKE_API_VERSION(major, minor) \
    ((((uint32_t)(major)&0xFFFFu) << 16) | ((uint32_t)(minor)&0xFFFFu))
#define EFFECT_API_VERSION_MAJOR(v) ((uint32_t)(v) >> 16)
#define EFFECT_API_VERSION_MINOR(v) ((uint32_t)(v)&0xFFFFu)

// A block of audio: frameCount frames at raw (interpreted by the configured format).
typedef struct audio_buffer_s {
    // This counts frames, not bytes or samples. The byte length also depends on the configured
    // channels and format.
    size_t frameCount;
    // Every member aliases the same pointer. Which view is meaningful follows the buffer's
    // configured format.
    union {
        void* raw;
        float* f32;
        int32_t* s32;
        int16_t* s16;
        uint8_t* u8;
    };
} audio_buffer_t;

// Both provider callbacks use this signature: an int32_t status result, an opaque cookie, and the
// buffer being obtained or released.
typedef int32_t (*buffer_function_t)(void* cookie, audio_buffer_t* buffer);

// The cookie is stored next to the two callbacks, which take a void* cookie as their first
// argument.
typedef struct buffer_provider_s {
    buffer_function_t getBuffer;
    buffer_function_t releaseBuffer;
    void* cookie;
} buffer_provider_t;

// On 64-bit builds this is 16 (buffer) + 4 + 4 + 24 (provider) + 1 + 1 + 2 = 52 bytes, padded to
// 56 for pointer alignment.
typedef struct buffer_config_s {
    audio_buffer_t buffer;
    uint32_t samplingRate;  // Hz
    uint32_t channels;      // channel mask
    buffer_provider_t bufferProvider;
    uint8_t format;
    uint8_t accessMode;  // one of effect_buffer_access_e
    // Each bit is one of the EFFECT_CONFIG_* values below; a field whose bit is clear is not to be
    // read.
    uint16_t mask;       // which fields are valid (EFFECT_CONFIG_*)
} buffer_config_t;

// The values 0–2 fit the uint8_t accessMode field they are stored in.
enum effect_buffer_access_e {
    EFFECT_BUFFER_ACCESS_WRITE = 0,
    EFFECT_BUFFER_ACCESS_READ = 1,
    EFFECT_BUFFER_ACCESS_ACCUMULATE = 2,
};

// There is one bit per buffer_config_t field. EFFECT_CONFIG_ALL is the OR of all six: 0x01 | 0x02
// | 0x04 | 0x08 | 0x10 | 0x20 = 0x3F.
#define EFFECT_CONFIG_BUFFER 0x0001u
#define EFFECT_CONFIG_SMP_RATE 0x0002u
#define EFFECT_CONFIG_CHANNELS 0x0004u
#define EFFECT_CONFIG_FORMAT 0x0008u
#define EFFECT_CONFIG_ACC_MODE 0x0010u
#define EFFECT_CONFIG_PROVIDER 0x0020u
#define EFFECT_CONFIG_ALL 0x003Fu

// This is two 56-byte buffer configurations back to back, 112 bytes on 64-bit builds.
typedef struct effect_config_s {
    buffer_config_t inputCfg;
    buffer_config_t outputCfg;
} effect_config_t;

// Parameter record of the set/get parameter commands: the parameter (psize bytes) starts at data,
// the value (vsize bytes) follows it.
typedef struct effect_param_s {
    // The flexible data array adds nothing to sizeof, so the header is 12 bytes and the value
    // starts at data + psize. For example, psize 4 and vsize 2 make an 18-byte record with the
    // value at offset 16.
    int32_t status;
    uint32_t psize;
    uint32_t vsize;
    char data[];
} effect_param_t;

// These codes are fixed numbers in the binary contract. Codes from EFFECT_CMD_FIRST_PROPRIETARY
// upward are outside the listed standard set.
enum effect_command_e {
    EFFECT_CMD_INIT = 0,
    EFFECT_CMD_SET_CONFIG = 1,
    EFFECT_CMD_RESET = 2,
    EFFECT_CMD_ENABLE = 3,
    EFFECT_CMD_DISABLE = 4,
    EFFECT_CMD_SET_PARAM = 5,
    EFFECT_CMD_SET_PARAM_DEFERRED = 6,
    EFFECT_CMD_SET_PARAM_COMMIT = 7,
    EFFECT_CMD_GET_PARAM = 8,
    EFFECT_CMD_SET_DEVICE = 9,
    EFFECT_CMD_SET_VOLUME = 10,
    EFFECT_CMD_SET_AUDIO_MODE = 11,
    EFFECT_CMD_SET_CONFIG_REVERSE = 12,
    EFFECT_CMD_SET_INPUT_DEVICE = 13,
    EFFECT_CMD_GET_CONFIG = 14,
    EFFECT_CMD_GET_CONFIG_REVERSE = 15,
    EFFECT_CMD_GET_FEATURE_SUPPORTED_CONFIGS = 16,
    EFFECT_CMD_GET_FEATURE_CONFIG = 17,
    EFFECT_CMD_SET_FEATURE_CONFIG = 18,
    EFFECT_CMD_SET_AUDIO_SOURCE = 19,
    EFFECT_CMD_OFFLOAD = 20,
    EFFECT_CMD_DUMP = 21,
    EFFECT_CMD_GET_INITIAL_ENABLED = 22,
    EFFECT_CMD_SET_AUDIO_STANDBY = 23,
    EFFECT_CMD_SET_APP_NAME = 24,
    EFFECT_CMD_FIRST_PROPRIETARY = 0x10000,
};

#ifdef __cplusplus
// These checks compile only as C++, inside the extern "C" block.
static_assert(sizeof(effect_uuid_t) == 16, "effect_uuid_t is 16 bytes");
static_assert(sizeof(effect_descriptor_t) == 172, "effect_descriptor_t layout");
static_assert(sizeof(effect_param_t) == 12, "effect_param_t header is 12 bytes");
#if UINTPTR_MAX == 0xFFFFFFFFFFFFFFFFu
static_assert(sizeof(audio_buffer_t) == 16, "audio_buffer_t {frameCount, raw}");
static_assert(sizeof(buffer_config_t) == 56, "buffer_config_t layout");
static_assert(sizeof(effect_config_t) == 112, "effect_config_t is two buffer_config_t, 112 bytes");
#endif
#endif

#ifdef __cplusplus
}
#endif
