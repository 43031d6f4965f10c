// Hand-worked cases of the iht_* interface: first samples, exact matrices, parameter clamps and
// their take-over, automatic and manual re-centring, reset, close, memory bounds and bad
// arguments.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#include "iht.h"
#include "iht_records.h"
#include "iht_test_util.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

namespace iht_test {
namespace {

// The exact size is checked, not just an upper bound.
constexpr unsigned kStateSizeInBytes = 8727;
constexpr int kRate = 50;
constexpr int16_t kYaw30 = 30 * kQ7PerDegree;
using Rows = std::array<int32_t, 9>;
constexpr Rows kIdentity = {16384, 0, 0, 0, 16384, 0, 0, 0, 16384};

TEST(IhtInterface, VersionAndStateSize) {
    EXPECT_STREQ(iht_get_version(), "1.3.0");
    // The same size comes with no config and with the highest rate, so it does not depend on the
    // rate.
    EXPECT_EQ(iht_query_memory(nullptr), kStateSizeInBytes);
    const iht_config config{208, 0};
    EXPECT_EQ(iht_query_memory(&config), kStateSizeInBytes);
}

TEST(IhtInterface, RateIsClampedAtInit) {
    const struct {
        uint64_t rate;
        uint32_t expected;
    } rows[] = {{0, 20}, {5, 20}, {20, 20}, {50, 50}, {208, 208}, {1000, 208}, {UINT64_MAX, 208}};
    for (const auto& row : rows) {
        Filter filter(row.rate);
        EXPECT_EQ(filter.get()->rate, row.expected) << row.rate;
    }
}

// The first sample becomes the reference of every axis: identity, and state 1, then 2.
TEST(IhtInterface, FirstSamplesTakeTheReference) {
    for (bool callerDefaults : {false, true}) {
        Filter filter;
        if (callerDefaults) filter.configureLikeCaller();
        iht_handle* h = filter.get();
        EXPECT_EQ(iht_ref_axis_state_get(h), IHT_REF_AXIS_ACQUIRE);
        const int16_t in[3] = {kYaw30, -1000, 2500};
        Rows matrix{};
        // Starting at -5 shows that both degree outputs are written.
        int16_t degrees[2] = {-5, -5};
        iht_process(h, in, matrix.data(), degrees);
        EXPECT_EQ(matrix, kIdentity);
        EXPECT_EQ(degrees[0], 0);
        EXPECT_EQ(degrees[1], 0);
        EXPECT_EQ(iht_ref_axis_state_get(h), IHT_REF_AXIS_ACQUIRED);
        int16_t last[3], current[3], reference[3];
        iht_ypr_get(h, last, current, reference);
        for (int a = 0; a < 3; ++a) {
            EXPECT_EQ(last[a], in[a]);
            EXPECT_EQ(current[a], 0);
            // The first sample is its own reference: the relative orientation is 0 and the
            // reference equals the input on every axis.
            EXPECT_EQ(reference[a], in[a]);
        }
        iht_process(h, in, matrix.data(), degrees);
        EXPECT_EQ(matrix, kIdentity);
        EXPECT_EQ(iht_ref_axis_state_get(h), IHT_REF_AXIS_TRACKING);
    }
}

TEST(IhtInterface, NinetyDegreeMatrices) {
    // 11520 is 90 degrees at 128 Q7 per degree, and 16384 in the matrix stands for 1. The degree
    // outputs are yaw and pitch, so a roll gives 0 for both.
    const struct {
        const char* name;
        int16_t in[3];
        Rows rows;
        int16_t degrees[2];
    } rows[] = {
        {"yaw", {11520, 0, 0}, {0, -16384, 0, 16384, 0, 0, 0, 0, 16384}, {90, 0}},
        {"pitch", {0, 11520, 0}, {0, 0, -16384, 0, 16384, 0, 16384, 0, 0}, {0, 90}},
        {"roll", {0, 0, 11520}, {16384, 0, 0, 0, 0, 16384, 0, -16384, 0}, {0, 0}},
    };
    for (const auto& row : rows) {
        Filter filter;
        filter.configureLikeCaller();
        filter.process(0);  // the reference: straight ahead
        Rows matrix{};
        int16_t degrees[2] = {};
        iht_process(filter.get(), row.in, matrix.data(), degrees);
        EXPECT_EQ(matrix, row.rows) << row.name;
        EXPECT_EQ(degrees[0], row.degrees[0]) << row.name;
        EXPECT_EQ(degrees[1], row.degrees[1]) << row.name;
    }
}

// Whole degrees are the floor of the angle, so just below 0 gives -1.
TEST(IhtInterface, WholeDegreesRoundDown) {
    // -64 is -0.5 degrees and floors to -1; 127 is just under 1 degree and gives 0; -129 is just
    // under -1 degree and gives -2.
    const struct {
        int16_t yawQ7;
        int16_t degrees;
    } rows[] = {{-64, -1}, {64, 0},    {-1, -1},   {127, 0},
                {128, 1},  {-128, -1}, {-129, -2}, {-23040, -180}};
    for (const auto& row : rows) {
        Filter filter;
        filter.process(0);
        const int16_t in[3] = {row.yawQ7, row.yawQ7, 0};
        int16_t degrees[2] = {};
        iht_process(filter.get(), in, nullptr, degrees);
        EXPECT_EQ(degrees[0], row.degrees) << row.yawQ7;
        EXPECT_EQ(degrees[1], row.degrees) << row.yawQ7;
    }
}

// The last input comes back as given, unwrapped; the relative orientation stays within
// +-180 degrees.
TEST(IhtInterface, LastInputIsUnwrappedAndCurrentIsWrapped) {
    Filter filter;
    filter.process(23000);  // reference near +180 degrees
    // Pitch and roll at the int16 limits, -256 and almost +256 degrees, lie beyond half a turn.
    const int16_t in[3] = {-23040, -32768, 32767};
    iht_process(filter.get(), in, nullptr, nullptr);
    int16_t last[3], current[3];
    iht_ypr_get(filter.get(), last, current, nullptr);
    EXPECT_EQ(last[0], -23040);
    EXPECT_EQ(last[1], -32768);
    EXPECT_EQ(last[2], 32767);
    // Each relative component lies within ±23040, half a turn in Q7.
    for (int16_t c : current) {
        EXPECT_GE(c, -23040);
        EXPECT_LE(c, 23040);
    }
    EXPECT_EQ(current[0], 40);  // -180 - 179.69 degrees wraps to +0.31
}

TEST(IhtInterface, NullOutputsStillAdvanceTheFilter) {
    Filter withOutputs, without;
    for (Filter* f : {&withOutputs, &without}) f->configureLikeCaller();
    // One hundred samples at 0 and then 30 degrees change the state while only one filter writes
    // outputs.
    for (int i = 0; i < 400; ++i) {
        const int16_t in[3] = {static_cast<int16_t>(i < 100 ? 0 : kYaw30), 0, 0};
        Rows matrix{};
        int16_t degrees[2];
        iht_process(withOutputs.get(), in, matrix.data(), degrees);
        iht_process(without.get(), in, nullptr, nullptr);
    }
    Rows a{}, b{};
    const int16_t in[3] = {kYaw30, 0, 0};
    iht_process(withOutputs.get(), in, a.data(), nullptr);
    iht_process(without.get(), in, b.data(), nullptr);
    // Writing outputs must not change what the filter computes.
    EXPECT_EQ(a, b);
    EXPECT_EQ(withOutputs.currentYaw(), without.currentYaw());
    iht_ypr_get(without.get(), nullptr, nullptr, nullptr);  // writes nothing, must not crash
}

enum class Setter { kTimeConstant, kStabilityTimeConstant, kThreshold, kSmoothing };

// A 64-bit argument carries INT32_MIN and UINT32_MAX into each setter's own parameter type.
int callSetter(iht_handle* h, Setter s, int64_t argument) {
    switch (s) {
        case Setter::kTimeConstant:
            return iht_time_constant_param_set(h, static_cast<int32_t>(argument));
        case Setter::kStabilityTimeConstant:
            return iht_stability_time_constant_param_set(h, static_cast<uint32_t>(argument));
        case Setter::kThreshold:
            return iht_stability_detection_threshold_degree_param_set(
                h, static_cast<uint32_t>(argument));
        case Setter::kSmoothing:
            return iht_time_constant_smoothing_enable_set(h, static_cast<int32_t>(argument));
    }
    return -1;
}

// The stored value, read before any iht_process takes it over.
int32_t pendingOf(const iht_handle* h, Setter s) {
    switch (s) {
        case Setter::kTimeConstant:
            return h->pendingTimeConstant;
        case Setter::kStabilityTimeConstant:
            return h->pendingStabilityTimeConstant;
        case Setter::kThreshold:
            return h->pendingThresholdQ7;
        case Setter::kSmoothing:
            return h->pendingSmoothingMode;
    }
    return -1;
}

// Every setter clamps; repeating the same argument, in range or not, changes nothing.
TEST(IhtInterface, ParameterClamps) {
    // The rows give the bounds: time constant 1..60, stability time constant 0..10, threshold
    // 64..1280 (0.5 to 10 degrees). A nonzero smoothing argument picks linear or geometric by the
    // ramp flag; 0 switches smoothing off.
    const struct {
        Setter setter;
        uint64_t linearRamp;
        int64_t argument;
        int32_t stored;
    } rows[] = {
        {Setter::kTimeConstant, 1, INT32_MIN, 1},
        {Setter::kTimeConstant, 1, 0, 1},
        {Setter::kTimeConstant, 1, 1, 1},
        {Setter::kTimeConstant, 1, 2, 2},
        {Setter::kTimeConstant, 1, 60, 60},
        {Setter::kTimeConstant, 1, 61, 60},
        {Setter::kTimeConstant, 1, INT32_MAX, 60},
        {Setter::kStabilityTimeConstant, 1, 0, 0},
        {Setter::kStabilityTimeConstant, 1, 10, 10},
        {Setter::kStabilityTimeConstant, 1, 11, 10},
        {Setter::kStabilityTimeConstant, 1, UINT32_MAX, 10},
        {Setter::kThreshold, 1, 0, 64},
        {Setter::kThreshold, 1, 10, 64},
        {Setter::kThreshold, 1, 64, 64},
        {Setter::kThreshold, 1, 65, 65},
        {Setter::kThreshold, 1, 1280, 1280},
        {Setter::kThreshold, 1, 5000, 1280},
        {Setter::kThreshold, 1, UINT32_MAX, 1280},
        {Setter::kSmoothing, 1, 7, IHT_SMOOTHING_LINEAR},
        {Setter::kSmoothing, 1, -1, IHT_SMOOTHING_LINEAR},
        {Setter::kSmoothing, 1, 0, IHT_SMOOTHING_OFF},
        {Setter::kSmoothing, 0, 7, IHT_SMOOTHING_GEOMETRIC},
        {Setter::kSmoothing, 0, 0, IHT_SMOOTHING_OFF},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(::testing::Message()
                     << "setter " << static_cast<int>(row.setter) << " argument " << row.argument);
        Filter filter(kRate, row.linearRamp);
        iht_handle* h = filter.get();
        EXPECT_EQ(callSetter(h, row.setter, row.argument), 0);
        EXPECT_EQ(pendingOf(h, row.setter), row.stored);
        filter.process(0);  // takes the value over
        EXPECT_EQ(h->changed, 0);
        // The same argument clamps to the value already stored, so it must not mark a change.
        EXPECT_EQ(callSetter(h, row.setter, row.argument), 0);
        EXPECT_EQ(h->changed, 0) << "a repeated value must not re-apply the parameters";
    }
}

// A caller that repeats an out-of-range value with every sample must not keep clearing the
// history: the head still gets re-centred.
TEST(IhtInterface, RepeatedOutOfRangeValueStillLetsTheHeadRecentre) {
    Filter filter;
    filter.configureLikeCaller();
    for (int i = 0; i < 2 * kRate; ++i) filter.process(0);
    // Only the first call changes the time constant, from 8 to 1. If the repeated value were
    // applied at every sample, each apply would empty the window and the axis would never rest
    // long enough.
    for (int i = 0; i < 10 * kRate; ++i) {
        iht_time_constant_param_set(filter.get(), 0);  // stored as 1
        filter.process(kYaw30);
    }
    // Time constant 1 at 50 Hz gives a 12-sample ramp, well inside ten seconds.
    EXPECT_EQ(filter.currentYaw(), 0);
}

// New values wait for the next iht_process.
TEST(IhtInterface, ParametersTakeEffectAtTheNextSample) {
    Filter filter;
    filter.configureLikeCaller();
    filter.process(0);
    iht_handle* h = filter.get();
    const iht_axis_set* axes = h->filter->engine->axisSet;
    iht_time_constant_param_set(h, 20);
    iht_stability_time_constant_param_set(h, 7);
    iht_stability_detection_threshold_degree_param_set(h, 640);
    // Until the next sample the defaults hold: time constant 8, stability time constant 5,
    // threshold 384 (3 degrees).
    EXPECT_EQ(axes->appliedTimeConstant, 8);
    EXPECT_EQ(axes->appliedStabilityTimeConstant, 5);
    EXPECT_EQ(h->activeThresholdQ7, 384);
    filter.process(0);
    EXPECT_EQ(axes->appliedTimeConstant, 20);
    EXPECT_EQ(axes->appliedStabilityTimeConstant, 7);
    EXPECT_EQ(h->activeThresholdQ7, 640);
    // 640 Q7 is 5 degrees.
    EXPECT_FLOAT_EQ(axes->trackers[kIhtRoll]->threshold, 640.0f / 65536.0f);
}

// Without stability detection only geometric smoothing is used, whatever was chosen.
TEST(IhtInterface, StabilityTimeConstantZeroMeansContinuousGeometric) {
    // Created with the linear ramp, yet the applied mode turns geometric once detection is off.
    Filter filter(kRate, 1);
    filter.configureLikeCaller();
    filter.process(0);
    iht_stability_time_constant_param_set(filter.get(), 0);
    filter.process(0);
    const iht_axis_set* axes = filter.get()->filter->engine->axisSet;
    EXPECT_EQ(axes->detectionOn, 0);
    EXPECT_EQ(axes->appliedSmoothingMode, IHT_SMOOTHING_GEOMETRIC);
    // Pulled toward 0 by 1 - 16 / (8 * 50) per sample, from the first sample on.
    filter.process(kYaw30);
    const double afterOne = filter.currentYaw();
    filter.process(kYaw30);
    // 1 - 16 / 400 = 0.96, the continuous pull without detection, one step per sample.
    EXPECT_NEAR(filter.currentYaw() / afterOne, 0.96, 0.001);
}

// Switching stability detection back on keeps the relative orientation, except that components
// below 3 degrees become exactly 0.
TEST(IhtInterface, SwitchingDetectionOnDropsResidualsBelowThreeDegrees) {
    constexpr int32_t kThreeDegreesQ7 = 384;
    // 2 and -2.9 degrees lie below 3 degrees and must end exactly at 0; ±4 degrees must stay as
    // they were.
    for (double residualDegrees : {2.0, -2.9, 4.0, -4.0}) {
        SCOPED_TRACE(residualDegrees);
        Filter filter;
        filter.configureLikeCaller();
        iht_handle* h = filter.get();
        iht_time_constant_param_set(h, 60);  // a slow continuous pull: the residual stays large
        for (int i = 0; i < 10; ++i) filter.process(0);
        iht_stability_time_constant_param_set(h, 0);
        filter.process(0);
        const int16_t headQ7 = degreesQ7(residualDegrees);
        // At a 60 s time constant one sample of continuous pull barely moves the residual.
        filter.process(headQ7);
        const int16_t before = filter.currentYaw();
        ASSERT_NE(before, 0);
        iht_stability_time_constant_param_set(h, 5);
        filter.process(headQ7);
        EXPECT_EQ(filter.currentYaw(), std::abs(before) < kThreeDegreesQ7 ? 0 : before);
    }
}

struct RampCase {
    uint64_t linearRamp;
};

class IhtAutomaticRecentre : public ::testing::TestWithParam<RampCase> {};

// Head turned by 30 degrees and held: after the stable count has passed 4 s (stability time
// constant 5) the offset ramps the relative yaw to 0 over 101 samples (time constant 8 at 50 Hz),
// and the reference then jumps to the new direction.
TEST_P(IhtAutomaticRecentre, RampsToTheRestingDirection) {
    Filter filter(kRate, GetParam().linearRamp);
    filter.configureLikeCaller();
    for (int i = 0; i < 2 * kRate; ++i) filter.process(0);
    std::vector<int16_t> yaw, reference;
    for (int i = 0; i < 10 * kRate; ++i) {
        filter.process(kYaw30);
        int16_t current[3], ref[3];
        iht_ypr_get(filter.get(), nullptr, current, ref);
        yaw.push_back(current[0]);
        reference.push_back(ref[0]);
    }
    size_t start = 0;
    while (start < yaw.size() && yaw[start] == kYaw30) ++start;
    ASSERT_LT(start, yaw.size());
    EXPECT_GT(start, 4u * kRate) << "a ramp starts only once the head rested 4 s";
    // The window is unstable while it still holds the old zeros. The count then has to pass (5 -
    // 1) * 50 = 200, so the ramp starts between 4 and 6 seconds in.
    EXPECT_LT(start, 6u * kRate);
    constexpr size_t kRampSamples = 101;  // (8 * 50) / 4 countdown steps, plus the jump
    ASSERT_LT(start + kRampSamples + 5, yaw.size());
    constexpr double kGeometricStep = 0.96111;  // e^(-16/400) as the filter's cubic gives it
    // One Q7 unit is 1/128 degree, the resolution of the int16 output.
    constexpr double kQ7Tolerance = 1.0;
    for (size_t k = 1; k < kRampSamples; ++k) {
        const int16_t y = yaw[start + k - 1];
        // Linear loses 1% of 30 degrees per step (coefficient 4/400); geometric multiplies by
        // 0.96111 per step.
        const double expected = GetParam().linearRamp ? kYaw30 * (1.0 - 0.01 * k)
                                                      : kYaw30 * std::pow(kGeometricStep, k);
        EXPECT_NEAR(y, expected, kQ7Tolerance) << "ramp sample " << k;
        // During the ramp only the offset moves the output; the reference stays straight ahead.
        EXPECT_EQ(reference[start + k - 1], 0);
    }
    // From the 101st sample the offset is folded in: output 0, reference at 30 degrees.
    for (size_t k = kRampSamples; k < kRampSamples + 5; ++k) {
        EXPECT_EQ(yaw[start + k - 1], 0);
        EXPECT_EQ(reference[start + k - 1], kYaw30);
    }
}

INSTANTIATE_TEST_SUITE_P(Smoothing, IhtAutomaticRecentre,
                         ::testing::Values(RampCase{1}, RampCase{0}), [](const auto& info) {
                             return info.param.linearRamp ? "Linear" : "Geometric";
                         });

int16_t lastYaw(iht_handle* h) {
    int16_t last[3];
    iht_ypr_get(h, last, nullptr, nullptr);
    return last[0];
}

// Before any sample the frozen input is empty: the trackers get 0 for `rate` calls, then the
// real input again on the last call.
TEST(IhtManualRecentre, BeforeAnySampleFeedsZeros) {
    Filter filter;
    filter.configureLikeCaller();
    iht_manual_recentering_trigger(filter.get());
    // For rate calls the recorded last input is 0, not the 30 degrees given.
    for (int i = 0; i < kRate; ++i) {
        filter.process(kYaw30);
        ASSERT_EQ(lastYaw(filter.get()), 0) << "call " << i;
    }
    // Call rate + 1 sees the real input again.
    filter.process(kYaw30);
    EXPECT_EQ(lastYaw(filter.get()), kYaw30);
}

// Triggered while an automatic ramp runs: the re-centre takes over and leaves the head's present
// direction as the reference after rate + 1 calls.
TEST(IhtManualRecentre, DuringARampEndsAtTheHeadsDirection) {
    for (uint64_t linear : {1u, 0u}) {
        Filter filter(kRate, linear);
        filter.configureLikeCaller();
        for (int i = 0; i < 2 * kRate; ++i) filter.process(0);
        int i = 0;
        // The relative yaw starts at 0 after resting straight ahead, so i == 0 forces the first
        // sample. The loop ends at the first ramp step.
        while (filter.currentYaw() == kYaw30 || i == 0) {
            filter.process(kYaw30);
            ASSERT_LT(++i, 10 * kRate);
        }
        ASSERT_GT(filter.currentYaw(), 0) << "the automatic ramp runs";
        iht_manual_recentering_trigger(filter.get());
        for (int k = 0; k < kRate; ++k)
            filter.process(kYaw30 + 500);  // frozen: the trackers see 30
        // During the re-centre the recorded input stays at 30 degrees, although 500 Q7 more is
        // given.
        EXPECT_EQ(lastYaw(filter.get()), kYaw30);
        filter.process(kYaw30 + 500);
        int16_t current[3], reference[3];
        iht_ypr_get(filter.get(), nullptr, current, reference);
        // After rate + 1 calls the relative yaw is 0 and the reference is the given input, for
        // both ramp shapes.
        EXPECT_EQ(current[0], 0) << "linear " << linear;
        EXPECT_EQ(reference[0], kYaw30 + 500);
        EXPECT_EQ(filter.get()->filter->request->state, IHT_RECENTER_IDLE);
    }
}

// A second trigger while one is pending or running is ignored; once it finished, a new one runs.
TEST(IhtManualRecentre, SecondTriggerIsIgnoredUntilTheFirstEnds) {
    Filter filter;
    filter.configureLikeCaller();
    iht_handle* h = filter.get();
    filter.process(100);
    iht_manual_recentering_trigger(h);
    iht_manual_recentering_trigger(h);
    // Call 1 of the re-centre; the trigger after it is ignored as well.
    filter.process(200);
    iht_manual_recentering_trigger(h);
    // Calls 2 to rate: the last input stays frozen at 100, the value before the trigger.
    for (int i = 1; i < kRate; ++i) {
        filter.process(300);
        ASSERT_EQ(lastYaw(h), 100) << "call " << i;
    }
    filter.process(400);
    EXPECT_EQ(lastYaw(h), 400) << "the first re-centre ends after rate + 1 calls";
    filter.process(500);
    EXPECT_EQ(lastYaw(h), 500);
    // The first re-centre has ended, so this trigger freezes the input at 500.
    iht_manual_recentering_trigger(h);
    filter.process(600);
    EXPECT_EQ(lastYaw(h), 500) << "a new re-centre freezes the last input again";
}

TEST(IhtManualRecentre, IgnoredWhileSmoothingIsOff) {
    Filter filter;
    filter.configureLikeCaller();
    iht_time_constant_smoothing_enable_set(filter.get(), 0);
    filter.process(100);
    iht_manual_recentering_trigger(filter.get());
    filter.process(200);
    EXPECT_EQ(lastYaw(filter.get()), 200);
}

// Changes made while a re-centre is pending or running are dropped; the same values given
// again afterwards take effect.
TEST(IhtManualRecentre, DropsParameterChangesMadeMeanwhile) {
    Filter filter;
    filter.configureLikeCaller();
    iht_handle* h = filter.get();
    const iht_axis_set* axes = h->filter->engine->axisSet;
    filter.process(0);
    iht_manual_recentering_trigger(h);
    filter.process(0);
    iht_time_constant_param_set(h, 20);
    iht_time_constant_smoothing_enable_set(h, 0);
    filter.process(0);
    // Both values were dropped, not kept pending.
    EXPECT_EQ(h->pendingTimeConstant, 8);
    EXPECT_EQ(h->pendingSmoothingMode, IHT_SMOOTHING_LINEAR);
    for (int i = 0; i < kRate; ++i) filter.process(0);
    EXPECT_EQ(h->filter->request->state, IHT_RECENTER_IDLE);
    EXPECT_EQ(axes->appliedTimeConstant, 8);
    EXPECT_EQ(axes->appliedSmoothingMode, IHT_SMOOTHING_LINEAR);
    iht_time_constant_param_set(h, 20);
    iht_time_constant_smoothing_enable_set(h, 0);
    // Given again once the re-centre is idle, the same values are taken over at the next sample.
    filter.process(0);
    EXPECT_EQ(axes->appliedTimeConstant, 20);
    EXPECT_EQ(axes->appliedSmoothingMode, IHT_SMOOTHING_OFF);
}

TEST(IhtReset, RestoresDefaultsAndTakesANewReference) {
    // With the second argument 0, the reset below restores geometric smoothing.
    Filter filter(kRate, 0);
    iht_handle* h = filter.get();
    const iht_axis_set* axes = h->filter->engine->axisSet;
    filter.configureLikeCaller();
    iht_time_constant_param_set(h, 20);
    iht_stability_time_constant_param_set(h, 0);
    iht_stability_detection_threshold_degree_param_set(h, 1000);
    // Three seconds of steady turning at 20 Q7 per sample, with changed parameters, and then a
    // re-centre left running.
    for (int i = 0; i < 3 * kRate; ++i) filter.process(static_cast<int16_t>(i * 20));
    iht_manual_recentering_trigger(h);
    filter.process(0);

    // The checks below need no further sample: defaults back in pending and applied values, state
    // acquire, re-centre cancelled.
    iht_reset(h);
    EXPECT_EQ(iht_ref_axis_state_get(h), IHT_REF_AXIS_ACQUIRE);
    EXPECT_EQ(h->filter->request->state, IHT_RECENTER_IDLE);
    EXPECT_EQ(h->pendingTimeConstant, 8);
    EXPECT_EQ(h->pendingStabilityTimeConstant, 5);
    EXPECT_EQ(h->pendingThresholdQ7, 384);
    EXPECT_EQ(axes->appliedTimeConstant, 8);
    EXPECT_EQ(axes->appliedSmoothingMode, IHT_SMOOTHING_GEOMETRIC);
    EXPECT_EQ(axes->appliedStabilityTimeConstant, 5);
    const int16_t in[3] = {-4000, 700, 30};
    Rows matrix{};
    iht_process(h, in, matrix.data(), nullptr);
    EXPECT_EQ(matrix, kIdentity);
    EXPECT_EQ(lastYaw(h), -4000) << "the re-centre was cancelled";
    int16_t reference[3];
    iht_ypr_get(h, nullptr, nullptr, reference);
    EXPECT_EQ(reference[0], -4000);
    EXPECT_EQ(iht_ref_axis_state_get(h), IHT_REF_AXIS_ACQUIRED);
}

// The reset switches smoothing back on; switching it off again must then work.
TEST(IhtReset, SmoothingCanBeSwitchedOffAgainAfterAReset) {
    Filter filter;
    iht_handle* h = filter.get();
    const iht_axis_set* axes = h->filter->engine->axisSet;
    iht_time_constant_smoothing_enable_set(h, 0);
    filter.process(0);
    EXPECT_EQ(axes->appliedSmoothingMode, IHT_SMOOTHING_OFF);
    iht_reset(h);
    filter.process(0);
    EXPECT_EQ(axes->appliedSmoothingMode, IHT_SMOOTHING_LINEAR);
    // The same argument 0 as before the reset must count as a change again.
    iht_time_constant_smoothing_enable_set(h, 0);
    filter.process(0);
    EXPECT_EQ(axes->appliedSmoothingMode, IHT_SMOOTHING_OFF);
}

TEST(IhtClose, ClosedHandleIsRefusedEverywhere) {
    const iht_config config{kRate, 1};
    std::vector<uint8_t> memory(iht_query_memory(&config));
    iht_handle* h = iht_init(&config, memory.data());
    ASSERT_NE(h, nullptr);
    const int16_t in[3] = {kYaw30, 0, 0};
    iht_process(h, in, nullptr, nullptr);
    iht_process(h, in, nullptr, nullptr);
    iht_close(h);
    const auto* bytes = reinterpret_cast<const uint8_t*>(h);
    // Close zeroes every byte of the handle.
    EXPECT_TRUE(std::all_of(bytes, bytes + sizeof(iht_handle), [](uint8_t b) { return b == 0; }));

    Rows matrix;
    // Outputs pre-filled with -7 show that a closed handle writes nothing.
    matrix.fill(-7);
    int16_t degrees[2] = {-7, -7};
    int16_t ypr[3] = {-7, -7, -7};
    iht_process(h, in, matrix.data(), degrees);
    iht_ypr_get(h, ypr, ypr, ypr);
    EXPECT_TRUE(std::all_of(matrix.begin(), matrix.end(), [](int32_t v) { return v == -7; }));
    EXPECT_EQ(degrees[0], -7);
    EXPECT_EQ(ypr[0], -7);
    EXPECT_EQ(iht_ref_axis_state_get(h), IHT_REF_AXIS_ACQUIRE);
    EXPECT_EQ(iht_time_constant_param_set(h, 3), EINVAL);
    EXPECT_EQ(iht_stability_time_constant_param_set(h, 3), EINVAL);
    EXPECT_EQ(iht_stability_detection_threshold_degree_param_set(h, 300), EINVAL);
    EXPECT_EQ(iht_time_constant_smoothing_enable_set(h, 0), EINVAL);
    iht_reset(h);
    iht_ref_axis_set(h);
    iht_manual_recentering_trigger(h);
    // Closing twice leaves the handle zeroed.
    iht_close(h);
    EXPECT_TRUE(std::all_of(bytes, bytes + sizeof(iht_handle), [](uint8_t b) { return b == 0; }));
}

TEST(IhtInterface, NullArgumentsAreRefused) {
    const iht_config config{kRate, 1};
    std::vector<uint8_t> memory(iht_query_memory(&config));
    EXPECT_EQ(iht_init(nullptr, memory.data()), nullptr);
    EXPECT_EQ(iht_init(&config, nullptr), nullptr);
    const int16_t in[3] = {1, 2, 3};
    int32_t matrix[9] = {};
    int16_t ypr[3] = {};
    iht_process(nullptr, in, matrix, nullptr);
    iht_ypr_get(nullptr, ypr, ypr, ypr);
    // With a null handle, the getter gives acquire and the setters give EINVAL.
    EXPECT_EQ(iht_ref_axis_state_get(nullptr), IHT_REF_AXIS_ACQUIRE);
    EXPECT_EQ(iht_time_constant_param_set(nullptr, 3), EINVAL);
    EXPECT_EQ(iht_stability_time_constant_param_set(nullptr, 3), EINVAL);
    EXPECT_EQ(iht_stability_detection_threshold_degree_param_set(nullptr, 300), EINVAL);
    EXPECT_EQ(iht_time_constant_smoothing_enable_set(nullptr, 1), EINVAL);
    iht_reset(nullptr);
    iht_ref_axis_set(nullptr);
    iht_manual_recentering_trigger(nullptr);
    iht_close(nullptr);

    // A null input leaves an open filter untouched.
    iht_handle* h = iht_init(&config, memory.data());
    iht_process(h, nullptr, matrix, nullptr);
    // The null sample took no reference.
    EXPECT_EQ(iht_ref_axis_state_get(h), IHT_REF_AXIS_ACQUIRE);
    iht_close(h);
}

// The state stays within the bytes iht_query_memory asks for, wherever the memory starts;
// guard bytes on both sides (poisoned under AddressSanitizer) must come out untouched.
TEST(IhtMemory, StaysWithinTheQueriedSizeAtEveryAlignment) {
    constexpr size_t kGuard = 64;
    constexpr uint8_t kCanary = 0xa5;
    const iht_config config{208, 1};
    const size_t size = iht_query_memory(&config);
    for (size_t misalignment : {1u, 0u, 31u, 16u, 7u}) {
        SCOPED_TRACE(misalignment);
        // The 64 spare bytes let the start move up to a 64-byte boundary before the guard and the
        // misalignment are added.
        std::vector<uint8_t> storage(size + 2 * kGuard + 64, kCanary);
        const uintptr_t aligned =
            (reinterpret_cast<uintptr_t>(storage.data()) + 63) & ~uintptr_t{63};
        auto* memory = reinterpret_cast<uint8_t*>(aligned + kGuard + misalignment);
        uint8_t* before = storage.data();
        uint8_t* after = memory + size;
        const size_t afterSize = storage.data() + storage.size() - after;
#if defined(__SANITIZE_ADDRESS__)
        ASAN_POISON_MEMORY_REGION(before, memory - before);
        ASAN_POISON_MEMORY_REGION(after, afterSize);
#endif
        iht_handle* h = iht_init(&config, memory);
        // The handle is the memory address rounded up to 32, so the queried size has to cover up
        // to 31 bytes of padding.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(h),
                  (reinterpret_cast<uintptr_t>(memory) + 31) & ~uintptr_t{31});
        if (misalignment == 1) {
            // aligned + 64 + 1 rounds up to aligned + 96, which is memory + 31, the largest shift.
            EXPECT_EQ(reinterpret_cast<uint8_t*>(h), memory + 31);
        }
        iht_reset(h);
        // Time constant 3 and stability time constant 1 make ramps happen within the run.
        iht_time_constant_param_set(h, 3);
        iht_stability_time_constant_param_set(h, 1);
        int32_t matrix[9];
        int16_t degrees[2], ypr[3];
        for (int i = 0; i < 3 * 208; ++i) {
            // Yaw jumps from 0 to 5000 after one second at 208 Hz, while pitch and roll keep
            // moving.
            const int16_t in[3] = {static_cast<int16_t>(i < 208 ? 0 : 5000),
                                   static_cast<int16_t>(-i), static_cast<int16_t>(i * 3)};
            if (i == 400) iht_manual_recentering_trigger(h);
            if (i == 500) iht_ref_axis_set(h);
            iht_process(h, in, matrix, degrees);
            iht_ypr_get(h, ypr, ypr, ypr);
        }
        iht_close(h);
#if defined(__SANITIZE_ADDRESS__)
        ASAN_UNPOISON_MEMORY_REGION(before, memory - before);
        ASAN_UNPOISON_MEMORY_REGION(after, afterSize);
#endif
        // Both guard regions must still hold the canary after close.
        EXPECT_TRUE(std::all_of(before, memory, [](uint8_t b) { return b == kCanary; }));
        EXPECT_TRUE(std::all_of(after, after + afterSize, [](uint8_t b) { return b == kCanary; }));
    }
}

// A head that rests for months saturates its stable count instead of wrapping it negative
// (undefined behaviour, and a re-centre held off for as long again). A short run cannot get
// there, so the count is set near its end directly.
TEST(IhtTracker, StableCountSaturatesAndStillAllowsARecentre) {
    Filter filter;
    filter.configureLikeCaller();
    for (int i = 0; i < 3 * kRate; ++i) filter.process(0);
    iht_axis_set* axes = filter.get()->filter->engine->axisSet;
    for (iht_axis_tracker* t : axes->trackers) {
        ASSERT_TRUE(t->stable);
        // After three seconds of rest every axis is stable; the count is then set 2 below INT_MAX.
        t->stableCount = INT_MAX - 2;
    }
    for (int i = 0; i < 5; ++i) filter.process(0);
    // Two increments reach INT_MAX, and the last three samples leave it there.
    for (const iht_axis_tracker* t : axes->trackers) EXPECT_EQ(t->stableCount, INT_MAX);
    // The resting mean drifts beyond the threshold from the stable centre without any unstable
    // sample: the count restarts at 1 - rate (plus this sample's own increment).
    axes->trackers[kIhtYaw]->stableCentre = 0.1f;
    filter.process(0);
    // INT_MAX is above the 244 bound, so the count becomes -49 and then -48 after this sample's
    // increment.
    EXPECT_EQ(axes->trackers[kIhtYaw]->stableCount, 2 - kRate);
}

// The stability test at its edges, rate 50 and stability time constant 5: a head resting away
// from the last stable centre starts a ramp once its stable count has passed 200 (4 s), but a
// count past 244 (5 s less 1/8 s) means the rest began elsewhere, so the count starts over at -49.
TEST(IhtTracker, StableCountBoundaries) {
    // 200 is not above (5 - 1) * 50, so it does not ramp. 201 and 244 lie in the ramp window. 245
    // passes 250 - (50 >> 3) = 244 and restarts.
    const struct {
        int32_t countBefore;
        bool ramps;
        int32_t countAfter;
    } rows[] = {{200, false, 201}, {201, true, 202}, {244, true, 245}, {245, false, -48}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.countBefore);
        Filter filter;
        filter.configureLikeCaller();
        for (int i = 0; i < 2 * kRate; ++i) filter.process(0);
        // Resting at 30 degrees, stable again but far from ramping on its own.
        for (int i = 0; i < 3 * kRate / 2; ++i) filter.process(kYaw30);
        iht_axis_tracker* yaw = filter.get()->filter->engine->axisSet->trackers[kIhtYaw];
        ASSERT_TRUE(yaw->stable);
        ASSERT_FALSE(yaw->ramping);
        // The window holds zeros for part of the 1.5 s at 30 degrees, which keeps the count far
        // below 200.
        ASSERT_LT(yaw->stableCount, 100);
        yaw->stableCount = row.countBefore;
        // The stable centre is more than the threshold from the 30-degree mean, so the count alone
        // decides.
        filter.process(kYaw30);
        EXPECT_EQ(yaw->ramping != 0, row.ramps);
        EXPECT_EQ(yaw->stableCount, row.countAfter);
    }
}

// Setters from several threads at once: the mutex keeps each pending value whole and in range.
TEST(IhtConcurrency, SettersFromSeveralThreads) {
    Filter filter;
    iht_handle* h = filter.get();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([h, t] {
            for (int i = 0; i < 5000; ++i) {
                // Arguments run beyond each clamp: time constant -10..69, stability time constant
                // 0..13, threshold 0..1999, smoothing 0..2.
                iht_time_constant_param_set(h, (i * 7 + t) % 80 - 10);
                iht_stability_time_constant_param_set(h, static_cast<uint32_t>((i + t) % 14));
                iht_stability_detection_threshold_degree_param_set(
                    h, static_cast<uint32_t>(i * 13 % 2000));
                iht_time_constant_smoothing_enable_set(h, (i + t) % 3);
            }
        });
    }
    for (std::thread& t : threads) t.join();
    // One sample takes over whichever values were set last.
    filter.process(0);
    EXPECT_GE(h->activeTimeConstant, 1);
    EXPECT_LE(h->activeTimeConstant, 60);
    EXPECT_LE(h->activeStabilityTimeConstant, 10);
    EXPECT_GE(h->activeThresholdQ7, 64);
    EXPECT_LE(h->activeThresholdQ7, 1280);
    EXPECT_EQ(h->pendingTimeConstant, h->activeTimeConstant);
    EXPECT_EQ(h->changed, 0);
}

// Linked into a plug-in the way every deliverable is built, the functions stay exported and the
// filter's internals do not.
TEST(IhtExport, FunctionsStayExportedFromAPlugin) {
    // RTLD_NOW resolves every symbol at load time, so a missing one fails here.
    void* lib = dlopen(IHT_EXPORT_PROBE_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    for (const char* name : {"iht_get_version", "iht_query_memory", "iht_init", "iht_reset",
                             "iht_time_constant_param_set", "iht_stability_time_constant_param_set",
                             "iht_stability_detection_threshold_degree_param_set",
                             "iht_time_constant_smoothing_enable_set", "iht_process", "iht_ypr_get",
                             "iht_ref_axis_state_get", "iht_ref_axis_set",
                             "iht_manual_recentering_trigger", "iht_close"}) {
        EXPECT_NE(dlsym(lib, name), nullptr) << name;
    }
    // The mangled name of iht_axis_update(iht_axis_tracker*) must not resolve in the plug-in.
    EXPECT_EQ(dlsym(lib, "_Z15iht_axis_updateP16iht_axis_tracker"), nullptr);
    using Version = const char* (*)();
    auto version = reinterpret_cast<Version>(dlsym(lib, "iht_get_version"));
    ASSERT_NE(version, nullptr);
    EXPECT_STREQ(version(), "1.3.0");
    dlclose(lib);
}

}  // namespace
}  // namespace iht_test
