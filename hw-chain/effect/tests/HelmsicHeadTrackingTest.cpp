// The head-orientation feed through IEffect: the head-tracking switches opening, resetting and
// closing the filter, and head-sensor samples reaching the DSP as value 513 with the filter's
// output, compared sample by sample with a reference filter driven the same way.
#include <iht.h>

#include <cmath>

#include "HelmsicClient.h"
#include "RotationVector.h"

namespace helmsic_test {
namespace {

// The plug-in's own exported filter, used as the reference on memory of the test's own.
struct IhtApi {
    decltype(&iht_query_memory) queryMemory;
    decltype(&iht_init) init;
    decltype(&iht_reset) reset;
    decltype(&iht_time_constant_param_set) timeConstant;
    decltype(&iht_time_constant_smoothing_enable_set) smoothing;
    decltype(&iht_stability_detection_threshold_degree_param_set) threshold;
    decltype(&iht_stability_time_constant_param_set) stabilityTime;
    decltype(&iht_process) process;
    decltype(&iht_ypr_get) yprGet;
    decltype(&iht_manual_recentering_trigger) recentre;
    decltype(&iht_close) close;

    static const IhtApi& get() {
        static const IhtApi api = [] {
            void* h = Plugin::get().handle;
            IhtApi a;
            a.queryMemory = reinterpret_cast<decltype(a.queryMemory)>(dlsym(h, "iht_query_memory"));
            a.init = reinterpret_cast<decltype(a.init)>(dlsym(h, "iht_init"));
            a.reset = reinterpret_cast<decltype(a.reset)>(dlsym(h, "iht_reset"));
            a.timeConstant =
                reinterpret_cast<decltype(a.timeConstant)>(dlsym(h, "iht_time_constant_param_set"));
            a.smoothing = reinterpret_cast<decltype(a.smoothing)>(
                dlsym(h, "iht_time_constant_smoothing_enable_set"));
            a.threshold = reinterpret_cast<decltype(a.threshold)>(
                dlsym(h, "iht_stability_detection_threshold_degree_param_set"));
            a.stabilityTime = reinterpret_cast<decltype(a.stabilityTime)>(
                dlsym(h, "iht_stability_time_constant_param_set"));
            a.process = reinterpret_cast<decltype(a.process)>(dlsym(h, "iht_process"));
            a.yprGet = reinterpret_cast<decltype(a.yprGet)>(dlsym(h, "iht_ypr_get"));
            a.recentre =
                reinterpret_cast<decltype(a.recentre)>(dlsym(h, "iht_manual_recentering_trigger"));
            a.close = reinterpret_cast<decltype(a.close)>(dlsym(h, "iht_close"));
            return a;
        }();
        return api;
    }
};

// The filter as the chain sets it up: 50 samples a second, linear ramps, time constant 8,
// smoothing on, stability threshold 3 degrees, stability time constant 5.
class ReferenceFilter {
  public:
    ReferenceFilter() {
        const IhtApi& api = IhtApi::get();
        iht_config config{50, 1};
        mMemory.resize(api.queryMemory(&config));
        mHandle = api.init(&config, mMemory.data());
        reset();
    }
    ~ReferenceFilter() { IhtApi::get().close(mHandle); }

    void reset() {
        const IhtApi& api = IhtApi::get();
        api.reset(mHandle);
        api.timeConstant(mHandle, 8);
        api.smoothing(mHandle, 1);
        api.threshold(mHandle, 384);
        api.stabilityTime(mHandle, 5);
    }

    // One rotation-vector sample: the orientation the chain sends for it.
    std::vector<int32_t> feed(float x, float y, float z) {
        float ypr[3];
        int16_t q7[3];
        EXPECT_TRUE(aidl::obt::effects::rotationVectorToYprDegrees(x, y, z, ypr));
        EXPECT_TRUE(aidl::obt::effects::yprDegreesToQ7(ypr, q7));
        const IhtApi& api = IhtApi::get();
        int32_t matrix[9] = {};
        int16_t whole[2] = {};
        api.process(mHandle, q7, matrix, whole);
        int16_t last[3], current[3], reference[3];
        api.yprGet(mHandle, last, current, reference);
        return {-current[0], current[1], -current[2]};
    }

    void recentre() { IhtApi::get().recentre(mHandle); }

  private:
    std::vector<uint8_t> mMemory;
    iht_handle* mHandle = nullptr;
};

class HelmsicHeadTrackingTest : public HelmsicTest {
  protected:
    void SetUp() override {
        HelmsicTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(openOnSpeaker());
    }

    // Sends one sample; the binder status and the orientations sent to the DSP for it.
    std::pair<bool, std::vector<SingleParam>> sample(float x, float y, float z) {
        const int from = gefchain_call_count();
        const bool ok = setVendor(*mEffect, 515, floats({x, y, z})).isOk();
        return {ok, sendsOf(gefCalls(from), 513)};
    }

    // Sends one sample; it must be taken and the orientation sent for it must be the reference
    // filter's for the same sample. Returns that orientation.
    std::vector<int32_t> expectFiltered(ReferenceFilter& reference, float x, float y, float z) {
        const std::vector<int32_t> expected = reference.feed(x, y, z);
        auto [ok, sends] = sample(x, y, z);
        EXPECT_TRUE(ok);
        EXPECT_EQ(sends.size(), 1u);
        if (!sends.empty()) {
            EXPECT_EQ(sends[0].values, expected);
        }
        return expected;
    }
};

TEST_F(HelmsicHeadTrackingTest, ModeOpensResetsAndClosesTheFilter) {
    // Closed: the sample is refused, yet the last orientation (zero) still goes out.
    auto [closedOk, closedSends] = sample(0.1f, 0.2f, 0.3f);
    EXPECT_FALSE(closedOk);
    ASSERT_EQ(closedSends.size(), 1u);
    EXPECT_EQ(closedSends[0].values, (std::vector<int32_t>{0, 0, 0}));

    // Opening resets the filter and sends the zero orientation.
    int from = gefchain_call_count();
    ASSERT_TRUE(setVendor(*mEffect, 9, words({1})).isOk());
    auto opened = sendsOf(gefCalls(from), 513);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].values, (std::vector<int32_t>{0, 0, 0}));

    ReferenceFilter reference;
    std::vector<int32_t> expected;
    // The head turns away from where it was when the filter opened.
    for (int i = 0; i < 20; ++i) {
        const float x = 0.04f * static_cast<float>(i);
        SCOPED_TRACE(i);
        expected = expectFiltered(reference, x, 0.1f, -0.2f);
    }
    EXPECT_NE(expected, (std::vector<int32_t>{0, 0, 0}));

    // Closing keeps the mode readable and refuses samples, still sending the last orientation.
    ASSERT_TRUE(setVendor(*mEffect, 9, words({0})).isOk());
    EXPECT_EQ(getVendor(*mEffect, 9, 4).word(0), 0);
    auto [afterOk, afterSends] = sample(0.5f, 0.1f, -0.2f);
    EXPECT_FALSE(afterOk);
    ASSERT_EQ(afterSends.size(), 1u);
    EXPECT_EQ(afterSends[0].values, expected);

    // Closing twice is harmless; opening again starts from a reset filter.
    ASSERT_TRUE(setVendor(*mEffect, 9, words({0})).isOk());
    ASSERT_TRUE(setVendor(*mEffect, 9, words({2})).isOk());
    ReferenceFilter fresh;
    expectFiltered(fresh, 0.3f, 0.0f, 0.0f);
}

TEST_F(HelmsicHeadTrackingTest, SamplesFollowTheFilterThroughSwitchAndRecentre) {
    ASSERT_TRUE(setVendor(*mEffect, 9, words({1})).isOk());
    ReferenceFilter reference;
    // Three seconds at the sensor's rate: the head turns, rests, and is re-centred by hand.
    for (int i = 0; i < 150; ++i) {
        const float t = static_cast<float>(i) / 50.0f;
        const float yaw = i < 75 ? 0.8f * std::sin(t) : 0.8f * std::sin(1.5f);
        if (i == 100) {
            ASSERT_TRUE(setVendor(*mEffect, 516, {}).isOk());
            reference.recentre();
        }
        if (i == 120) {
            // Head tracking switched on: the switch goes out and the filter starts over.
            const int from = gefchain_call_count();
            ASSERT_TRUE(setVendor(*mEffect, 512, words({1})).isOk());
            const auto calls = gefCalls(from);
            const auto on = sendsOf(calls, 512);
            ASSERT_EQ(on.size(), 1u);
            EXPECT_EQ(on[0].values, std::vector<int32_t>{1});
            const auto zero = sendsOf(calls, 513);
            ASSERT_EQ(zero.size(), 1u);
            EXPECT_EQ(zero[0].values, (std::vector<int32_t>{0, 0, 0}));
            reference.reset();
        }
        SCOPED_TRACE(i);
        expectFiltered(reference, 0.05f, 0.1f, yaw);
        if (HasFailure()) return;
    }
    // Switched off: only the switch goes out, the filter keeps its state.
    const int from = gefchain_call_count();
    ASSERT_TRUE(setVendor(*mEffect, 512, words({0})).isOk());
    const auto calls = gefCalls(from);
    ASSERT_EQ(sendsOf(calls, 512).size(), 1u);
    EXPECT_EQ(sendsOf(calls, 512)[0].values, std::vector<int32_t>{0});
    EXPECT_TRUE(sendsOf(calls, 513).empty());
    expectFiltered(reference, 0.05f, 0.1f, 0.2f);
}

TEST_F(HelmsicHeadTrackingTest, SamplesWithoutAnOrientationAreRefusedAndLeaveTheFilterAlone) {
    ASSERT_TRUE(setVendor(*mEffect, 9, words({1})).isOk());
    ReferenceFilter reference;
    const auto previous = expectFiltered(reference, 0.2f, 0.0f, 0.1f);
    const float nan = std::nanf("");
    const float inf = INFINITY;
    const float rows[][3] = {{nan, 0, 0}, {0, inf, 0}, {0, 0, -inf}, {3e19f, 0, 0}};
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row[0] << ", " << row[1] << ", " << row[2]);
        auto [ok, sends] = sample(row[0], row[1], row[2]);
        EXPECT_FALSE(ok);
        ASSERT_EQ(sends.size(), 1u);
        EXPECT_EQ(sends[0].values, previous);
    }
    // The filter did not see them: the next good sample matches the reference.
    expectFiltered(reference, 0.2f, 0.0f, 0.15f);
}

}  // namespace
}  // namespace helmsic_test
