// libtorvane end to end: loaded by dlopen, driven through IEffect with a client on its queues.
#include <DivorirSAWrapper.h>
#include <dirent.h>
#include <platform/LogCapture.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <thread>

#include "TorvaneTestSupport.h"

namespace torvane_test {
namespace {

using ::aidl::android::media::audio::common::AudioDeviceDescription;
using ::aidl::android::media::audio::common::AudioDeviceType;
using ::aidl::android::media::audio::common::AudioMode;

// Absolute tolerance for samples that should match exactly up to float rounding; checks near the
// end of a fade or across long blocks use 1e-4 instead.
constexpr float kTolerance = 1e-5f;
// Each pass carries kFrames frames in and kFrames * 2 floats out, since the output is always
// stereo: 960 floats here.
constexpr size_t kFrames = 480;  // 10 ms at 48 kHz

// Every test begins from resetWorld(), so properties, engine counters and hooks left by an earlier
// test cannot leak into the next.
class SpatializerTest : public ::testing::Test {
  protected:
    void SetUp() override { resetWorld(); }
    // Bound when the fixture is built; the plugin is a process-wide singleton, so every test sees
    // the same object and its published adapter pointers.
    Torvane& plugin = Torvane::get();
};

// The spatial-audio engine stand-in's own rendering of `block`, for comparison.
std::vector<float> kasoundsaRender(const std::vector<float>& block, size_t channels) {
    // The same model file the plugin's engine is configured with at open, so this reference and
    // the plugin's engine 1 render alike.
    std::string model = platform::devicePath("/vendor/etc/hrtf5c.bin");
    DivorirSpatialAudio::DivorirSAWrapper engine(model.data());
    // Room for one stereo frame per input frame: 480 frames of 6 channels are 2880 floats in and
    // 960 out.
    std::vector<float> out(block.size() / channels * 2);
    // The length is passed in bytes, not samples: 2880 floats give 11520.
    engine.Process(block.data(), out.data(), static_cast<int>(block.size() * sizeof(float)),
                   static_cast<int>(channels));
    return out;
}

// Threads of this process named `name`.
int threadsNamed(const std::string& name) {
    // Counts across every task of the process; -1 means the task directory could not be read,
    // which no caller's expected count can equal.
    int count = 0;
    DIR* dir = opendir("/proc/self/task");
    if (dir == nullptr) return -1;
    while (dirent* entry = readdir(dir)) {
        // Skips the "." and ".." entries.
        if (entry->d_name[0] == '.') continue;
        std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
        std::string text;
        // The comm file holds the name followed by a newline, which getline drops, so the compare
        // is exact.
        std::getline(comm, text);
        if (text == name) count++;
    }
    closedir(dir);
    return count;
}

TEST_F(SpatializerTest, FactoryFunctionsAcceptOnlyTheImplementationUuid) {
    // A uuid one bit away from the implementation uuid, to show the match is on every byte and not
    // a prefix.
    AudioUuid otherNode = kImplUuid;
    otherNode.node[5] ^= 1;
    // The descriptor's type uuid: passing it where an implementation uuid is expected must fail
    // too.
    AudioUuid typeUuid = {static_cast<int32_t>(0xCCD4CF09),
                          static_cast<int32_t>(0xA79D),
                          0x46C2,
                          static_cast<int32_t>(0x9AAE),
                          {0x06, 0xA1, 0x69, 0x8D, 0x6C, 0x8F}};
    std::shared_ptr<IEffect> effect;
    Descriptor descriptor;
    platform::ScopedLogCapture logs(ANDROID_LOG_DEBUG);
    // Each of the three bad uuids, null included, goes through all three factory functions.
    for (const AudioUuid* uuid : std::vector<const AudioUuid*>{nullptr, &otherNode, &typeUuid}) {
        EXPECT_EQ(plugin.createEffect(uuid, &effect), EX_ILLEGAL_ARGUMENT);
        EXPECT_EQ(plugin.queryEffect(uuid, &descriptor), EX_ILLEGAL_ARGUMENT);
        EXPECT_FALSE(plugin.isUuidSupport(uuid));
    }
    // No create succeeded, so the out-pointer was never written.
    EXPECT_EQ(effect, nullptr);
    // Nine calls but exactly three records of this text: one per rejected createEffect.
    EXPECT_EQ(logs.count("", ANDROID_LOG_ERROR, "createEffect uuid not support"), 3u);
    // A valid uuid with a null out-pointer is its own error, logged with a different message.
    EXPECT_EQ(plugin.createEffect(&kImplUuid, nullptr), EX_ILLEGAL_ARGUMENT);
    EXPECT_TRUE(logs.contains("", ANDROID_LOG_ERROR, "createEffect invalid input parameter!"));
    EXPECT_EQ(plugin.queryEffect(&kImplUuid, nullptr), EX_ILLEGAL_ARGUMENT);
    EXPECT_TRUE(plugin.isUuidSupport(&kImplUuid));

    // Only now, with the implementation uuid, does the query succeed and fill the descriptor.
    ASSERT_EQ(plugin.queryEffect(&kImplUuid, &descriptor), EX_NONE);
    EXPECT_EQ(descriptor.common.id.uuid, kImplUuid);
    // The type field carries the type uuid that the factory refused above.
    EXPECT_EQ(descriptor.common.id.type, typeUuid);
    EXPECT_FALSE(descriptor.common.id.proxy.has_value());
    EXPECT_EQ(descriptor.common.flags.type, Flags::Type::INSERT);
    EXPECT_EQ(descriptor.common.flags.insert, Flags::Insert::FIRST);
    EXPECT_EQ(descriptor.common.flags.volume, Flags::Volume::IND);
    EXPECT_EQ(descriptor.common.flags.hwAcceleratorMode, Flags::HardwareAccelerator::NONE);
    EXPECT_TRUE(descriptor.common.flags.deviceIndication);
    EXPECT_TRUE(descriptor.common.flags.audioModeIndication);
    EXPECT_FALSE(descriptor.common.flags.offloadIndication);
    EXPECT_FALSE(descriptor.common.flags.bypass);
    EXPECT_EQ(descriptor.common.name, "kaSpatializer");
    EXPECT_EQ(descriptor.common.implementor, "Varnok Bsp Audio");

    // A successful create, which also writes the creation log searched below.
    ASSERT_EQ(plugin.createEffect(&kImplUuid, &effect), EX_NONE);
    // The creation log names the engine objects the new adapters hold, not the adapters.
    std::string created;
    // rfind with position 0 is a starts-with test; if several records match, the last one wins.
    for (const auto& record : logs.records()) {
        if (record.text.rfind("createEffect kaSpatializer instance ", 0) == 0)
            created = record.text;
    }
    // Returns the token after label up to the next space, or "missing"; for "... mDiVorirAdapter
    // instance 0x7b40 created" and that label it gives "0x7b40".
    auto loggedPointer = [&created](const std::string& label) {
        const size_t at = created.find(label);
        return at == std::string::npos
                   ? std::string("missing")
                   : created.substr(at + label.size(),
                                    created.find(' ', at + label.size()) - at - label.size());
    };
    // Formats a pointer with stream insertion so it can be compared as text with the logged token.
    auto text = [](void* pointer) {
        std::ostringstream out;
        out << pointer;
        return out.str();
    };
    EXPECT_NE(created.find(" created"), std::string::npos) << created;
    // First the label must be there at all, so the inequality below cannot pass only because the
    // token is "missing".
    EXPECT_NE(loggedPointer(" mVxlSpatializerAdapter instance "), "missing") << created;
    EXPECT_NE(loggedPointer(" mVxlSpatializerAdapter instance "), text(plugin.vxlAdapter->load()));
    EXPECT_NE(loggedPointer(" mDiVorirAdapter instance "), "missing") << created;
    EXPECT_NE(loggedPointer(" mDiVorirAdapter instance "), text(plugin.diVorirAdapter->load()));
    // A created but never opened instance reports INIT.
    State state;
    ASSERT_TRUE(effect->getState(&state).isOk());
    EXPECT_EQ(state, State::INIT);
    Descriptor fromInstance;
    ASSERT_TRUE(effect->getDescriptor(&fromInstance).isOk());
    // The instance answers with the same descriptor that the factory query returned.
    EXPECT_EQ(fromInstance, descriptor);
    // Destroying an instance that never streamed succeeds, unlike the streaming case further down.
    EXPECT_EQ(plugin.destroyEffect(effect), EX_NONE);
}

TEST_F(SpatializerTest, EachCreateEffectPublishesItsAdaptersWhileInstancesKeepTheirOwn) {
    // Each startInstance goes through createEffect, which overwrites the plugin's published
    // adapter pointers.
    Instance first = startInstance(k5Point1, kFrames);
    void* firstAdapter = plugin.vxlAdapter->load();
    ASSERT_NE(firstAdapter, nullptr);
    Instance second = startInstance(k5Point1, kFrames);
    EXPECT_NE(plugin.vxlAdapter->load(), firstAdapter);
    EXPECT_NE(plugin.diVorirAdapter->load(), nullptr);
    // One supplier context per opened instance.
    EXPECT_EQ(vexal_spatializer_control::counters().contextsCreated, 2);

    // Closing the first releases its own supplier context only; the second still renders
    // through engine 0.
    stopInstance(first);
    // Only the first instance's context has been released.
    EXPECT_EQ(vexal_spatializer_control::counters().contextsReleased, 1);
    // Moves to engine 0; the surviving instance must go through the whole switch on its own.
    plugin.updateSpatializerType(kVexal);
    std::vector<float> out;
    // Five fade-out passes, six fade-in passes and one at full gain: twelve in all, so the last
    // output is engine 0 alone. For constant input, engine 0 gives the channel mean, 0.25, while
    // engine 1 would give half of that.
    for (int i = 0; i < 12; i++) ASSERT_TRUE(second.pass(constantBlock(kFrames, 6, 0.25f), &out));
    ASSERT_EQ(out.size(), kFrames * 2);
    EXPECT_NEAR(out[0], 0.25f, kTolerance);
    stopInstance(second);
    // The second release comes from the second instance's stop.
    EXPECT_EQ(vexal_spatializer_control::counters().contextsReleased, 2);
}

TEST_F(SpatializerTest, WorkerIsKeptAcrossCloseAndEndsWithTheInstance) {
    // Worker threads already running from other instances are counted first, so only this
    // instance's worker is measured.
    const int before = threadsNamed("kaSpatializer");
    {
        Instance instance = startInstance(k5Point1, kFrames);
        std::vector<float> out;
        // The worker is started by the first pass, not by open.
        ASSERT_TRUE(instance.pass(constantBlock(kFrames, 6, 0.5f), &out));  // the worker runs
        EXPECT_EQ(threadsNamed("kaSpatializer"), before + 1);
        stopInstance(instance);
        // Stopping and closing leaves the worker thread alive.
        EXPECT_EQ(threadsNamed("kaSpatializer"), before + 1);
        // Reopening the same effect object returns new queues in instance.ret; no second worker is
        // started.
        ASSERT_TRUE(
            instance.effect->open(spatialCommon(k5Point1, kFrames), std::nullopt, &instance.ret)
                .isOk());
        EXPECT_EQ(threadsNamed("kaSpatializer"), before + 1);
        // The kept worker serves the new queues.
        instance.client = std::make_unique<TestClient>(instance.ret);
        // A pass only happens after START.
        ASSERT_TRUE(instance.effect->command(CommandId::START).isOk());
        auto status = instance.pass(constantBlock(kFrames, 6, 0.5f), &out);
        ASSERT_TRUE(status);
        // 480 stereo frames, 960 floats, produced through the reused worker.
        EXPECT_EQ(status->fmqProduced, static_cast<int32_t>(kFrames * 2));
        stopInstance(instance);
    }
    // Leaving the scope drops the last reference to the instance, and its worker is gone.
    EXPECT_EQ(threadsNamed("kaSpatializer"), before);
}

TEST_F(SpatializerTest, DestroyingAStreamingInstanceWithoutStopOrCloseEndsItsWorker) {
    const int before = threadsNamed("kaSpatializer");
    {
        Instance instance = startInstance(k7Point1Point4, kFrames);
        std::vector<float> out;
        ASSERT_TRUE(instance.pass(constantBlock(kFrames, 12, 0.5f), &out));
        // More input, then the last reference goes while the worker may be inside a pass.
        instance.send(constantBlock(kFrames, 12, 0.5f));
        // A streaming instance is refused here and stays alive; only dropping the references below
        // ends it.
        EXPECT_EQ(plugin.destroyEffect(instance.effect), EX_ILLEGAL_STATE);
        // The client goes first, then the last reference to the effect.
        instance.client.reset();
        instance.effect.reset();
    }
    EXPECT_EQ(threadsNamed("kaSpatializer"), before);
    // Not closed: the shared state properties were left alone.
    EXPECT_EQ(::android::base::GetProperty("persist.vendor.audio.spatializer.enable", ""), "true");
}

TEST_F(SpatializerTest, EachEngineRendersByItsOwnRule) {
    struct Row {
        int32_t mask;
        size_t channels;
    };
    // One row per supported input layout; the mask and its channel count go together.
    for (const Row& row : {Row{k5Point1, 6}, Row{k7Point1, 8}, Row{k7Point1Point4, 12}}) {
        SCOPED_TRACE(row.channels);
        // Distinct channel values, so a stereo render can differ left from right and a downmix is
        // not trivially equal to any one channel.
        const std::vector<float> block = distinctBlock(kFrames, row.channels);
        // Reference rendering made outside the plugin with a fresh engine object.
        const std::vector<float> spatial = kasoundsaRender(block, row.channels);

        // Engine 1 is chosen before the instance starts, so no switch fade touches the checked
        // pass.
        plugin.updateSpatializerType(kVarnok);
        Instance instance = startInstance(row.mask, kFrames);
        std::vector<float> out;
        auto status = instance.pass(block, &out);
        ASSERT_TRUE(status);
        EXPECT_EQ(status->status, 0);
        // Consumed counts floats, not frames: 480 × 6 = 2880 for 5.1.
        EXPECT_EQ(status->fmqConsumed, static_cast<int32_t>(kFrames * row.channels));
        ASSERT_EQ(out.size(), kFrames * 2);
        for (size_t i = 0; i < out.size(); i++) {
            // Engine 1 is the reference render scaled by 0.5.
            ASSERT_NEAR(out[i], 0.5f * spatial[i], kTolerance) << i;  // the sound effect's gain
        }
        // Real stereo: the two sides differ for distinct channels.
        EXPECT_NE(out[0], out[1]);
        stopInstance(instance);

        plugin.updateSpatializerType(kVexal);
        // The old instance is stopped, so the new one opens with engine 0 already chosen.
        instance = startInstance(row.mask, kFrames);
        ASSERT_TRUE(instance.pass(block, &out));
        ASSERT_EQ(out.size(), kFrames * 2);
        // Engine 0 writes the mean of the frame's channels to both sides: for a 6-channel frame of
        // 1..6, both get 3.5.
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
    // The sound effect's last call saw 960 samples, 480 stereo frames: it runs on the spatial
    // engine's stereo output, not the multichannel input.
    EXPECT_EQ(sound.lastProcessSamples, static_cast<int>(kFrames * 2));
    EXPECT_EQ(sound.lastInputLayoutMask, kStereo);
    EXPECT_EQ(sound.lastOutputLayoutMask, kStereo);
    // Every instance was stopped, and each stop released the sound effect's context too.
    EXPECT_EQ(sound.liveContexts, 0);  // each released with its spatializer context
}

// Levels of one processed buffer: the gain at its first and at its last frame.
struct PassRow {
    // Only used as a trace label.
    int pass;
    // Input is constant 1.0, so the output equals level times the fade gain.
    float level;  // the engine heard: 0.5 engine 1, 1.0 engine 0 (constant input of 1.0)
    // Fade gains at frame 0 and at frame kFrames - 1 of this buffer.
    float firstGain;
    float lastGain;
};

// Sends one buffer of constant 1.0 per row and checks the first frame, the last frame and the
// middle against the row's linear ramp.
void expectPasses(Instance& instance, const std::vector<PassRow>& rows, size_t channels) {
    // A fade advances one kFrames-th of a buffer per frame.
    const float step = 1.0f / static_cast<float>(kFrames);
    for (const PassRow& row : rows) {
        SCOPED_TRACE(row.pass);
        std::vector<float> out;
        auto status = instance.pass(constantBlock(kFrames, channels, 1.0f), &out);
        ASSERT_TRUE(status);
        ASSERT_EQ(out.size(), kFrames * 2);
        // Both sides of frame 0; the fade is the same on left and right.
        EXPECT_NEAR(out[0], row.level * row.firstGain, kTolerance);
        EXPECT_NEAR(out[1], row.level * row.firstGain, kTolerance);
        // Left sample of the last frame, index 958.
        EXPECT_NEAR(out[2 * (kFrames - 1)], row.level * row.lastGain, 1e-4f);
        // Linear in between: half-way sits half-way.
        const float middle = row.firstGain + (row.lastGain - row.firstGain) * (kFrames / 2) * step /
                                                 ((kFrames - 1) * step);
        // out[kFrames] is the left sample of frame 240, half-way through the buffer.
        EXPECT_NEAR(out[kFrames], row.level * middle, 1e-4f);
    }
}

// 479 / 480 = 0.997917: how far into the buffer the last frame sits.
constexpr float kLast = 1.0f - 1.0f / kFrames;  // position of the last frame

TEST_F(SpatializerTest, EngineSwitchFadesTheOldEngineOutThenTheNewOneIn) {
    Instance instance = startInstance(k5Point1, kFrames);
    // After the reset engine 1 is in use: level 0.5 at full gain.
    expectPasses(instance, {{0, 0.5f, 1.0f, 1.0f}}, 6);
    plugin.updateSpatializerType(kVexal);
    // The choice is stored right away, before any pass has run.
    EXPECT_EQ(::android::base::GetProperty("persist.vendor.audio.effectimplenter", ""), "vexal");
    std::vector<PassRow> rows;
    // Passes 1 to 5 fade engine 1 out by 0.2 per buffer; pass 1 runs from 1.0 down to 1 - kLast /
    // 5 = 0.800417.
    for (int k = 0; k < 5; k++) {
        rows.push_back({k + 1, 0.5f, 1.0f - k / 5.0f, 1.0f - (k + kLast) / 5.0f});
    }
    // Passes 6 to 11 fade engine 0 in over six buffers at level 1.0; pass 6 runs from 0 up to
    // kLast / 6 = 0.166319.
    for (int k = 0; k < 6; k++) rows.push_back({6 + k, 1.0f, k / 6.0f, (k + kLast) / 6.0f});
    // From pass 12 on, engine 0 plays at full gain.
    rows.push_back({12, 1.0f, 1.0f, 1.0f});
    rows.push_back({13, 1.0f, 1.0f, 1.0f});
    expectPasses(instance, rows, 6);
    stopInstance(instance);
}

TEST_F(SpatializerTest, SwitchTowardsEngineOneWarmsItUpWhileEngineZeroFadesOut) {
    plugin.updateSpatializerType(kVexal);
    Instance instance = startInstance(k5Point1, kFrames);
    // Engine 0 in use from the start: level 1.0.
    expectPasses(instance, {{0, 1.0f, 1.0f, 1.0f}}, 6);
    // Baseline of the spatial engine's process calls before the switch.
    const int64_t before = kasoundsa_control::counters().processCalls;
    plugin.updateSpatializerType(kVarnok);
    std::vector<PassRow> rows;
    for (int k = 0; k < 5; k++) {
        rows.push_back({k + 1, 1.0f, 1.0f - k / 5.0f, 1.0f - (k + kLast) / 5.0f});
    }
    expectPasses(instance, rows, 6);
    // The spatial engine ran once in each of the five fade-out passes, although engine 0 was the
    // one heard.
    EXPECT_EQ(kasoundsa_control::counters().processCalls, before + 5);
    rows.clear();
    // Engine 1 fades in at level 0.5 over six buffers, then stays at full gain.
    for (int k = 0; k < 6; k++) rows.push_back({6 + k, 0.5f, k / 6.0f, (k + kLast) / 6.0f});
    rows.push_back({12, 0.5f, 1.0f, 1.0f});
    expectPasses(instance, rows, 6);
    stopInstance(instance);
}

TEST_F(SpatializerTest, SwitchOfBlocksLargerThanTheSwitchBufferGoesInChunks) {
    // 10000 frames a pass: more than the 8192 stereo frames the switch buffer holds.
    constexpr size_t kBig = 10000;
    plugin.updateSpatializerType(kVexal);
    // Both queues are sized for 10000 frames per pass.
    Instance instance = startInstance(k5Point1, kBig);
    const std::vector<float> block = constantBlock(kBig, 6, 1.0f);
    std::vector<float> out;
    ASSERT_TRUE(instance.pass(block, &out));
    plugin.updateSpatializerType(kVarnok);
    // The five fade-out passes are not checked here; only the fade-in crosses the chunk boundary.
    for (int k = 0; k < 5; k++) ASSERT_TRUE(instance.pass(block, &out));  // fade-out
    const float step = 1.0f / kBig;
    // Fade-in pass k: gain at frame f is k / 6 + f / 10000 / 6. Frames 8191 and 8192 sit on either
    // side of the chunk boundary, and at pass 0 frame 8192 gives 0.5 × 0.13653 = 0.06827, with no
    // jump from frame 8191.
    for (int k = 0; k < 6; k++) {
        SCOPED_TRACE(k);
        auto status = instance.pass(block, &out);
        ASSERT_TRUE(status);
        ASSERT_EQ(out.size(), kBig * 2);
        for (size_t frame : {size_t{0}, size_t{8191}, size_t{8192}, kBig - 1}) {
            const float gain = k / 6.0f + frame * step / 6.0f;
            EXPECT_NEAR(out[2 * frame], 0.5f * gain, 1e-4f) << frame;
            EXPECT_NEAR(out[2 * frame + 1], 0.5f * gain, 1e-4f) << frame;
        }
    }
    // The pass after the fade-in plays engine 1 at full gain up to the last frame.
    ASSERT_TRUE(instance.pass(block, &out));
    EXPECT_NEAR(out[2 * (kBig - 1)], 0.5f, kTolerance);
    stopInstance(instance);
}

TEST_F(SpatializerTest, SwitchReversedHalfWayWalksBackWithoutAJump) {
    Instance instance = startInstance(k5Point1, kFrames);
    // Switching to engine 0 starts the fade-out of engine 1 at the next pass.
    plugin.updateSpatializerType(kVexal);
    // Three buffers of fade-out, then engine 1 is wanted again: back up from 0.4.
    expectPasses(instance,
                 {{1, 0.5f, 1.0f, 1.0f - kLast / 5},
                  {2, 0.5f, 0.8f, 0.8f - kLast / 5},
                  {3, 0.5f, 0.6f, 0.6f - kLast / 5}},
                 6);
    // After three fade-out buffers the gain stands at 0.4; switching back turns the ramp around at
    // the same 0.2 per buffer: 0.4, 0.6, 0.8, then steady at 1.0 in pass 7.
    plugin.updateSpatializerType(kVarnok);
    expectPasses(instance,
                 {{4, 0.5f, 0.4f, 0.4f + kLast / 5},
                  {5, 0.5f, 0.6f, 0.6f + kLast / 5},
                  {6, 0.5f, 0.8f, 0.8f + kLast / 5},
                  {7, 0.5f, 1.0f, 1.0f}},
                 6);
    // Reversed in the fade-in: engine 0 fades out again from where it stood, then engine 1 in.
    plugin.updateSpatializerType(kVexal);
    // Pass numbers 8 and 9 are skipped only as labels; a new switch starts a full five-buffer
    // fade-out from 1.0.
    std::vector<PassRow> rows;
    for (int k = 0; k < 5; k++) {
        rows.push_back({10 + k, 0.5f, 1.0f - k / 5.0f, 1.0f - (k + kLast) / 5.0f});
    }
    // Engine 0 starts its fade-in at 0 and reaches 1/6 after one buffer.
    rows.push_back({15, 1.0f, 0.0f, kLast / 6.0f});
    rows.push_back({16, 1.0f, 1.0f / 6.0f, (1.0f + kLast) / 6.0f});
    expectPasses(instance, rows, 6);
    // Reversed two buffers into the fade-in: engine 0 walks back down from 2/6 at the same rate,
    // reaching 0 after two buffers. Engine 1 then fades in from 0 at 0.2 per buffer, not from the
    // gain it had before.
    plugin.updateSpatializerType(kVarnok);
    expectPasses(instance,
                 {{17, 1.0f, 2.0f / 6.0f, (2.0f - kLast) / 6.0f},
                  {18, 1.0f, 1.0f / 6.0f, (1.0f - kLast) / 6.0f},
                  {19, 0.5f, 0.0f, kLast / 5.0f},
                  {20, 0.5f, 0.2f, (1.0f + kLast) / 5.0f}},
                 6);
    stopInstance(instance);
}

TEST_F(SpatializerTest, TwoInstancesEachGoThroughTheWholeSwitch) {
    // Different layouts on purpose: constant input makes the expected levels the same for both.
    Instance a = startInstance(k5Point1, kFrames);
    Instance b = startInstance(k7Point1Point4, kFrames);
    plugin.updateSpatializerType(kVexal);
    // Passes alternate between the instances, and each must be at the same point of its own
    // switch: 5 fade-out passes, then fade-in passes from k = 5.
    for (int k = 0; k < 11; k++) {
        const bool fadeIn = k >= 5;
        const PassRow row = fadeIn
                                ? PassRow{k + 1, 1.0f, (k - 5) / 6.0f, (k - 5 + kLast) / 6.0f}
                                : PassRow{k + 1, 0.5f, 1.0f - k / 5.0f, 1.0f - (k + kLast) / 5.0f};
        expectPasses(a, {row}, 6);
        expectPasses(b, {row}, 12);
    }
    expectPasses(a, {{12, 1.0f, 1.0f, 1.0f}}, 6);
    expectPasses(b, {{12, 1.0f, 1.0f, 1.0f}}, 12);
    stopInstance(a);
    stopInstance(b);
}

TEST_F(SpatializerTest, PassReadsWholeInputFramesThatFitTheOutputRoom) {
    // 12 channels in, room for 50 stereo frames out: a pass takes 50 of the 100 frames.
    Instance instance = startInstance(k7Point1Point4, 100, 50);
    ASSERT_TRUE(instance.send(constantBlock(100, 12, 1.0f)));
    std::vector<float> out;
    auto status = instance.receive(&out);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->status, 0);
    // Only whole frames that fit the output room are read: 50 frames × 12 channels = 600 floats
    // in, 50 × 2 = 100 out.
    EXPECT_EQ(status->fmqConsumed, 600);
    EXPECT_EQ(status->fmqProduced, 100);
    // The output was taken: the rest follows at the next wake.
    instance.client->wake(kDataBit);
    status = instance.receive(&out);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->fmqConsumed, 600);

    // A partial frame stays in the queue until it is whole: channels never shift.
    std::vector<float> partial = distinctBlock(11, 12);
    // 125 floats is 10 whole frames plus 5 samples of the 11th; only the 120 floats of the whole
    // frames are read.
    ASSERT_TRUE(instance.client->send(partial.data(), 10 * 12 + 5, kDataBit));
    status = instance.receive(&out);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->fmqConsumed, 120);
    // The 7 floats from offset 125 complete frame 11 (125 + 7 = 132), so exactly one frame, 12
    // floats, is read.
    ASSERT_TRUE(instance.client->send(partial.data() + 125, 7, kDataBit));
    status = instance.receive(&out);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->fmqConsumed, 12);
    ASSERT_EQ(out.size(), 2u);
    // The last frame keeps its channel order, so it renders like the same frame sent whole through
    // the reference engine.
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
    // Mono or empty input, and any output other than stereo, are all refused at open.
    for (const Row& row : {Row{kMono, kStereo}, Row{0, kStereo}, Row{k5Point1, kMono},
                           Row{k5Point1, k5Point1}, Row{k5Point1, 0}}) {
        SCOPED_TRACE(::testing::Message() << row.input << " -> " << row.output);
        auto effect = createInstance();
        IEffect::OpenEffectReturn ret;
        const auto status =
            effect->open(makeCommon(kFrames, row.input, kFrames, row.output), std::nullopt, &ret);
        // At open the refusal comes as EX_NULL_POINTER.
        EXPECT_EQ(status.getExceptionCode(), EX_NULL_POINTER);
    }
    // Later common parameters are checked the same way, and good ones reach the engine.
    Instance instance = startInstance(k5Point1, kFrames);
    // A later common parameter with a 5.1 output is refused as an illegal argument instead.
    EXPECT_EQ(instance.effect
                  ->setParameter(Parameter::make<Parameter::common>(
                      makeCommon(kFrames, k5Point1, kFrames, k5Point1)))
                  .getExceptionCode(),
              EX_ILLEGAL_ARGUMENT);
    // The instance is stopped before good common parameters are set.
    ASSERT_TRUE(instance.effect->command(CommandId::STOP).isOk());
    // Baselines, so only the configuration caused by this SET is counted.
    const int64_t configures = kasoundsa_control::counters().configureCalls;
    const int64_t vexalConfigs = vexal_spatializer_control::counters().configCalls;
    ASSERT_TRUE(instance.effect
                    ->setParameter(Parameter::make<Parameter::common>(
                        makeCommon(kFrames, k7Point1Point4, kFrames, kStereo)))
                    .isOk());
    const auto engine = kasoundsa_control::counters();
    // One accepted common change configures each engine exactly once.
    EXPECT_EQ(engine.configureCalls, configures + 1);
    // The same mask value as the 5.1 open in the next test, though the input here is 7.1.4.
    EXPECT_EQ(engine.lastConfigureMask, 0x2d63fu);
    EXPECT_EQ(engine.lastConfigureFrames, kFrames);
    EXPECT_EQ(engine.lastConfigureRate, 48000u);
    EXPECT_EQ(vexal_spatializer_control::counters().configCalls, vexalConfigs + 1);
    EXPECT_TRUE(instance.effect->close().isOk());
}

TEST_F(SpatializerTest, OpenConfiguresTheEngineFromItsDataFiles) {
    Instance instance = startInstance(k5Point1, kFrames);
    const auto engine = kasoundsa_control::counters();
    // Both data file paths go through devicePath, the same mapping used to build the reference
    // engine.
    EXPECT_EQ(engine.lastModelPath, platform::devicePath("/vendor/etc/hrtf5c.bin"));
    EXPECT_EQ(engine.lastConfigPath,
              platform::devicePath("/odm/etc/audio/kasoundsa_spk_config.bin"));
    // Reading the speaker configuration succeeded.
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
    // Every sample is exactly zero; none of the input passes through.
    for (float value : out) ASSERT_EQ(value, 0.0f);
    stopInstance(instance);
}

TEST_F(SpatializerTest, VendorSetParametersReachTheEngines) {
    Instance instance = startInstance(k5Point1, kFrames);
    // Six floats, 24 bytes, sent as the payload of record 6.
    const float direction[6] = {0.5f, -1.0f, 2.0f, 0.25f, 3.0f, -0.125f};
    ASSERT_TRUE(instance.effect->setParameter(vendorParameter(setRecord(6, direction, 24))).isOk());
    // Record 0x110 carries a channel mask; the engine's mask list below holds the value it
    // received.
    ASSERT_TRUE(
        instance.effect->setParameter(vendorParameter(setRecordInt(0x110, k7Point1))).isOk());
    // Four rotation SETs, recorded below as 1, 0, 0, 0: 270 gives 1, and 90, 180 and 0 each give
    // 0.
    for (int32_t rotation : {270, 90, 180, 0}) {
        ASSERT_TRUE(
            instance.effect->setParameter(vendorParameter(setRecordInt(0x130, rotation))).isOk());
    }
    // Record 8 with an empty payload, and record 77, which no check below names: both still count
    // as SETs.
    ASSERT_TRUE(instance.effect->setParameter(vendorParameter(setRecord(8, nullptr, 0))).isOk());
    ASSERT_TRUE(instance.effect->setParameter(vendorParameter(setRecordInt(77, 1))).isOk());
    const auto engine = kasoundsa_control::counters();
    // Only record 6 produced a direction call.
    EXPECT_EQ(engine.directionCalls, 1);
    EXPECT_EQ(engine.lastDirectionCount, 6u);
    EXPECT_EQ(engine.lastDirection, std::vector<float>(direction, direction + 6));
    EXPECT_EQ(engine.channelMasks, std::vector<unsigned>{0x63f});
    EXPECT_EQ(engine.rotations, (std::vector<unsigned>{1, 0, 0, 0}));
    // Every SET also reaches the supplier's engine, byte for byte.
    const auto vexal = vexal_spatializer_control::counters();
    // Every SET so far reached the supplier: 1 direction + 1 mask + 4 rotations + 2 others = 8.
    ASSERT_EQ(vexal.setPayloads.size(), 8u);
    EXPECT_EQ(vexal.setPayloads[0], setRecord(6, direction, 24));

    // The engine choice: 1 while 1 writes nothing; 2 is refused; 0 starts a switch.
    ASSERT_TRUE(instance.effect->setParameter(vendorParameter(setRecordInt(0x120, 1))).isOk());
    EXPECT_EQ(::android::base::GetProperty("persist.vendor.audio.effectimplenter", ""), "");
    // Value 2 still returns OK but changes nothing.
    ASSERT_TRUE(instance.effect->setParameter(vendorParameter(setRecordInt(0x120, 2))).isOk());
    EXPECT_EQ(::android::base::GetProperty("persist.vendor.audio.effectimplenter", ""), "");
    // Value 0 starts a switch and stores the choice at once.
    ASSERT_TRUE(instance.effect->setParameter(vendorParameter(setRecordInt(0x120, 0))).isOk());
    EXPECT_EQ(::android::base::GetProperty("persist.vendor.audio.effectimplenter", ""), "vexal");
    stopInstance(instance);
}

TEST_F(SpatializerTest, VendorGetParametersAnswerExactRecords) {
    // A reply record: status, a parameter size of 4, the value size, the id, then the value
    // zero-padded to vsize. For id 2 that is a 16-byte header plus the byte {1}: 17 bytes.
    auto record = [](int32_t status, uint32_t vsize, int32_t id, std::vector<uint8_t> value) {
        std::vector<uint8_t> bytes(16, 0);
        memcpy(bytes.data(), &status, 4);
        const uint32_t psize = 4;
        memcpy(bytes.data() + 4, &psize, 4);
        memcpy(bytes.data() + 8, &vsize, 4);
        memcpy(bytes.data() + 12, &id, 4);
        value.resize(vsize, 0);
        bytes.insert(bytes.end(), value.begin(), value.end());
        return bytes;
    };
    struct Row {
        int32_t id;
        std::vector<uint8_t> reply;
    };
    // Id 7 expects 112 zero bytes after the header.
    const std::vector<Row> rows = {
        {0, record(0, 3, 0, {2, 0, 1})},
        {2, record(0, 1, 2, {1})},
        {4, record(0, 16, 4, {3, 0, 0, 0, 0x3f, 0, 0, 0, 0x3f, 0x06, 0, 0, 0x3f, 0xd6, 0x02, 0})},
        {5, record(0, 3, 5, {2, 0, 1})},
        {7, record(0, 112, 7, {})},
    };
    // The GETs run on an instance that was never opened.
    auto effect = createInstance();  // a GET needs no context
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        std::vector<uint8_t> request(4);
        memcpy(request.data(), &row.id, 4);
        // The extra byte after the id changes nothing in the reply.
        request.push_back(0xee);  // bytes after the id are not read
        Parameter param;
        ASSERT_TRUE(effect->getParameter(vendorId(request), &param).isOk());
        EXPECT_EQ(replyBytes(param), row.reply);
    }
    // Each GET asked the supplier once.
    EXPECT_EQ(vexal_spatializer_control::counters().getCalls, static_cast<int64_t>(rows.size()));

    // The supplier's engine has the last word on a reply.
    vexal_spatializer_control::Hooks hooks;
    hooks.replyOverride = std::vector<uint8_t>{9, 8, 7};
    vexal_spatializer_control::setHooks(hooks);
    Parameter param;
    ASSERT_TRUE(effect->getParameter(vendorId({2, 0, 0, 0}), &param).isOk());
    EXPECT_EQ(replyBytes(param), (std::vector<uint8_t>{9, 8, 7}));
}

TEST_F(SpatializerTest, MalformedVendorParametersAreRefusedBeforeAnyEngineSeesThem) {
    Instance instance = startInstance(k5Point1, kFrames);
    // An all-zero payload of the given size.
    auto bytes = [](size_t size) { return std::vector<uint8_t>(size, 0); };
    // A zeroed record with id written at offset 12; the record's header is 16 bytes, so the id
    // ends where the payload begins.
    auto withId = [](int32_t id, size_t size) {
        std::vector<uint8_t> record(size, 0);
        memcpy(record.data() + 12, &id, 4);
        return record;
    };
    struct Row {
        const char* what;
        Parameter param;
        binder_exception_t code;
        const char* message;
    };
    DefaultExtension unused;
    // A vendor extension holding a Descriptor, a parcelable of the wrong type.
    VendorExtension wrongParcelable;
    wrongParcelable.extension.setParcelable(Descriptor{});
    // Each size is one short of what its id needs: 15 < 16 for the id itself, 39 < 16 + 24 for a
    // direction, 19 < 20 for a mask or rotation, 16 < 20 for the engine type.
    const std::vector<Row> rows = {
        {"empty payload", vendorParameter(bytes(0)), EX_ILLEGAL_ARGUMENT, "payloadTooShort"},
        {"no id", vendorParameter(bytes(15)), EX_ILLEGAL_ARGUMENT, "payloadTooShort"},
        {"direction short", vendorParameter(withId(6, 39)), EX_ILLEGAL_ARGUMENT, "payloadTooShort"},
        {"mask short", vendorParameter(withId(0x110, 19)), EX_ILLEGAL_ARGUMENT, "payloadTooShort"},
        {"type short", vendorParameter(withId(0x120, 16)), EX_ILLEGAL_ARGUMENT, "payloadTooShort"},
        {"rotation short", vendorParameter(withId(0x130, 18)), EX_ILLEGAL_ARGUMENT,
         "payloadTooShort"},
        {"not vendor",
         Parameter::make<Parameter::specific>(
             Parameter::Specific::make<Parameter::Specific::volume>(
                 ::aidl::android::hardware::audio::effect::Volume{})),
         EX_ILLEGAL_ARGUMENT, "EffectNotSupported"},
        {"empty holder",
         Parameter::make<Parameter::specific>(
             Parameter::Specific::make<Parameter::Specific::vendorEffect>(VendorExtension{})),
         EX_ILLEGAL_ARGUMENT, "parcelableNull"},
        {"other parcelable",
         Parameter::make<Parameter::specific>(
             Parameter::Specific::make<Parameter::Specific::vendorEffect>(wrongParcelable)),
         EX_ILLEGAL_ARGUMENT, "getParcelableFailed"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const auto status = instance.effect->setParameter(row.param);
        EXPECT_EQ(status.getExceptionCode(), row.code);
        // Each refusal names its reason in the status description.
        EXPECT_NE(status.getDescription().find(row.message), std::string::npos)
            << status.getDescription();
    }
    // None of the malformed SETs reached either engine.
    EXPECT_TRUE(vexal_spatializer_control::counters().setPayloads.empty());
    const auto engine = kasoundsa_control::counters();
    EXPECT_EQ(engine.directionCalls, 0);
    EXPECT_TRUE(engine.channelMasks.empty());
    EXPECT_TRUE(engine.rotations.empty());

    // GET: a request shorter than an id, and the transport's own checks.
    Parameter param;
    // A 3-byte request cannot hold the 4-byte id.
    EXPECT_EQ(instance.effect->getParameter(vendorId({1, 0, 0}), &param).getExceptionCode(),
              EX_ILLEGAL_ARGUMENT);
    // An empty vendor extension as the id is refused as well.
    EXPECT_EQ(
        instance.effect
            ->getParameter(Parameter::Id::make<Parameter::Id::vendorEffectTag>(VendorExtension{}),
                           &param)
            .getExceptionCode(),
        EX_ILLEGAL_ARGUMENT);
    stopInstance(instance);

    // Without a context a SET is refused.
    auto closed = createInstance();
    const auto status = closed->setParameter(vendorParameter(setRecordInt(0x130, 270)));
    EXPECT_EQ(status.getExceptionCode(), EX_NULL_POINTER);
    (void)unused;
}

TEST_F(SpatializerTest, DeviceChangesReachBothEngines) {
    using Type = AudioDeviceType;
    // No connection text by default, as for built-in devices.
    auto device = [](Type type, const char* connection = "") {
        AudioDeviceDescription d;
        d.type = type;
        d.connection = connection;
        return d;
    };
    struct Row {
        const char* what;
        std::vector<AudioDeviceDescription> devices;
        std::vector<unsigned> engineDeviceTypes;  // SetDeviceType calls of the spatial engine
    };
    const char* a2dp = AudioDeviceDescription::CONNECTION_BT_A2DP;
    const char* le = AudioDeviceDescription::CONNECTION_BT_LE;
    // Rows pair a device list with the spatial engine's SetDeviceType calls: telephony, a bare
    // OUT_DEVICE and an empty list make none; a speaker gives 2 whatever its connection; with two
    // devices only the first counts.
    const std::vector<Row> rows = {
        {"speaker", {device(Type::OUT_SPEAKER)}, {2}},
        {"headset", {device(Type::OUT_HEADSET, "analog")}, {137}},
        {"a2dp", {device(Type::OUT_DEVICE, a2dp)}, {128}},
        {"le", {device(Type::OUT_DEVICE, le)}, {128}},
        {"telephony", {device(Type::OUT_TELEPHONY_TX)}, {}},
        {"bt headphone", {device(Type::OUT_HEADPHONE, a2dp)}, {136}},
        {"speaker over le", {device(Type::OUT_SPEAKER, le)}, {2}},
        {"first decides", {device(Type::OUT_HEADPHONE), device(Type::OUT_SPEAKER)}, {136}},
        {"device without connection", {device(Type::OUT_DEVICE)}, {}},
        {"empty", {}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Counters are cleared per row, so each row sees only its own calls.
        kasoundsa_control::reset();
        vexal_spatializer_control::reset();
        Instance instance = startInstance(k5Point1, kFrames);
        ASSERT_TRUE(instance.effect
                        ->setParameter(Parameter::make<Parameter::deviceDescription>(row.devices))
                        .isOk());
        EXPECT_EQ(kasoundsa_control::counters().deviceTypes, row.engineDeviceTypes);
        // The supplier's context reads the first device: an empty list is not passed on.
        if (row.devices.empty()) {
            EXPECT_TRUE(vexal_spatializer_control::counters().devices.empty());
        }
        Parameter param;
        ASSERT_TRUE(instance.effect
                        ->getParameter(Parameter::Id::make<Parameter::Id::commonTag>(
                                           Parameter::deviceDescription),
                                       &param)
                        .isOk());
        // The instance returns the list exactly as set, an empty one included.
        EXPECT_EQ(param.get<Parameter::deviceDescription>(), row.devices);
        stopInstance(instance);
    }
    // The supplier's context is told the device class: speaker 0x2, Bluetooth 0x80.
    vexal_spatializer_control::reset();
    Instance instance = startInstance(k5Point1, kFrames);
    // Two SETs, speaker then A2DP, each recorded once in order.
    for (const auto& d : {device(Type::OUT_SPEAKER), device(Type::OUT_DEVICE, a2dp)}) {
        ASSERT_TRUE(instance.effect
                        ->setParameter(Parameter::make<Parameter::deviceDescription>(
                            std::vector<AudioDeviceDescription>{d}))
                        .isOk());
    }
    EXPECT_EQ(vexal_spatializer_control::counters().devices, (std::vector<uint32_t>{0x2, 0x80}));

    // An audio mode is kept by the instance; neither engine takes one.
    ASSERT_TRUE(
        instance.effect->setParameter(Parameter::make<Parameter::mode>(AudioMode::IN_CALL)).isOk());
    Parameter param;
    ASSERT_TRUE(
        instance.effect
            ->getParameter(Parameter::Id::make<Parameter::Id::commonTag>(Parameter::mode), &param)
            .isOk());
    EXPECT_EQ(param.get<Parameter::mode>(), AudioMode::IN_CALL);
    // No audio mode was passed to the supplier.
    EXPECT_TRUE(vexal_spatializer_control::counters().audioModes.empty());
    stopInstance(instance);
}

TEST_F(SpatializerTest, CommandsDriveBothEnginesAndFailuresOfTheSupplierAreIgnored) {
    auto effect = createInstance();
    IEffect::OpenEffectReturn ret;
    ASSERT_TRUE(effect->open(spatialCommon(k5Point1, kFrames), std::nullopt, &ret).isOk());
    vexal_spatializer_control::Hooks hooks;
    // From here every supplier call reports failure.
    hooks.failStatuses = true;
    vexal_spatializer_control::setHooks(hooks);
    // The commands still succeed, since supplier failures are ignored.
    EXPECT_TRUE(effect->command(CommandId::START).isOk());
    EXPECT_TRUE(effect->command(CommandId::STOP).isOk());
    EXPECT_TRUE(effect->command(CommandId::START).isOk());
    EXPECT_TRUE(effect->command(CommandId::RESET).isOk());
    EXPECT_TRUE(effect->setParameter(vendorParameter(setRecordInt(0x130, 90))).isOk());
    const auto vexal = vexal_spatializer_control::counters();
    // The supplier saw every command, in order: START, STOP, START, RESET.
    EXPECT_EQ(vexal.commands, (std::vector<int32_t>{0, 1, 0, 2}));
    // Only START and STOP change the supplier's enabled state: three entries for four commands.
    EXPECT_EQ(vexal.enabled, (std::vector<bool>{true, false, true}));  // RESET keeps the state
    EXPECT_TRUE(effect->close().isOk());

    // A supplier engine that gives no context: the instance works without it.
    vexal_spatializer_control::reset();
    // Cleared first so failStatuses does not carry over.
    hooks = {};
    // The supplier gives no context at all this time.
    hooks.noContext = true;
    vexal_spatializer_control::setHooks(hooks);
    Instance instance = startInstance(k5Point1, kFrames);
    ASSERT_TRUE(instance.effect
                    ->setParameter(Parameter::make<Parameter::deviceDescription>(
                        std::vector<AudioDeviceDescription>{
                            AudioDeviceDescription{AudioDeviceType::OUT_SPEAKER, ""}}))
                    .isOk());
    // The spatial engine still receives the speaker's device type.
    EXPECT_EQ(kasoundsa_control::counters().deviceTypes, std::vector<unsigned>{2});
    std::vector<float> out;
    ASSERT_TRUE(instance.pass(constantBlock(kFrames, 6, 1.0f), &out));
    stopInstance(instance);
}

TEST_F(SpatializerTest, StatePropertiesFollowTheLastContext) {
    auto enable = [] {
        return ::android::base::GetProperty("persist.vendor.audio.spatializer.enable", "");
    };
    auto process = [] {
        return ::android::base::GetProperty("persist.vendor.audio.spatializer.process", "");
    };
    Instance a = startInstance(k5Point1, kFrames);
    // Open alone writes the enable property.
    EXPECT_EQ(enable(), "true");
    // The process property stays empty until a pass runs.
    EXPECT_EQ(process(), "");
    std::vector<float> out;
    ASSERT_TRUE(a.pass(constantBlock(kFrames, 6, 1.0f), &out));
    // The first pass writes the process property.
    EXPECT_EQ(process(), "true");
    Instance b = startInstance(k5Point1, kFrames);
    stopInstance(a);
    EXPECT_EQ(enable(), "true");  // b still plays
    // The process property is also kept while b remains open.
    EXPECT_EQ(process(), "true");
    stopInstance(b);
    // Closing the last instance writes "false" to both properties.
    EXPECT_EQ(enable(), "false");
    EXPECT_EQ(process(), "false");
}

TEST_F(SpatializerTest, PersistedEngineChoiceIsReadAtEveryContextCreation) {
    struct Row {
        const char* stored;
        int expected;
    };
    // "vexal " and "other" leave the choice as it was (engine 0 from the row before).
    for (const Row& row : {Row{"vexal", kVexal}, Row{"vexal ", kVexal}, Row{"other", kVexal},
                           Row{"varnok", kVarnok}}) {
        SCOPED_TRACE(row.stored);
        // Set before the instance starts; each new context reads it.
        ASSERT_TRUE(
            ::android::base::SetProperty("persist.vendor.audio.effectimplenter", row.stored));
        Instance instance = startInstance(k5Point1, kFrames);
        std::vector<float> out;
        ASSERT_TRUE(instance.pass(constantBlock(kFrames, 6, 1.0f), &out));
        ASSERT_EQ(out.size(), kFrames * 2);
        // Engine 0 passes constant 1.0 through; engine 1 gives 0.5.
        EXPECT_NEAR(out[0], row.expected == kVexal ? 1.0f : 0.5f, kTolerance);
        stopInstance(instance);
    }
}

// Runs the probe in a process of its own; its printed output, or "failed".
std::string runProbe(const std::string& arguments) {
    // Standard error is discarded, so only the probe's printed line is read.
    const std::string command = std::string(RESTART_PROBE_PATH) + " " + arguments + " 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return "failed";
    char line[64] = {};
    // At most one line of up to 63 characters is read.
    const bool read = fgets(line, sizeof(line), pipe) != nullptr;
    const int status = pclose(pipe);
    // A nonzero exit of the probe, including its codes 2, 3 and 4, gives "failed".
    if (status != 0) return "failed";
    // A probe run with an argument prints nothing, which yields "".
    std::string text = read ? line : "";
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

TEST_F(SpatializerTest, EngineChoiceSurvivesARestartOfTheHost) {
    // With no argument the probe renders one block of constant 1.0 and prints the first sample:
    // 0.500 is engine 1.
    EXPECT_EQ(runProbe(""), "0.500");  // engine 1 on a fresh device
    // Argument 0 sets engine 0 through record 0x120 and prints nothing.
    EXPECT_EQ(runProbe("0"), "");
    // A new process reads the stored choice: engine 0 gives 1.000.
    EXPECT_EQ(runProbe(""), "1.000");
    // Argument 1 stores engine 1 again, which the next run confirms.
    EXPECT_EQ(runProbe("1"), "");
    EXPECT_EQ(runProbe(""), "0.500");
}

TEST_F(SpatializerTest, SupplierEngineTakesTheContextBaseFromThePlugin) {
    // One set of the base classes in the process: the supplier's library defines none of its own.
    void* supplier = dlopen("libvexalspatializer_ext.so", RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(supplier, nullptr);
    // Two vtables and one static data member, as their mangled names show; each must resolve in
    // the plugin and not in the supplier library.
    for (const char* symbol :
         {"_ZTVN4aidl3obt7effects16VxlEffectContextE", "_ZTVN4aidl3obt7effects10EffectImplE",
          "_ZN4aidl3obt7effects16VxlEffectContext22kBypassKorOnTinyVolumeE"}) {
        SCOPED_TRACE(symbol);
        EXPECT_NE(dlsym(plugin.handle, symbol), nullptr);
        EXPECT_EQ(dlsym(supplier, symbol), nullptr);
    }
    // Balances the reference taken by the NOLOAD open.
    dlclose(supplier);
}

TEST_F(SpatializerTest, DumpsGrowByEachPass) {
    const std::string in = platform::devicePath("/data/vendor/audio/dumpSpatializer_in.pcm");
    const std::string out = platform::devicePath("/data/vendor/audio/dumpSpatializer_out.pcm");
    // The dump directory is created first, or no file could be written.
    ASSERT_TRUE(platform::ensureParentDirectory(in));
    // Old dumps are removed, so sizes start at zero.
    unlink(in.c_str());
    unlink(out.c_str());
    // Opening at the end makes tellg the file size; a missing file gives -1.
    auto size = [](const std::string& path) -> long {
        std::ifstream file(path, std::ios::binary | std::ios::ate);
        return file ? static_cast<long>(file.tellg()) : -1;
    };
    // Read when an instance is created, as the load below shows.
    ASSERT_TRUE(::android::base::SetProperty("audio.spatializer.dump.switch", "1"));
    Instance instance = startInstance(k7Point1Point4, kFrames);
    EXPECT_EQ(plugin.dumpSwitch->load(), 1);
    std::vector<float> output;
    for (int pass = 1; pass <= 2; pass++) {
        ASSERT_TRUE(instance.pass(constantBlock(kFrames, 12, 1.0f), &output));
        // Each pass appends 480 × 12 × 4 = 23040 bytes of input and 480 × 2 × 4 = 3840 bytes of
        // output.
        EXPECT_EQ(size(in), pass * static_cast<long>(kFrames * 12 * sizeof(float)));
        EXPECT_EQ(size(out), pass * static_cast<long>(kFrames * 2 * sizeof(float)));
    }
    // The dumped output is what the client got.
    std::ifstream file(out, std::ios::binary);
    std::vector<float> dumped(kFrames * 2);
    // Skips the first pass's output, so the compared block is the second pass's, the one left in
    // output.
    file.seekg(static_cast<std::streamoff>(kFrames * 2 * sizeof(float)));
    file.read(reinterpret_cast<char*>(dumped.data()), dumped.size() * sizeof(float));
    EXPECT_EQ(dumped, output);
    stopInstance(instance);
    // The newest instance decides for all.
    ASSERT_TRUE(::android::base::SetProperty("audio.spatializer.dump.switch", "0"));
    // Only creating an instance rereads the switch: 0 now holds for the whole plugin, the stopped
    // instance included.
    auto quiet = createInstance();
    EXPECT_EQ(plugin.dumpSwitch->load(), 0);
}

}  // namespace
}  // namespace torvane_test
