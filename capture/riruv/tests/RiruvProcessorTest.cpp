/*
 * Tests RiruvProcessor against kawnsencoder_control. Its counters record encoder creation and
 * destruction, init channel counts, encode calls with their pointers, and release calls. The tests
 * expect each encoded float to come back halved. Each payload is followed by guard bytes that
 * expose any write past it. The cases cover direct and staged chunks, formats without a sample
 * size, encode and init failures, release bookkeeping and state checks.
 */
#include <KawnsEncoderControl.h>
#include <RiruvProcessor.h>
#include <gtest/gtest.h>
#include <platform/LogCapture.h>

#include <cstring>
#include <vector>

namespace {

using android::RiruvProcessor;
using kawnsencoder_control::Call;

// Any change to these trailing bytes means something wrote past the chunk.
constexpr uint8_t kGuard = 0xA5;
constexpr size_t kGuardBytes = 256;

// A buffer of `bytes` payload bytes (float samples 1, 2, 3, ... as far as they go) followed by
// guard bytes that nothing may touch.
std::vector<uint8_t> guardedBuffer(size_t bytes) {
    std::vector<uint8_t> buffer(bytes + kGuardBytes, kGuard);
    // Stops before a partial float, so the bytes of a trailing partial float keep the guard value;
    // for example, 6 bytes get one sample.
    for (size_t i = 0; i + sizeof(float) <= bytes; i += sizeof(float)) {
        const float sample = static_cast<float>(i / sizeof(float) + 1);
        std::memcpy(buffer.data() + i, &sample, sizeof(float));
    }
    return buffer;
}

float floatAt(const std::vector<uint8_t>& buffer, size_t index) {
    float sample;
    std::memcpy(&sample, buffer.data() + index * sizeof(float), sizeof(float));
    return sample;
}

void expectGuardsIntact(const std::vector<uint8_t>& buffer, size_t bytes) {
    for (size_t i = bytes; i < buffer.size(); ++i) ASSERT_EQ(buffer[i], kGuard) << "byte " << i;
}

class RiruvProcessorTest : public ::testing::Test {
  protected:
    void SetUp() override { kawnsencoder_control::reset(); }
    void TearDown() override { kawnsencoder_control::reset(); }
};

TEST_F(RiruvProcessorTest, A960FrameStereoBufferIsEncodedInPlaceAtItsStart) {
    RiruvProcessor processor;
    ASSERT_TRUE(processor.enable());
    EXPECT_EQ(kawnsencoder_control::counters().lastInitChannelCount, 2u);
    EXPECT_EQ(kawnsencoder_control::counters().lastInitBufferChannelCount, 2u);
    // 960 stereo float frames make 7680 bytes. That is at least one encoder block, so the encoder
    // must receive the buffer's own address as both in and out, not the staging block.
    const size_t bytes = 960 * 2 * sizeof(float);
    auto buffer = guardedBuffer(bytes);
    ASSERT_TRUE(processor.process(buffer.data(), bytes, AUDIO_FORMAT_PCM_FLOAT));
    const auto counters = kawnsencoder_control::counters();
    EXPECT_EQ(counters.encodeCalls, 1);
    EXPECT_EQ(counters.lastEncodeIn, buffer.data());
    EXPECT_EQ(counters.lastEncodeOut, buffer.data());
    for (size_t i = 0; i < 1920; ++i) ASSERT_EQ(floatAt(buffer, i), 0.5f * (i + 1)) << i;
    expectGuardsIntact(buffer, bytes);
    EXPECT_EQ(processor.getProcessedCount(), 1u);
}

TEST_F(RiruvProcessorTest, ChunksShorterThanTheEncoderBlockAreStagedAndNothingPastThemMoves) {
    struct Row {
        const char* name;
        size_t bytes;
        audio_format_t format;
        bool result;
        size_t encodes;
        size_t halvedFloats;  // leading floats that come back halved
    };
    // Per row: 1000 frames fail on the 40-frame tail after the first 960 are already encoded. 960
    // mono floats, read as 480 stereo frames, are refused before any encode. 1920 frames split
    // into two direct chunks.
    const std::vector<Row> rows = {
        {"600 frames of float", 600 * 8, AUDIO_FORMAT_PCM_FLOAT, true, 1, 1200},
        {"512 frames of float", 512 * 8, AUDIO_FORMAT_PCM_FLOAT, true, 1, 1024},
        {"1000 frames: 960 then a 40-frame tail", 1000 * 8, AUDIO_FORMAT_PCM_FLOAT, false, 1, 1920},
        {"mono 960 frames read as 480 stereo frames", 960 * 4, AUDIO_FORMAT_PCM_FLOAT, false, 0, 0},
        {"960 frames of 16-bit", 960 * 4, AUDIO_FORMAT_PCM_16_BIT, true, 1, 960},
        {"1920 frames in two chunks", 1920 * 8, AUDIO_FORMAT_PCM_FLOAT, true, 2, 3840},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        kawnsencoder_control::reset();
        RiruvProcessor processor;
        ASSERT_TRUE(processor.enable());
        auto buffer = guardedBuffer(row.bytes);
        const auto original = buffer;
        EXPECT_EQ(processor.process(buffer.data(), row.bytes, row.format), row.result);
        EXPECT_EQ(kawnsencoder_control::counters().encodeCalls, static_cast<int64_t>(row.encodes));
        // Only float payloads are checked sample by sample; the 16-bit row checks the encode count
        // and the guards.
        if (row.format == AUDIO_FORMAT_PCM_FLOAT) {
            for (size_t i = 0; i < row.bytes / sizeof(float); ++i) {
                const float expected =
                    i < row.halvedFloats ? 0.5f * floatAt(original, i) : floatAt(original, i);
                ASSERT_EQ(floatAt(buffer, i), expected) << i;
            }
        }
        expectGuardsIntact(buffer, row.bytes);
    }
}

TEST_F(RiruvProcessorTest, EmptyBuffersAndFormatsWithoutSampleSize) {
    platform::ScopedLogCapture logs;
    RiruvProcessor processor;
    std::vector<float> buffer(1920, 1.0f);
    // Before enable, even an empty buffer fails and logs the state error.
    EXPECT_FALSE(processor.process(buffer.data(), 0, AUDIO_FORMAT_PCM_FLOAT));
    EXPECT_TRUE(
        logs.contains("RiruvProcessor", ANDROID_LOG_ERROR, "process(): Not in active state"));
    ASSERT_TRUE(processor.enable());
    EXPECT_TRUE(processor.process(buffer.data(), 0, AUDIO_FORMAT_PCM_FLOAT));
    // Once active, a zero-byte call succeeds. A format without a sample size still fails, even at
    // zero bytes, because the format is checked before the size.
    EXPECT_FALSE(processor.process(buffer.data(), 0, static_cast<audio_format_t>(0x7777)));
    EXPECT_FALSE(processor.process(buffer.data(), 7680, static_cast<audio_format_t>(0x7777)));
    EXPECT_EQ(logs.count("RiruvProcessor", ANDROID_LOG_ERROR,
                         "process(): bytesPerSample is zero and formart is error"),
              2u);
    // Neither failure touched the buffer or called the encoder.
    EXPECT_EQ(buffer, std::vector<float>(1920, 1.0f));
    EXPECT_EQ(kawnsencoder_control::counters().encodeCalls, 0);
}

TEST_F(RiruvProcessorTest, EncodeFailureStopsTheBufferAndKeepsEarlierChunks) {
    // With this fail plan, the first 960-frame chunk is encoded, turning 2.0 into 1.0, and the
    // second fails. process returns false, the second half keeps 2.0, and one chunk is counted.
    kawnsencoder_control::setFailPlan(Call::kEncode, 1, 1);
    RiruvProcessor processor;
    ASSERT_TRUE(processor.enable());
    std::vector<float> buffer(3840, 2.0f);
    EXPECT_FALSE(processor.process(buffer.data(), buffer.size() * 4, AUDIO_FORMAT_PCM_FLOAT));
    for (size_t i = 0; i < 3840; ++i) ASSERT_EQ(buffer[i], i < 1920 ? 1.0f : 2.0f) << i;
    EXPECT_EQ(processor.getProcessedCount(), 1u);
    // The next buffer goes on normally.
    EXPECT_TRUE(processor.process(buffer.data(), 1920 * 4, AUDIO_FORMAT_PCM_FLOAT));
}

TEST_F(RiruvProcessorTest, ReleaseRunsOnceAfterTheLastEncoderIsGoneAndOnlyIfOneWasInitialised) {
    {
        // When init fails, enable returns false, the state stays idle and process refuses. The
        // discarded encoder is still destroyed, and no release runs because none was initialised.
        kawnsencoder_control::setFailPlan(Call::kInit, 0, 1);
        RiruvProcessor processor;
        EXPECT_FALSE(processor.enable());
        EXPECT_EQ(processor.getState(), RiruvProcessor::kStateIdle);
        std::vector<float> buffer(1920, 1.0f);
        EXPECT_FALSE(processor.process(buffer.data(), 7680, AUDIO_FORMAT_PCM_FLOAT));
        const auto counters = kawnsencoder_control::counters();
        EXPECT_EQ(counters.encodersCreated, counters.encodersDestroyed);
    }
    EXPECT_EQ(kawnsencoder_control::counters().releaseCalls, 0);

    kawnsencoder_control::reset();
    {
        RiruvProcessor processor;
        ASSERT_TRUE(processor.enable());
        ASSERT_TRUE(processor.disable());
        // Two encoders are made across the two enables. The destructor destroys the second and
        // then calls release once, with none alive.
        ASSERT_TRUE(processor.enable());  // destroyed while active
    }
    const auto counters = kawnsencoder_control::counters();
    EXPECT_EQ(counters.encodersCreated, 2);
    EXPECT_EQ(counters.encodersDestroyed, 2);
    EXPECT_EQ(counters.releaseCalls, 1);
    EXPECT_EQ(counters.liveEncodersAtRelease, 0);
}

TEST_F(RiruvProcessorTest, StateTransitions) {
    platform::ScopedLogCapture logs;
    RiruvProcessor processor;
    // Disabling from idle and enabling from active both fail with the exact Invalid state logs
    // shown.
    EXPECT_FALSE(processor.disable());
    EXPECT_TRUE(
        logs.contains("RiruvProcessor", ANDROID_LOG_ERROR, "Invalid state for disable(): 0 vs 0"));
    ASSERT_TRUE(processor.enable());
    EXPECT_FALSE(processor.enable());
    EXPECT_TRUE(
        logs.contains("RiruvProcessor", ANDROID_LOG_ERROR, "Invalid state for enable(): 1 vs 0"));
    // Disabling destroys the encoder that enable made.
    EXPECT_TRUE(processor.disable());
    EXPECT_EQ(kawnsencoder_control::counters().encodersDestroyed, 1);
}

}  // namespace
