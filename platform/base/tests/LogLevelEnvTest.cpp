// Checks that a warning minimum from the environment sets both the stderr severity and liblog's
// loggable answer.
#define LOG_TAG "LogLevelEnvTest"

#include <android-base/logging.h>
#include <gtest/gtest.h>
#include <log/log.h>

// Runs with EFFECT_LOG_LEVEL=w.
TEST(LogLevelEnvTest, EnvironmentSetsTheStderrMinimum) {
    EXPECT_EQ(android::base::GetMinimumLogSeverity(), android::base::WARNING);
    EXPECT_FALSE(__android_log_is_loggable(ANDROID_LOG_INFO, LOG_TAG, ANDROID_LOG_DEFAULT));
    EXPECT_TRUE(__android_log_is_loggable(ANDROID_LOG_WARN, LOG_TAG, ANDROID_LOG_DEFAULT));
    int evaluations = 0;
    ALOGI("%d", ++evaluations);
    LOG(INFO) << ++evaluations;
    // At the INFO level neither macro evaluates its arguments, so neither increment runs.
    EXPECT_EQ(evaluations, 0);
}
