/*
 * Drives UvoProcessor with 960-frame interleaved buffers built from inputSample. Each processed
 * buffer is compared with the output that uvoencoder_control::encodeFrame predicts, delayed by
 * 1024 frames. Tests steer the encoder behind the processor through uvoencoder_control by setting
 * its reported channel count, fail plans and block output length. They read its call counters to
 * see when it encoded or bypassed, and when it created or destroyed objects. That control state is
 * global, so the fixture resets it before and after each test, and loops that build several
 * processors reset it on every pass. Other tests cover the chunk bounds of process and process2,
 * the idle and active state rules, start failures, session ownership and the bypass request.
 */
#include <UvoEncoderControl.h>
#include <UvoProcessor.h>
#include <audio_utils/primitives.h>
#include <gtest/gtest.h>
#include <platform/LogCapture.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace {

using android::UvoProcessor;
using uvoencoder_control::Call;

// Frames per process call; since 960 is below 1024, each call completes at most one encoder block.
constexpr size_t kFrames = 960;
// Frames between an input frame and its encoded output; the tests also use 1024 as the encoder's
// block length.
constexpr size_t kLatency = 1024;

// Input sample of stream frame `frame`, channel `channel`: distinct, and never -32768 so that
// the encoder's negation is exact.
int16_t inputSample(size_t frame, size_t channel) {
    // The modulo keeps the sum in 0..59999, so samples span -30000..29999; e.g. frame 0, channel 1
    // gives 3001 - 30000 = -26999.
    return static_cast<int16_t>(static_cast<int>((frame * 7 + channel * 3001) % 60000) - 30000);
}

// Converts sample by sample with memcpy_by_audio_format, so expected and actual buffers go through
// the same 16-bit to float mapping.
std::vector<float> toFloat(const std::vector<int16_t>& samples) {
    std::vector<float> out(samples.size());
    memcpy_by_audio_format(out.data(), AUDIO_FORMAT_PCM_FLOAT, samples.data(),
                           AUDIO_FORMAT_PCM_16_BIT, samples.size());
    return out;
}

// `frames` frames of the stream starting at frame `first`, as float.
std::vector<float> streamBuffer(size_t first, size_t frames, size_t channels) {
    // Interleaved: frame f's channels sit at indices f * channels up to f * channels + channels -
    // 1.
    std::vector<int16_t> samples(frames * channels);
    for (size_t f = 0; f < frames; ++f) {
        for (size_t c = 0; c < channels; ++c) samples[f * channels + c] = inputSample(first + f, c);
    }
    return toFloat(samples);
}

// What the stream's output frame `frame` must hold: the encoder's output of input frame
// frame - 1024 in the last two channels, zeros before; silence for the first 1024 frames.
std::vector<int16_t> expectedFrame(size_t frame, size_t channels, bool bypass = false) {
    std::vector<int16_t> out(channels, 0);
    if (frame < kLatency) return out;
    // Room for at most 8 channels; the tests use 2 to 6.
    int16_t in[8];
    for (size_t c = 0; c < channels; ++c) in[c] = inputSample(frame - kLatency, c);
    // Passing the same bypass flag the processor was given keeps the prediction matching a
    // bypassed encoder.
    uvoencoder_control::encodeFrame(in, static_cast<uint32_t>(channels), bypass, &out[channels - 2],
                                    &out[channels - 1]);
    return out;
}

// Concatenates expectedFrame for each frame and converts once, so the result lines up element by
// element with streamBuffer over the same range.
std::vector<float> expectedBuffer(size_t first, size_t frames, size_t channels,
                                  bool bypass = false) {
    std::vector<int16_t> samples;
    for (size_t f = 0; f < frames; ++f) {
        const auto frame = expectedFrame(first + f, channels, bypass);
        samples.insert(samples.end(), frame.begin(), frame.end());
    }
    return toFloat(samples);
}

class UvoProcessorTest : public ::testing::Test {
  protected:
    // The encoder control state is global; resetting on both sides keeps counters and fail plans
    // of one test from reaching the next.
    void SetUp() override { uvoencoder_control::reset(); }
    void TearDown() override { uvoencoder_control::reset(); }

    // process takes a byte count, not a frame count: 960 frames of 4 floats is 15360 bytes.
    bool processBuffer(UvoProcessor& processor, std::vector<float>& buffer) {
        return processor.process(buffer.data(), buffer.size() * sizeof(float),
                                 AUDIO_FORMAT_PCM_FLOAT);
    }
};

TEST_F(UvoProcessorTest, OutputIsTheEncoderOutputDelayedBy1024FramesInTheLastTwoChannels) {
    for (uint32_t channels : {4u, 2u, 6u}) {
        SCOPED_TRACE(channels);
        uvoencoder_control::reset();
        // Set before enable, which reads the encoder's channel count; the in and buffer channel
        // counts then follow it.
        uvoencoder_control::setReportedChannelCount(channels);
        UvoProcessor processor;
        ASSERT_TRUE(processor.enable());
        EXPECT_EQ(processor.getInChannels(), channels);
        EXPECT_EQ(processor.getBufChannels(), channels);
        // Six buffers cover 5760 frames; the encode count after buffer b is (b + 1) * 960 / 1024
        // rounded down, e.g. 1920 / 1024 = 1 after buffer 1 and 5760 / 1024 = 5 after buffer 5.
        for (size_t buffer = 0; buffer < 6; ++buffer) {
            auto samples = streamBuffer(buffer * kFrames, kFrames, channels);
            ASSERT_TRUE(processBuffer(processor, samples)) << buffer;
            EXPECT_EQ(samples, expectedBuffer(buffer * kFrames, kFrames, channels)) << buffer;
            // The encoder sees its first block only once 1024 frames have come in.
            EXPECT_EQ(uvoencoder_control::counters().encodeCalls,
                      static_cast<int64_t>((buffer + 1) * kFrames / 1024));
            // After every call, the frames held in the input ring plus the output ring total
            // exactly the 1024-frame delay.
            EXPECT_EQ(processor.getInRingFrames() + processor.getOutRingFrames(), kLatency);
        }
        // One processed count per 960-frame call.
        EXPECT_EQ(processor.getProcessedCount(), 6u);
    }
}

TEST_F(UvoProcessorTest, FirstBufferIsSilentEverywhere) {
    UvoProcessor processor;
    ASSERT_TRUE(processor.enable());
    auto samples = streamBuffer(0, kFrames, 4);
    ASSERT_TRUE(processBuffer(processor, samples));
    // 960 frames are fewer than the 1024-frame delay, so every channel, not only the encoded two,
    // comes out zero and no block reaches the encoder.
    EXPECT_EQ(samples, std::vector<float>(kFrames * 4, 0.0f));
    EXPECT_EQ(uvoencoder_control::counters().encodeCalls, 0);
}

TEST_F(UvoProcessorTest, ChunkBoundsAndFormats) {
    // Each row gives the expected result of process and the chunks counted by getProcessedCount.
    struct Row {
        const char* name;
        size_t frames;
        audio_format_t format;
        bool result;
        size_t processedChunks;
    };
    // Per these rows, process cuts a buffer into chunks of at most 960 frames and refuses a chunk
    // below 512; chunks before a refused one stay processed, so 1000 frames give false with one
    // chunk counted.
    const std::vector<Row> rows = {
        {"1000 frames: 960 then a 40-frame tail refused", 1000, AUDIO_FORMAT_PCM_FLOAT, false, 1},
        {"600 frames in one chunk", 600, AUDIO_FORMAT_PCM_FLOAT, true, 1},
        {"512 frames, the lower bound", 512, AUDIO_FORMAT_PCM_FLOAT, true, 1},
        {"511 frames", 511, AUDIO_FORMAT_PCM_FLOAT, false, 0},
        {"1920 frames in two chunks", 1920, AUDIO_FORMAT_PCM_FLOAT, true, 2},
        {"16-bit samples", 960, AUDIO_FORMAT_PCM_16_BIT, true, 1},
        {"a format without a sample size", 960, static_cast<audio_format_t>(0x7777), false, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        UvoProcessor processor;
        ASSERT_TRUE(processor.enable());
        // Room past the buffer is checked for writes that overrun it.
        std::vector<uint8_t> buffer(row.frames * 4 * 4 + 64, 0x5A);
        // Any format other than 16-bit, including the unknown 0x7777, is given 4 bytes a sample
        // here.
        const size_t sampleBytes = row.format == AUDIO_FORMAT_PCM_16_BIT ? 2 : 4;
        const size_t bytes = row.frames * 4 * sampleBytes;
        EXPECT_EQ(processor.process(buffer.data(), bytes, row.format), row.result);
        EXPECT_EQ(processor.getProcessedCount(), row.processedChunks);
        // Every byte from the end of the processed region to the end of the vector must still be
        // 0x5A; for 16-bit rows that covers half the buffer as well as the spare bytes.
        for (size_t i = bytes; i < buffer.size(); ++i) ASSERT_EQ(buffer[i], 0x5A) << i;
    }
}

TEST_F(UvoProcessorTest, Process2RefusesChunksOutsideTheBoundsWithoutTouchingOutput) {
    UvoProcessor processor;
    ASSERT_TRUE(processor.enable());
    // process2 takes a frame count; 1025, 511 and 0 lie outside 512..1024 and must leave out
    // untouched.
    for (size_t frames : {1025u, 511u, 0u}) {
        std::vector<float> in(1025 * 4, 0.25f), out(1025 * 4, 0.5f);
        EXPECT_FALSE(processor.process2(in.data(), out.data(), frames, AUDIO_FORMAT_PCM_FLOAT));
        EXPECT_EQ(out, std::vector<float>(1025 * 4, 0.5f));
    }
    std::vector<float> in(1024 * 4, 0.25f), out(1024 * 4, 0.5f);
    EXPECT_TRUE(processor.process2(in.data(), out.data(), 1024, AUDIO_FORMAT_PCM_FLOAT));
    EXPECT_EQ(processor.getOutRingFrames(), 1024u);  // the whole block went through at once
}

TEST_F(UvoProcessorTest, EmptyBufferAndIdleState) {
    platform::ScopedLogCapture logs;
    UvoProcessor processor;
    std::vector<float> buffer(kFrames * 4, 0.5f);
    // Before enable the processor is idle, so even a zero-byte call is refused and logged.
    EXPECT_FALSE(processor.process(buffer.data(), 0, AUDIO_FORMAT_PCM_FLOAT));
    EXPECT_TRUE(logs.contains("UvoProcessor", ANDROID_LOG_ERROR, "process(): Not in active state"));
    ASSERT_TRUE(processor.enable());
    // Once active, zero bytes is accepted as nothing to do.
    EXPECT_TRUE(processor.process(buffer.data(), 0, AUDIO_FORMAT_PCM_FLOAT));
    // enable works only from idle and disable only from active; a repeated call fails, and a
    // repeated disable logs both state values.
    EXPECT_FALSE(processor.enable());
    ASSERT_TRUE(processor.disable());
    EXPECT_FALSE(processor.disable());
    EXPECT_TRUE(
        logs.contains("UvoProcessor", ANDROID_LOG_ERROR, "Invalid state for disable(): 0 vs 0"));
    // After disable the buffer must pass through untouched.
    EXPECT_FALSE(processBuffer(processor, buffer));
    EXPECT_EQ(buffer, std::vector<float>(kFrames * 4, 0.5f));
}

TEST_F(UvoProcessorTest, LostAndShortBlocksBecomeSilenceAndTheDelayStays) {
    struct Row {
        const char* name;
        size_t failEncodeAt;  // index of the failing encode call, or SIZE_MAX
        size_t outputFrames;  // frames of each successful encode
    };
    // Rows either make encodes fail or shape how many frames each successful encode returns.
    const std::vector<Row> rows = {
        {"second encode fails", 1, 1024},     {"every encode fails", 0, 1024},
        {"short blocks", SIZE_MAX, 1000},     {"empty blocks", SIZE_MAX, 0},
        {"oversized blocks", SIZE_MAX, 2048},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        uvoencoder_control::reset();
        if (row.failEncodeAt != SIZE_MAX) {
            // The third argument counts failing calls: SIZE_MAX makes every encode from index 0
            // fail, 1 only the one at failEncodeAt.
            uvoencoder_control::setFailPlan(Call::kEncode, row.failEncodeAt,
                                            row.failEncodeAt == 0 ? SIZE_MAX : 1);
        }
        uvoencoder_control::setEncodeOutputFrames(row.outputFrames);
        UvoProcessor processor;
        ASSERT_TRUE(processor.enable());
        size_t failedBlocks = 0;
        // 40 buffers are 38400 frames, which complete 37 encoder blocks.
        for (size_t buffer = 0; buffer < 40; ++buffer) {
            const size_t first = buffer * kFrames;
            auto samples = streamBuffer(first, kFrames, 4);
            const int64_t encodesBefore = uvoencoder_control::counters().encodeCalls;
            const bool ok = processBuffer(processor, samples);
            const int64_t encodes = uvoencoder_control::counters().encodeCalls;
            const bool encodedNow = encodes > encodesBefore;
            // With 960-frame buffers at most one encode runs per call and its index is
            // encodesBefore; the call failed when that index is the failing one, or at any index
            // when every encode fails.
            const bool failedNow =
                encodedNow && row.failEncodeAt != SIZE_MAX &&
                static_cast<size_t>(encodesBefore) >= row.failEncodeAt &&
                (row.failEncodeAt == 0 || static_cast<size_t>(encodesBefore) == row.failEncodeAt);
            // process reports false exactly for the call whose encode failed.
            EXPECT_EQ(ok, !failedNow) << buffer;
            failedBlocks += failedNow;
            // The frames in flight stay exactly 1024 whatever the encoder did.
            ASSERT_EQ(processor.getInRingFrames() + processor.getOutRingFrames(), kLatency)
                << buffer;
            // The content of a refused buffer is not checked.
            if (!ok) continue;
            // Frame by frame: either the delayed encoder output, or silence where its block
            // was lost or short.
            for (size_t f = 0; f < kFrames; ++f) {
                const size_t frame = first + f;
                const auto expected = expectedFrame(frame, 4);
                std::vector<int16_t> got(4);
                memcpy_by_audio_format(got.data(), AUDIO_FORMAT_PCM_16_BIT, &samples[f * 4],
                                       AUDIO_FORMAT_PCM_FLOAT, 4);
                if (frame < kLatency) {
                    ASSERT_EQ(got, expected) << frame;
                    continue;
                }
                // Output frame f carries input frame f - 1024, which belongs to encoder block (f -
                // 1024) / 1024; e.g. frame 2100 is block 1, position 52.
                const size_t block = (frame - kLatency) / 1024;
                const size_t inBlock = (frame - kLatency) % 1024;
                const bool lost = row.failEncodeAt != SIZE_MAX &&
                                  (row.failEncodeAt == 0 || block == row.failEncodeAt);
                // Positions past what the encoder returned are zero; output beyond 1024 frames is
                // cut, so the 2048 row pads nothing and the 0 row pads everything.
                const bool padded = inBlock >= std::min<size_t>(row.outputFrames, 1024);
                ASSERT_EQ(got, (lost || padded) ? std::vector<int16_t>(4, 0) : expected) << frame;
            }
        }
        // The failing rows must have met at least one failed encode within 40 buffers.
        if (row.failEncodeAt != SIZE_MAX) {
            EXPECT_GT(failedBlocks, 0u);
        }
    }
}

TEST_F(UvoProcessorTest, StartFailuresLeaveNothingBehind) {
    // Each call of the start sequence is made to fail in turn.
    const std::vector<Call> failing = {Call::kCreateConfigurator, Call::kSetInitParams,
                                       Call::kSetConfiguration, Call::kGetSessionId, Call::kInit};
    for (Call call : failing) {
        SCOPED_TRACE(static_cast<int>(call));
        uvoencoder_control::reset();
        // Only the first call of that kind fails, so the second enable below succeeds.
        uvoencoder_control::setFailPlan(call, 0, 1);
        {
            UvoProcessor processor;
            EXPECT_FALSE(processor.enable());
            EXPECT_EQ(processor.getState(), UvoProcessor::kStateIdle);
            auto counters = uvoencoder_control::counters();
            // A failed enable destroys every encoder it created.
            EXPECT_EQ(counters.encodersCreated, counters.encodersDestroyed);
            // A failed start leaves no encoder for a bypass request to reach.
            EXPECT_TRUE(processor.setBypass(true));
            EXPECT_EQ(uvoencoder_control::counters().bypassCalls, 0);
            std::vector<float> buffer(kFrames * 4, 0.5f);
            // The processor is still idle, so process refuses and leaves the buffer as it was.
            EXPECT_FALSE(processBuffer(processor, buffer));
            EXPECT_EQ(buffer, std::vector<float>(kFrames * 4, 0.5f));
            // The next enable starts afresh and works.
            ASSERT_TRUE(processor.enable());
            EXPECT_TRUE(processBuffer(processor, buffer));
        }
        // After the processor is destroyed, encoders and configurators are balanced.
        auto counters = uvoencoder_control::counters();
        EXPECT_EQ(counters.encodersCreated, counters.encodersDestroyed);
        EXPECT_EQ(counters.configuratorsCreated, counters.configuratorsDestroyed);
    }
}

TEST_F(UvoProcessorTest, EncoderWithFewerThanTwoChannelsIsRefused) {
    // A reported count below 2 makes enable fail, and getInChannels keeps 4.
    uvoencoder_control::setReportedChannelCount(1);
    UvoProcessor processor;
    EXPECT_FALSE(processor.enable());
    EXPECT_EQ(processor.getState(), UvoProcessor::kStateIdle);
    EXPECT_EQ(processor.getInChannels(), 4u);
}

TEST_F(UvoProcessorTest, SessionIsOpenedOnlyWithoutAGivenIdAndClosedOnlyIfOpenedHere) {
    {
        UvoProcessor processor;
        // Without a given id the processor holds none until enable opens one; the encoder side
        // hands out 4242 here.
        EXPECT_EQ(processor.getUvoSessionId(), UvoProcessor::kNoSessionId);
        ASSERT_TRUE(processor.enable());
        EXPECT_EQ(processor.getUvoSessionId(), 4242u);
        EXPECT_EQ(uvoencoder_control::counters().lastInitParamsChannels, 4u);
        EXPECT_EQ(uvoencoder_control::counters().lastInitSessionId, 4242u);
        // Later starts reuse the session.
        ASSERT_TRUE(processor.disable());
        ASSERT_TRUE(processor.enable());
        // Only one configurator over two enables, because the session from the first start is
        // kept.
        EXPECT_EQ(uvoencoder_control::counters().configuratorsCreated, 1);
        // While a session is held, a new id is refused.
        EXPECT_FALSE(processor.setUvoSessionId(7));
        EXPECT_EQ(processor.getUvoSessionId(), 4242u);
    }
    auto counters = uvoencoder_control::counters();
    // Destruction closes the session it opened, once.
    EXPECT_EQ(counters.closeSessionCalls, 1);
    EXPECT_EQ(counters.lastClosedSessionId, 4242u);
    EXPECT_EQ(counters.configuratorsDestroyed, 1);

    uvoencoder_control::reset();
    {
        UvoProcessor processor;
        // With an id set before enable, the processor uses it, creates no configurator and closes
        // nothing on destruction.
        ASSERT_TRUE(processor.setUvoSessionId(1234));
        ASSERT_TRUE(processor.enable());
        EXPECT_EQ(uvoencoder_control::counters().lastInitSessionId, 1234u);
    }
    counters = uvoencoder_control::counters();
    EXPECT_EQ(counters.configuratorsCreated, 0);
    EXPECT_EQ(counters.closeSessionCalls, 0);
}

TEST_F(UvoProcessorTest, BypassRequestReachesTheEncoderAndDisableForgetsIt) {
    UvoProcessor processor;
    // A request made while idle is stored and only sent to the encoder at enable.
    ASSERT_TRUE(processor.setBypass(true));
    EXPECT_EQ(uvoencoder_control::counters().bypassCalls, 0);
    ASSERT_TRUE(processor.enable());
    EXPECT_EQ(uvoencoder_control::counters().bypassCalls, 1);
    EXPECT_TRUE(uvoencoder_control::counters().lastBypass);
    for (size_t buffer = 0; buffer < 3; ++buffer) {
        auto samples = streamBuffer(buffer * kFrames, kFrames, 4);
        ASSERT_TRUE(processBuffer(processor, samples));
        // Output matches encodeFrame's bypass variant, still delayed by 1024 frames.
        EXPECT_EQ(samples, expectedBuffer(buffer * kFrames, kFrames, 4, /*bypass=*/true));
    }
    ASSERT_TRUE(processor.disable());
    // disable clears the request, so the next enable sends no bypass call.
    EXPECT_FALSE(processor.isBypassRequested());
    ASSERT_TRUE(processor.enable());
    EXPECT_EQ(uvoencoder_control::counters().bypassCalls, 1);
}

}  // namespace
