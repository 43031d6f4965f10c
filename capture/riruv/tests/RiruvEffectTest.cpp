// libventaro loaded by path and driven through IEffect as the audio framework drives it.
#include <CaptureFixtures.h>
#include <KawnsEncoderControl.h>
#include <aidl/android/hardware/audio/effect/CommandId.h>
#include <aidl/android/hardware/audio/effect/State.h>
#include <gtest/gtest.h>
#include <platform/LogCapture.h>

#include <string>
#include <vector>

namespace {

using namespace capture_test;
using ::aidl::android::hardware::audio::effect::CommandId;
using ::aidl::android::hardware::audio::effect::State;

constexpr int32_t kParam = 111112;

// kImplUuid must match kRiruvImplUuid, and kTypeUuid the descriptor's type UUID; the first test
// checks both roles.
const AudioUuid kImplUuid =
    uuidOf(0x7e384a3b, 0x7850, 0x4a64, 0xa097, {0x88, 0x42, 0x50, 0xd8, 0xa8, 0x37});
const AudioUuid kTypeUuid = uuidOf(static_cast<int32_t>(0x56d6b082), 0x1a83, 0x455a, 0x84a8,
                                   {0x9d, 0xb3, 0xa3, 0x5c, 0xf5, 0x33});

// Values repeat every 1000 samples between -0.25 and about 0.726. Halving each one is therefore
// exact in float, and outputs can be compared with ASSERT_EQ.
std::vector<float> ramp(size_t count) {
    std::vector<float> samples(count);
    for (size_t i = 0; i < count; ++i) samples[i] = static_cast<float>(i % 1000) / 1024.0f - 0.25f;
    return samples;
}

class RiruvEffectTest : public capture_test::PluginEffectTest<kawnsencoder_control::reset> {
  protected:
    RiruvEffectTest() : PluginEffectTest(VENTARO_PLUGIN_PATH, kImplUuid) {}
};

TEST_F(RiruvEffectTest, EntryPointsAnswerOnlyForTheImplementationUuid) {
    Descriptor descriptor;
    ASSERT_EQ(mPlugin.queryEffect(&kImplUuid, &descriptor), EX_NONE);
    EXPECT_EQ(descriptor.common.name, "Riruv Audio capture");
    EXPECT_EQ(descriptor.common.implementor, "Varnok Technologies");
    EXPECT_EQ(descriptor.common.id.type, kTypeUuid);
    // The type UUID is refused by queryEffect and by isUuidSupported; only the implementation UUID
    // identifies this library.
    EXPECT_EQ(mPlugin.queryEffect(&kTypeUuid, &descriptor), EX_ILLEGAL_ARGUMENT);
    EXPECT_TRUE(mPlugin.isUuidSupported(kImplUuid));
    EXPECT_FALSE(mPlugin.isUuidSupported(kTypeUuid));

    platform::ScopedLogCapture logs;
    std::shared_ptr<IEffect> other;
    // No createEffect failure may assign other, which the last check confirms.
    EXPECT_EQ(mPlugin.createEffect(nullptr, &other), EX_ILLEGAL_ARGUMENT);
    EXPECT_TRUE(
        logs.contains("RiruvEffect_AIDL", ANDROID_LOG_ERROR, "createEffect uuid is nullptr"));
    // A one-byte node makes the UUID differ from kImplUuid, so this call takes the uuid-mismatch
    // path.
    AudioUuid shortNode = kImplUuid;
    shortNode.node.resize(1);
    EXPECT_EQ(mPlugin.createEffect(&shortNode, &other), EX_ILLEGAL_ARGUMENT);
    EXPECT_EQ(mPlugin.createEffect(&kImplUuid, nullptr), EX_ILLEGAL_ARGUMENT);
    EXPECT_FALSE(other);
}

// The library's own processor, context and effect methods must be exported. Framework and
// common-library symbols, such as EffectImpl::cleanUp and capture::parseUuid, must not be.
TEST_F(RiruvEffectTest, ExportsItsOwnClassesAndNothingBeneath) {
    expectExports(mPlugin,
                  {"_ZN7android14RiruvProcessor6enableEv",
                   "_ZN4aidl7android8hardware5audio6effect25RiruvPreProcessingContext6enableEv",
                   "_ZN4aidl7android8hardware5audio6effect24RiruvEffectPreProcessing11commandImplEN"
                   "S3_9CommandIdE"},
                  {"_ZN4aidl7android8hardware5audio6effect10EffectImpl7cleanUpEv",
                   "_ZN7capture9parseUuidEPKc"});
}

TEST_F(RiruvEffectTest, StereoBlocksComeBackThroughTheEncoder) {
    auto client = openEffect(makeCommon(2));
    ASSERT_TRUE(client);
    ASSERT_TRUE(mEffect->command(CommandId::START).isOk());
    // Each of the three blocks of 1920 floats must be consumed and produced whole and come back
    // exactly halved, with one encode call per block.
    for (int block = 0; block < 3; ++block) {
        const auto input = ramp(1920);
        std::vector<float> output;
        const auto status = client->runBlock(input, &output);
        ASSERT_TRUE(status);
        EXPECT_EQ(status->status, 0);
        EXPECT_EQ(status->fmqConsumed, 1920);
        EXPECT_EQ(status->fmqProduced, 1920);
        ASSERT_EQ(output.size(), input.size());
        for (size_t i = 0; i < input.size(); ++i) ASSERT_EQ(output[i], 0.5f * input[i]) << i;
    }
    EXPECT_EQ(kawnsencoder_control::counters().encodeCalls, 3);
    ASSERT_TRUE(mEffect->command(CommandId::STOP).isOk());
    ASSERT_TRUE(mEffect->close().isOk());
    // Closing destroys the single encoder made at START.
    EXPECT_EQ(kawnsencoder_control::counters().encodersDestroyed, 1);
}

TEST_F(RiruvEffectTest, GatesAndRefusedStreams) {
    struct Row {
        const char* name;
        Parameter::Common common;
        int32_t status;
        float gain;
    };
    // 44100 Hz skips the encoder, so the gain is 1, and 16000 Hz with 960 frames is encoded at
    // gain 0.5. Mono is refused with status -38 and produces nothing, because its 480-frame chunks
    // are refused.
    const std::vector<Row> rows = {
        {"44100 Hz passes through", makeCommon(2, 44100), 0, 1.0f},
        {"16000 Hz goes to the encoder", makeCommon(2, 16000, 960), 0, 0.5f},
        {"mono: 480-frame chunks are refused", makeCommon(1), -38, 0.0f},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto client = openEffect(row.common);
        ASSERT_TRUE(client);
        ASSERT_TRUE(mEffect->command(CommandId::START).isOk());
        const auto input = ramp(client->inputCapacity());
        std::vector<float> output;
        const auto status = client->runBlock(input, &output);
        ASSERT_TRUE(status);
        EXPECT_EQ(status->status, row.status);
        if (row.status == 0) {
            ASSERT_EQ(output.size(), input.size());
            for (size_t i = 0; i < input.size(); ++i) ASSERT_EQ(output[i], row.gain * input[i]);
        } else {
            EXPECT_EQ(status->fmqProduced, 0);
            EXPECT_TRUE(output.empty());
        }
        ASSERT_TRUE(mEffect->command(CommandId::STOP).isOk());
        ASSERT_TRUE(mEffect->close().isOk());
    }
}

TEST_F(RiruvEffectTest, StartFailsWithoutAnEncoderAndLaterSucceeds) {
    auto client = openEffect(makeCommon(2));
    ASSERT_TRUE(client);
    // With init set to fail, START returns commandImplFailed and the state stays IDLE. A second
    // START then builds a working encoder.
    kawnsencoder_control::setFailPlan(kawnsencoder_control::Call::kInit, 0, 1);
    const auto status = mEffect->command(CommandId::START);
    EXPECT_FALSE(status.isOk());
    EXPECT_EQ(std::string(status.getMessage()), "commandImplFailed");
    State state = State::INIT;
    ASSERT_TRUE(mEffect->getState(&state).isOk());
    EXPECT_EQ(state, State::IDLE);
    ASSERT_TRUE(mEffect->command(CommandId::START).isOk());
    std::vector<float> output;
    const auto result = client->runBlock(ramp(1920), &output);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 0);
    ASSERT_TRUE(mEffect->command(CommandId::STOP).isOk());
    ASSERT_TRUE(mEffect->close().isOk());
    // Dropping the last reference destroys the effect and with it the processor, whose destructor
    // runs release exactly once; the failed start adds no second call.
    mEffect.reset();
    EXPECT_EQ(kawnsencoder_control::counters().releaseCalls, 1);
}

TEST_F(RiruvEffectTest, VendorParameterBothWays) {
    auto client = openEffect(makeCommon(2));
    ASSERT_TRUE(client);
    // A short value of any content is accepted. A 65-byte value is refused with
    // EX_ILLEGAL_ARGUMENT and the message paramNotSupported.
    EXPECT_TRUE(
        mEffect->setParameter(vendorParameter(paramRecord(kParam, textValue("on")))).isOk());
    const auto refused =
        mEffect->setParameter(vendorParameter(paramRecord(kParam, std::vector<uint8_t>(65))));
    EXPECT_EQ(refused.getExceptionCode(), EX_ILLEGAL_ARGUMENT);
    EXPECT_EQ(std::string(refused.getMessage()), "paramNotSupported");
    Parameter parameter;
    // The reply carries -1 because no session id was set.
    ASSERT_TRUE(mEffect->getParameter(vendorId(paramRecord(kParam, {})), &parameter).isOk());
    const auto reply = replyBytes(parameter);
    ASSERT_TRUE(reply);
    EXPECT_EQ(*reply, paramRecord(kParam, {0xFF, 0xFF, 0xFF, 0xFF}, 4));
    ASSERT_TRUE(mEffect->close().isOk());
    EXPECT_EQ(mPlugin.destroyEffect(mEffect), EX_NONE);
}

}  // namespace
