// Tests the stream front end (LOG, CHECK) and the printf-style front end (ALOG) against one shared
// minimum severity. Before each test the fixture sets that minimum to INFO and afterwards restores
// the earlier value, so a test may change it freely. A ScopedLogCapture collects records while it
// lives and turns on only the priorities it asks for. The tests check what a capture records, that
// filtered calls evaluate and allocate nothing, the layout of stderr lines, CHECK behaviour, fatal
// aborts and concurrent writers.
#define LOG_TAG "LoggingTest"

#include <android-base/logging.h>
#include <gtest/gtest.h>
#include <log/log.h>
#include <platform/LogCapture.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "AllocationCounter.h"

namespace {

using android::base::LogSeverity;

// Restores the stderr minimum a test changed.
class LoggingTest : public ::testing::Test {
  protected:
    // SetMinimumLogSeverity returns the previous minimum, so mSaved holds what TearDown must
    // restore.
    void SetUp() override { mSaved = android::base::SetMinimumLogSeverity(android::base::INFO); }
    void TearDown() override { android::base::SetMinimumLogSeverity(mSaved); }
    LogSeverity mSaved{};
};

TEST_F(LoggingTest, CaptureRecordsTagPriorityAndBareText) {
    platform::ScopedLogCapture capture;
    // This VERBOSE record is kept even though the minimum is INFO, because a capture with no
    // argument turns on every priority.
    LOG(VERBOSE) << "stream " << 42;
    LOG(WARNING) << "careful";
    ALOGD("printf %s %d", "style", 7);
    ALOGE_IF(true, "shown %d", 1);
    // A false condition emits nothing, which is why five records are expected, not six.
    ALOGE_IF(false, "hidden");
    __android_log_write(ANDROID_LOG_INFO, "OtherTag", "direct");

    const auto records = capture.records();
    ASSERT_EQ(records.size(), 5u);
    struct Expected {
        const char* tag;
        android_LogPriority priority;
        const char* text;
    };
    const Expected expected[] = {
        {"LoggingTest", ANDROID_LOG_VERBOSE, "stream 42"},
        {"LoggingTest", ANDROID_LOG_WARN, "careful"},
        {"LoggingTest", ANDROID_LOG_DEBUG, "printf style 7"},
        {"LoggingTest", ANDROID_LOG_ERROR, "shown 1"},
        {"OtherTag", ANDROID_LOG_INFO, "direct"},
    };
    for (size_t i = 0; i < records.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(records[i].tag, expected[i].tag);
        EXPECT_EQ(records[i].priority, expected[i].priority);
        EXPECT_EQ(records[i].text, expected[i].text);
    }
    // The priority works as a minimum: the WARN record matches WARN but not ERROR.
    EXPECT_TRUE(capture.contains("LoggingTest", ANDROID_LOG_WARN, "care"));
    EXPECT_FALSE(capture.contains("LoggingTest", ANDROID_LOG_ERROR, "care"));
    // An empty tag matches records of any tag.
    EXPECT_TRUE(capture.contains("", "direct"));
    // Four LoggingTest records are at VERBOSE or above (VERBOSE, WARN, DEBUG, ERROR); the OtherTag
    // record is not counted.
    EXPECT_EQ(capture.count("LoggingTest", ANDROID_LOG_VERBOSE, ""), 4u);
}

TEST_F(LoggingTest, FilteredLogsEvaluateNothingAndAllocateNothing) {
    int evaluations = 0;
    auto sideEffect = [&evaluations] { return ++evaluations; };

    // The 200-byte string would allocate if any filtered stream operand were evaluated.
    const long before = test::threadAllocationCount();
    for (int i = 0; i < 100; ++i) {
        LOG(VERBOSE) << "value " << sideEffect() << std::string(200, 'x');
        LOG(DEBUG) << sideEffect();
        ALOGV("value %d", sideEffect());
        ALOGD("value %d", sideEffect());
        ALOGV_IF(true, "value %d", sideEffect());
        LOG_IF(DEBUG, true) << sideEffect();
        // The body runs only when VERBOSE is loggable.
        IF_ALOGV() {
            sideEffect();
        }
    }
    EXPECT_EQ(test::threadAllocationCount() - before, 0);
    EXPECT_EQ(evaluations, 0);

    // A capture with its own minimum only turns on the priorities it asked for.
    android::base::SetMinimumLogSeverity(android::base::ERROR);
    // With the minimum at ERROR, this capture turns on WARN and above only. INFO stays filtered,
    // and the one ALOGW brings evaluations to 1.
    platform::ScopedLogCapture warnings(ANDROID_LOG_WARN);
    ALOGI("value %d", sideEffect());
    EXPECT_EQ(evaluations, 0);
    ALOGW("value %d", sideEffect());
    EXPECT_EQ(evaluations, 1);
    {
        // While it lives, this capture turns on VERBOSE, so both calls below are evaluated and
        // evaluations reaches 3.
        platform::ScopedLogCapture everything;
        ALOGV("value %d", sideEffect());
        LOG(VERBOSE) << sideEffect();
        EXPECT_EQ(evaluations, 3);
        // The stream record's text is just "3", so only the ALOGV record contains "value".
        EXPECT_EQ(everything.count("", ANDROID_LOG_VERBOSE, "value"), 1u);
    }
    // Once the inner capture is gone, VERBOSE is filtered again.
    ALOGV("value %d", sideEffect());
    EXPECT_EQ(evaluations, 3);
    // The VERBOSE records made inside the block are below this capture's WARN minimum, so it holds
    // only the ALOGW record.
    EXPECT_EQ(warnings.records().size(), 1u);
}

TEST_F(LoggingTest, MinimumSeverityDecidesWhatReachesStderr) {
    struct Row {
        LogSeverity minimum;
        int priority;
        bool loggable;
    };
    const Row rows[] = {
        {android::base::INFO, ANDROID_LOG_DEBUG, false},
        {android::base::INFO, ANDROID_LOG_INFO, true},
        {android::base::VERBOSE, ANDROID_LOG_VERBOSE, true},
        {android::base::ERROR, ANDROID_LOG_WARN, false},
        {android::base::ERROR, ANDROID_LOG_FATAL, true},
    };
    for (const Row& row : rows) {
        android::base::SetMinimumLogSeverity(row.minimum);
        // __android_log_is_loggable returns an int, hence the comparison with 0.
        EXPECT_EQ(__android_log_is_loggable(row.priority, LOG_TAG, ANDROID_LOG_DEFAULT) != 0,
                  row.loggable)
            << "minimum " << row.minimum << " priority " << row.priority;
    }
}

TEST_F(LoggingTest, StderrLineCarriesPriorityTagThreadAndFileLine) {
    testing::internal::CaptureStderr();
    LOG(ERROR) << "stream text";
    // The expected stderr line includes the file and line of the LOG(ERROR) call above.
    const int streamLine = __LINE__ - 1;
    ALOGW("printf %s", "text\n");
    LOG(DEBUG) << "filtered";
    // PLOG appends the text for the current errno, so ENOENT produces "No such file or directory".
    errno = ENOENT;
    PLOG(WARNING) << "opening";
    const std::string out = testing::internal::GetCapturedStderr();

    // The line carries the id of the thread that logged, which here is this one.
    const std::string tid = std::to_string(gettid());
    EXPECT_NE(out.find("E/LoggingTest(" + tid + ") LoggingTest.cpp:" + std::to_string(streamLine) +
                       " stream text\n"),
              std::string::npos)
        << out;
    // A trailing newline of the message does not produce an empty line.
    EXPECT_NE(out.find("W/LoggingTest(" + tid + ") printf text\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("filtered"), std::string::npos) << out;
    EXPECT_NE(out.find("opening: No such file or directory"), std::string::npos) << out;
}

TEST_F(LoggingTest, ChecksPassWithoutEvaluatingTheirMessage) {
    int evaluations = 0;
    auto sideEffect = [&evaluations] { return ++evaluations; };
    const size_t size = 3;
    const std::string name = "abc";
    CHECK(size == 3) << sideEffect();
    CHECK_EQ(size, 3) << sideEffect();  // mixed signedness compares by value
    CHECK_GE(size, 0);
    // This passes only because -1 is compared as a negative number and not converted to the
    // largest size_t.
    CHECK_LT(-1, size);
    CHECK_NE(name, "abd");
    CHECK_EQ(name, std::string("abc"));
    DCHECK_GT(size, 1u) << sideEffect();
    EXPECT_EQ(evaluations, 0);
}

using LoggingDeathTest = LoggingTest;

TEST_F(LoggingDeathTest, FatalLogsAndChecksAbortWithTheirText) {
    // The threadsafe style runs each death statement in a freshly executed copy of the binary.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const int a = 1;
    const unsigned b = 2;
    // The parentheses are escaped because the expectation is a regex; the message includes both
    // operand values and then the streamed text.
    EXPECT_DEATH(CHECK_EQ(a, b) << "extra", "Check failed: a == b \\(a=1, b=2\\) extra");
    EXPECT_DEATH(CHECK(a > 5), "Check failed: a > 5");
    EXPECT_DEATH(LOG(FATAL) << "the end " << 9, "F/LoggingTest.*the end 9");
    EXPECT_DEATH(LOG_ALWAYS_FATAL_IF(a == 1, "bad value %d", a), "bad value 1");
    // With no message, the failure text names the condition.
    EXPECT_DEATH(LOG_ALWAYS_FATAL_IF(a != 2), "Assertion failed: a != 2");
    EXPECT_DEATH(LOG_ALWAYS_FATAL("gone"), "gone");
    // A false condition returns normally, and the test goes on.
    LOG_ALWAYS_FATAL_IF(a == 2, "not taken");
}

// LOG(FATAL) ends a value-returning function without a return statement.
[[maybe_unused]] int mustNotReturn() {
    LOG(FATAL) << "unreachable";
}

TEST_F(LoggingTest, ConcurrentWritersLoseNoRecord) {
    constexpr int kThreads = 8;
    constexpr int kRecordsPerThread = 500;
    platform::ScopedLogCapture capture;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < kRecordsPerThread; ++i) {
                if (i % 2 == 0) {
                    ALOGV("thread %d record %d", t, i);
                } else {
                    LOG(VERBOSE) << "thread " << t << " record " << i;
                }
            }
        });
    }
    // A capture that comes and goes meanwhile must not disturb the first one.
    for (int i = 0; i < 50; ++i) {
        platform::ScopedLogCapture transient;
    }
    for (auto& thread : threads) thread.join();

    const auto records = capture.records();
    // 8 threads times 500 records gives 4000 records.
    ASSERT_EQ(records.size(), size_t{kThreads * kRecordsPerThread});
    std::vector<int> nextPerThread(kThreads, 0);
    for (const auto& record : records) {
        int t = -1, i = -1;
        ASSERT_EQ(sscanf(record.text.c_str(), "thread %d record %d", &t, &i), 2) << record.text;
        ASSERT_TRUE(t >= 0 && t < kThreads);
        // Threads may interleave, but each thread's indices must appear in order 0, 1, 2 and so
        // on, which shows no record was lost or reordered.
        EXPECT_EQ(i, nextPerThread[t]++) << "records of one thread stay in order";
    }
}

}  // namespace
