// Sample conversions: one reader and one writer per format, combined for each pair.
#include <audio_utils/primitives.h>
#include <log/log.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>

#undef LOG_TAG
#define LOG_TAG "audio_utils_primitives"

namespace {

// Scales, rounds to nearest (ties to even, the default rounding mode) and saturates; NaN gives 0.
int64_t roundClamp(float f, double scale, int64_t lo, int64_t hi) {
    // NaN fails both comparisons below, so it must be caught first. Infinities pass through and
    // saturate.
    if (std::isnan(f)) return 0;
    // Example for int16: 1.5/32768 scales to 1.5, which llrint rounds to 2, while 0.5/32768 gives
    // 0.5 and rounds to the even 0.
    const double scaled = static_cast<double>(f) * scale;
    // Saturating before llrint keeps out-of-range values, infinities included, away from it. For
    // int32, 1.0f scales to 2147483648, which is >= hi and gives INT32_MAX.
    if (scaled >= static_cast<double>(hi)) return hi;
    if (scaled <= static_cast<double>(lo)) return lo;
    return std::llrint(scaled);
}

template <typename T>
T load(const uint8_t* p) {
    // Going through memcpy lets a sample sit at any byte offset, as it does at i * kBytes inside
    // convert.
    T value;
    memcpy(&value, p, sizeof(T));
    return value;
}
template <typename T>
void store(uint8_t* p, T value) {
    memcpy(p, &value, sizeof(T));
}

// Integer samples meet as int64 with int32 full scale, so Q8.23's headroom survives.
struct U8 {
    // Unsigned 8-bit samples with 0x80 as zero.
    static constexpr size_t kBytes = 1;
    // Subtracting 0x80 makes the sample signed, and << 24 moves it to int32 full scale: 0xFF gives
    // 127 << 24 and 0x00 gives -128 << 24.
    static int64_t readFixed(const uint8_t* p) { return (int64_t{*p} - 0x80) << 24; }
    static float readFloat(const uint8_t* p) { return (int{*p} - 0x80) * (1.0f / 128.0f); }
    // >> 24 floors away the low bits before clamping and re-biasing. int16 32767 arrives as 32767
    // << 16, shifts to 127 and stores 0xFF.
    static void writeFixed(uint8_t* p, int64_t v) {
        *p = static_cast<uint8_t>(std::clamp<int64_t>(v >> 24, -128, 127) + 0x80);
    }
    // Float 1.0 scales to 128, saturates to 127 and stores 0xFF; -1.0 stores 0x00.
    static void writeFloat(uint8_t* p, float f) {
        *p = static_cast<uint8_t>(roundClamp(f, 128.0, -128, 127) + 0x80);
    }
};

struct I16 {
    static constexpr size_t kBytes = 2;
    // << 16 moves int16 to int32 full scale, so 1 becomes 65536.
    static int64_t readFixed(const uint8_t* p) { return int64_t{load<int16_t>(p)} << 16; }
    static float readFloat(const uint8_t* p) { return load<int16_t>(p) * (1.0f / 32768.0f); }
    // The arithmetic shift floors, so int32 0x1FFFF becomes 1 and -1 stays -1. The clamp matters
    // for Q8.23 input, whose headroom can exceed int32.
    static void writeFixed(uint8_t* p, int64_t v) {
        store(p, static_cast<int16_t>(std::clamp<int64_t>(v >> 16, INT16_MIN, INT16_MAX)));
    }
    static void writeFloat(uint8_t* p, float f) {
        store(p, static_cast<int16_t>(roundClamp(f, 32768.0, INT16_MIN, INT16_MAX)));
    }
};

struct I32 {
    static constexpr size_t kBytes = 4;
    // Already at full scale, so no shift is needed.
    static int64_t readFixed(const uint8_t* p) { return load<int32_t>(p); }
    static float readFloat(const uint8_t* p) {
        // The product is exact in double, so rounding happens only once, at the cast to float.
        return static_cast<float>(load<int32_t>(p) * (1.0 / 2147483648.0));
    }
    // Saturates values beyond int32: Q8.23 1 << 24 arrives as 1 << 32 and stores INT32_MAX.
    static void writeFixed(uint8_t* p, int64_t v) {
        store(p, static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)));
    }
    static void writeFloat(uint8_t* p, float f) {
        store(p, static_cast<int32_t>(roundClamp(f, 2147483648.0, INT32_MIN, INT32_MAX)));
    }
};

// Range of a signed 24-bit sample, [-8388608, 8388607].
constexpr int64_t kMin24 = -(int64_t{1} << 23);
constexpr int64_t kMax24 = (int64_t{1} << 23) - 1;

struct Q8_23 {
    static constexpr size_t kBytes = 4;
    // 1 << 23 stands for 1.0, and << 8 maps it to 1 << 31. That is past int32, and int64 keeps the
    // excess instead of wrapping it.
    static int64_t readFixed(const uint8_t* p) { return int64_t{load<int32_t>(p)} << 8; }
    static float readFloat(const uint8_t* p) { return load<int32_t>(p) * (1.0f / 8388608.0f); }
    static void writeFixed(uint8_t* p, int64_t v) {
        store(p, static_cast<int32_t>(std::clamp<int64_t>(v >> 8, INT32_MIN, INT32_MAX)));
    }
    // Float input is clamped to 24 bits, unlike fixed input: float 2.0 stores kMax24, keeping the
    // result within [-1, 1).
    static void writeFloat(uint8_t* p, float f) {
        store(p, static_cast<int32_t>(roundClamp(f, 8388608.0, kMin24, kMax24)));
    }
};

struct P24 {
    static constexpr size_t kBytes = 3;
    static int32_t raw(const uint8_t* p) {
        // Little-endian, p[0] lowest. Bytes 00 00 80 give 0x800000, which the next line turns into
        // -8388608.
        const uint32_t u = uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16);
        return static_cast<int32_t>(u << 8) >> 8;  // sign-extend bit 23
    }
    // Stores the low three bytes of v's two's-complement form. Both writers clamp v to 24 bits
    // first.
    static void put(uint8_t* p, int64_t v) {
        const auto u = static_cast<uint32_t>(v);
        p[0] = static_cast<uint8_t>(u);
        p[1] = static_cast<uint8_t>(u >> 8);
        p[2] = static_cast<uint8_t>(u >> 16);
    }
    // << 8 moves the 24-bit value to int32 full scale, the same scale as the other integer
    // readers.
    static int64_t readFixed(const uint8_t* p) { return int64_t{raw(p)} << 8; }
    static float readFloat(const uint8_t* p) { return raw(p) * (1.0f / 8388608.0f); }
    static void writeFixed(uint8_t* p, int64_t v) {
        put(p, std::clamp<int64_t>(v >> 8, kMin24, kMax24));
    }
    static void writeFloat(uint8_t* p, float f) {
        put(p, roundClamp(f, 8388608.0, kMin24, kMax24));
    }
};

// Float has no fixed-point reader or writer, so convert takes the float path whenever either side
// is F32.
struct F32 {
    static constexpr size_t kBytes = 4;
    static float readFloat(const uint8_t* p) { return load<float>(p); }
    static void writeFloat(uint8_t* p, float f) { store(p, f); }
};

// Converts one sample at a time, reading it whole before writing, so dst == src works; a growing
// conversion walks backwards so that no sample is overwritten before it is read.
template <typename Dst, typename Src>
void convert(void* dstVoid, const void* srcVoid, size_t count) {
    auto* dst = static_cast<uint8_t*>(dstVoid);
    const auto* src = static_cast<const uint8_t*>(srcVoid);
    // one() reads sample i into a temporary before writing, so a buffer aliased as both src and
    // dst is read before it is overwritten.
    auto one = [&](size_t i) {
        const uint8_t* in = src + i * Src::kBytes;
        uint8_t* out = dst + i * Dst::kBytes;
        // Two float branches are needed because the fixed-point call must be discarded by if
        // constexpr whenever either side is F32, which lacks readFixed and writeFixed.
        if constexpr (std::is_same_v<Src, F32>) {
            Dst::writeFloat(out, Src::readFloat(in));
        } else if constexpr (std::is_same_v<Dst, F32>) {
            Dst::writeFloat(out, Src::readFloat(in));
        } else {
            Dst::writeFixed(out, Src::readFixed(in));
        }
    };
    // Growing example, I16 to I32 in place with count 2: sample 1 is read from bytes 2..3 and
    // written to 4..7 before sample 0 is read. When shrinking or keeping size, output i ends by
    // the start of input i+1, so forward order is enough.
    if (Dst::kBytes > Src::kBytes) {
        for (size_t i = count; i-- > 0;) one(i);
    } else {
        for (size_t i = 0; i < count; ++i) one(i);
    }
}

using ConvertFn = void (*)(void*, const void*, size_t);

template <typename Dst>
ConvertFn pickSource(audio_format_t src) {
    // The format names the Src layout. Any format outside the six PCM layouts has no reader and
    // yields nullptr.
    switch (src) {
        case AUDIO_FORMAT_PCM_16_BIT:
            return &convert<Dst, I16>;
        case AUDIO_FORMAT_PCM_8_BIT:
            return &convert<Dst, U8>;
        case AUDIO_FORMAT_PCM_32_BIT:
            return &convert<Dst, I32>;
        case AUDIO_FORMAT_PCM_8_24_BIT:
            return &convert<Dst, Q8_23>;
        case AUDIO_FORMAT_PCM_FLOAT:
            return &convert<Dst, F32>;
        case AUDIO_FORMAT_PCM_24_BIT_PACKED:
            return &convert<Dst, P24>;
        default:
            return nullptr;
    }
}

// The outer switch picks Dst and pickSource picks Src, giving all 36 pairs. Same-format pairs are
// copied with memmove before dispatch reaches here.
ConvertFn pick(audio_format_t dst, audio_format_t src) {
    switch (dst) {
        case AUDIO_FORMAT_PCM_16_BIT:
            return pickSource<I16>(src);
        case AUDIO_FORMAT_PCM_8_BIT:
            return pickSource<U8>(src);
        case AUDIO_FORMAT_PCM_32_BIT:
            return pickSource<I32>(src);
        case AUDIO_FORMAT_PCM_8_24_BIT:
            return pickSource<Q8_23>(src);
        case AUDIO_FORMAT_PCM_FLOAT:
            return pickSource<F32>(src);
        case AUDIO_FORMAT_PCM_24_BIT_PACKED:
            return pickSource<P24>(src);
        default:
            return nullptr;
    }
}

}  // namespace

extern "C" {

int audio_format_conversion_supported(audio_format_t dst_format, audio_format_t src_format) {
    // Equal formats need only a known sample size, since they are copied byte for byte. A non-PCM
    // format with a size therefore copies to itself but converts to nothing.
    if (dst_format == src_format) return audio_bytes_per_sample(dst_format) != 0;
    return pick(dst_format, src_format) != nullptr;
}

void memcpy_by_audio_format(void* dst, audio_format_t dst_format, const void* src,
                            audio_format_t src_format, size_t count) {
    // A zero count returns before the null check, so null buffers with no samples pass silently.
    if (count == 0) return;
    if (dst == nullptr || src == nullptr) {
        ALOGE("%s: null buffer for %zu samples", __func__, count);
        return;
    }
    if (dst_format == src_format) {
        const size_t bytes = audio_bytes_per_sample(dst_format);
        // Rejects formats with no known sample size and counts whose byte total would overflow
        // size_t.
        if (bytes == 0 || count > SIZE_MAX / bytes) {
            ALOGE("%s: cannot copy %zu samples of format %#x", __func__, count, dst_format);
            return;
        }
        // memmove tolerates overlapping buffers, and identical pointers need no copy.
        if (dst != src) memmove(dst, src, count * bytes);
        return;
    }
    ConvertFn fn = pick(dst_format, src_format);
    if (fn == nullptr) {
        ALOGE("%s: no conversion from format %#x to %#x", __func__, src_format, dst_format);
        return;
    }
    // fn is convert<Dst, Src>, which also handles dst == src.
    fn(dst, src, count);
}

// The typed entry points call convert directly, without the null, count and format checks of
// memcpy_by_audio_format.
void memcpy_to_i16_from_float(int16_t* d, const float* s, size_t n) {
    convert<I16, F32>(d, s, n);
}
void memcpy_to_float_from_i16(float* d, const int16_t* s, size_t n) {
    convert<F32, I16>(d, s, n);
}
void memcpy_to_i32_from_float(int32_t* d, const float* s, size_t n) {
    convert<I32, F32>(d, s, n);
}
void memcpy_to_float_from_i32(float* d, const int32_t* s, size_t n) {
    convert<F32, I32>(d, s, n);
}
void memcpy_to_p24_from_float(uint8_t* d, const float* s, size_t n) {
    convert<P24, F32>(d, s, n);
}
void memcpy_to_float_from_p24(float* d, const uint8_t* s, size_t n) {
    convert<F32, P24>(d, s, n);
}
void memcpy_to_q8_23_from_float_with_clamp(int32_t* d, const float* s, size_t n) {
    convert<Q8_23, F32>(d, s, n);
}
void memcpy_to_float_from_q8_23(float* d, const int32_t* s, size_t n) {
    convert<F32, Q8_23>(d, s, n);
}
void memcpy_to_i16_from_i32(int16_t* d, const int32_t* s, size_t n) {
    convert<I16, I32>(d, s, n);
}
void memcpy_to_i32_from_i16(int32_t* d, const int16_t* s, size_t n) {
    convert<I32, I16>(d, s, n);
}
void memcpy_to_i16_from_p24(int16_t* d, const uint8_t* s, size_t n) {
    convert<I16, P24>(d, s, n);
}
void memcpy_to_p24_from_i16(uint8_t* d, const int16_t* s, size_t n) {
    convert<P24, I16>(d, s, n);
}
void memcpy_to_i16_from_q8_23(int16_t* d, const int32_t* s, size_t n) {
    convert<I16, Q8_23>(d, s, n);
}
void memcpy_to_q8_23_from_i16(int32_t* d, const int16_t* s, size_t n) {
    convert<Q8_23, I16>(d, s, n);
}
void memcpy_to_i16_from_u8(int16_t* d, const uint8_t* s, size_t n) {
    convert<I16, U8>(d, s, n);
}
void memcpy_to_u8_from_i16(uint8_t* d, const int16_t* s, size_t n) {
    convert<U8, I16>(d, s, n);
}

// Rounds and saturates as the format writers do: NaN gives 0 and ties go to even.
int16_t clamp16_from_float(float f) {
    return static_cast<int16_t>(roundClamp(f, 32768.0, INT16_MIN, INT16_MAX));
}
int32_t clamp32_from_float(float f) {
    return static_cast<int32_t>(roundClamp(f, 2147483648.0, INT32_MIN, INT32_MAX));
}
// Returns a 24-bit value, in [-8388608, 8388607], inside an int32.
int32_t clamp24_from_float(float f) {
    return static_cast<int32_t>(roundClamp(f, 8388608.0, kMin24, kMax24));
}

}  // extern "C"
