// The streaming client against an effect that misbehaves (libeffect_host_stream.so): queues too
// small for a block, more output than a block, part of a frame, a block short of frames, refused
// close and destroy. Each is a clear error, never a read or write past a buffer.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

#include "AudioFile.h"
#include "FakeStreamScript.h"
#include "PluginLibrary.h"
#include "StreamingClient.h"

namespace {

using ::aidl::android::hardware::audio::effect::Parameter;
using effect_host::IEffect;
using effect_host::PluginLibrary;
using effect_host::StreamingClient;

// kBlockSamples is 4 × 2 = 8, the "block of 8" in the expected messages below.
constexpr int kFrames = 4;  // a block
constexpr int kChannels = 2;
constexpr int kBlockSamples = kFrames * kChannels;

const std::string kStreamPlugin = std::string(TEST_PLUGIN_DIR) + "/libeffect_host_stream.so";

// The library, loaded once, with the script for the effects it makes next.
const PluginLibrary& scriptedPlugin(const FakeStreamScript& script) {
    // Static, so the library is opened once per test binary; being declared first, it is
    // initialised before setScript's lookup needs the library loaded.
    static const std::unique_ptr<PluginLibrary> plugin = [] {
        std::string error;
        auto loaded = PluginLibrary::open(kStreamPlugin, &error);
        EXPECT_NE(loaded, nullptr) << error;
        return loaded;
    }();
    // RTLD_NOLOAD returns a handle to the copy PluginLibrary already loaded, without loading
    // another, so the script lands in the same gScript its effects read.
    static const auto setScript = reinterpret_cast<FakeStreamScriptFunction>(
        dlsym(dlopen(kStreamPlugin.c_str(), RTLD_NOW | RTLD_NOLOAD), "fakeStreamScript"));
    EXPECT_NE(setScript, nullptr);
    // Set on every call, so whatever effect the library makes next follows this script.
    setScript(&script);
    return *plugin;
}

bool openAndStart(StreamingClient& client, std::string* error) {
    // A default UUID suffices because the stream plug-in's createEffect ignores it; the frame
    // counts of 4 make the block size.
    effect_host::AudioUuid uuid;
    Parameter::Common common;
    common.input.frameCount = kFrames;
    common.output.frameCount = kFrames;
    return client.open(uuid, common, kChannels, kChannels, error) && client.start(error);
}

// The input queue holds exactly one block (8), the output queue two (16), and the answer is one
// block, so an oversized answer of 10 still fits on the queue and reaches the client.
FakeStreamScript wellSized() {
    FakeStreamScript script;
    script.inputQueueSamples = kBlockSamples;
    script.outputQueueSamples = 2 * kBlockSamples;
    script.outputSamples = kBlockSamples;
    return script;
}

TEST(StreamingClientTest, TakesOnlyWholeFramesWithinOneBlock) {
    struct Row {
        const char* name;
        FakeStreamScript script;
        std::string error;  // empty: the block is taken
    };
    FakeStreamScript moreThanABlock = wellSized();
    // 8 + 2 = 10 samples, a whole extra frame, so only the block limit is broken and not the frame
    // boundary.
    moreThanABlock.outputSamples = kBlockSamples + kChannels;
    FakeStreamScript partOfAFrame = wellSized();
    // 7 samples is not a multiple of the 2 channels.
    partOfAFrame.outputSamples = kBlockSamples - 1;
    FakeStreamScript smallInputQueue = wellSized();
    // 7 samples of room is one short of the 8 a block needs.
    smallInputQueue.inputQueueSamples = kBlockSamples - 1;
    FakeStreamScript noStatusQueue = wellSized();
    noStatusQueue.statusQueueUsable = false;
    for (const Row& row : {
             Row{"a whole block", wellSized(), ""},
             Row{"more than a block", moreThanABlock,
                 "the effect produced 10 samples for a block of 8"},
             Row{"part of a frame", partOfAFrame, "the effect produced 7 samples for a block of 8"},
             Row{"an input queue smaller than a block", smallInputQueue,
                 "the input queue has no room for a block of 8 samples"},
             Row{"no status queue", noStatusQueue, "the queues handed out are not usable"},
         }) {
        SCOPED_TRACE(row.name);
        StreamingClient client(scriptedPlugin(row.script));
        std::string error;
        // A zeroed block; the fake never reads the input queue.
        const float input[kBlockSamples] = {};
        IEffect::Status status;
        const bool taken =
            openAndStart(client, &error) && client.process(input, kFrames, &status, &error);
        // A row with an empty expected error must be taken, any other must fail.
        EXPECT_EQ(taken, row.error.empty()) << error;
        if (taken) {
            // Four frames and a last sample of 0.5 show the whole block was copied out of the
            // output queue.
            EXPECT_EQ(client.producedFrames(), static_cast<size_t>(kFrames));
            EXPECT_EQ(client.output()[kBlockSamples - 1], 0.5f);
        } else {
            EXPECT_EQ(error, row.error);
            // A refused block leaves nothing counted as produced.
            EXPECT_EQ(client.producedFrames(), 0u);
        }
        // finish succeeds even after a failed open or process, because close and destroy keep the
        // script's zero codes.
        EXPECT_TRUE(client.finish(&error)) << error;
    }
}

TEST(StreamingClientTest, ABlockShortOfFramesEndsTheStream) {
    FakeStreamScript script = wellSized();
    // 8 − 2 = 6 samples, 3 whole frames, one frame short of the 4-frame block.
    script.outputSamples = kBlockSamples - kChannels;
    StreamingClient client(scriptedPlugin(script));
    std::string error;
    ASSERT_TRUE(openAndStart(client, &error)) << error;
    // A silent source; the fake answers only the first block, so the failure is reported for block
    // 0.
    effect_host::GeneratedSource source(kChannels, 48000, kFrames, [](size_t, int) { return 0.f; });
    effect_host::StreamTotals totals;
    EXPECT_FALSE(
        effect_host::streamThrough(client, source, nullptr, nullptr, nullptr, &totals, &error));
    EXPECT_EQ(error, "block 0 produced 3 of its 4 frames");
}

TEST(StreamingClientTest, FinishReportsTheFirstRefusalAndStillDestroys) {
    struct Row {
        int32_t closeException;
        int32_t destroyException;
        std::string error;
    };
    // With both refusing, the message still starts with "close: ", which shows the first refusal
    // is the one reported.
    for (const Row& row : {Row{EX_ILLEGAL_STATE, EX_NONE, "close: "},
                           Row{EX_NONE, EX_ILLEGAL_STATE, "destroyEffect: "},
                           Row{EX_ILLEGAL_STATE, EX_ILLEGAL_STATE, "close: "}}) {
        FakeStreamScript script = wellSized();
        script.closeException = row.closeException;
        script.destroyException = row.destroyException;
        StreamingClient client(scriptedPlugin(script));
        std::string error;
        ASSERT_TRUE(openAndStart(client, &error)) << error;
        EXPECT_FALSE(client.finish(&error));
        // rfind from position 0 tests only the prefix; the rest of the message is the status text
        // and is not fixed here.
        EXPECT_EQ(error.rfind(row.error, 0), 0u) << error;
        // Finished is finished: nothing is left to close or destroy a second time.
        EXPECT_TRUE(client.finish(&error)) << error;
    }
}

}  // namespace
