// Sample-format conversions.
//
// Full scale: int16 32768, int32 2^31, Q8.23 and packed 24-bit 2^23, uint8 128 around 0x80,
// float 1.0. From float, values are scaled, rounded to nearest (ties to even) and saturated to the
// destination's range (NaN gives 0); the Q8.23 destination is clamped to [-1.0, 1.0) like the
// packed 24-bit one. Between integer formats, widening is exact and narrowing drops the low bits
// (arithmetic shift) and saturates.
//
// Every function accepts dst == src (in-place conversion) for any pair, growing formats included
// (they convert from the last sample backwards); other overlaps are not supported. Real-time safe:
// no allocation, no lock.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <system/audio.h>

#ifdef __cplusplus
extern "C" {
#endif

// Converts `count` samples. Same formats: a plain copy of count * bytes-per-sample bytes (any
// format with a known sample size). Returns nothing; a pair this layer cannot convert (non-PCM,
// AUDIO_FORMAT_INVALID), or null pointers with a non-zero count, writes nothing and logs an error.
void memcpy_by_audio_format(void* dst, audio_format_t dst_format, const void* src,
                            audio_format_t src_format, size_t count);

// True when memcpy_by_audio_format converts this pair.
int audio_format_conversion_supported(audio_format_t dst_format, audio_format_t src_format);

void memcpy_to_i16_from_float(int16_t* dst, const float* src, size_t count);
void memcpy_to_float_from_i16(float* dst, const int16_t* src, size_t count);
void memcpy_to_i32_from_float(int32_t* dst, const float* src, size_t count);
void memcpy_to_float_from_i32(float* dst, const int32_t* src, size_t count);
// Packed 24-bit samples: 3 bytes each, little-endian.
void memcpy_to_p24_from_float(uint8_t* dst, const float* src, size_t count);
void memcpy_to_float_from_p24(float* dst, const uint8_t* src, size_t count);
void memcpy_to_q8_23_from_float_with_clamp(int32_t* dst, const float* src, size_t count);
void memcpy_to_float_from_q8_23(float* dst, const int32_t* src, size_t count);
void memcpy_to_i16_from_i32(int16_t* dst, const int32_t* src, size_t count);
void memcpy_to_i32_from_i16(int32_t* dst, const int16_t* src, size_t count);
void memcpy_to_i16_from_p24(int16_t* dst, const uint8_t* src, size_t count);
void memcpy_to_p24_from_i16(uint8_t* dst, const int16_t* src, size_t count);
void memcpy_to_i16_from_q8_23(int16_t* dst, const int32_t* src, size_t count);
void memcpy_to_q8_23_from_i16(int32_t* dst, const int16_t* src, size_t count);
void memcpy_to_i16_from_u8(int16_t* dst, const uint8_t* src, size_t count);
void memcpy_to_u8_from_i16(uint8_t* dst, const int16_t* src, size_t count);

// Single-sample helpers.
int16_t clamp16_from_float(float f);
int32_t clamp32_from_float(float f);
int32_t clamp24_from_float(float f);  // Q0.23 in an int32, [-2^23, 2^23 - 1]
static inline float float_from_i16(int16_t ival) {
    return ival * (1.0f / 32768.0f);
}

#ifdef __cplusplus
}
#endif
