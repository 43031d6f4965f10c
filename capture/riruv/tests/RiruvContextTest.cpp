/*
 * Tests the wind-noise context directly: which streams reach the encoder, which vendor parameter
 * records are accepted on set, and what a get reply carries. kawnsencoder_control's counters are
 * reset between cases.
 */
#include <CaptureFixtures.h>
#include <KawnsEncoderControl.h>
#include <RiruvPreProcessingContext.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using ::aidl::android::hardware::audio::effect::RetCode;
using ::aidl::android::hardware::audio::effect::RiruvPreProcessingContext;
using capture_test::int32At;
using capture_test::makeCommon;
using capture_test::paramRecord;
using capture_test::textValue;

// Must equal RiruvPreProcessingContext::kParamWindNoise.
constexpr int32_t kParam = 111112;

using RiruvContextTest =
    capture_test::ContextTest<RiruvPreProcessingContext, 2, kawnsencoder_control::reset>;

TEST_F(RiruvContextTest, OnlyA44100HzStreamPassesThroughUntouched) {
    struct Row {
        int32_t sampleRate;
        int64_t frameCount;
        bool processed;
    };
    // Only 44100 Hz stays at 1.0 with no encode call. The other rates, including a 700-frame
    // setting, come back as 0.5 after exactly one encode.
    for (const Row& row : std::vector<Row>{
             {44100, 960, false}, {48000, 960, true}, {16000, 320, true}, {48000, 700, true}}) {
        SCOPED_TRACE(::testing::Message() << row.sampleRate << " Hz, " << row.frameCount);
        kawnsencoder_control::reset();
        auto context = makeContext(row.sampleRate, row.frameCount);
        ASSERT_EQ(context->enable(), RetCode::SUCCESS);
        std::vector<float> buffer(1920, 1.0f);
        // 1920 floats × 4 bytes = 7680 bytes, which go to the encoder as one direct chunk.
        EXPECT_TRUE(context->process(buffer.data(), buffer.size() * 4, AUDIO_FORMAT_PCM_FLOAT));
        EXPECT_EQ(buffer, std::vector<float>(1920, row.processed ? 0.5f : 1.0f));
        EXPECT_EQ(kawnsencoder_control::counters().encodeCalls, row.processed ? 1 : 0);
    }
}

TEST_F(RiruvContextTest, ParameterRecordsAreCheckedBeforeTheyAreRead) {
    struct Row {
        const char* name;
        std::vector<uint8_t> record;
        RetCode result;
    };
    // Values of 64 bytes pass and 65 fail, per kMaxValueBytes. A vsize larger than the bytes
    // present, a 15-byte record, or the id 111111 are refused.
    const std::vector<Row> rows = {
        {"a short value", paramRecord(kParam, textValue("x")), RetCode::SUCCESS},
        {"no value", paramRecord(kParam, {}), RetCode::SUCCESS},
        {"64 bytes", paramRecord(kParam, std::vector<uint8_t>(64, 7)), RetCode::SUCCESS},
        {"65 bytes", paramRecord(kParam, std::vector<uint8_t>(65, 7)), RetCode::ILLEGAL_PARAMETER},
        {"vsize past the record", paramRecord(kParam, {1, 2}, 3), RetCode::ILLEGAL_PARAMETER},
        {"15 bytes", std::vector<uint8_t>(15, 0), RetCode::ILLEGAL_PARAMETER},
        {"the other effect's id", paramRecord(111111, textValue("12")), RetCode::ILLEGAL_PARAMETER},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto context = makeContext();
        EXPECT_EQ(context->setParams(row.record), row.result);
    }
}

TEST_F(RiruvContextTest, ReadRepliesCarryTheRecordFieldOrARefusal) {
    {
        auto context = makeContext();
        // An unset session id comes back as -1, that is, four 0xFF bytes with vsize 4.
        EXPECT_EQ(context->getParams(paramRecord(kParam, {})),
                  paramRecord(kParam, {0xFF, 0xFF, 0xFF, 0xFF}, 4));
        // A refusal keeps the 20-byte shape, with status -22 at offset 0 and vsize 0 at offset 8.
        const auto reply = context->getParams(paramRecord(111111, {}));
        ASSERT_EQ(reply.size(), 20u);
        EXPECT_EQ(int32At(reply, 0), -22);
        EXPECT_EQ(int32At(reply, 8), 0);
        EXPECT_EQ(int32At(context->getParams(std::vector<uint8_t>(3, 1)), 0), -22);
    }
    // Set before makeContext so the new processor's default record carries it. Offset 16 is the
    // reply's value field.
    kawnsencoder_control::setDefaultDetectorSessionId(77);
    auto context = makeContext();
    EXPECT_EQ(int32At(context->getParams(paramRecord(kParam, {})), 16), 77);
}

}  // namespace
