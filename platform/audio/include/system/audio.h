// Legacy audio types of the native audio stack: formats, channel masks, devices, modes, sources,
// sessions and io handles, with the values stored and exchanged by existing components.
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// ---- Formats ---------------------------------------------------------------------------------
// A format is a main format (high byte) and a sub format (low 24 bits); PCM's main format is 0.
typedef uint32_t audio_format_t;

// PCM's main format is 0, so each PCM format equals its sub code (AUDIO_FORMAT_PCM_16_BIT is 0x1).
// AUDIO_FORMAT_DEFAULT, AUDIO_FORMAT_PCM and the value 0 are one number, so a switch can name only
// one of them. AUDIO_FORMAT_INVALID has every bit set, so its main byte 0xFF matches no listed
// main format.
enum {
    AUDIO_FORMAT_INVALID = 0xFFFFFFFFu,
    AUDIO_FORMAT_DEFAULT = 0,
    AUDIO_FORMAT_PCM = 0x00000000u,
    AUDIO_FORMAT_MP3 = 0x01000000u,
    AUDIO_FORMAT_AMR_NB = 0x02000000u,
    AUDIO_FORMAT_AMR_WB = 0x03000000u,
    AUDIO_FORMAT_AAC = 0x04000000u,
    AUDIO_FORMAT_HE_AAC_V1 = 0x05000000u,
    AUDIO_FORMAT_HE_AAC_V2 = 0x06000000u,
    AUDIO_FORMAT_VORBIS = 0x07000000u,
    AUDIO_FORMAT_OPUS = 0x08000000u,
    AUDIO_FORMAT_AC3 = 0x09000000u,
    AUDIO_FORMAT_E_AC3 = 0x0A000000u,
    AUDIO_FORMAT_DTS = 0x0B000000u,
    AUDIO_FORMAT_DTS_HD = 0x0C000000u,
    AUDIO_FORMAT_IEC61937 = 0x0D000000u,
    // To split a format, format & AUDIO_FORMAT_MAIN_MASK picks the codec and format &
    // AUDIO_FORMAT_SUB_MASK its variant. For AUDIO_FORMAT_AAC (0x04000000) the sub part is 0, and
    // for AUDIO_FORMAT_PCM_FLOAT (0x5) the main part is 0.
    AUDIO_FORMAT_MAIN_MASK = 0xFF000000u,
    AUDIO_FORMAT_SUB_MASK = 0x00FFFFFFu,

    // Sub codes carry meaning only under the PCM main format; ORed with it they become the
    // complete format values below, since that main format adds no bits.
    AUDIO_FORMAT_PCM_SUB_16_BIT = 0x1u,
    AUDIO_FORMAT_PCM_SUB_8_BIT = 0x2u,
    AUDIO_FORMAT_PCM_SUB_32_BIT = 0x3u,
    AUDIO_FORMAT_PCM_SUB_8_24_BIT = 0x4u,
    AUDIO_FORMAT_PCM_SUB_FLOAT = 0x5u,
    AUDIO_FORMAT_PCM_SUB_24_BIT_PACKED = 0x6u,

    AUDIO_FORMAT_PCM_16_BIT = AUDIO_FORMAT_PCM | AUDIO_FORMAT_PCM_SUB_16_BIT,  // int16
    AUDIO_FORMAT_PCM_8_BIT =
        AUDIO_FORMAT_PCM | AUDIO_FORMAT_PCM_SUB_8_BIT,  // uint8, 0x80 = silence
    AUDIO_FORMAT_PCM_32_BIT = AUDIO_FORMAT_PCM | AUDIO_FORMAT_PCM_SUB_32_BIT,  // int32, Q0.31
    // int32 words holding Q8.23 (1.0 is 1 << 23; 8 bits of headroom).
    AUDIO_FORMAT_PCM_8_24_BIT = AUDIO_FORMAT_PCM | AUDIO_FORMAT_PCM_SUB_8_24_BIT,
    AUDIO_FORMAT_PCM_FLOAT =
        AUDIO_FORMAT_PCM | AUDIO_FORMAT_PCM_SUB_FLOAT,  // float, 1.0 = full scale
    // 3-byte little-endian Q0.23.
    AUDIO_FORMAT_PCM_24_BIT_PACKED = AUDIO_FORMAT_PCM | AUDIO_FORMAT_PCM_SUB_24_BIT_PACKED,
};

// Bytes per sample of a PCM format (IEC61937 counts as 16-bit); 0 for any other format.
static inline size_t audio_bytes_per_sample(audio_format_t format) {
    // The switch compares whole format values, so a sub code under a non-PCM main format,
    // AUDIO_FORMAT_DEFAULT and AUDIO_FORMAT_INVALID all reach the default branch and give 0, the
    // value that means the sample size is unknown.
    switch (format) {
        case AUDIO_FORMAT_PCM_32_BIT:
        case AUDIO_FORMAT_PCM_8_24_BIT:
        case AUDIO_FORMAT_PCM_FLOAT:
            return 4;
        case AUDIO_FORMAT_PCM_24_BIT_PACKED:
            return 3;
        case AUDIO_FORMAT_PCM_16_BIT:
        case AUDIO_FORMAT_IEC61937:
            return 2;
        case AUDIO_FORMAT_PCM_8_BIT:
            return 1;
        default:
            return 0;
    }
}

// The product is taken in size_t. Stereo packed 24-bit gives 2 * 3 = 6 bytes and 5.1 float gives 6
// * 4 = 24, while a format of unknown size gives 0 whatever the channel count.
static inline size_t audio_bytes_per_frame(uint32_t channel_count, audio_format_t format) {
    return channel_count * audio_bytes_per_sample(format);
}

// Both tests are needed. AUDIO_FORMAT_DEFAULT has a PCM main byte but size 0, and
// AUDIO_FORMAT_IEC61937 has size 2 but main byte 0x0D, so neither counts as linear PCM.
static inline int audio_is_linear_pcm(audio_format_t format) {
    return (format & AUDIO_FORMAT_MAIN_MASK) == AUDIO_FORMAT_PCM &&
           audio_bytes_per_sample(format) != 0;
}

// ---- Channel masks ---------------------------------------------------------------------------
// The top two bits give the representation: positional (0) or channel index (2).
typedef uint32_t audio_channel_mask_t;

// AUDIO_CHANNEL_COUNT_MAX doubles as the shift that reaches the representation: the low 30 bits
// carry channels and bits 30 and 31 the representation. AUDIO_CHANNEL_INDEX_HDR is representation
// 2 shifted up (2 << 30), and AUDIO_CHANNEL_INVALID is representation 3, which the count functions
// below give 0 for.
enum {
    AUDIO_CHANNEL_REPRESENTATION_POSITION = 0x0u,
    AUDIO_CHANNEL_REPRESENTATION_INDEX = 0x2u,
    AUDIO_CHANNEL_COUNT_MAX = 30u,
    AUDIO_CHANNEL_INDEX_HDR = 0x80000000u,

    AUDIO_CHANNEL_NONE = 0x0u,
    AUDIO_CHANNEL_INVALID = 0xC0000000u,

    // Output positions use bits 0 to 25 without gaps; the two haptic channels sit apart at bits 26
    // and 29, and bits 27 and 28 have no name here.
    AUDIO_CHANNEL_OUT_FRONT_LEFT = 0x1u,
    AUDIO_CHANNEL_OUT_FRONT_RIGHT = 0x2u,
    AUDIO_CHANNEL_OUT_FRONT_CENTER = 0x4u,
    AUDIO_CHANNEL_OUT_LOW_FREQUENCY = 0x8u,
    AUDIO_CHANNEL_OUT_BACK_LEFT = 0x10u,
    AUDIO_CHANNEL_OUT_BACK_RIGHT = 0x20u,
    AUDIO_CHANNEL_OUT_FRONT_LEFT_OF_CENTER = 0x40u,
    AUDIO_CHANNEL_OUT_FRONT_RIGHT_OF_CENTER = 0x80u,
    AUDIO_CHANNEL_OUT_BACK_CENTER = 0x100u,
    AUDIO_CHANNEL_OUT_SIDE_LEFT = 0x200u,
    AUDIO_CHANNEL_OUT_SIDE_RIGHT = 0x400u,
    AUDIO_CHANNEL_OUT_TOP_CENTER = 0x800u,
    AUDIO_CHANNEL_OUT_TOP_FRONT_LEFT = 0x1000u,
    AUDIO_CHANNEL_OUT_TOP_FRONT_CENTER = 0x2000u,
    AUDIO_CHANNEL_OUT_TOP_FRONT_RIGHT = 0x4000u,
    AUDIO_CHANNEL_OUT_TOP_BACK_LEFT = 0x8000u,
    AUDIO_CHANNEL_OUT_TOP_BACK_CENTER = 0x10000u,
    AUDIO_CHANNEL_OUT_TOP_BACK_RIGHT = 0x20000u,
    AUDIO_CHANNEL_OUT_TOP_SIDE_LEFT = 0x40000u,
    AUDIO_CHANNEL_OUT_TOP_SIDE_RIGHT = 0x80000u,
    AUDIO_CHANNEL_OUT_BOTTOM_FRONT_LEFT = 0x100000u,
    AUDIO_CHANNEL_OUT_BOTTOM_FRONT_CENTER = 0x200000u,
    AUDIO_CHANNEL_OUT_BOTTOM_FRONT_RIGHT = 0x400000u,
    AUDIO_CHANNEL_OUT_LOW_FREQUENCY_2 = 0x800000u,
    AUDIO_CHANNEL_OUT_FRONT_WIDE_LEFT = 0x1000000u,
    AUDIO_CHANNEL_OUT_FRONT_WIDE_RIGHT = 0x2000000u,
    AUDIO_CHANNEL_OUT_HAPTIC_B = 0x4000000u,
    AUDIO_CHANNEL_OUT_HAPTIC_A = 0x20000000u,

    // Named layouts are unions of positions, so a layout's channel count is its bit count: 5POINT1
    // is 0x3F (six channels) and 7POINT1 is 0x63F (eight). QUAD_BACK and 5POINT1_BACK hold the
    // same values as QUAD and 5POINT1.
    AUDIO_CHANNEL_OUT_MONO = AUDIO_CHANNEL_OUT_FRONT_LEFT,
    AUDIO_CHANNEL_OUT_STEREO = AUDIO_CHANNEL_OUT_FRONT_LEFT | AUDIO_CHANNEL_OUT_FRONT_RIGHT,
    AUDIO_CHANNEL_OUT_2POINT1 = AUDIO_CHANNEL_OUT_STEREO | AUDIO_CHANNEL_OUT_LOW_FREQUENCY,
    AUDIO_CHANNEL_OUT_TRI = AUDIO_CHANNEL_OUT_STEREO | AUDIO_CHANNEL_OUT_FRONT_CENTER,
    AUDIO_CHANNEL_OUT_QUAD =
        AUDIO_CHANNEL_OUT_STEREO | AUDIO_CHANNEL_OUT_BACK_LEFT | AUDIO_CHANNEL_OUT_BACK_RIGHT,
    AUDIO_CHANNEL_OUT_QUAD_BACK = AUDIO_CHANNEL_OUT_QUAD,
    AUDIO_CHANNEL_OUT_QUAD_SIDE =
        AUDIO_CHANNEL_OUT_STEREO | AUDIO_CHANNEL_OUT_SIDE_LEFT | AUDIO_CHANNEL_OUT_SIDE_RIGHT,
    AUDIO_CHANNEL_OUT_SURROUND = AUDIO_CHANNEL_OUT_TRI | AUDIO_CHANNEL_OUT_BACK_CENTER,
    AUDIO_CHANNEL_OUT_PENTA = AUDIO_CHANNEL_OUT_QUAD | AUDIO_CHANNEL_OUT_FRONT_CENTER,
    AUDIO_CHANNEL_OUT_5POINT1 = AUDIO_CHANNEL_OUT_PENTA | AUDIO_CHANNEL_OUT_LOW_FREQUENCY,
    AUDIO_CHANNEL_OUT_5POINT1_BACK = AUDIO_CHANNEL_OUT_5POINT1,
    AUDIO_CHANNEL_OUT_5POINT1_SIDE = AUDIO_CHANNEL_OUT_QUAD_SIDE | AUDIO_CHANNEL_OUT_FRONT_CENTER |
                                     AUDIO_CHANNEL_OUT_LOW_FREQUENCY,
    AUDIO_CHANNEL_OUT_6POINT1 = AUDIO_CHANNEL_OUT_5POINT1 | AUDIO_CHANNEL_OUT_BACK_CENTER,
    AUDIO_CHANNEL_OUT_7POINT1 =
        AUDIO_CHANNEL_OUT_5POINT1 | AUDIO_CHANNEL_OUT_SIDE_LEFT | AUDIO_CHANNEL_OUT_SIDE_RIGHT,
    AUDIO_CHANNEL_OUT_5POINT1POINT2 = AUDIO_CHANNEL_OUT_5POINT1 | AUDIO_CHANNEL_OUT_TOP_SIDE_LEFT |
                                      AUDIO_CHANNEL_OUT_TOP_SIDE_RIGHT,
    AUDIO_CHANNEL_OUT_5POINT1POINT4 = AUDIO_CHANNEL_OUT_5POINT1 | AUDIO_CHANNEL_OUT_TOP_FRONT_LEFT |
                                      AUDIO_CHANNEL_OUT_TOP_FRONT_RIGHT |
                                      AUDIO_CHANNEL_OUT_TOP_BACK_LEFT |
                                      AUDIO_CHANNEL_OUT_TOP_BACK_RIGHT,
    AUDIO_CHANNEL_OUT_7POINT1POINT2 = AUDIO_CHANNEL_OUT_7POINT1 | AUDIO_CHANNEL_OUT_TOP_SIDE_LEFT |
                                      AUDIO_CHANNEL_OUT_TOP_SIDE_RIGHT,
    AUDIO_CHANNEL_OUT_7POINT1POINT4 = AUDIO_CHANNEL_OUT_7POINT1 | AUDIO_CHANNEL_OUT_TOP_FRONT_LEFT |
                                      AUDIO_CHANNEL_OUT_TOP_FRONT_RIGHT |
                                      AUDIO_CHANNEL_OUT_TOP_BACK_LEFT |
                                      AUDIO_CHANNEL_OUT_TOP_BACK_RIGHT,
    // 0x3FFFFFF covers bits 0 to 25, and with both haptic bits the whole set is 0x27FFFFFF.
    // audio_channel_count_from_out_mask applies this filter before counting.
    AUDIO_CHANNEL_OUT_ALL = 0x3FFFFFFu | AUDIO_CHANNEL_OUT_HAPTIC_B | AUDIO_CHANNEL_OUT_HAPTIC_A,

    // Input positions reuse the output bit values with other meanings (0x4 is IN_LEFT here and
    // OUT_FRONT_CENTER above), so a positional mask can be read only when its direction is known.
    AUDIO_CHANNEL_IN_LEFT = 0x4u,
    AUDIO_CHANNEL_IN_RIGHT = 0x8u,
    AUDIO_CHANNEL_IN_FRONT = 0x10u,
    AUDIO_CHANNEL_IN_BACK = 0x20u,
    AUDIO_CHANNEL_IN_LEFT_PROCESSED = 0x40u,
    AUDIO_CHANNEL_IN_RIGHT_PROCESSED = 0x80u,
    AUDIO_CHANNEL_IN_FRONT_PROCESSED = 0x100u,
    AUDIO_CHANNEL_IN_BACK_PROCESSED = 0x200u,
    AUDIO_CHANNEL_IN_PRESSURE = 0x400u,
    AUDIO_CHANNEL_IN_X_AXIS = 0x800u,
    AUDIO_CHANNEL_IN_Y_AXIS = 0x1000u,
    AUDIO_CHANNEL_IN_Z_AXIS = 0x2000u,
    AUDIO_CHANNEL_IN_VOICE_UPLINK = 0x4000u,
    AUDIO_CHANNEL_IN_VOICE_DNLINK = 0x8000u,
    AUDIO_CHANNEL_IN_BACK_LEFT = 0x10000u,
    AUDIO_CHANNEL_IN_BACK_RIGHT = 0x20000u,
    AUDIO_CHANNEL_IN_CENTER = 0x40000u,
    AUDIO_CHANNEL_IN_LOW_FREQUENCY = 0x100000u,
    AUDIO_CHANNEL_IN_TOP_LEFT = 0x200000u,
    AUDIO_CHANNEL_IN_TOP_RIGHT = 0x400000u,

    // Input mono is the front channel, not the left one, so IN_MONO (0x10) and IN_STEREO (0xC)
    // share no bit.
    AUDIO_CHANNEL_IN_MONO = AUDIO_CHANNEL_IN_FRONT,
    AUDIO_CHANNEL_IN_STEREO = AUDIO_CHANNEL_IN_LEFT | AUDIO_CHANNEL_IN_RIGHT,
    AUDIO_CHANNEL_IN_FRONT_BACK = AUDIO_CHANNEL_IN_FRONT | AUDIO_CHANNEL_IN_BACK,
    // 0x7FFFFC spans bits 2 to 22, which takes in every named input position and also 0x80000, a
    // bit that no input position above names.
    AUDIO_CHANNEL_IN_ALL = 0x7FFFFCu,
};

// Shifting by 30 leaves only bits 30 and 31: 0x80000003 gives 2 (index), 0x3 gives 0 (positional)
// and AUDIO_CHANNEL_INVALID gives 3.
static inline uint32_t audio_channel_mask_get_representation(audio_channel_mask_t mask) {
    return mask >> AUDIO_CHANNEL_COUNT_MAX;
}

// Keeps the low 30 bits, e.g. 0x8000000F gives 0xF, four index channels.
static inline uint32_t audio_channel_mask_get_bits(audio_channel_mask_t mask) {
    return mask & ((1u << AUDIO_CHANNEL_COUNT_MAX) - 1u);
}

// A channel-index mask with the low `channel_count` channels.
static inline audio_channel_mask_t audio_channel_mask_for_index_assignment_from_count(
    uint32_t channel_count) {
    // Rejecting 0 and counts above 30 keeps the shift at 30 or less and the channel bits clear of
    // the representation bits. A count of 4 gives 0x80000000 | 0xF = 0x8000000F.
    if (channel_count == 0 || channel_count > AUDIO_CHANNEL_COUNT_MAX) return AUDIO_CHANNEL_INVALID;
    return AUDIO_CHANNEL_INDEX_HDR | ((1u << channel_count) - 1u);
}

// Number of channels of a mask whose positional channels are among `position_bits` (positional
// or index); 0 for an invalid representation. Output and input masks differ only in those bits.
static inline uint32_t audio_channel_count_from_mask_within(audio_channel_mask_t mask,
                                                            uint32_t position_bits) {
    // A positional mask counts only the bits inside position_bits, so bits elsewhere add nothing:
    // output stereo 0x3 counts 2. An index mask counts every set bit among the low 30.
    // Representations 1 and 3, AUDIO_CHANNEL_INVALID included, give 0.
    switch (audio_channel_mask_get_representation(mask)) {
        case AUDIO_CHANNEL_REPRESENTATION_POSITION:
            return (uint32_t)__builtin_popcount(mask & position_bits);
        case AUDIO_CHANNEL_REPRESENTATION_INDEX:
            return (uint32_t)__builtin_popcount(audio_channel_mask_get_bits(mask));
        default:
            return 0;
    }
}

// Number of channels of an output mask (positional or index); 0 for an invalid representation.
static inline uint32_t audio_channel_count_from_out_mask(audio_channel_mask_t mask) {
    return audio_channel_count_from_mask_within(mask, AUDIO_CHANNEL_OUT_ALL);
}

// Number of channels of an input mask (positional or index); 0 for an invalid representation.
static inline uint32_t audio_channel_count_from_in_mask(audio_channel_mask_t mask) {
    return audio_channel_count_from_mask_within(mask, AUDIO_CHANNEL_IN_ALL);
}

// The usual positional output mask for a channel count (1..8); AUDIO_CHANNEL_INVALID otherwise.
static inline audio_channel_mask_t audio_channel_out_mask_from_count(uint32_t channel_count) {
    // Each count maps to a layout one channel larger than the last: 5 is PENTA (QUAD plus front
    // center), 7 is 6POINT1 and 8 is 7POINT1, and audio_channel_count_from_out_mask gives each
    // count back. Count 0 and counts above 8 give AUDIO_CHANNEL_INVALID, whose count is 0.
    switch (channel_count) {
        case 1:
            return AUDIO_CHANNEL_OUT_MONO;
        case 2:
            return AUDIO_CHANNEL_OUT_STEREO;
        case 3:
            return AUDIO_CHANNEL_OUT_TRI;
        case 4:
            return AUDIO_CHANNEL_OUT_QUAD;
        case 5:
            return AUDIO_CHANNEL_OUT_PENTA;
        case 6:
            return AUDIO_CHANNEL_OUT_5POINT1;
        case 7:
            return AUDIO_CHANNEL_OUT_6POINT1;
        case 8:
            return AUDIO_CHANNEL_OUT_7POINT1;
        default:
            return AUDIO_CHANNEL_INVALID;
    }
}

// Only mono and stereo have a positional input layout here; any other count, 0 included, gives
// AUDIO_CHANNEL_INVALID. audio_channel_mask_for_index_assignment_from_count builds a mask for
// larger counts.
static inline audio_channel_mask_t audio_channel_in_mask_from_count(uint32_t channel_count) {
    switch (channel_count) {
        case 1:
            return AUDIO_CHANNEL_IN_MONO;
        case 2:
            return AUDIO_CHANNEL_IN_STEREO;
        default:
            return AUDIO_CHANNEL_INVALID;
    }
}

// ---- Devices ---------------------------------------------------------------------------------
// One bit per output device; input devices carry AUDIO_DEVICE_BIT_IN.
typedef uint32_t audio_devices_t;

// The values are not all single bits. AUDIO_DEVICE_OUT_HDMI_EARC (0x40001) contains the bits of
// HDMI_ARC and EARPIECE, and the BLE speaker and broadcast values contain the BLE headset bit, so
// a test with & can match more than one device where == matches one.
enum {
    AUDIO_DEVICE_NONE = 0x0u,
    // Bit 31 separates the directions and bit 30 marks the default device of either direction;
    // every input value below carries bit 31.
    AUDIO_DEVICE_BIT_IN = 0x80000000u,
    AUDIO_DEVICE_BIT_DEFAULT = 0x40000000u,

    AUDIO_DEVICE_OUT_EARPIECE = 0x1u,
    AUDIO_DEVICE_OUT_SPEAKER = 0x2u,
    AUDIO_DEVICE_OUT_WIRED_HEADSET = 0x4u,
    AUDIO_DEVICE_OUT_WIRED_HEADPHONE = 0x8u,
    AUDIO_DEVICE_OUT_BLUETOOTH_SCO = 0x10u,
    AUDIO_DEVICE_OUT_BLUETOOTH_SCO_HEADSET = 0x20u,
    AUDIO_DEVICE_OUT_BLUETOOTH_SCO_CARKIT = 0x40u,
    AUDIO_DEVICE_OUT_BLUETOOTH_A2DP = 0x80u,
    AUDIO_DEVICE_OUT_BLUETOOTH_A2DP_HEADPHONES = 0x100u,
    AUDIO_DEVICE_OUT_BLUETOOTH_A2DP_SPEAKER = 0x200u,
    AUDIO_DEVICE_OUT_AUX_DIGITAL = 0x400u,
    AUDIO_DEVICE_OUT_HDMI = AUDIO_DEVICE_OUT_AUX_DIGITAL,
    AUDIO_DEVICE_OUT_ANLG_DOCK_HEADSET = 0x800u,
    AUDIO_DEVICE_OUT_DGTL_DOCK_HEADSET = 0x1000u,
    AUDIO_DEVICE_OUT_USB_ACCESSORY = 0x2000u,
    AUDIO_DEVICE_OUT_USB_DEVICE = 0x4000u,
    AUDIO_DEVICE_OUT_REMOTE_SUBMIX = 0x8000u,
    AUDIO_DEVICE_OUT_TELEPHONY_TX = 0x10000u,
    AUDIO_DEVICE_OUT_LINE = 0x20000u,
    AUDIO_DEVICE_OUT_HDMI_ARC = 0x40000u,
    AUDIO_DEVICE_OUT_HDMI_EARC = 0x40001u,
    AUDIO_DEVICE_OUT_SPDIF = 0x80000u,
    AUDIO_DEVICE_OUT_FM = 0x100000u,
    AUDIO_DEVICE_OUT_AUX_LINE = 0x200000u,
    AUDIO_DEVICE_OUT_SPEAKER_SAFE = 0x400000u,
    AUDIO_DEVICE_OUT_IP = 0x800000u,
    AUDIO_DEVICE_OUT_BUS = 0x1000000u,
    AUDIO_DEVICE_OUT_PROXY = 0x2000000u,
    AUDIO_DEVICE_OUT_USB_HEADSET = 0x4000000u,
    AUDIO_DEVICE_OUT_HEARING_AID = 0x8000000u,
    AUDIO_DEVICE_OUT_ECHO_CANCELLER = 0x10000000u,
    AUDIO_DEVICE_OUT_BLE_HEADSET = 0x20000000u,
    AUDIO_DEVICE_OUT_BLE_SPEAKER = 0x20000001u,
    AUDIO_DEVICE_OUT_BLE_BROADCAST = 0x20000002u,
    AUDIO_DEVICE_OUT_DEFAULT = AUDIO_DEVICE_BIT_DEFAULT,

    AUDIO_DEVICE_IN_COMMUNICATION = AUDIO_DEVICE_BIT_IN | 0x1u,
    AUDIO_DEVICE_IN_AMBIENT = AUDIO_DEVICE_BIT_IN | 0x2u,
    AUDIO_DEVICE_IN_BUILTIN_MIC = AUDIO_DEVICE_BIT_IN | 0x4u,
    AUDIO_DEVICE_IN_BLUETOOTH_SCO_HEADSET = AUDIO_DEVICE_BIT_IN | 0x8u,
    AUDIO_DEVICE_IN_WIRED_HEADSET = AUDIO_DEVICE_BIT_IN | 0x10u,
    AUDIO_DEVICE_IN_AUX_DIGITAL = AUDIO_DEVICE_BIT_IN | 0x20u,
    // AUDIO_DEVICE_IN_HDMI and, below, AUDIO_DEVICE_IN_TELEPHONY_RX are aliases, so each of those
    // numbers answers to two names.
    AUDIO_DEVICE_IN_HDMI = AUDIO_DEVICE_IN_AUX_DIGITAL,
    AUDIO_DEVICE_IN_VOICE_CALL = AUDIO_DEVICE_BIT_IN | 0x40u,
    AUDIO_DEVICE_IN_TELEPHONY_RX = AUDIO_DEVICE_IN_VOICE_CALL,
    AUDIO_DEVICE_IN_BACK_MIC = AUDIO_DEVICE_BIT_IN | 0x80u,
    AUDIO_DEVICE_IN_REMOTE_SUBMIX = AUDIO_DEVICE_BIT_IN | 0x100u,
    AUDIO_DEVICE_IN_ANLG_DOCK_HEADSET = AUDIO_DEVICE_BIT_IN | 0x200u,
    AUDIO_DEVICE_IN_DGTL_DOCK_HEADSET = AUDIO_DEVICE_BIT_IN | 0x400u,
    AUDIO_DEVICE_IN_USB_ACCESSORY = AUDIO_DEVICE_BIT_IN | 0x800u,
    AUDIO_DEVICE_IN_USB_DEVICE = AUDIO_DEVICE_BIT_IN | 0x1000u,
    AUDIO_DEVICE_IN_FM_TUNER = AUDIO_DEVICE_BIT_IN | 0x2000u,
    AUDIO_DEVICE_IN_TV_TUNER = AUDIO_DEVICE_BIT_IN | 0x4000u,
    AUDIO_DEVICE_IN_LINE = AUDIO_DEVICE_BIT_IN | 0x8000u,
    AUDIO_DEVICE_IN_SPDIF = AUDIO_DEVICE_BIT_IN | 0x10000u,
    AUDIO_DEVICE_IN_BLUETOOTH_A2DP = AUDIO_DEVICE_BIT_IN | 0x20000u,
    AUDIO_DEVICE_IN_LOOPBACK = AUDIO_DEVICE_BIT_IN | 0x40000u,
    AUDIO_DEVICE_IN_IP = AUDIO_DEVICE_BIT_IN | 0x80000u,
    AUDIO_DEVICE_IN_BUS = AUDIO_DEVICE_BIT_IN | 0x100000u,
    AUDIO_DEVICE_IN_PROXY = AUDIO_DEVICE_BIT_IN | 0x1000000u,
    AUDIO_DEVICE_IN_USB_HEADSET = AUDIO_DEVICE_BIT_IN | 0x2000000u,
    AUDIO_DEVICE_IN_BLUETOOTH_BLE = AUDIO_DEVICE_BIT_IN | 0x4000000u,
    AUDIO_DEVICE_IN_HDMI_ARC = AUDIO_DEVICE_BIT_IN | 0x8000000u,
    AUDIO_DEVICE_IN_HDMI_EARC = AUDIO_DEVICE_BIT_IN | 0x8000001u,
    AUDIO_DEVICE_IN_ECHO_REFERENCE = AUDIO_DEVICE_BIT_IN | 0x10000000u,
    AUDIO_DEVICE_IN_BLE_HEADSET = AUDIO_DEVICE_BIT_IN | 0x20000000u,
    AUDIO_DEVICE_IN_DEFAULT = AUDIO_DEVICE_BIT_IN | AUDIO_DEVICE_BIT_DEFAULT,
};

// AUDIO_DEVICE_BIT_IN alone is excluded, so a bare direction bit is not an input device, while
// AUDIO_DEVICE_IN_DEFAULT (0xC0000000) still is one.
static inline int audio_is_input_device(audio_devices_t device) {
    return (device & AUDIO_DEVICE_BIT_IN) != 0 && device != AUDIO_DEVICE_BIT_IN;
}

// AUDIO_DEVICE_NONE is excluded, but AUDIO_DEVICE_OUT_DEFAULT (0x40000000) counts as an output
// device because bit 31 is clear.
static inline int audio_is_output_device(audio_devices_t device) {
    return (device & AUDIO_DEVICE_BIT_IN) == 0 && device != AUDIO_DEVICE_NONE;
}

// ---- Modes, sources, stream types ------------------------------------------------------------
typedef enum {
    // The two negative values fall outside the counted range. AUDIO_MODE_CNT follows the last
    // listed mode, so it is 7 and AUDIO_MODE_MAX is 6, covering modes 0 to 6 only.
    AUDIO_MODE_INVALID = -2,
    AUDIO_MODE_CURRENT = -1,
    AUDIO_MODE_NORMAL = 0,
    AUDIO_MODE_RINGTONE = 1,
    AUDIO_MODE_IN_CALL = 2,
    AUDIO_MODE_IN_COMMUNICATION = 3,
    AUDIO_MODE_CALL_SCREEN = 4,
    AUDIO_MODE_CALL_REDIRECT = 5,
    AUDIO_MODE_COMMUNICATION_REDIRECT = 6,
    AUDIO_MODE_CNT,
    AUDIO_MODE_MAX = AUDIO_MODE_CNT - 1,
} audio_mode_t;

typedef enum {
    // Values 1997 to 1999 stand apart from 0 to 10, so a source value cannot index a dense array
    // sized for the low range.
    AUDIO_SOURCE_INVALID = -1,
    AUDIO_SOURCE_DEFAULT = 0,
    AUDIO_SOURCE_MIC = 1,
    AUDIO_SOURCE_VOICE_UPLINK = 2,
    AUDIO_SOURCE_VOICE_DOWNLINK = 3,
    AUDIO_SOURCE_VOICE_CALL = 4,
    AUDIO_SOURCE_CAMCORDER = 5,
    AUDIO_SOURCE_VOICE_RECOGNITION = 6,
    AUDIO_SOURCE_VOICE_COMMUNICATION = 7,
    AUDIO_SOURCE_REMOTE_SUBMIX = 8,
    AUDIO_SOURCE_UNPROCESSED = 9,
    AUDIO_SOURCE_VOICE_PERFORMANCE = 10,
    AUDIO_SOURCE_ECHO_REFERENCE = 1997,
    AUDIO_SOURCE_FM_TUNER = 1998,
    AUDIO_SOURCE_HOTWORD = 1999,
} audio_source_t;

typedef enum {
    // AUDIO_STREAM_DEFAULT is -1, so the listed non-negative stream types run from 0 to 11.
    AUDIO_STREAM_DEFAULT = -1,
    AUDIO_STREAM_VOICE_CALL = 0,
    AUDIO_STREAM_SYSTEM = 1,
    AUDIO_STREAM_RING = 2,
    AUDIO_STREAM_MUSIC = 3,
    AUDIO_STREAM_ALARM = 4,
    AUDIO_STREAM_NOTIFICATION = 5,
    AUDIO_STREAM_BLUETOOTH_SCO = 6,
    AUDIO_STREAM_ENFORCED_AUDIBLE = 7,
    AUDIO_STREAM_DTMF = 8,
    AUDIO_STREAM_TTS = 9,
    AUDIO_STREAM_ACCESSIBILITY = 10,
    AUDIO_STREAM_ASSISTANT = 11,
} audio_stream_type_t;

// ---- Sessions, io handles, uuids, configurations ---------------------------------------------
typedef enum {
    // AUDIO_SESSION_OUTPUT_MIX, AUDIO_SESSION_ALLOCATE and AUDIO_SESSION_NONE share 0, so the
    // value alone cannot tell them apart and a switch can list only one of them; the two other
    // named sessions are negative.
    AUDIO_SESSION_DEVICE = -2,
    AUDIO_SESSION_OUTPUT_STAGE = -1,
    AUDIO_SESSION_OUTPUT_MIX = 0,
    AUDIO_SESSION_ALLOCATE = 0,
    AUDIO_SESSION_NONE = 0,
} audio_session_t;

// Handles are plain ints, with 0 kept to mean no handle.
typedef int audio_io_handle_t;
enum { AUDIO_IO_HANDLE_NONE = 0 };

typedef int audio_port_handle_t;
enum { AUDIO_PORT_HANDLE_NONE = 0 };

// A 16-byte identifier in the RFC 4122 field layout.
typedef struct audio_uuid_s {
    // The fields total 4 + 2 + 2 + 2 + 6 = 16 bytes, and each starts at a multiple of its own
    // alignment, so no padding goes in; the static_assert below checks this.
    uint32_t timeLow;
    uint16_t timeMid;
    uint16_t timeHiAndVersion;
    uint16_t clockSeq;
    uint8_t node[6];
} audio_uuid_t;

// Three 32-bit fields in the order rate, channel mask, format, which the size check below pins at
// 12 bytes.
typedef struct audio_config_base {
    uint32_t sample_rate;
    audio_channel_mask_t channel_mask;
    audio_format_t format;
} audio_config_base_t;

#ifdef __cplusplus
}  // extern "C"
// These checks run only when compiled as C++, after the extern "C" block closes; adding or
// resizing a field in either record stops the build here.
static_assert(sizeof(audio_uuid_t) == 16, "audio_uuid_t is a 16-byte record");
static_assert(sizeof(audio_config_base_t) == 12, "audio_config_base_t is three 32-bit words");
#endif
