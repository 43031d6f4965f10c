// libtorvane end to end, the rendering: each engine's rule, a failed engine call, the frames a
// pass takes, the layouts it refuses, the engine's data files and the PCM dumps.
#include <fstream>

#include "SpatializerEndToEnd.h"

namespace torvane_test {
namespace {

TEST_F(SpatializerTest, EachEngineRendersByItsOwnRule) {
    struct Row {
        int32_t mask;
        size_t channels;
    };
    for (const Row& row : {Row{k5Point1, 6}, Row{k7Point1, 8}, Row{k7Point1Point4, 12}}) {
        SCOPED_TRACE(row.channels);
        const std::vector<float> block = distinctBlock(kFrames, row.channels);
        const std::vector<float> spatial = kasoundsaRender(block, row.channels);

        plugin.updateSpatializerType(kVarnok);
        Instance instance = startInstance(row.mask, kFrames);
        std::vector<float> out;
        auto status = instance.pass(block, &out);
        ASSERT_TRUE(status);
        EXPECT_EQ(status->status, 0);
        EXPECT_EQ(status->fmqConsumed, static_cast<int32_t>(kFrames * row.channels));
        ASSERT_EQ(out.size(), kFrames * 2);
        for (size_t i = 0; i < out.size(); i++) {
            ASSERT_NEAR(out[i], 0.5f * spatial[i], kTolerance) << i;  // the sound effect's gain
        }
        // Real stereo: the two sides differ for distinct channels.
        EXPECT_NE(out[0], out[1]);
        stopInstance(instance);

        plugin.updateSpatializerType(kVexal);
        instance = startInstance(row.mask, kFrames);
        ASSERT_TRUE(instance.pass(block, &out));
        ASSERT_EQ(out.size(), kFrames * 2);
        for (size_t f = 0; f < kFrames; f++) {
            float mean = 0.0f;
            for (size_t c = 0; c < row.channels; c++) mean += block[f * row.channels + c];
            mean /= static_cast<float>(row.channels);
            ASSERT_NEAR(out[2 * f], mean, kTolerance) << f;
            ASSERT_NEAR(out[2 * f + 1], mean, kTolerance) << f;
        }
        stopInstance(instance);
    }
    // Engine 1 is the spatial-audio engine followed by the sound effect, in place on its output.
    const auto sound = divorir_effect_control::counters();
    EXPECT_EQ(sound.lastProcessSamples, static_cast<int>(kFrames * 2));
    EXPECT_EQ(sound.lastInputLayoutMask, kStereo);
    EXPECT_EQ(sound.lastOutputLayoutMask, kStereo);
    EXPECT_EQ(sound.liveContexts, 0);  // each released with its spatializer context
}

TEST_F(SpatializerTest, FailedEngineCallInPlaceGivesSilenceNeverTheInput) {
    // Without a context of its own the supplier's engine fails every block it is given.
    vexal_spatializer_control::Hooks hooks;
    hooks.noContext = true;
    vexal_spatializer_control::setHooks(hooks);
    plugin.updateSpatializerType(kVexal);
    Instance instance = startInstance(k5Point1, kFrames);
    std::vector<float> out;
    auto status = instance.pass(distinctBlock(kFrames, 6), &out);
    ASSERT_TRUE(status);
    EXPECT_EQ(vexal_spatializer_control::counters().processCalls, 1);
    // The engine's failure is not the client's: the block counts as processed.
    EXPECT_EQ(status->status, 0);
    EXPECT_EQ(status->fmqConsumed, static_cast<int32_t>(kFrames * 6));
    EXPECT_EQ(status->fmqProduced, static_cast<int32_t>(kFrames * 2));
    ASSERT_EQ(out.size(), kFrames * 2);
    for (size_t i = 0; i < out.size(); i++) ASSERT_EQ(out[i], 0.0f) << i;
    stopInstance(instance);
}

TEST_F(SpatializerTest, PassReadsWholeInputFramesThatFitTheOutputRoom) {
    // 12 channels in, room for 50 stereo frames out: a pass takes 50 of the 100 frames.
    Instance instance = startInstance(k7Point1Point4, 100, 50);
    ASSERT_TRUE(instance.send(constantBlock(100, 12, 1.0f)));
    std::vector<float> out;
    auto status = instance.receive(&out);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->status, 0);
    EXPECT_EQ(status->fmqConsumed, 600);
    EXPECT_EQ(status->fmqProduced, 100);
    // The output was taken: the rest follows at the next wake.
    instance.client->wake(kDataBit);
    status = instance.receive(&out);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->fmqConsumed, 600);

    // A partial frame stays in the queue until it is whole: channels never shift.
    std::vector<float> partial = distinctBlock(11, 12);
    ASSERT_TRUE(instance.client->send(partial.data(), 10 * 12 + 5, kDataBit));
    status = instance.receive(&out);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->fmqConsumed, 120);
    ASSERT_TRUE(instance.client->send(partial.data() + 125, 7, kDataBit));
    status = instance.receive(&out);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->fmqConsumed, 12);
    ASSERT_EQ(out.size(), 2u);
    const std::vector<float> lastFrame(partial.end() - 12, partial.end());
    const std::vector<float> expected = kasoundsaRender(lastFrame, 12);
    EXPECT_NEAR(out[0], 0.5f * expected[0], kTolerance);
    EXPECT_NEAR(out[1], 0.5f * expected[1], kTolerance);
    stopInstance(instance);
}

TEST_F(SpatializerTest, LayoutsThatCannotBeRenderedAreRefused) {
    struct Row {
        int32_t input;
        int32_t output;
    };
    for (const Row& row : {Row{kMono, kStereo}, Row{0, kStereo}, Row{k5Point1, kMono},
                           Row{k5Point1, k5Point1}, Row{k5Point1, 0}}) {
        SCOPED_TRACE(::testing::Message() << row.input << " -> " << row.output);
        auto effect = createInstance();
        IEffect::OpenEffectReturn ret;
        const auto status =
            effect->open(makeCommon(kFrames, row.input, kFrames, row.output), std::nullopt, &ret);
        EXPECT_EQ(status.getExceptionCode(), EX_NULL_POINTER);
    }
    // Later common parameters are checked the same way, and good ones reach the engine.
    Instance instance = startInstance(k5Point1, kFrames);
    EXPECT_EQ(instance.effect
                  ->setParameter(Parameter::make<Parameter::common>(
                      makeCommon(kFrames, k5Point1, kFrames, k5Point1)))
                  .getExceptionCode(),
              EX_ILLEGAL_ARGUMENT);
    ASSERT_TRUE(instance.effect->command(CommandId::STOP).isOk());
    const int64_t configures = kasoundsa_control::counters().configureCalls;
    const int64_t vexalConfigs = vexal_spatializer_control::counters().configCalls;
    ASSERT_TRUE(instance.effect
                    ->setParameter(Parameter::make<Parameter::common>(
                        makeCommon(kFrames, k7Point1Point4, kFrames, kStereo)))
                    .isOk());
    const auto engine = kasoundsa_control::counters();
    EXPECT_EQ(engine.configureCalls, configures + 1);
    EXPECT_EQ(engine.lastConfigureMask, 0x2d63fu);
    EXPECT_EQ(engine.lastConfigureFrames, kFrames);
    EXPECT_EQ(engine.lastConfigureRate, 48000u);
    EXPECT_EQ(vexal_spatializer_control::counters().configCalls, vexalConfigs + 1);
    EXPECT_TRUE(closeInTime(*instance.effect).isOk());
}

TEST_F(SpatializerTest, OpenConfiguresTheEngineFromItsDataFiles) {
    Instance instance = startInstance(k5Point1, kFrames);
    const auto engine = kasoundsa_control::counters();
    EXPECT_EQ(engine.lastModelPath, platform::devicePath("/vendor/etc/hrtf5c.bin"));
    EXPECT_EQ(engine.lastConfigPath,
              platform::devicePath("/odm/etc/audio/kasoundsa_spk_config.bin"));
    EXPECT_EQ(engine.lastConfigStatus, 0);
    EXPECT_EQ(engine.lastHeadTrack, 0u);
    EXPECT_EQ(engine.lastLoudspeakerMode, 1u);
    EXPECT_EQ(engine.lastConfigureMask, 0x2d63fu);
    EXPECT_EQ(engine.lastConfigureFrames, kFrames);
    stopInstance(instance);

    // Without a model file the engine renders nothing: the output is silence, never the input.
    ASSERT_EQ(unlink(platform::devicePath("/vendor/etc/hrtf5c.bin").c_str()), 0);
    instance = startInstance(k5Point1, kFrames);
    std::vector<float> out;
    ASSERT_TRUE(instance.pass(constantBlock(kFrames, 6, 0.75f), &out));
    ASSERT_EQ(out.size(), kFrames * 2);
    for (float value : out) ASSERT_EQ(value, 0.0f);
    stopInstance(instance);
}

TEST_F(SpatializerTest, DumpsGrowByEachPass) {
    const std::string in = platform::devicePath("/data/vendor/audio/dumpSpatializer_in.pcm");
    const std::string out = platform::devicePath("/data/vendor/audio/dumpSpatializer_out.pcm");
    ASSERT_TRUE(platform::ensureParentDirectory(in));
    unlink(in.c_str());
    unlink(out.c_str());
    auto size = [](const std::string& path) -> long {
        std::ifstream file(path, std::ios::binary | std::ios::ate);
        return file ? static_cast<long>(file.tellg()) : -1;
    };
    ASSERT_TRUE(::android::base::SetProperty("audio.spatializer.dump.switch", "1"));
    Instance instance = startInstance(k7Point1Point4, kFrames);
    EXPECT_EQ(plugin.dumpSwitch->load(), 1);
    std::vector<float> output;
    for (int pass = 1; pass <= 2; pass++) {
        ASSERT_TRUE(instance.pass(constantBlock(kFrames, 12, 1.0f), &output));
        EXPECT_EQ(size(in), pass * static_cast<long>(kFrames * 12 * sizeof(float)));
        EXPECT_EQ(size(out), pass * static_cast<long>(kFrames * 2 * sizeof(float)));
    }
    // The dumped output is what the client got.
    std::ifstream file(out, std::ios::binary);
    std::vector<float> dumped(kFrames * 2);
    file.seekg(static_cast<std::streamoff>(kFrames * 2 * sizeof(float)));
    file.read(reinterpret_cast<char*>(dumped.data()), dumped.size() * sizeof(float));
    EXPECT_EQ(dumped, output);
    stopInstance(instance);
    // The newest instance decides for all.
    ASSERT_TRUE(::android::base::SetProperty("audio.spatializer.dump.switch", "0"));
    auto quiet = createInstance();
    EXPECT_EQ(plugin.dumpSwitch->load(), 0);
}

}  // namespace
}  // namespace torvane_test
