// The filter against the reference model, bit for bit, over scripted head movements and long
// seeded random walks with parameter changes, re-centres and resets mixed in.
#include "iht_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "iht_test_util.h"

namespace iht_test {
namespace {

// Script step kinds: kProcess feeds a sample, and each of the others calls the matching setter or
// trigger on both sides.
enum class Op {
    kProcess,
    kTimeConstant,
    kStabilityTimeConstant,
    kThreshold,
    kSmoothing,
    kReset,
    kRefAxisSet,
    kRecenter
};

struct Step {
    Op op;
    // For kProcess, a, b and c are the input triple; for parameter steps, a is the value.
    int32_t a = 0, b = 0, c = 0;
};

// Runs one script on the library and the model and stops at the first output that differs.
struct Coverage {
    // Counted by the model over a run, so a test can demand that re-centres actually occurred.
    int automaticRecentres = 0;
    int manualRecentres = 0;
};

Coverage runAgainstModel(uint64_t rate, bool linear, const std::vector<Step>& script,
                         bool callerDefaults) {
    // The library and the model start from the same rate and ramp kind.
    Filter filter(rate, linear ? 1 : 0);
    IhtModel model(rate, linear);
    iht_handle* h = filter.get();
    auto perform = [&](const Step& s) {
        switch (s.op) {
            case Op::kTimeConstant:
                iht_time_constant_param_set(h, s.a);
                model.setTimeConstant(s.a);
                break;
            case Op::kStabilityTimeConstant:
                iht_stability_time_constant_param_set(h, static_cast<uint32_t>(s.a));
                model.setStabilityTimeConstant(static_cast<uint32_t>(s.a));
                break;
            case Op::kThreshold:
                iht_stability_detection_threshold_degree_param_set(h, static_cast<uint32_t>(s.a));
                model.setThreshold(static_cast<uint32_t>(s.a));
                break;
            case Op::kSmoothing:
                iht_time_constant_smoothing_enable_set(h, s.a);
                model.setSmoothing(s.a);
                break;
            case Op::kReset:
                iht_reset(h);
                model.reset();
                break;
            case Op::kRefAxisSet:
                iht_ref_axis_set(h);
                model.refAxisSet();
                break;
            case Op::kRecenter:
                iht_manual_recentering_trigger(h);
                model.triggerRecenter();
                break;
            case Op::kProcess:
                break;
        }
    };
    // Optional caller setup: a reset followed by the default values, passed through the setters
    // like any other step.
    if (callerDefaults) {
        for (const Step& s : {Step{Op::kReset}, Step{Op::kTimeConstant, 8}, Step{Op::kSmoothing, 1},
                              Step{Op::kThreshold, 384}, Step{Op::kStabilityTimeConstant, 5}}) {
            perform(s);
        }
    }
    for (size_t i = 0; i < script.size(); ++i) {
        const Step& s = script[i];
        // Non-process steps produce no output, so nothing is compared for them.
        if (s.op != Op::kProcess) {
            perform(s);
            continue;
        }
        const Triple in = {static_cast<int16_t>(s.a), static_cast<int16_t>(s.b),
                           static_cast<int16_t>(s.c)};
        Matrix matrix{}, expectedMatrix{};
        std::array<int16_t, 2> degrees{}, expectedDegrees{};
        // Both sides process the same input, then the library's last, current and reference
        // triples are read for comparison with the model's.
        iht_process(h, in.data(), matrix.data(), degrees.data());
        model.process(in, &expectedMatrix, &expectedDegrees);
        Triple last{}, current{}, reference{};
        iht_ypr_get(h, last.data(), current.data(), reference.data());
        const std::string where = "step " + std::to_string(i) + " input " + std::to_string(in[0]) +
                                  "," + std::to_string(in[1]) + "," + std::to_string(in[2]);
        EXPECT_EQ(matrix, expectedMatrix) << where;
        EXPECT_EQ(degrees, expectedDegrees) << where;
        EXPECT_EQ(last, model.last()) << where;
        EXPECT_EQ(current, model.current()) << where;
        EXPECT_EQ(reference, model.reference()) << where;
        EXPECT_EQ(iht_ref_axis_state_get(h), model.refAxisState()) << where;
        // On the first mismatch the run stops and returns zero counts, so the caller's coverage
        // checks fail as well.
        if (::testing::Test::HasFailure()) return {};
    }
    return {model.automaticRecentres(), model.manualRecentres()};
}

// Holds, turns and rests long enough for automatic re-centring, on every axis, with the
// parameter changes the caller and a user make.
std::vector<Step> scriptedMovements(int rate) {
    std::vector<Step> s;
    // Each hold sample gets jitter of jitterQ7 * sin(i * 0.7), added to yaw and roll and
    // subtracted from pitch.
    auto hold = [&](double seconds, double yaw, double pitch, double roll, double jitterQ7 = 0) {
        const int n = static_cast<int>(seconds * rate);
        for (int i = 0; i < n; ++i) {
            const int j = static_cast<int>(jitterQ7 * std::sin(i * 0.7));
            s.push_back(
                {Op::kProcess, degreesQ7(yaw) + j, degreesQ7(pitch) - j, degreesQ7(roll) + j});
        }
    };
    // The loop starts at i = 1, so the first sample already moves and the last one lands exactly
    // on toYaw.
    auto turn = [&](double seconds, double fromYaw, double toYaw, double pitch, double roll) {
        const int n = static_cast<int>(seconds * rate);
        for (int i = 1; i <= n; ++i) {
            const double yaw = fromYaw + (toYaw - fromYaw) * i / n;
            s.push_back({Op::kProcess, degreesQ7(yaw), degreesQ7(pitch), degreesQ7(roll)});
        }
    };
    hold(2, 10, -5, 3);
    turn(0.5, 10, 40, -5, 3);
    hold(9, 40, -5, 3, 40);  // rests: re-centres onto 40 degrees
    turn(0.4, 40, 175, 20, -30);
    hold(9, 175, 20, -30);
    turn(0.3, 175, 250, 20, -30);  // across 180 degrees
    // -110 is where 250 lands after one full turn, so this hold continues the turn.
    hold(9, -110, 20, -30);
    s.push_back({Op::kStabilityTimeConstant, 0});  // continuous re-centring
    turn(1, -110, -60, 0, 45);
    hold(3, -60, 0, 45);
    s.push_back({Op::kTimeConstant, 2});
    hold(1, -60, 10, 45);
    s.push_back({Op::kStabilityTimeConstant, 3});
    s.push_back({Op::kThreshold, 900});
    turn(0.5, -60, 20, 0, 0);
    hold(8, 20, 0, 0, 100);
    // This is the only manual re-centre in the script, and the test expects exactly one.
    s.push_back({Op::kRecenter});
    hold(2, 25, 5, 0);
    s.push_back({Op::kSmoothing, 0});
    turn(0.5, 25, 90, 0, 0);
    hold(2, 90, 0, 0);
    s.push_back({Op::kSmoothing, 1});
    hold(6, 90, 0, 0);
    s.push_back({Op::kRefAxisSet});
    turn(0.5, 90, 60, 30, 0);
    hold(8, 60, 30, 0);
    s.push_back({Op::kReset});
    hold(2, 60, 30, 0);
    return s;
}

struct Config {
    int rate;
    bool linear;
};

class IhtModelTest : public ::testing::TestWithParam<Config> {};

TEST_P(IhtModelTest, ScriptedMovementsMatchModel) {
    const Config c = GetParam();
    // Runs with caller defaults; the script must produce at least one automatic re-centre and
    // exactly its one manual re-centre.
    const Coverage seen = runAgainstModel(c.rate, c.linear, scriptedMovements(c.rate), true);
    EXPECT_GT(seen.automaticRecentres, 0);
    EXPECT_EQ(seen.manualRecentres, 1);
}

// A random walk of the head with rests of random length, and every operation of the interface
// mixed in at random, out-of-range parameter values included.
std::vector<Step> randomWalk(uint32_t seed, int rate, int steps) {
    // Seeded, so each seed replays the same script on every run.
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::normal_distribution<double> noise(0.0, 1.0);
    std::vector<Step> s;
    double pos[3] = {0, 0, 0};
    double vel[3] = {0, 0, 0};
    int restLeft = 0;
    for (int i = 0; i < steps; ++i) {
        const double u = unit(rng);
        // About one step in 500 also carries an operation before its sample.
        if (u < 0.002) {
            const int kind = static_cast<int>(unit(rng) * 8);
            // Threshold values from -200 to 1799 reach below and above the model's 64..1280 clamp;
            // a negative value cast to uint32 becomes large and clamps to the top.
            const int32_t wide = static_cast<int32_t>(unit(rng) * 2000) - 200;
            switch (kind) {
                case 0:
                    // Time constants from -3 to 66 cross both ends of the 2..60 range.
                    s.push_back({Op::kTimeConstant, static_cast<int32_t>(unit(rng) * 70) - 3});
                    break;
                case 1:
                    // Values 0 to 12: zero selects continuous following, and values above 10
                    // clamp.
                    s.push_back({Op::kStabilityTimeConstant, static_cast<int32_t>(unit(rng) * 13)});
                    break;
                case 2:
                    s.push_back({Op::kThreshold, wide});
                    break;
                case 3:
                    // Zero about 30 % of the time, otherwise 0 to 4, so enable values other than 1
                    // are covered.
                    s.push_back({Op::kSmoothing,
                                 unit(rng) < 0.3 ? 0 : static_cast<int32_t>(unit(rng) * 5)});
                    break;
                case 4:
                    s.push_back({Op::kRecenter});
                    break;
                case 5:
                    s.push_back({Op::kRefAxisSet});
                    break;
                case 6:
                    // Only 30 % of these draws produce a reset.
                    if (unit(rng) < 0.3) s.push_back({Op::kReset});
                    break;
                default:
                    // Two triggers in a row: the second arrives while the first is running, and
                    // the model ignores it.
                    s.push_back({Op::kRecenter});
                    s.push_back({Op::kRecenter});
                    break;
            }
        }
        // A rest holds velocity at zero for restLeft samples.
        if (restLeft > 0) {
            --restLeft;
            for (double& v : vel) v = 0;
        } else if (unit(rng) < 0.01) {
            restLeft = static_cast<int>(unit(rng) * 9 * rate);  // up to 9 s still
        } else {
            for (int a = 0; a < 3; ++a) {
                vel[a] = 0.95 * vel[a] + noise(rng) * 0.3;          // degrees per sample
                if (unit(rng) < 0.0005) pos[a] += noise(rng) * 90;  // a sensor jump
            }
        }
        int16_t q[3];
        for (int a = 0; a < 3; ++a) {
            pos[a] += vel[a];
            // Stay within what an int16 carries; yaw runs across +-180 degrees freely.
            while (pos[a] > 255) pos[a] -= 360;
            while (pos[a] < -255) pos[a] += 360;
            q[a] = degreesQ7(pos[a]);
            // During rests, about half the samples on each axis are nudged by one unit either way,
            // so rests are not perfectly still.
            if (restLeft > 0 && unit(rng) < 0.5)
                q[a] = static_cast<int16_t>(q[a] + (unit(rng) < 0.5 ? 1 : -1));
        }
        s.push_back({Op::kProcess, q[0], q[1], q[2]});
    }
    return s;
}

// Each walk has 600 times the rate in samples, e.g. 30000 at rate 50.
constexpr int kWalkSeconds = 600;

TEST_P(IhtModelTest, SeededRandomWalksMatchModel) {
    const Config c = GetParam();
    for (uint32_t seed : {1u, 2u, 3u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        const Coverage seen = runAgainstModel(
            c.rate, c.linear, randomWalk(seed * 7919u + c.rate, c.rate, kWalkSeconds * c.rate),
            seed != 3u);
        EXPECT_GT(seen.automaticRecentres, 0);
        EXPECT_GT(seen.manualRecentres, 0);
    }
}

// Rates 20 and 208 are the model's clamp limits and 137 is an uneven rate; both ramp kinds are
// covered.
INSTANTIATE_TEST_SUITE_P(RatesAndRamps, IhtModelTest,
                         ::testing::Values(Config{50, true}, Config{50, false}, Config{20, true},
                                           Config{208, false}, Config{137, true}),
                         [](const auto& info) {
                             // Produces names such as rate50Linear.
                             return "rate" + std::to_string(info.param.rate) +
                                    (info.param.linear ? "Linear" : "Geometric");
                         });

}  // namespace
}  // namespace iht_test
