// The enable path: requests on the caller's thread, the DSP switched on the driver's looper.
#include <platform/LogCapture.h>
#include <pthread.h>

#include <chrono>
#include <thread>

#include "DriverTestSupport.h"

namespace driver_test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Calls of one DSP switch: the enable or disable call, then the enable value sent three times
// and stored.
constexpr int kSwitchCalls = 5;

class EnableTest : public DriverFixture {
  protected:
    // Waits for n more calls and returns every call since the mark.
    std::vector<RecordedCall> waitAndTake(int n) {
        EXPECT_TRUE(waitNewCalls(n)) << "the looper did not carry out the request";
        return newCalls();
    }

    static void expectSwitch(const std::vector<RecordedCall>& calls, size_t first, bool on,
                             int32_t value) {
        ASSERT_GE(calls.size(), first + kSwitchCalls);
        EXPECT_EQ(calls[first].function, on ? "gef_enable_effect" : "gef_disable_effect");
        EXPECT_NE(calls[first].thread, static_cast<uint64_t>(pthread_self()))
            << "the DSP is switched on the looper thread";
        for (size_t i = first + 1; i < first + 4; ++i) {
            EXPECT_THAT(calls[i].words(), ElementsAreArray(singleSend(kEnableSubParam, value)));
        }
        EXPECT_THAT(calls[first + 4].words(),
                    ElementsAreArray(singleStored(kEnableSubParam, value)));
    }

    // The last enable or disable call the DSP got.
    static std::string lastSwitch() {
        std::string last;
        for (const RecordedCall& call : callsFrom(0)) {
            if (call.function == "gef_enable_effect" || call.function == "gef_disable_effect") {
                last = call.function;
            }
        }
        return last;
    }
};

TEST_F(EnableTest, EnableAndDisableRunOnTheLooperAndRepeatsAreDropped) {
    ASSERT_EQ(mDriver->setEnabled(true), 0);
    EXPECT_TRUE(mDriver->isEnabled()) << "follows the request at once";
    ASSERT_EQ(mDriver->setEnabled(true), 0);
    ASSERT_EQ(mDriver->setEnabled(false), 0);
    ASSERT_EQ(mDriver->setEnabled(false), 0);
    const auto calls = waitAndTake(2 * kSwitchCalls);
    ASSERT_EQ(calls.size(), 2u * kSwitchCalls) << "one switch per change";
    expectSwitch(calls, 0, true, 1);
    expectSwitch(calls, kSwitchCalls, false, 0);
}

TEST_F(EnableTest, TheDspEndsInTheLastStateAskedFor) {
    ASSERT_EQ(mDriver->setEnabled(true), 0);
    waitAndTake(kSwitchCalls);

    // Hold the looper inside a disable, queue on and off behind it, then let the on run while
    // the off waits: a new on must not be taken for a repeat.
    gefchain_gate("gef_disable_effect", 0);
    ASSERT_EQ(mDriver->setEnabled(false), 0);
    ASSERT_EQ(mDriver->setEnabled(true), 0);
    ASSERT_EQ(mDriver->setEnabled(false), 0);
    gefchain_gate("gef_disable_effect", 1);  // the first disable, then the on, then the off waits
    ASSERT_TRUE(waitNewCalls(2 * kSwitchCalls));
    ASSERT_EQ(mDriver->setEnabled(true), 0);
    gefchain_gate("gef_disable_effect", -1);
    const auto calls = waitAndTake(4 * kSwitchCalls);
    ASSERT_EQ(calls.size(), 4u * kSwitchCalls);
    EXPECT_EQ(lastSwitch(), "gef_enable_effect");
    EXPECT_TRUE(mDriver->isEnabled());
}

TEST_F(EnableTest, AFailedSwitchIsTriedAgainOnTheNextRequest) {
    platform::ScopedLogCapture logs(ANDROID_LOG_ERROR);
    const int fails[] = {-5};
    gefchain_script_next_results("gef_enable_effect", fails, 1);
    ASSERT_EQ(mDriver->setEnabled(true), 0);
    // The looper reports the failure once it is done with the request.
    for (int i = 0; i < 1000 && !logs.contains("VxlOdspGefDriver", "error code -5 for command 1");
         ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(
        logs.contains("VxlOdspGefDriver", "onMessageReceived(): error code -5 for command 1"));
    auto calls = newCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].result, -5);

    ASSERT_EQ(mDriver->setEnabled(true), 0);
    calls = waitAndTake(kSwitchCalls);
    expectSwitch(calls, 0, true, 1);
}

TEST_F(EnableTest, SkippedTransientDisable) {
    ASSERT_EQ(mDriver->setEnabled(true), 0);
    waitAndTake(kSwitchCalls);

    mDriver->setPreferredOffType(vexal::KexOffType::SKIP_HARD_BYPASS);
    ASSERT_EQ(mDriver->setEnabled(false), 0);
    EXPECT_TRUE(mDriver->isEnabled()) << "the transient disable is skipped";
    mDriver->setPreferredOffType(vexal::KexOffType::SKIP_HARD_BYPASS);
    ASSERT_EQ(mDriver->setEnabled(true), 0) << "consumes the skip, posts nothing";
    ASSERT_EQ(mDriver->setEnabled(false), 0);
    const auto calls = waitAndTake(kSwitchCalls);
    ASSERT_EQ(calls.size(), static_cast<size_t>(kSwitchCalls));
    expectSwitch(calls, 0, false, 0);
}

TEST_F(EnableTest, ParameterizedOffKeepsTheModuleOnWithTheOffValues) {
    set(kOff, "vol", {0});
    set(kGlobal, "vol", {7});
    mDriver->setPreferredOffType(vexal::KexOffType::PARAMETERIZED_OFF);
    EXPECT_EQ(mDriver->offType(), vexal::KexOffType::HARD_BYPASS) << "ignored while disabled";
    ASSERT_EQ(mDriver->setEnabled(true), 0);
    waitAndTake(kSwitchCalls);
    mDriver->setPreferredOffType(vexal::KexOffType::PARAMETERIZED_OFF);
    EXPECT_EQ(mDriver->offType(), vexal::KexOffType::PARAMETERIZED_OFF);

    // Disable: the library disables, the off set goes, then the module is switched on (1).
    ASSERT_EQ(mDriver->setEnabled(false), 0);
    auto calls = waitAndTake(1 + 4 + 4);
    ASSERT_EQ(calls.size(), 9u);
    EXPECT_EQ(calls[0].function, "gef_disable_effect");
    EXPECT_THAT(calls[1].words(), ElementsAreArray(listSend({record(0x1072A, {0})})));
    EXPECT_THAT(calls[8].words(), ElementsAreArray(singleStored(kEnableSubParam, 1)));

    // Enable: the global set goes, then the driver is back to hard bypass.
    ASSERT_EQ(mDriver->setEnabled(true), 0);
    calls = waitAndTake(1 + 4 + 4);
    ASSERT_EQ(calls.size(), 9u);
    EXPECT_EQ(calls[0].function, "gef_enable_effect");
    EXPECT_THAT(calls[1].words(), ElementsAreArray(listSend({record(0x1072A, {7})})));
    EXPECT_THAT(calls[8].words(), ElementsAreArray(singleStored(kEnableSubParam, 1)));
    EXPECT_EQ(mDriver->offType(), vexal::KexOffType::HARD_BYPASS);
}

TEST_F(EnableTest, OffTypes) {
    ASSERT_EQ(mDriver->setEnabled(true), 0);
    waitAndTake(kSwitchCalls);
    const std::pair<int, vexal::KexOffType> rows[] = {
        {1, vexal::KexOffType::PARAMETERIZED_OFF},
        {0, vexal::KexOffType::HARD_BYPASS},
        {7, vexal::KexOffType::PARAMETERIZED_OFF},  // any other type: parameterized off
        {2, vexal::KexOffType::PARAMETERIZED_OFF},  // the skip leaves the type as it was
    };
    for (const auto& [type, expected] : rows) {
        EXPECT_EQ(mDriver->setPreferredOffType(static_cast<vexal::KexOffType>(type)), 0);
        EXPECT_EQ(mDriver->offType(), expected) << type;
    }
}

}  // namespace
}  // namespace driver_test
