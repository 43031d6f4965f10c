// The worker thread's lifecycle on its own.
#include <effect-impl/EffectThread.h>
#include <gtest/gtest.h>
#include <platform/LogCapture.h>
#include <pthread.h>

#include <atomic>
#include <string>

#include "TestEffect.h"

namespace obt_test {
namespace {

using ::aidl::obt::effects::EffectThread;
using ::aidl::obt::effects::RetCode;

// A worker whose process() records the name of the OS thread it runs on and counts its passes, and
// whose accessors read the base class's mThread and mPriority, so tests can see what createThread,
// startThread, stopThread and destroyThread did.
class CountingThread : public EffectThread {
  public:
    // Joining here, in the derived destructor, ends the worker while mLock and mSeenName still
    // exist; process() uses both, so leaving the join to the base class could let a pass touch
    // members that are already destroyed.
    ~CountingThread() override { destroyThread(); }
    void process() override {
        char name[32] = {};
        pthread_getname_np(pthread_self(), name, sizeof(name));
        {
            std::lock_guard lock(mLock);
            mSeenName = name;
        }
        // The count goes up only after the name is stored, so once waitForPasses succeeds,
        // seenName() already holds that pass's name.
        mPasses.fetch_add(1);
        mPasses.notify_all();
        std::this_thread::yield();
    }
    // True once at least `count` passes have run; false if eventually gives up first.
    bool waitForPasses(int count) {
        return eventually([&] { return mPasses.load() >= count; });
    }
    std::string seenName() {
        std::lock_guard lock(mLock);
        return mSeenName;
    }
    // Joinable means a thread was made and has not yet been joined.
    bool running() const { return mThread.joinable(); }
    std::thread::id id() const { return mThread.get_id(); }
    int priority() const { return mPriority; }

    std::atomic<int> mPasses{0};
    std::mutex mLock;
    std::string mSeenName;
};

// Without createThread, start, stop and destroy all return SUCCESS, no thread appears and
// process() never runs; startThread only logs that it did nothing.
TEST(EffectThreadTest, CallsBeforeCreateAreLoggedNoOps) {
    platform::ScopedLogCapture logs;
    CountingThread thread;
    EXPECT_EQ(thread.startThread(), RetCode::SUCCESS);
    EXPECT_EQ(thread.stopThread(), RetCode::SUCCESS);
    EXPECT_EQ(thread.destroyThread(), RetCode::SUCCESS);
    EXPECT_FALSE(thread.running());
    EXPECT_EQ(thread.mPasses.load(), 0);
    EXPECT_TRUE(
        logs.contains("AHAL_EffectThreadObt", "startThread no-op as thread wasn't created "));
}

// A second createThread returns SUCCESS but changes nothing: the thread id, the priority -19 and
// the name "first" all stay. The warning is prefixed with the name "first", not "second".
TEST(EffectThreadTest, SecondCreateKeepsTheFirstThreadNameAndPriority) {
    platform::ScopedLogCapture logs;
    CountingThread thread;
    ASSERT_EQ(thread.createThread("first", -19), RetCode::SUCCESS);
    const auto firstId = thread.id();
    EXPECT_EQ(thread.createThread("second", 5), RetCode::SUCCESS);
    EXPECT_EQ(thread.id(), firstId);
    EXPECT_EQ(thread.priority(), -19);
    EXPECT_TRUE(logs.contains("AHAL_EffectThreadObt", ANDROID_LOG_WARN,
                              "firstcreateThread thread already created, no-op"));
    ASSERT_EQ(thread.startThread(), RetCode::SUCCESS);
    ASSERT_TRUE(thread.waitForPasses(1));
    EXPECT_EQ(thread.seenName(), "first");
}

// The priority defaults to kWorkerPriority. After stop and destroy the pass count stays fixed, and
// a second destroy returns SUCCESS without joining again.
TEST(EffectThreadTest, StopHaltsPassesAndDestroyTwiceJoinsOnce) {
    CountingThread thread;
    ASSERT_EQ(thread.createThread("worker"), RetCode::SUCCESS);
    EXPECT_EQ(thread.priority(), EffectThread::kWorkerPriority);
    ASSERT_EQ(thread.startThread(), RetCode::SUCCESS);
    ASSERT_TRUE(thread.waitForPasses(3));
    ASSERT_EQ(thread.stopThread(), RetCode::SUCCESS);
    ASSERT_EQ(thread.destroyThread(), RetCode::SUCCESS);
    // Read after destroyThread, so any later increase would mean the worker was still running.
    const int passes = thread.mPasses.load();
    EXPECT_FALSE(thread.running());
    EXPECT_EQ(thread.destroyThread(), RetCode::SUCCESS);
    EXPECT_EQ(thread.mPasses.load(), passes);
    // A destroyed worker can be made again.
    ASSERT_EQ(thread.createThread("again"), RetCode::SUCCESS);
    ASSERT_EQ(thread.startThread(), RetCode::SUCCESS);
    // destroyThread does not reset the counter, so the new worker's first pass makes it passes +
    // 1.
    ASSERT_TRUE(thread.waitForPasses(passes + 1));
    EXPECT_EQ(thread.seenName(), "again");
}

}  // namespace
}  // namespace obt_test
