// libcaprion loaded by path and driven through IEffect as the audio framework drives it.
#include <CaptureFixtures.h>
#include <UvoEncoderControl.h>
#include <aidl/android/hardware/audio/effect/CommandId.h>
#include <aidl/android/hardware/audio/effect/State.h>
#include <aidl/android/media/audio/common/AudioDeviceDescription.h>
#include <audio_utils/primitives.h>
#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace capture_test;
using ::aidl::android::hardware::audio::effect::CommandId;
using ::aidl::android::hardware::audio::effect::Flags;
using ::aidl::android::hardware::audio::effect::State;
using ::aidl::android::media::audio::common::AudioDeviceDescription;
using ::aidl::android::media::audio::common::AudioDeviceType;

constexpr int32_t kSessionParam = 111111;
constexpr size_t kFrames = 960;
constexpr size_t kChannels = 4;
// 960 frames of 4 interleaved channels make 3840 samples, the size of every full block in these
// tests.
constexpr size_t kBlockSamples = kFrames * kChannels;

const AudioUuid kImplUuid =
    uuidOf(0x7e384a3b, 0x7850, 0x4a64, 0xa097, {0x88, 0x42, 0x50, 0xd8, 0xa7, 0x37});
// The cast keeps the first field, which exceeds INT32_MAX as written, in int32_t range.
const AudioUuid kTypeUuid = uuidOf(static_cast<int32_t>(0x56d6b082), 0x1a83, 0x455a, 0x84a8,
                                   {0x9d, 0xb3, 0xa3, 0x5c, 0xf5, 0x32});

// Checks both the exception code and the exact message text; the description is printed only when
// the code differs.
void expectStatus(const ndk::ScopedAStatus& status, int32_t exception, const char* message) {
    EXPECT_EQ(status.getExceptionCode(), exception) << status.getDescription();
    EXPECT_EQ(std::string(status.getMessage()), message);
}

// The result always lies in -30000..29999, so it fits int16_t. For example, frame 0 on channel 1
// gives 4001 - 30000 = -25999.
int16_t inputSample(size_t frame, size_t channel) {
    return static_cast<int16_t>(static_cast<int>((frame * 5 + channel * 4001) % 60000) - 30000);
}

// The tests build their expected floats with the same 16-bit-to-float conversion, so output can be
// compared with exact equality.
std::vector<float> toFloat(const std::vector<int16_t>& samples) {
    std::vector<float> out(samples.size());
    memcpy_by_audio_format(out.data(), AUDIO_FORMAT_PCM_FLOAT, samples.data(),
                           AUDIO_FORMAT_PCM_16_BIT, samples.size());
    return out;
}

// The frame index runs across blocks (block * kFrames + f), so consecutive blocks form one
// continuous input stream.
std::vector<float> inputBlock(size_t block) {
    std::vector<int16_t> samples(kBlockSamples);
    for (size_t f = 0; f < kFrames; ++f) {
        for (size_t c = 0; c < kChannels; ++c) {
            samples[f * kChannels + c] = inputSample(block * kFrames + f, c);
        }
    }
    return toFloat(samples);
}

// The stream 1024 frames late, through the stand-in encoder, in the last two of four channels.
std::vector<float> expectedBlock(size_t block, bool bypass, size_t lostEncoderBlock = SIZE_MAX) {
    std::vector<int16_t> samples(kBlockSamples, 0);
    for (size_t f = 0; f < kFrames; ++f) {
        const size_t frame = block * kFrames + f;
        // Output frame n carries input frame n - 1024. The first 1024 output frames, and the
        // 1024-frame chunk numbered lostEncoderBlock, stay silent.
        if (frame < 1024 || (frame - 1024) / 1024 == lostEncoderBlock) continue;
        int16_t in[kChannels];
        for (size_t c = 0; c < kChannels; ++c) in[c] = inputSample(frame - 1024, c);
        // Only channels 2 and 3 are written; channels 0 and 1 keep the zeros from the initial
        // fill.
        uvoencoder_control::encodeFrame(in, kChannels, bypass, &samples[f * kChannels + 2],
                                        &samples[f * kChannels + 3]);
    }
    return toFloat(samples);
}

class UvoEffectTest : public capture_test::PluginEffectTest<uvoencoder_control::reset> {
  protected:
    UvoEffectTest() : PluginEffectTest(CAPRION_PLUGIN_PATH, kImplUuid) {}

    // By default the effect is opened with four channels; the gating test passes other settings.
    std::unique_ptr<Client> openEffect(const Parameter::Common& common = makeCommon(kChannels)) {
        return PluginEffectTest::openEffect(common);
    }

    // Starts from INIT, so a failed getState still yields a value, while the EXPECT records the
    // failure.
    State state() {
        State current = State::INIT;
        EXPECT_TRUE(mEffect->getState(&current).isOk());
        return current;
    }

    // Returns nullopt whenever getParameter fails, so callers can assert that a reply exists
    // before reading its bytes.
    std::optional<std::vector<uint8_t>> getVendor(const std::vector<uint8_t>& request) {
        Parameter parameter;
        const auto status = mEffect->getParameter(vendorId(request), &parameter);
        if (!status.isOk()) return std::nullopt;
        return replyBytes(parameter);
    }
};

// queryEffect, createEffect and isUuidSupported answer only for kImplUuid, and the instance
// reports the same descriptor as the plugin.
TEST_F(UvoEffectTest, EntryPointsAnswerOnlyForTheImplementationUuid) {
    Descriptor descriptor;
    ASSERT_EQ(mPlugin.queryEffect(&kImplUuid, &descriptor), EX_NONE);
    EXPECT_EQ(descriptor.common.name, "UVO Audio capture");
    EXPECT_EQ(descriptor.common.implementor, "Pemra Technologies");
    EXPECT_EQ(descriptor.common.id.uuid, kImplUuid);
    EXPECT_EQ(descriptor.common.id.type, kTypeUuid);
    EXPECT_FALSE(descriptor.common.id.proxy.has_value());
    EXPECT_EQ(descriptor.common.flags.type, Flags::Type::PRE_PROC);
    EXPECT_TRUE(descriptor.common.flags.deviceIndication);
    EXPECT_FALSE(descriptor.common.flags.bypass);
    Descriptor fromInstance;
    ASSERT_TRUE(mEffect->getDescriptor(&fromInstance).isOk());
    EXPECT_EQ(fromInstance, descriptor);

    // A node shortened to 3 bytes or lengthened by one is refused, as are the type UUID and a null
    // pointer.
    AudioUuid shortNode = kImplUuid;
    shortNode.node.resize(3);
    AudioUuid longNode = kImplUuid;
    longNode.node.push_back(0);
    std::shared_ptr<IEffect> other;
    for (const AudioUuid* uuid :
         std::vector<const AudioUuid*>{&kTypeUuid, &shortNode, &longNode, nullptr}) {
        EXPECT_EQ(mPlugin.queryEffect(uuid, &descriptor), EX_ILLEGAL_ARGUMENT);
        EXPECT_EQ(mPlugin.createEffect(uuid, &other), EX_ILLEGAL_ARGUMENT);
        EXPECT_FALSE(other);
        // isUuidSupported takes a reference, so the null entry is skipped here.
        if (uuid != nullptr) {
            EXPECT_FALSE(mPlugin.isUuidSupported(*uuid));
        }
    }
    // A null output pointer is refused even for the right UUID.
    EXPECT_EQ(mPlugin.queryEffect(&kImplUuid, nullptr), EX_ILLEGAL_ARGUMENT);
    EXPECT_EQ(mPlugin.createEffect(&kImplUuid, nullptr), EX_ILLEGAL_ARGUMENT);
    EXPECT_TRUE(mPlugin.isUuidSupported(kImplUuid));
}

// The first list must be exported by the plugin and the second must not be.
TEST_F(UvoEffectTest, ExportsItsOwnClassesAndNothingBeneath) {
    expectExports(mPlugin,
                  {"_ZN7android12UvoProcessor6enableEv", "_ZN7android13UvoRingBuffer5writeEPKhm",
                   "_ZN4aidl7android8hardware5audio6effect23UvoPreProcessingContext6enableEv",
                   "_ZN4aidl7android8hardware5audio6effect22UvoEffectPreProcessing11commandImplENS3"
                   "_9CommandIdE",
                   "_ZN4aidl7android8hardware5audio6effect18parseSessionIdTextEPKhmPj"},
                  {"_ZN4aidl7android8hardware5audio6effect10EffectImpl7cleanUpEv",
                   "_ZN7capture9parseUuidEPKc"});
}

TEST_F(UvoEffectTest, DestroyEffectAcceptsOnlyAClosedInstance) {
    auto client = openEffect();
    ASSERT_TRUE(client);
    // While the instance is still open, destroyEffect is refused with EX_ILLEGAL_STATE; it
    // succeeds only after close.
    EXPECT_EQ(mPlugin.destroyEffect(mEffect), EX_ILLEGAL_STATE);
    ASSERT_TRUE(mEffect->close().isOk());
    EXPECT_EQ(mPlugin.destroyEffect(mEffect), EX_NONE);
}

// Rows share one open instance, so their order matters: "digits" must succeed before "a second id"
// is refused.
TEST_F(UvoEffectTest, SessionIdParameterBothWaysWithItsRefusals) {
    auto client = openEffect();
    ASSERT_TRUE(client);
    auto reply = getVendor(paramRecord(kSessionParam, {}));
    ASSERT_TRUE(reply);
    // Before any set, the reply holds no session: vsize 4 and four 0xFF bytes.
    EXPECT_EQ(*reply, paramRecord(kSessionParam, {0xFF, 0xFF, 0xFF, 0xFF}, 4));

    struct Row {
        const char* name;
        Parameter parameter;
        int32_t exception;
        const char* message;
    };
    VendorExtension wrongType;
    wrongType.extension.setParcelable(Parameter::VolumeStereo{});
    const std::vector<Row> rows = {
        {"letters", vendorParameter(paramRecord(kSessionParam, textValue("abc"))),
         EX_ILLEGAL_ARGUMENT, "paramNotSupported"},
        {"vsize past the record", vendorParameter(paramRecord(kSessionParam, textValue("12"), 40)),
         EX_ILLEGAL_ARGUMENT, "paramNotSupported"},
        {"short record", vendorParameter(std::vector<uint8_t>(8, '1')), EX_ILLEGAL_ARGUMENT,
         "paramNotSupported"},
        {"unknown id", vendorParameter(paramRecord(3, textValue("12"))), EX_ILLEGAL_ARGUMENT,
         "paramNotSupported"},
        {"empty holder",
         Parameter::make<Parameter::specific>(
             Parameter::Specific::make<Parameter::Specific::vendorEffect>(VendorExtension{})),
         EX_ILLEGAL_ARGUMENT, "parcelableNull"},
        {"another parcelable",
         Parameter::make<Parameter::specific>(
             Parameter::Specific::make<Parameter::Specific::vendorEffect>(wrongType)),
         EX_ILLEGAL_ARGUMENT, "getParcelableFailed"},
        {"digits", vendorParameter(paramRecord(kSessionParam, textValue("1234"))), EX_NONE, ""},
        {"a second id", vendorParameter(paramRecord(kSessionParam, textValue("99"))),
         EX_ILLEGAL_ARGUMENT, "paramNotSupported"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        expectStatus(mEffect->setParameter(row.parameter), row.exception, row.message);
    }
    // The refused rows and the second id leave the session at 1234.
    reply = getVendor(paramRecord(kSessionParam, {}));
    ASSERT_TRUE(reply);
    EXPECT_EQ(int32At(*reply, 16), 1234);

    // Requests: an unknown id is answered in the reply; unreadable requests are refused.
    reply = getVendor(paramRecord(9, {}));
    ASSERT_TRUE(reply);
    EXPECT_EQ(int32At(*reply, 0), -22);
    // A vendor extension that is empty or holds the wrong parcelable cannot be read at all, so
    // getParameter itself fails, unlike the unknown id above, which is answered with -22 inside
    // the reply.
    Parameter parameter;
    expectStatus(
        mEffect->getParameter(
            Parameter::Id::make<Parameter::Id::vendorEffectTag>(VendorExtension{}), &parameter),
        EX_ILLEGAL_ARGUMENT, "SpecParamNotSupported");
    expectStatus(mEffect->getParameter(
                     Parameter::Id::make<Parameter::Id::vendorEffectTag>(wrongType), &parameter),
                 EX_ILLEGAL_ARGUMENT, "SpecParamNotSupported");
    ASSERT_TRUE(mEffect->close().isOk());
}

// A failed open must leave the instance in INIT with nothing kept from the failed attempt.
TEST_F(UvoEffectTest, FailedOpenKeepsNoStaleContext) {
    IEffect::OpenEffectReturn ret;
    const auto bad = Parameter::Specific::make<Parameter::Specific::vendorEffect>(
        vendorExtensionOf(paramRecord(kSessionParam, textValue("abc"))));
    expectStatus(mEffect->open(makeCommon(kChannels, 16000), bad, &ret), EX_ILLEGAL_ARGUMENT,
                 "setSpecParamErr");
    EXPECT_EQ(state(), State::INIT);

    const auto good = Parameter::Specific::make<Parameter::Specific::vendorEffect>(
        vendorExtensionOf(paramRecord(kSessionParam, textValue("555"))));
    // A later open with the default settings must report 48000 Hz rather than the 16000 Hz from
    // the failed open, and session 555 from its own parameter.
    ASSERT_TRUE(mEffect->open(makeCommon(kChannels), good, &ret).isOk());
    Parameter common;
    ASSERT_TRUE(mEffect
                    ->getParameter(Parameter::Id::make<Parameter::Id::commonTag>(Parameter::common),
                                   &common)
                    .isOk());
    EXPECT_EQ(common.get<Parameter::common>().input.base.sampleRate, 48000);
    auto reply = getVendor(paramRecord(kSessionParam, {}));
    ASSERT_TRUE(reply);
    EXPECT_EQ(int32At(*reply, 16), 555);
    ASSERT_TRUE(mEffect->close().isOk());
}

TEST_F(UvoEffectTest, StartFailsWhenTheEncoderCannotStart) {
    auto client = openEffect();
    ASSERT_TRUE(client);
    // The session step first: once a session is open, later starts skip it.
    for (auto call : {uvoencoder_control::Call::kGetSessionId, uvoencoder_control::Call::kInit}) {
        uvoencoder_control::setFailPlan(call, 0, 1);
        const auto status = mEffect->command(CommandId::START);
        EXPECT_FALSE(status.isOk());
        EXPECT_EQ(std::string(status.getMessage()), "commandImplFailed");
        EXPECT_EQ(state(), State::IDLE);
        auto counters = uvoencoder_control::counters();
        EXPECT_EQ(counters.encodersCreated, counters.encodersDestroyed);
    }
    // With no failure planned, the same instance starts normally.
    ASSERT_TRUE(mEffect->command(CommandId::START).isOk());
    EXPECT_EQ(state(), State::PROCESSING);
    ASSERT_TRUE(mEffect->command(CommandId::STOP).isOk());
    ASSERT_TRUE(mEffect->close().isOk());
}

TEST_F(UvoEffectTest, OutputIsTheDelayedEncoderOutputInTheLastTwoChannels) {
    auto client = openEffect();
    ASSERT_TRUE(client);
    // The input queue holds exactly one 3840-sample block.
    ASSERT_EQ(client->inputCapacity(), kBlockSamples);
    ASSERT_TRUE(mEffect->command(CommandId::START).isOk());
    for (size_t block = 0; block < 5; ++block) {
        SCOPED_TRACE(block);
        std::vector<float> output;
        const auto status = client->runBlock(inputBlock(block), &output);
        ASSERT_TRUE(status);
        EXPECT_EQ(status->status, 0);
        EXPECT_EQ(status->fmqConsumed, static_cast<int32_t>(kBlockSamples));
        EXPECT_EQ(status->fmqProduced, static_cast<int32_t>(kBlockSamples));
        ASSERT_EQ(output.size(), kBlockSamples);
        // Block 0 covers output frames 0..959, all inside the 1024-frame delay, so it is entirely
        // silent.
        if (block == 0) {
            EXPECT_EQ(output, std::vector<float>(kBlockSamples, 0.0f));
        }
        EXPECT_EQ(output, expectedBlock(block, /*bypass=*/false));
    }
    ASSERT_TRUE(mEffect->command(CommandId::STOP).isOk());
    ASSERT_TRUE(mEffect->close().isOk());
}

TEST_F(UvoEffectTest, FirstDeviceOtherThanTheBackMicrophoneBypassesTheEncoder) {
    auto client = openEffect();
    ASSERT_TRUE(client);
    AudioDeviceDescription microphone;
    microphone.type = AudioDeviceType::IN_MICROPHONE;
    // A single IN_MICROPHONE device, set before START, makes the encoder run bypassed from the
    // first block.
    ASSERT_TRUE(mEffect
                    ->setParameter(Parameter::make<Parameter::deviceDescription>(
                        std::vector<AudioDeviceDescription>{microphone}))
                    .isOk());
    ASSERT_TRUE(mEffect->command(CommandId::START).isOk());
    for (size_t block = 0; block < 3; ++block) {
        std::vector<float> output;
        ASSERT_TRUE(client->runBlock(inputBlock(block), &output));
        EXPECT_EQ(output, expectedBlock(block, /*bypass=*/true)) << block;
    }
    EXPECT_TRUE(uvoencoder_control::counters().lastBypass);
    ASSERT_TRUE(mEffect->command(CommandId::STOP).isOk());
    ASSERT_TRUE(mEffect->close().isOk());
}

// Neither 44100 Hz nor 48000 Hz with 1024 as the third makeCommon argument is processed, so the
// output must equal the input exactly.
TEST_F(UvoEffectTest, GatedStreamsPassThroughUntouched) {
    for (const auto& common : {makeCommon(kChannels, 44100), makeCommon(kChannels, 48000, 1024)}) {
        auto client = openEffect(common);
        ASSERT_TRUE(client);
        ASSERT_TRUE(mEffect->command(CommandId::START).isOk());
        std::vector<float> input(client->inputCapacity());
        // i / 8192 is exact in float for these sizes, so exact equality is a fair comparison.
        for (size_t i = 0; i < input.size(); ++i) input[i] = static_cast<float>(i) / 8192.0f;
        std::vector<float> output;
        const auto status = client->runBlock(input, &output);
        ASSERT_TRUE(status);
        EXPECT_EQ(status->status, 0);
        EXPECT_EQ(output, input);
        ASSERT_TRUE(mEffect->command(CommandId::STOP).isOk());
        ASSERT_TRUE(mEffect->close().isOk());
    }
}

// The plan fails the second encode, which happens in block 2. That block reports -38 and consumes
// nothing.
TEST_F(UvoEffectTest, FailedEncodeReportsTheBlockAndTheStreamStaysAligned) {
    auto client = openEffect();
    ASSERT_TRUE(client);
    ASSERT_TRUE(mEffect->command(CommandId::START).isOk());
    // The first encode happens in block 1 and the second in block 2.
    uvoencoder_control::setFailPlan(uvoencoder_control::Call::kEncode, 1, 1);
    for (size_t block = 0; block < 6; ++block) {
        SCOPED_TRACE(block);
        std::vector<float> output;
        const auto status = client->runBlock(inputBlock(block), &output);
        ASSERT_TRUE(status);
        // Block 2 is not compared. The lost chunk covers output frames 2048..3071, so later blocks
        // show it as silence in frames 0..191 of block 3.
        if (block == 2) {
            EXPECT_EQ(status->status, -38);
            EXPECT_EQ(status->fmqConsumed, 0);
            EXPECT_EQ(status->fmqProduced, 0);
            EXPECT_TRUE(output.empty());
            continue;
        }
        EXPECT_EQ(status->status, 0);
        EXPECT_EQ(output, expectedBlock(block, false, /*lostEncoderBlock=*/1));
    }
    ASSERT_TRUE(mEffect->command(CommandId::STOP).isOk());
    ASSERT_TRUE(mEffect->close().isOk());
}

TEST_F(UvoEffectTest, PartialBlocksOutsideTheChunkBoundsAreRefused) {
    auto client = openEffect();
    ASSERT_TRUE(client);
    ASSERT_TRUE(mEffect->command(CommandId::START).isOk());
    struct Row {
        size_t frames;
        int32_t status;
    };
    // Blocks under 512 frames are refused with -38 and nothing consumed or produced; 512 and 600
    // frames go through whole.
    for (const Row& row : std::vector<Row>{{500, -38}, {511, -38}, {512, 0}, {600, 0}}) {
        SCOPED_TRACE(row.frames);
        const auto block = inputBlock(0);
        const std::vector<float> input(block.begin(), block.begin() + row.frames * kChannels);
        std::vector<float> output;
        const auto status = client->runBlock(input, &output);
        ASSERT_TRUE(status);
        EXPECT_EQ(status->status, row.status);
        // Consumed and produced counts are in samples: 600 frames give 2400.
        const int32_t samples = row.status == 0 ? static_cast<int32_t>(input.size()) : 0;
        EXPECT_EQ(status->fmqConsumed, samples);
        EXPECT_EQ(status->fmqProduced, samples);
        EXPECT_EQ(output.size(), static_cast<size_t>(samples));
    }
    ASSERT_TRUE(mEffect->command(CommandId::STOP).isOk());
    ASSERT_TRUE(mEffect->close().isOk());
}

TEST_F(UvoEffectTest, ResetLeavesTheInstanceIdleWithAnEmptyInputQueue) {
    auto client = openEffect();
    ASSERT_TRUE(client);
    ASSERT_TRUE(mEffect->command(CommandId::START).isOk());
    std::vector<float> output;
    ASSERT_TRUE(client->runBlock(inputBlock(0), &output));
    // A block written without a wake stays in the input queue: the worker waits for the wake.
    IEffect::OpenEffectReturn ret;
    // reopen returns another handle on the same input queue, so a block can be queued without
    // waking the worker.
    ASSERT_TRUE(mEffect->reopen(&ret).isOk());
    Client::DataMQ input(ret.inputDataMQ, false);
    const auto block = inputBlock(1);
    ASSERT_TRUE(input.write(block.data(), block.size()));
    ASSERT_EQ(client->inputWaiting(), kBlockSamples);
    // RESET must destroy the one encoder, return to IDLE and drain the block still waiting in the
    // input queue.
    ASSERT_TRUE(mEffect->command(CommandId::RESET).isOk());
    EXPECT_EQ(state(), State::IDLE);
    EXPECT_EQ(uvoencoder_control::counters().encodersDestroyed, 1);
    EXPECT_EQ(client->inputWaiting(), 0u) << "RESET must drop the block nobody processed";
    ASSERT_TRUE(mEffect->close().isOk());
}

// Streams blocks while another binder thread changes the device list and reads the vendor
// parameter. Every block must still come back whole, with the encoder's output (bypassed or
// not, depending on the device at that moment) in the last two channels and silence in the
// first two.
TEST_F(UvoEffectTest, StreamingWhileParametersChangeKeepsEveryBlockConsistent) {
    auto client = openEffect();
    ASSERT_TRUE(client);
    ASSERT_TRUE(mEffect->command(CommandId::START).isOk());
    // Both values are atomic because the binder thread and the streaming loop use them at the same
    // time.
    std::atomic<bool> done = false;
    std::atomic<int> parameterFailures = 0;
    std::thread binder([&] {
        AudioDeviceDescription microphone, back;
        microphone.type = AudioDeviceType::IN_MICROPHONE;
        back.type = AudioDeviceType::IN_MICROPHONE_BACK;
        for (int i = 0; !done; ++i) {
            // The device alternates every iteration: even i sets the back microphone (no bypass)
            // and odd i sets the microphone (bypass).
            const auto devices = std::vector<AudioDeviceDescription>{i % 2 ? microphone : back};
            if (!mEffect->setParameter(Parameter::make<Parameter::deviceDescription>(devices))
                     .isOk() ||
                !getVendor(paramRecord(kSessionParam, {}))) {
                ++parameterFailures;
            }
        }
    });
    // The run is long enough for many device changes to land between and during blocks.
    constexpr size_t kBlocks = 200;
    size_t badBlocks = 0;
    for (size_t block = 0; block < kBlocks; ++block) {
        std::vector<float> output;
        const auto status = client->runBlock(inputBlock(block), &output);
        // A refused or short block counts as bad and skips the per-frame check.
        if (!status || status->status != 0 || output.size() != kBlockSamples) {
            ++badBlocks;
            continue;
        }
        // Each frame may match either the plain or the bypassed expectation, so a switch can land
        // at any frame of a block.
        const auto plain = expectedBlock(block, false);
        const auto bypassed = expectedBlock(block, true);
        for (size_t f = 0; f < kFrames; ++f) {
            const size_t i = f * kChannels;
            const bool firstTwoSilent = output[i] == 0.0f && output[i + 1] == 0.0f;
            const bool encoded =
                (output[i + 2] == plain[i + 2] && output[i + 3] == plain[i + 3]) ||
                (output[i + 2] == bypassed[i + 2] && output[i + 3] == bypassed[i + 3]);
            if (!firstTwoSilent || !encoded) {
                ++badBlocks;
                break;
            }
        }
    }
    // Setting done ends the binder loop, so join returns before the counters are checked.
    done = true;
    binder.join();
    EXPECT_EQ(badBlocks, 0u);
    // Every setParameter and vendor read on the binder thread must also have succeeded while
    // streaming ran.
    EXPECT_EQ(parameterFailures, 0);
    ASSERT_TRUE(mEffect->command(CommandId::STOP).isOk());
    ASSERT_TRUE(mEffect->close().isOk());
}

}  // namespace
