/*
 * Drives UvoPreProcessingContext directly through a four-channel ContextTest fixture that resets
 * the encoder control, checking its sample-rate and frame-count gate, its device-based bypass,
 * enable and disable after a failed init, and the session-id parameter. Records are built with
 * paramRecord and textValue, and replies are read as 32-bit words with int32At. Each getParams
 * reply is expected to be 20 bytes, with the session id in the word at offset 16 and -1 meaning no
 * session. Table-driven tests use SCOPED_TRACE so that a failure names its row.
 */
#include <CaptureFixtures.h>
#include <UvoEncoderControl.h>
#include <UvoPreProcessingContext.h>
#include <aidl/android/media/audio/common/AudioDeviceDescription.h>
#include <gtest/gtest.h>
#include <platform/LogCapture.h>

#include <vector>

namespace {

using ::aidl::android::hardware::audio::effect::RetCode;
using ::aidl::android::hardware::audio::effect::UvoPreProcessingContext;
using ::aidl::android::media::audio::common::AudioDeviceDescription;
using ::aidl::android::media::audio::common::AudioDeviceType;
using capture_test::int32At;
using capture_test::makeCommon;
using capture_test::paramRecord;
using capture_test::textValue;

constexpr int32_t kSessionParam = 111111;

using UvoContextTest =
    capture_test::ContextTest<UvoPreProcessingContext, 4, uvoencoder_control::reset>;

// Only 48000 Hz with 960 frames is processed. Every other row must leave the buffer as filled,
// keep the processed count at zero and log the skip line once per process call, which gives 2 for
// the two passes.
TEST_F(UvoContextTest, GateLeavesOtherRatesAndFrameCountsUntouched) {
    struct Row {
        int32_t sampleRate;
        int64_t frameCount;
        bool processed;
    };
    for (const Row& row : std::vector<Row>{
             {44100, 960, false}, {48000, 480, false}, {16000, 960, false}, {48000, 960, true}}) {
        SCOPED_TRACE(::testing::Message() << row.sampleRate << " Hz, " << row.frameCount);
        platform::ScopedLogCapture logs;
        auto context = makeContext(row.sampleRate, row.frameCount);
        ASSERT_EQ(context->enable(), RetCode::SUCCESS);
        std::vector<float> buffer(960 * 4, 0.25f);
        for (int pass = 0; pass < 2; ++pass) {
            // The size is in bytes: 960 * 4 = 3840 floats of 4 bytes each, so 15360.
            EXPECT_TRUE(context->process(buffer.data(), buffer.size() * 4, AUDIO_FORMAT_PCM_FLOAT));
        }
        // The comparison is true when the buffer is untouched, so it must equal the opposite of
        // processed.
        EXPECT_EQ(buffer == std::vector<float>(960 * 4, 0.25f), !row.processed);
        EXPECT_EQ(context->getProcessor()->getProcessedCount(), row.processed ? 2u : 0u);
        const std::string line = "Skip processing, unsupported sample rate or frame size: " +
                                 std::to_string(row.sampleRate) + ", " +
                                 std::to_string(row.frameCount);
        EXPECT_EQ(logs.count("UvoPreProcessingContext", ANDROID_LOG_ERROR, line),
                  row.processed ? 0u : 2u);
    }
}

// Only the first device decides. A back microphone first means no bypass, any other first device
// means bypass, and an empty list also means no bypass.
TEST_F(UvoContextTest, BypassFollowsOnlyTheFirstDevice) {
    const auto device = [](AudioDeviceType type) {
        AudioDeviceDescription description;
        description.type = type;
        return description;
    };
    struct Row {
        const char* name;
        std::vector<AudioDeviceDescription> devices;
        bool bypass;
    };
    const std::vector<Row> rows = {
        {"no device", {}, false},
        {"back microphone", {device(AudioDeviceType::IN_MICROPHONE_BACK)}, false},
        {"microphone, then back microphone",
         {device(AudioDeviceType::IN_MICROPHONE), device(AudioDeviceType::IN_MICROPHONE_BACK)},
         true},
        {"back microphone, then microphone",
         {device(AudioDeviceType::IN_MICROPHONE_BACK), device(AudioDeviceType::IN_MICROPHONE)},
         false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Reset on each row so that lastBypass reflects only this row's context and not a previous
        // one.
        uvoencoder_control::reset();
        auto context = makeContext();
        ASSERT_EQ(context->setOutputDevice(row.devices), RetCode::SUCCESS);
        ASSERT_EQ(context->enable(), RetCode::SUCCESS);
        std::vector<float> buffer(960 * 4, 0.25f);
        EXPECT_TRUE(context->process(buffer.data(), buffer.size() * 4, AUDIO_FORMAT_PCM_FLOAT));
        EXPECT_EQ(context->getProcessor()->isBypassRequested(), row.bypass);
        EXPECT_EQ(uvoencoder_control::counters().lastBypass, row.bypass);
    }
}

// The plan makes the first init fail. enable reports ENGINE_FAILURE, process then refuses the
// block, and disable of a context that never enabled fails. The next enable succeeds, a second
// enable while enabled fails, and disable then succeeds.
TEST_F(UvoContextTest, ProcessorFailureAndEnableDisable) {
    uvoencoder_control::setFailPlan(uvoencoder_control::Call::kInit, 0, 1);
    auto context = makeContext();
    EXPECT_EQ(context->enable(), RetCode::ENGINE_FAILURE);
    std::vector<float> buffer(960 * 4, 0.25f);
    EXPECT_FALSE(context->process(buffer.data(), buffer.size() * 4, AUDIO_FORMAT_PCM_FLOAT));
    EXPECT_EQ(context->disable(), RetCode::ENGINE_FAILURE);
    EXPECT_EQ(context->enable(), RetCode::SUCCESS);
    EXPECT_EQ(context->enable(), RetCode::ENGINE_FAILURE);
    EXPECT_EQ(context->disable(), RetCode::SUCCESS);
}

// Accepted text is decimal digits with an optional leading blank and plus. It may end at a
// terminator inside vsize, must fit int32 (2147483647 passes, 2147483648 fails) and must be under
// 64 bytes (63 pass). Records under 16 bytes, a vsize past the record and unknown ids are refused.
// 16777216 is accepted yet reads back as no session.
TEST_F(UvoContextTest, SessionIdRecordsAreCheckedBeforeTheyAreRead) {
    struct Row {
        const char* name;
        std::vector<uint8_t> record;
        RetCode result;
        int32_t sessionAfter;  // -1: none
    };
    const std::vector<Row> rows = {
        {"digits", paramRecord(kSessionParam, textValue("1234")), RetCode::SUCCESS, 1234},
        {"terminator inside vsize", paramRecord(kSessionParam, {'4', '2', 0}), RetCode::SUCCESS,
         42},
        {"leading blank and plus", paramRecord(kSessionParam, textValue(" +77")), RetCode::SUCCESS,
         77},
        {"largest id", paramRecord(kSessionParam, textValue("2147483647")), RetCode::SUCCESS,
         2147483647},
        {"63 bytes of text", paramRecord(kSessionParam, textValue(std::string(60, '0') + "123")),
         RetCode::SUCCESS, 123},
        {"letters", paramRecord(kSessionParam, textValue("abc")), RetCode::ILLEGAL_PARAMETER, -1},
        {"digits then letters", paramRecord(kSessionParam, textValue("12ab")),
         RetCode::ILLEGAL_PARAMETER, -1},
        {"empty value", paramRecord(kSessionParam, {}), RetCode::ILLEGAL_PARAMETER, -1},
        {"negative", paramRecord(kSessionParam, textValue("-5")), RetCode::ILLEGAL_PARAMETER, -1},
        {"out of range", paramRecord(kSessionParam, textValue("2147483648")),
         RetCode::ILLEGAL_PARAMETER, -1},
        {"64 bytes of text", paramRecord(kSessionParam, textValue(std::string(64, '1'))),
         RetCode::ILLEGAL_PARAMETER, -1},
        {"vsize past the record", paramRecord(kSessionParam, textValue("12"), 3),
         RetCode::ILLEGAL_PARAMETER, -1},
        {"vsize huge", paramRecord(kSessionParam, textValue("12"), 0xFFFFFFF0u),
         RetCode::ILLEGAL_PARAMETER, -1},
        {"15 bytes", std::vector<uint8_t>(15, '1'), RetCode::ILLEGAL_PARAMETER, -1},
        {"empty record", {}, RetCode::ILLEGAL_PARAMETER, -1},
        {"unknown id", paramRecord(5, textValue("12")), RetCode::ILLEGAL_PARAMETER, -1},
        {"the no-session mark", paramRecord(kSessionParam, textValue("16777216")), RetCode::SUCCESS,
         -1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto context = makeContext();
        EXPECT_EQ(context->setParams(row.record), row.result);
        // The request carries a four-byte zero value, and the reply size is checked before offset
        // 16 is read.
        const auto reply = context->getParams(paramRecord(kSessionParam, {0, 0, 0, 0}));
        ASSERT_EQ(reply.size(), 20u);
        EXPECT_EQ(int32At(reply, 16), row.sessionAfter);
    }
}

// The id can be set once. A second set fails with ENGINE_FAILURE and does not replace 1234.
TEST_F(UvoContextTest, SecondSessionIdIsRefusedAndTheFirstStays) {
    auto context = makeContext();
    ASSERT_EQ(context->setParams(paramRecord(kSessionParam, textValue("1234"))), RetCode::SUCCESS);
    EXPECT_EQ(context->setParams(paramRecord(kSessionParam, textValue("99"))),
              RetCode::ENGINE_FAILURE);
    EXPECT_EQ(int32At(context->getParams(paramRecord(kSessionParam, {})), 16), 1234);
}

TEST_F(UvoContextTest, RepliesAreAlwaysTwentyBytes) {
    auto context = makeContext();
    // Before any set and before START: no session.
    auto reply = context->getParams(paramRecord(kSessionParam, {}));
    // The reply echoes the request header with vsize 4 and a value of four 0xFF bytes, which
    // int32At reads as -1.
    EXPECT_EQ(reply, paramRecord(kSessionParam, {0xFF, 0xFF, 0xFF, 0xFF}, 4));
    // START opens a session, whose id is then reported.
    ASSERT_EQ(context->enable(), RetCode::SUCCESS);
    reply = context->getParams(paramRecord(kSessionParam, {}));
    EXPECT_EQ(int32At(reply, 16), 4242);
    // An unknown id: -22 with empty sizes; the rest stays from the previous reply.
    reply = context->getParams(paramRecord(5, {}));
    ASSERT_EQ(reply.size(), 20u);
    EXPECT_EQ(int32At(reply, 0), -22);
    EXPECT_EQ(int32At(reply, 4), 0);
    EXPECT_EQ(int32At(reply, 8), 0);
    EXPECT_EQ(int32At(reply, 12), kSessionParam);
    EXPECT_EQ(int32At(reply, 16), 4242);
    // A request too short to hold an id is refused the same way, never read past its end.
    for (size_t size : {0u, 4u, 15u}) {
        reply = context->getParams(std::vector<uint8_t>(size, 0x11));
        ASSERT_EQ(reply.size(), 20u) << size;
        EXPECT_EQ(int32At(reply, 0), -22) << size;
    }
}

}  // namespace
