// libtorvane end to end, the engine choice: the switch with its fades as a client hears it, and
// the persisted choice, also across a restart of the host.
#include <cstdio>

#include "SpatializerEndToEnd.h"

namespace torvane_test {
namespace {

// Levels of one processed buffer: the gain at its first and at its last frame.
struct PassRow {
    // Only a label for SCOPED_TRACE; nothing checks it, so numbering may skip, as passes 8 and 9
    // do in the reversal test.
    int pass;
    float level;  // the engine heard: 0.5 engine 1, 1.0 engine 0 (constant input of 1.0)
    // Fade gain at frame 0. Over a fade of N buffers, buffer k runs from k/N at its first frame to
    // (k + kLast)/N at its last, or falls from 1 - k/N in a fade-out.
    float firstGain;
    float lastGain;
};

// Runs one pass per row on a constant 1.0 block of `channels` interleaved channels and expects
// stereo back. It checks both samples of frame 0, the left sample of the last frame, and index
// kFrames, which is the left sample of frame kFrames/2 for an even kFrames.
void expectPasses(Instance& instance, const std::vector<PassRow>& rows, size_t channels) {
    const float step = 1.0f / static_cast<float>(kFrames);
    for (const PassRow& row : rows) {
        SCOPED_TRACE(row.pass);
        std::vector<float> out;
        auto status = instance.pass(constantBlock(kFrames, channels, 1.0f), &out);
        ASSERT_TRUE(status);
        ASSERT_EQ(out.size(), kFrames * 2);
        EXPECT_NEAR(out[0], row.level * row.firstGain, kTolerance);
        EXPECT_NEAR(out[1], row.level * row.firstGain, kTolerance);
        EXPECT_NEAR(out[2 * (kFrames - 1)], row.level * row.lastGain, 1e-4f);
        // Linear in between: half-way sits half-way.
        const float middle = row.firstGain + (row.lastGain - row.firstGain) * (kFrames / 2) * step /
                                                 ((kFrames - 1) * step);
        // `step` cancels, so middle = first + (last - first) * (kFrames/2)/(kFrames - 1). If
        // kFrames were 4, then kLast = 0.75 and a first fade-out buffer (1.0 down to 0.85) gives
        // middle 0.9, which is 1 - (2/4)/5.
        EXPECT_NEAR(out[kFrames], row.level * middle, 1e-4f);
    }
}

// Equals (kFrames - 1)/kFrames, because the gain moves 1/kFrames of a buffer's share per frame.
constexpr float kLast = 1.0f - 1.0f / kFrames;  // position of the last frame

TEST_F(SpatializerTest, EngineSwitchFadesTheOldEngineOutThenTheNewOneIn) {
    Instance instance = startInstance(k5Point1, kFrames);
    // Before any choice is made, the level heard is 0.5.
    expectPasses(instance, {{0, 0.5f, 1.0f, 1.0f}}, 6);
    plugin.updateSpatializerType(kVexal);
    // The switch also stores the new choice in the persisted property.
    EXPECT_EQ(::android::base::GetProperty("persist.vendor.audio.effectimplenter", ""), "vexal");
    std::vector<PassRow> rows;
    for (int k = 0; k < 5; k++) {
        // Five buffers take the old engine (level 0.5) from 1.0 down toward 0.
        rows.push_back({k + 1, 0.5f, 1.0f - k / 5.0f, 1.0f - (k + kLast) / 5.0f});
    }
    // Then six buffers bring the new engine (level 1.0) up from 0. Passes 12 and 13 show that the
    // fade has ended at full gain.
    for (int k = 0; k < 6; k++) rows.push_back({6 + k, 1.0f, k / 6.0f, (k + kLast) / 6.0f});
    rows.push_back({12, 1.0f, 1.0f, 1.0f});
    rows.push_back({13, 1.0f, 1.0f, 1.0f});
    expectPasses(instance, rows, 6);
    stopInstance(instance);
}

TEST_F(SpatializerTest, SwitchTowardsEngineOneWarmsItUpWhileEngineZeroFadesOut) {
    plugin.updateSpatializerType(kVexal);
    Instance instance = startInstance(k5Point1, kFrames);
    expectPasses(instance, {{0, 1.0f, 1.0f, 1.0f}}, 6);
    const int64_t before = kasoundsa_control::counters().processCalls;
    plugin.updateSpatializerType(kVarnok);
    std::vector<PassRow> rows;
    for (int k = 0; k < 5; k++) {
        rows.push_back({k + 1, 1.0f, 1.0f - k / 5.0f, 1.0f - (k + kLast) / 5.0f});
    }
    expectPasses(instance, rows, 6);
    // The kasoundsa_control counter rises once for each of the five fade-out passes. The engine it
    // counts is run while only level 1.0 is still heard.
    EXPECT_EQ(kasoundsa_control::counters().processCalls, before + 5);
    rows.clear();
    for (int k = 0; k < 6; k++) rows.push_back({6 + k, 0.5f, k / 6.0f, (k + kLast) / 6.0f});
    rows.push_back({12, 0.5f, 1.0f, 1.0f});
    expectPasses(instance, rows, 6);
    stopInstance(instance);
}

TEST_F(SpatializerTest, SwitchOfBlocksLargerThanTheSwitchBufferGoesInChunks) {
    // 10000 frames a pass: more than the 8192 stereo frames the switch buffer holds.
    constexpr size_t kBig = 10000;
    plugin.updateSpatializerType(kVexal);
    Instance instance = startInstance(k5Point1, kBig);
    const std::vector<float> block = constantBlock(kBig, 6, 1.0f);
    std::vector<float> out;
    ASSERT_TRUE(instance.pass(block, &out));
    plugin.updateSpatializerType(kVarnok);
    for (int k = 0; k < 5; k++) ASSERT_TRUE(instance.pass(block, &out));  // fade-out
    const float step = 1.0f / kBig;
    for (int k = 0; k < 6; k++) {
        SCOPED_TRACE(k);
        auto status = instance.pass(block, &out);
        ASSERT_TRUE(status);
        ASSERT_EQ(out.size(), kBig * 2);
        // Frames 8191 and 8192 lie on either side of the 8192-frame chunk edge, so the ramp must
        // carry straight across it. Example: for k = 0 at frame 8192, the gain is 8192/60000 ≈
        // 0.137, and the expected output is ≈ 0.068.
        for (size_t frame : {size_t{0}, size_t{8191}, size_t{8192}, kBig - 1}) {
            const float gain = k / 6.0f + frame * step / 6.0f;
            EXPECT_NEAR(out[2 * frame], 0.5f * gain, 1e-4f) << frame;
            EXPECT_NEAR(out[2 * frame + 1], 0.5f * gain, 1e-4f) << frame;
        }
    }
    ASSERT_TRUE(instance.pass(block, &out));
    // The pass after the six fade-in passes is back at the full 0.5.
    EXPECT_NEAR(out[2 * (kBig - 1)], 0.5f, kTolerance);
    stopInstance(instance);
}

TEST_F(SpatializerTest, SwitchReversedHalfWayWalksBackWithoutAJump) {
    Instance instance = startInstance(k5Point1, kFrames);
    plugin.updateSpatializerType(kVexal);
    // Three buffers of fade-out, then engine 1 is wanted again: back up from 0.4.
    expectPasses(instance,
                 {{1, 0.5f, 1.0f, 1.0f - kLast / 5},
                  {2, 0.5f, 0.8f, 0.8f - kLast / 5},
                  {3, 0.5f, 0.6f, 0.6f - kLast / 5}},
                 6);
    // The pass-3 buffer ended at 0.6 - kLast/5 ≈ 0.4. Turning back resumes from there and climbs
    // in fifths to 1.0, which pass 7 holds.
    plugin.updateSpatializerType(kVarnok);
    expectPasses(instance,
                 {{4, 0.5f, 0.4f, 0.4f + kLast / 5},
                  {5, 0.5f, 0.6f, 0.6f + kLast / 5},
                  {6, 0.5f, 0.8f, 0.8f + kLast / 5},
                  {7, 0.5f, 1.0f, 1.0f}},
                 6);
    // Reversed in the fade-in: engine 0 fades out again from where it stood, then engine 1 in.
    plugin.updateSpatializerType(kVexal);
    std::vector<PassRow> rows;
    for (int k = 0; k < 5; k++) {
        rows.push_back({10 + k, 0.5f, 1.0f - k / 5.0f, 1.0f - (k + kLast) / 5.0f});
    }
    // After the full fade-out, level 1.0 comes in from 0 in sixths. Two buffers reach about 2/6
    // before the next turn.
    rows.push_back({15, 1.0f, 0.0f, kLast / 6.0f});
    rows.push_back({16, 1.0f, 1.0f / 6.0f, (1.0f + kLast) / 6.0f});
    expectPasses(instance, rows, 6);
    plugin.updateSpatializerType(kVarnok);
    // Turned back mid fade-in, level 1.0 falls back from 2/6 in sixths to 0. Level 0.5 then rises
    // from 0 in fifths.
    expectPasses(instance,
                 {{17, 1.0f, 2.0f / 6.0f, (2.0f - kLast) / 6.0f},
                  {18, 1.0f, 1.0f / 6.0f, (1.0f - kLast) / 6.0f},
                  {19, 0.5f, 0.0f, kLast / 5.0f},
                  {20, 0.5f, 0.2f, (1.0f + kLast) / 5.0f}},
                 6);
    stopInstance(instance);
}

TEST_F(SpatializerTest, TwoInstancesEachGoThroughTheWholeSwitch) {
    Instance a = startInstance(k5Point1, kFrames);
    Instance b = startInstance(k7Point1Point4, kFrames);
    plugin.updateSpatializerType(kVexal);
    // The passes interleave between the instances, yet each follows the same schedule: five
    // fade-out buffers, then six fade-in buffers. Each instance's fade therefore advances only
    // with its own passes.
    for (int k = 0; k < 11; k++) {
        const bool fadeIn = k >= 5;
        const PassRow row = fadeIn
                                ? PassRow{k + 1, 1.0f, (k - 5) / 6.0f, (k - 5 + kLast) / 6.0f}
                                : PassRow{k + 1, 0.5f, 1.0f - k / 5.0f, 1.0f - (k + kLast) / 5.0f};
        expectPasses(a, {row}, 6);
        // The 12-channel input also comes back as stereo.
        expectPasses(b, {row}, 12);
    }
    expectPasses(a, {{12, 1.0f, 1.0f, 1.0f}}, 6);
    expectPasses(b, {{12, 1.0f, 1.0f, 1.0f}}, 12);
    stopInstance(a);
    stopInstance(b);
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
        ASSERT_TRUE(
            ::android::base::SetProperty("persist.vendor.audio.effectimplenter", row.stored));
        Instance instance = startInstance(k5Point1, kFrames);
        std::vector<float> out;
        ASSERT_TRUE(instance.pass(constantBlock(kFrames, 6, 1.0f), &out));
        ASSERT_EQ(out.size(), kFrames * 2);
        // Level 1.0 is heard for kVexal and 0.5 for kVarnok.
        EXPECT_NEAR(out[0], row.expected == kVexal ? 1.0f : 0.5f, kTolerance);
        stopInstance(instance);
    }
}

// Runs the probe in a process of its own; its printed output, or "failed".
std::string runProbe(const std::string& arguments) {
    // Stderr is dropped, so only the probe's stdout is read.
    const std::string command = std::string(RESTART_PROBE_PATH) + " " + arguments + " 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return "failed";
    char line[64] = {};
    // Only the first line is read, up to 63 characters.
    const bool read = fgets(line, sizeof(line), pipe) != nullptr;
    const int status = pclose(pipe);
    // A failing exit gives "failed" even when a line was read.
    if (status != 0) return "failed";
    std::string text = read ? line : "";
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

TEST_F(SpatializerTest, EngineChoiceSurvivesARestartOfTheHost) {
    // Each probe runs in a new process, so a choice reaches the next one only through what the
    // previous one left stored. "0" and "1" set the choice and print nothing; no argument prints
    // what is heard, 0.500 or 1.000.
    EXPECT_EQ(runProbe(""), "0.500");  // engine 1 on a fresh device
    EXPECT_EQ(runProbe("0"), "");
    EXPECT_EQ(runProbe(""), "1.000");
    EXPECT_EQ(runProbe("1"), "");
    EXPECT_EQ(runProbe(""), "0.500");
}

}  // namespace
}  // namespace torvane_test
