// The fade path of an engine switch, buffer by buffer.
#include <gtest/gtest.h>
#include <spatializer/EngineSwitch.h>

#include <vector>

namespace aidl::obt::effects {
namespace {

using Kind = EngineSwitch::Kind;
// Short aliases: k1 is VARNOK, where the first test starts, and k0 is VEXAL.
constexpr SpatializerType k0 = SpatializerType::VEXAL;
constexpr SpatializerType k1 = SpatializerType::VARNOK;

// One expected buffer: the engine wanted for plan, the expected kind, the buffers left, the engine
// heard, the gain at frame 0, and whether advance reports completion.
struct Step {
    SpatializerType wanted;
    Kind kind;
    int buffersLeft;
    SpatializerType heard;
    float firstGain;
    bool completes;
};

// Walks `steps` from engine `start`, checking each buffer's plan and the gain of its first frame.
void walk(SpatializerType start, const std::vector<Step>& steps) {
    EngineSwitch engineSwitch;
    // current moves only when advance returns true, as effectProcessImpl changes the context's
    // engine only then.
    SpatializerType current = start;
    for (size_t i = 0; i < steps.size(); i++) {
        SCOPED_TRACE(i);
        const Step& step = steps[i];
        const EngineSwitch::Pass pass = engineSwitch.plan(current, step.wanted);
        EXPECT_EQ(pass.kind, step.kind);
        EXPECT_EQ(pass.buffersLeft, step.buffersLeft);
        EXPECT_EQ(pass.heard, step.heard);
        // At frame 0 the step drops out, so the gain depends only on kind and buffersLeft.
        EXPECT_FLOAT_EQ(pass.gain(0, 0.01f), step.firstGain);
        const bool completed = engineSwitch.advance(pass);
        EXPECT_EQ(completed, step.completes);
        if (completed) current = step.wanted;
    }
}

// Fade-out starts each buffer at buffersLeft/5, so 5 gives 1.0 and 1 gives 0.2. Fade-in starts at
// (6 − buffersLeft)/6, so 6 gives 0 and 1 gives 5/6. advance completes on the last fade-in buffer,
// and steady output then plays at 1.
TEST(EngineSwitchTest, FullSwitchIsFiveBuffersOutThenSixIn) {
    walk(k1, {{k1, Kind::kSteady, 0, k1, 1.0f, false},
              {k0, Kind::kFadeOut, 5, k1, 1.0f, false},
              {k0, Kind::kFadeOut, 4, k1, 0.8f, false},
              {k0, Kind::kFadeOut, 3, k1, 0.6f, false},
              {k0, Kind::kFadeOut, 2, k1, 0.4f, false},
              {k0, Kind::kFadeOut, 1, k1, 0.2f, false},
              {k0, Kind::kFadeIn, 6, k0, 0.0f, false},
              {k0, Kind::kFadeIn, 5, k0, 1.0f / 6, false},
              {k0, Kind::kFadeIn, 4, k0, 2.0f / 6, false},
              {k0, Kind::kFadeIn, 3, k0, 3.0f / 6, false},
              {k0, Kind::kFadeIn, 2, k0, 4.0f / 6, false},
              {k0, Kind::kFadeIn, 1, k0, 5.0f / 6, true},
              {k0, Kind::kSteady, 0, k0, 1.0f, false}});
}

TEST(EngineSwitchTest, ReversalWalksBackFromWhereItStood) {
    // Wanting k0 back after two fade-out buffers turns into kFadeOutUndo. It starts at 3 (0.6) and
    // climbs back through 4 (0.8) before going steady.
    walk(k0, {{k1, Kind::kFadeOut, 5, k0, 1.0f, false},
              {k1, Kind::kFadeOut, 4, k0, 0.8f, false},
              {k0, Kind::kFadeOutUndo, 3, k0, 0.6f, false},
              {k0, Kind::kFadeOutUndo, 4, k0, 0.8f, false},
              {k0, Kind::kSteady, 0, k0, 1.0f, false}});
    // From the fade-in: the other engine fades out again, then the own one back in.
    std::vector<Step> steps;
    for (int k = 0; k < 5; k++)
        steps.push_back({k1, Kind::kFadeOut, 5 - k, k0, 1.0f - k / 5.0f, false});
    steps.push_back({k1, Kind::kFadeIn, 6, k1, 0.0f, false});
    steps.push_back({k1, Kind::kFadeIn, 5, k1, 1.0f / 6, false});
    // Reversing during the fade-in turns it into kFadeInUndo. Gains fall from 2/6 to 1/6, and then
    // the own engine starts at 0 in kFadeOutUndo with 0 buffers left.
    steps.push_back({k0, Kind::kFadeInUndo, 4, k1, 2.0f / 6, false});
    steps.push_back({k0, Kind::kFadeInUndo, 5, k1, 1.0f / 6, false});
    steps.push_back({k0, Kind::kFadeOutUndo, 0, k0, 0.0f, false});
    // Wanted again: the switch goes on from there (the own engine at 0.2), not from the start.
    steps.push_back({k1, Kind::kFadeOut, 1, k0, 0.2f, false});
    steps.push_back({k1, Kind::kFadeIn, 6, k1, 0.0f, false});
    walk(k0, steps);
}

TEST(EngineSwitchTest, RampsAreLinearAcrossTheBuffer) {
    EngineSwitch::Pass pass;
    pass.kind = Kind::kFadeOut;
    pass.buffersLeft = 3;
    const float step = 1.0f / 100;
    EXPECT_FLOAT_EQ(pass.gain(0, step), 0.6f);
    EXPECT_FLOAT_EQ(pass.gain(50, step), 0.5f);
    EXPECT_FLOAT_EQ(pass.gain(99, step), 0.6f - 0.99f / 5);
    pass.kind = Kind::kFadeInUndo;
    pass.buffersLeft = 2;
    EXPECT_FLOAT_EQ(pass.gain(0, step), 4.0f / 6);
    EXPECT_FLOAT_EQ(pass.gain(50, step), 3.5f / 6);
}

}  // namespace
}  // namespace aidl::obt::effects
