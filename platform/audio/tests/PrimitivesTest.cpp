/*
 * Tests the sample-format converters and the format and channel helpers they rely on. A table of
 * byte rows runs each format pair through memcpy_by_audio_format twice: into a separate buffer
 * with guard bytes after it, and in place in one buffer. Round-trip tests convert every int16
 * value, and a sweep of 24-bit values, to float and back, expecting the exact bytes. Other tests
 * check that bad formats and null buffers leave the output untouched and log one error each, and
 * they pin sample sizes, channel counts and device bits.
 */
#include <audio_utils/primitives.h>
#include <gtest/gtest.h>
#include <platform/LogCapture.h>
#include <system/audio.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Copies the values' host-order bytes, the layout the converters read with memcpy, so rows can
// give expected output as plain numbers.
template <typename T>
Bytes bytesOf(std::initializer_list<T> values) {
    Bytes out(values.size() * sizeof(T));
    memcpy(out.data(), values.begin(), out.size());
    return out;
}
Bytes f32(std::initializer_list<float> v) {
    return bytesOf(v);
}
Bytes i16(std::initializer_list<int16_t> v) {
    return bytesOf(v);
}
Bytes i32(std::initializer_list<int32_t> v) {
    return bytesOf(v);
}
Bytes u8(std::initializer_list<uint8_t> v) {
    return bytesOf(v);
}
// Emits each value's low three bytes, lowest first, to match the packed 24-bit layout. Higher bits
// are dropped, so -1 becomes FF FF FF.
Bytes p24(std::initializer_list<int32_t> values) {
    Bytes out;
    for (int32_t v : values) {
        out.push_back(static_cast<uint8_t>(v));
        out.push_back(static_cast<uint8_t>(v >> 8));
        out.push_back(static_cast<uint8_t>(v >> 16));
    }
    return out;
}

// One int16 step as a float. Multiples such as 0.5 and 1.5 of it scale to exact halves, which test
// ties-to-even rounding.
constexpr float kLsb16 = 1.0f / 32768.0f;
constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
// Limits of a signed 24-bit sample, used for both Q8.23 and packed 24-bit rows.
constexpr int32_t kMax24 = 0x7FFFFF;
constexpr int32_t kMin24 = -0x800000;

// One conversion case, with the expected bytes in dst format and the input bytes in src format.
struct Row {
    const char* name;
    audio_format_t dst;
    Bytes expected;
    audio_format_t src;
    Bytes input;
};

TEST(PrimitivesTest, ConversionTableWithRoundingAndSaturation) {
    // Float rows check saturation: ±2.0, ±3.0, 5.0, -8.0 and infinities clamp to the target's
    // limits, and NaN gives 0. Float to Q8.23 stops at kMax24, so 1.0 gives 0x7FFFFF and not 1 <<
    // 23.
    const Row rows[] = {
        {"float->i16 scale, ties to even, saturation", AUDIO_FORMAT_PCM_16_BIT,
         i16({0, 16384, -16384, 32767, -32768, 0, 2, -2, 32767, -32768, 0, 32767, -32768, 1}),
         AUDIO_FORMAT_PCM_FLOAT,
         f32({0.0f, 0.5f, -0.5f, 1.0f, -1.0f, 0.5f * kLsb16, 1.5f * kLsb16, -1.5f * kLsb16, 2.0f,
              -2.0f, kNan, kInf, -kInf, 0.6f * kLsb16})},
        {"i16->float", AUDIO_FORMAT_PCM_FLOAT, f32({0.0f, -1.0f, 0.5f, 32767 * kLsb16}),
         AUDIO_FORMAT_PCM_16_BIT, i16({0, -32768, 16384, 32767})},
        {"float->i32 saturation", AUDIO_FORMAT_PCM_32_BIT,
         i32({0, 1 << 30, INT32_MAX, INT32_MIN, INT32_MAX, INT32_MIN, 0}), AUDIO_FORMAT_PCM_FLOAT,
         f32({0.0f, 0.5f, 1.0f, -1.0f, 3.0f, -3.0f, kNan})},
        {"i32->float", AUDIO_FORMAT_PCM_FLOAT, f32({-1.0f, 0.5f, 0.0f}), AUDIO_FORMAT_PCM_32_BIT,
         i32({INT32_MIN, 1 << 30, 0})},
        {"float->Q8.23 clamps to [-1, 1)", AUDIO_FORMAT_PCM_8_24_BIT,
         i32({0, 0x400000, kMax24, kMin24, kMax24, kMin24, 1}), AUDIO_FORMAT_PCM_FLOAT,
         f32({0.0f, 0.5f, 1.0f, -1.0f, 2.0f, -8.0f, 1.0f / 8388608.0f})},
        {"Q8.23->float keeps headroom", AUDIO_FORMAT_PCM_FLOAT, f32({1.0f, -2.0f, 0.25f}),
         AUDIO_FORMAT_PCM_8_24_BIT, i32({1 << 23, -(1 << 24), 1 << 21})},
        {"float->packed 24", AUDIO_FORMAT_PCM_24_BIT_PACKED,
         p24({0x400000, kMax24, kMin24, -1, kMax24}), AUDIO_FORMAT_PCM_FLOAT,
         f32({0.5f, 1.0f, -1.0f, -1.0f / 8388608.0f, 5.0f})},
        {"packed 24->float sign-extends", AUDIO_FORMAT_PCM_FLOAT, f32({-1.0f, 0.5f, -0.5f}),
         AUDIO_FORMAT_PCM_24_BIT_PACKED, p24({kMin24, 0x400000, -0x400000})},
        {"i32->i16 drops low bits", AUDIO_FORMAT_PCM_16_BIT, i16({32767, 1, -1, -32768}),
         AUDIO_FORMAT_PCM_32_BIT, i32({INT32_MAX, 0x1FFFF, -1, INT32_MIN})},
        {"i16->i32", AUDIO_FORMAT_PCM_32_BIT, i32({65536, INT32_MIN}), AUDIO_FORMAT_PCM_16_BIT,
         i16({1, -32768})},
        {"Q8.23->i16 saturates headroom", AUDIO_FORMAT_PCM_16_BIT, i16({32767, -32768, 1}),
         AUDIO_FORMAT_PCM_8_24_BIT, i32({1 << 24, -(1 << 24), 0x100})},
        {"Q8.23->i32 saturates headroom", AUDIO_FORMAT_PCM_32_BIT, i32({INT32_MAX, 0x100}),
         AUDIO_FORMAT_PCM_8_24_BIT, i32({1 << 24, 1})},
        {"Q8.23->packed 24 saturates", AUDIO_FORMAT_PCM_24_BIT_PACKED, p24({kMax24, 5}),
         AUDIO_FORMAT_PCM_8_24_BIT, i32({1 << 24, 5})},
        {"packed 24->i16", AUDIO_FORMAT_PCM_16_BIT, i16({-32768, 0x4000}),
         AUDIO_FORMAT_PCM_24_BIT_PACKED, p24({kMin24, 0x400000})},
        {"i16->packed 24", AUDIO_FORMAT_PCM_24_BIT_PACKED, p24({256, kMin24}),
         AUDIO_FORMAT_PCM_16_BIT, i16({1, -32768})},
        {"u8->i16", AUDIO_FORMAT_PCM_16_BIT, i16({0, -32768, 32512}), AUDIO_FORMAT_PCM_8_BIT,
         u8({0x80, 0x00, 0xFF})},
        {"i16->u8", AUDIO_FORMAT_PCM_8_BIT, u8({0x80, 0x00, 0xFF}), AUDIO_FORMAT_PCM_16_BIT,
         i16({0, -32768, 32767})},
        {"same format is a copy", AUDIO_FORMAT_PCM_24_BIT_PACKED, p24({1, 2, 3}),
         AUDIO_FORMAT_PCM_24_BIT_PACKED, p24({1, 2, 3})},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The sample count comes from the source size. The assert catches a row whose two byte
        // lists disagree on that count.
        const size_t count = row.input.size() / audio_bytes_per_sample(row.src);
        ASSERT_EQ(count * audio_bytes_per_sample(row.dst), row.expected.size());
        Bytes out(row.expected.size() + 4, 0xAB);  // guard bytes after the samples
        memcpy_by_audio_format(out.data(), row.dst, row.input.data(), row.src, count);
        EXPECT_EQ(Bytes(out.begin(), out.begin() + row.expected.size()), row.expected);
        // Guard bytes still 0xAB prove nothing was written past count samples.
        EXPECT_EQ(Bytes(out.end() - 4, out.end()), Bytes(4, 0xAB)) << "wrote past the samples";

        // The same conversion in place: a buffer that holds the larger of the two forms.
        Bytes inPlace(std::max(row.input.size(), row.expected.size()));
        // The buffer holds the larger of the two forms, so a growing pair such as i16 to i32 has
        // room past the input's end.
        memcpy(inPlace.data(), row.input.data(), row.input.size());
        // One pointer as both dst and src exercises the backward walk for growing pairs and the
        // same-format copy's handling of dst == src.
        memcpy_by_audio_format(inPlace.data(), row.dst, inPlace.data(), row.src, count);
        EXPECT_EQ(Bytes(inPlace.begin(), inPlace.begin() + row.expected.size()), row.expected)
            << "in place";
    }
}

TEST(PrimitivesTest, RoundTripsThroughFloatAreExact) {
    std::vector<int16_t> all(65536);
    // All 65536 int16 values, in order from -32768 upward.
    for (size_t i = 0; i < all.size(); ++i) all[i] = static_cast<int16_t>(i - 32768);
    std::vector<float> asFloat(all.size());
    std::vector<int16_t> back(all.size());
    memcpy_to_float_from_i16(asFloat.data(), all.data(), all.size());
    memcpy_to_i16_from_float(back.data(), asFloat.data(), asFloat.size());
    // Each int16 divided by 32768 is exact in float, so rounding back must give every value
    // unchanged.
    EXPECT_EQ(back, all);

    std::vector<int32_t> values;
    // Steps of 997 from kMin24 sample the 24-bit range. kMax24 is appended because the steps do
    // not land on it.
    for (int32_t v = kMin24; v <= kMax24; v += 997) values.push_back(v);
    values.push_back(kMax24);
    // Starts empty; each value is packed and appended in turn.
    Bytes packed = p24({});
    for (int32_t v : values) {
        Bytes one = p24({v});
        packed.insert(packed.end(), one.begin(), one.end());
    }
    std::vector<float> floats(values.size());
    Bytes packedBack(packed.size());
    memcpy_to_float_from_p24(floats.data(), packed.data(), values.size());
    memcpy_to_p24_from_float(packedBack.data(), floats.data(), values.size());
    // Each 24-bit value is exact in float too, so the packed bytes must come back identical.
    EXPECT_EQ(packedBack, packed);
}

TEST(PrimitivesTest, UnsupportedOrNullInputWritesNothingAndSaysSo) {
    // Captures error-level log lines so the count below can confirm each rejection logged one
    // line.
    platform::ScopedLogCapture capture(ANDROID_LOG_ERROR);
    Bytes out(8, 0x5A);
    const Bytes in = i16({1, 2, 3, 4});
    // Six rejected calls follow: a compressed target, an invalid source, same-format AAC, null
    // dst, null src, and both null with count 0. The last returns before any check, which is why
    // five errors are expected.
    memcpy_by_audio_format(out.data(), AUDIO_FORMAT_MP3, in.data(), AUDIO_FORMAT_PCM_16_BIT, 4);
    memcpy_by_audio_format(out.data(), AUDIO_FORMAT_PCM_16_BIT, in.data(), AUDIO_FORMAT_INVALID, 4);
    memcpy_by_audio_format(out.data(), AUDIO_FORMAT_AAC, in.data(), AUDIO_FORMAT_AAC, 4);
    memcpy_by_audio_format(nullptr, AUDIO_FORMAT_PCM_16_BIT, in.data(), AUDIO_FORMAT_PCM_FLOAT, 4);
    memcpy_by_audio_format(out.data(), AUDIO_FORMAT_PCM_16_BIT, nullptr, AUDIO_FORMAT_PCM_FLOAT, 4);
    memcpy_by_audio_format(nullptr, AUDIO_FORMAT_PCM_16_BIT, nullptr, AUDIO_FORMAT_PCM_FLOAT, 0);
    // Every rejected call left the output bytes untouched.
    EXPECT_EQ(out, Bytes(8, 0x5A));
    EXPECT_EQ(capture.count("", ANDROID_LOG_ERROR, "memcpy_by_audio_format"), 5u);

    EXPECT_TRUE(audio_format_conversion_supported(AUDIO_FORMAT_PCM_16_BIT, AUDIO_FORMAT_PCM_FLOAT));
    EXPECT_TRUE(audio_format_conversion_supported(AUDIO_FORMAT_IEC61937, AUDIO_FORMAT_IEC61937));
    // IEC61937 has a 2-byte sample size, so it copies to itself, yet no PCM format converts from
    // it.
    EXPECT_FALSE(audio_format_conversion_supported(AUDIO_FORMAT_PCM_16_BIT, AUDIO_FORMAT_IEC61937));
}

TEST(AudioTypesTest, SampleSizesAndChannelCounts) {
    struct FormatRow {
        audio_format_t format;
        size_t bytes;
    };
    // The six PCM layouts and IEC61937 have a size. MP3, invalid and default report 0, which the
    // copy path treats as unsupported.
    for (const FormatRow& row : {FormatRow{AUDIO_FORMAT_PCM_16_BIT, 2},
                                 {AUDIO_FORMAT_PCM_8_BIT, 1},
                                 {AUDIO_FORMAT_PCM_32_BIT, 4},
                                 {AUDIO_FORMAT_PCM_8_24_BIT, 4},
                                 {AUDIO_FORMAT_PCM_FLOAT, 4},
                                 {AUDIO_FORMAT_PCM_24_BIT_PACKED, 3},
                                 {AUDIO_FORMAT_IEC61937, 2},
                                 {AUDIO_FORMAT_MP3, 0},
                                 {AUDIO_FORMAT_INVALID, 0},
                                 {AUDIO_FORMAT_DEFAULT, 0}}) {
        EXPECT_EQ(audio_bytes_per_sample(row.format), row.bytes) << std::hex << row.format;
    }

    struct MaskRow {
        audio_channel_mask_t mask;
        uint32_t outCount;
        int inCount;  // -1: an output-only mask, meaningless as an input mask
    };
    // inCount -1 marks output-only masks, which are checked only as outputs. An index mask counts
    // its set bits, so HDR | 0xF gives 4 either way.
    const MaskRow masks[] = {
        {AUDIO_CHANNEL_OUT_MONO, 1, -1},
        {AUDIO_CHANNEL_OUT_STEREO, 2, -1},
        {AUDIO_CHANNEL_OUT_5POINT1, 6, -1},
        {AUDIO_CHANNEL_OUT_7POINT1, 8, -1},
        {AUDIO_CHANNEL_OUT_7POINT1POINT4, 12, -1},
        {AUDIO_CHANNEL_IN_STEREO, 2, 2},
        {AUDIO_CHANNEL_IN_MONO, 1, 1},
        {AUDIO_CHANNEL_INDEX_HDR | 0xF, 4, 4},
        {AUDIO_CHANNEL_INVALID, 0, 0},
        {AUDIO_CHANNEL_NONE, 0, 0},
    };
    for (const MaskRow& row : masks) {
        EXPECT_EQ(audio_channel_count_from_out_mask(row.mask), row.outCount)
            << std::hex << row.mask;
        if (row.inCount >= 0) {
            EXPECT_EQ(audio_channel_count_from_in_mask(row.mask), uint32_t(row.inCount))
                << std::hex << row.mask;
        }
    }
    // Building an output mask from a count must give back that count, for 1 through 8 channels.
    for (uint32_t n = 1; n <= 8; ++n) {
        EXPECT_EQ(audio_channel_count_from_out_mask(audio_channel_out_mask_from_count(n)), n);
    }
    // Exact values of the 5.1 and 7.1 masks pinned here, so a change in those constants fails this
    // test.
    EXPECT_EQ(AUDIO_CHANNEL_OUT_5POINT1, 0x3Fu);
    EXPECT_EQ(AUDIO_CHANNEL_OUT_7POINT1, 0x63Fu);
    EXPECT_TRUE(audio_is_output_device(AUDIO_DEVICE_OUT_SPEAKER));
    EXPECT_FALSE(audio_is_output_device(AUDIO_DEVICE_IN_BUILTIN_MIC));
    EXPECT_TRUE(audio_is_input_device(AUDIO_DEVICE_IN_BUILTIN_MIC));
    // Input devices carry bit 31, so the built-in microphone is 0x80000004, the value the AIDL
    // tests also expect.
    EXPECT_EQ(AUDIO_DEVICE_IN_BUILTIN_MIC, 0x80000004u);
}

}  // namespace
