// The event flag: status codes, bits that stay set until a wait takes them, several flags on one
// word, sleepers that are woken (and waiters that do sleep), and wakes across threads under load
// with nothing lost.

#include <fmq/AidlMessageQueue.h>
#include <fmq/EventFlag.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "EventFlagHooks.h"

namespace {

using android::BAD_VALUE;
using android::OK;
using android::status_t;
using android::TIMED_OUT;
using android::hardware::EventFlag;
using WordQueue =
    android::AidlMessageQueue<uint8_t, aidl::android::hardware::common::fmq::SynchronizedReadWrite>;

constexpr int64_t kShortTimeoutNanos = 1'000'000;          // 1 ms: for waits that must expire
constexpr int64_t kGenerousTimeoutNanos = 10'000'000'000;  // 10 s: a wait that must not expire

// Owns an EventFlag on a word for the length of a test.
struct Flag {
    explicit Flag(std::atomic<uint32_t>* word) {
        EXPECT_EQ(EventFlag::createEventFlag(word, &flag), OK);
    }
    ~Flag() { EventFlag::deleteEventFlag(&flag); }
    EventFlag* operator->() const { return flag; }
    EventFlag* flag = nullptr;
};

TEST(EventFlagTest, StatusCodes) {
    std::atomic<uint32_t> word{0};
    EventFlag* made = nullptr;
    EXPECT_EQ(EventFlag::createEventFlag(nullptr, &made), BAD_VALUE);
    EXPECT_EQ(made, nullptr);
    EXPECT_EQ(EventFlag::createEventFlag(&word, nullptr), BAD_VALUE);
    EXPECT_EQ(EventFlag::deleteEventFlag(nullptr), BAD_VALUE);
    EXPECT_EQ(EventFlag::deleteEventFlag(&made), BAD_VALUE);
    ASSERT_EQ(EventFlag::createEventFlag(&word, &made), OK);
    ASSERT_NE(made, nullptr);

    uint32_t state = 0xFFFF;
    struct {
        uint32_t mask;
        uint32_t* state;
        int64_t timeoutNanos;
        status_t expected;
    } waits[] = {
        {0, &state, kShortTimeoutNanos, BAD_VALUE},
        {0x1, nullptr, kShortTimeoutNanos, BAD_VALUE},
        {0x1, &state, -1, BAD_VALUE},
        {0x1, &state, kShortTimeoutNanos, TIMED_OUT},
    };
    for (const auto& w : waits) {
        EXPECT_EQ(made->wait(w.mask, w.state, w.timeoutNanos), w.expected) << "mask " << w.mask;
    }
    EXPECT_EQ(state, 0u) << "a timed-out wait reports no bits";
    EXPECT_EQ(made->wake(0), BAD_VALUE);
    EXPECT_EQ(word.load(), 0u) << "refused calls leave the word alone";

    EXPECT_EQ(EventFlag::deleteEventFlag(&made), OK);
    EXPECT_EQ(made, nullptr);
}

TEST(EventFlagTest, WaitTakesOnlyTheSetBitsItAskedFor) {
    std::atomic<uint32_t> word{0};
    Flag flag(&word);
    struct {
        uint32_t woken;
        uint32_t waitMask;
        uint32_t expectedState;
        uint32_t wordAfter;
    } cases[] = {
        {0x4, 0x4 | 0x1, 0x4, 0x0},        // a wake before the wait is kept
        {0x3, 0x1, 0x1, 0x2},              // bits not asked for stay set
        {0x801, 0x800 | 0x1, 0x801, 0x0},  // several at once, cleared together
        {0x80000000, 0xFFFFFFFF, 0x80000000, 0x0},
    };
    for (const auto& c : cases) {
        word = 0;
        ASSERT_EQ(flag->wake(c.woken), OK);
        uint32_t state = 0;
        ASSERT_EQ(flag->wait(c.waitMask, &state, kShortTimeoutNanos), OK);
        EXPECT_EQ(state, c.expectedState);
        EXPECT_EQ(word.load(), c.wordAfter);
    }
}

TEST(EventFlagTest, TwoFlagsOnOneWordSeeEachOthersWakes) {
    std::atomic<uint32_t> word{0};
    Flag waker(&word);
    Flag waiter(&word);
    ASSERT_EQ(waker->wake(0x400), OK);
    uint32_t state = 0;
    EXPECT_EQ(waiter->wait(0x400, &state, kShortTimeoutNanos), OK);
    EXPECT_EQ(state, 0x400u);

    // And a sleeper on one flag is woken through the other.
    status_t status = BAD_VALUE;
    std::thread sleeper([&] { status = waiter->wait(0x800, &state, kGenerousTimeoutNanos, true); });
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(waker->wake(0x800), OK);
    sleeper.join();
    EXPECT_EQ(status, OK);
    EXPECT_EQ(state, 0x800u);
}

TEST(EventFlagTest, AWakeOfOtherBitsDoesNotEndTheWait) {
    std::atomic<uint32_t> word{0};
    Flag flag(&word);
    status_t status = OK;
    uint32_t state = 0;
    std::thread sleeper([&] { status = flag->wait(0x1, &state, 20'000'000); });
    flag->wake(0x2);
    flag->wake(0x4);
    sleeper.join();
    EXPECT_EQ(status, TIMED_OUT);
    EXPECT_EQ(word.load(), 0x6u);
}

// Held past main: built before any queue, so the exit handlers destroy it after everything the
// queues rely on was made.
std::unique_ptr<WordQueue> gQueueOpenAtExit;

// An effect instance still open at exit closes its queues from the exit handlers, after the
// queue library's own statics are gone; the queue still unregisters its word cleanly.
TEST(EventFlagTest, AQueueStillOpenAtExitClosesCleanly) {
    EXPECT_EXIT(
        {
            gQueueOpenAtExit = std::make_unique<WordQueue>(1, true);
            {
                Flag flag(gQueueOpenAtExit->getEventFlagWord());
                flag->wake(0x1);
            }
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
}

// Where the word lives: plain memory; plain shared memory seen through two mappings (a word
// without a count of sleepers, whose other side this process does not count); a queue's word
// (which carries a shared count of sleepers, so wakes may skip the kernel); or a queue's word seen
// through two mappings, the owner's for one side and a client's for the other.
enum class WordSource { kPlain, kPlainTwoMappings, kQueue, kQueueAndClient };

// One page of shared memory mapped twice, at two addresses of this process.
class DoublyMappedPage {
  public:
    DoublyMappedPage() {
        const int fd = memfd_create("event-flag-word", MFD_CLOEXEC);
        if (fd < 0 || ftruncate(fd, kSize) != 0) {
            ADD_FAILURE() << "no shared memory: " << std::strerror(errno);
        } else {
            mFirst = map(fd);
            mSecond = map(fd);
        }
        if (fd >= 0) close(fd);
    }
    ~DoublyMappedPage() {
        for (void* mapping : {mFirst, mSecond}) {
            if (mapping != nullptr) munmap(mapping, kSize);
        }
    }
    DoublyMappedPage(const DoublyMappedPage&) = delete;
    DoublyMappedPage& operator=(const DoublyMappedPage&) = delete;
    std::atomic<uint32_t>* first() const { return static_cast<std::atomic<uint32_t>*>(mFirst); }
    std::atomic<uint32_t>* second() const { return static_cast<std::atomic<uint32_t>*>(mSecond); }

  private:
    static constexpr size_t kSize = 4096;
    static void* map(int fd) {
        void* mapping = mmap(nullptr, kSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (mapping == MAP_FAILED) {
            ADD_FAILURE() << "cannot map the shared memory: " << std::strerror(errno);
            return nullptr;
        }
        return mapping;
    }
    void* mFirst = nullptr;
    void* mSecond = nullptr;
};

class EventFlagWordTest : public testing::TestWithParam<WordSource> {
  protected:
    std::atomic<uint32_t>* firstWord() {
        switch (GetParam()) {
            case WordSource::kPlain:
                return &mPlainWord;
            case WordSource::kPlainTwoMappings:
                return mPage.first();
            default:
                return mOwner.getEventFlagWord();
        }
    }
    std::atomic<uint32_t>* secondWord() {
        switch (GetParam()) {
            case WordSource::kPlainTwoMappings:
                return mPage.second();
            case WordSource::kQueueAndClient:
                return mClient.getEventFlagWord();
            default:
                return firstWord();
        }
    }
    bool twoMappings() const {
        return GetParam() == WordSource::kPlainTwoMappings ||
               GetParam() == WordSource::kQueueAndClient;
    }
    // The queue's count of threads about to sleep (beside the word in the header); null for a
    // plain word, which has none.
    const std::atomic<uint32_t>* sleepers() {
        return GetParam() == WordSource::kPlain || GetParam() == WordSource::kPlainTwoMappings
                   ? nullptr
                   : mOwner.getEventFlagWord() + 1;
    }
    // Every thread that counted itself as about to sleep has left the count.
    void expectNoSleepersLeft() {
        if (sleepers() != nullptr) {
            EXPECT_EQ(sleepers()->load(), 0u);
        }
    }
    // Returns once `count` waiters have given up watching the word and gone to sleep, or false
    // after 10 s. A plain word has no count: there the waiters get a while to fall asleep.
    bool waitForSleepers(uint32_t count) {
        if (sleepers() == nullptr) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            return true;
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (sleepers()->load() != count) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return true;
    }

  private:
    std::atomic<uint32_t> mPlainWord{0};
    DoublyMappedPage mPage;
    WordQueue mOwner{1, true};
    WordQueue mClient{mOwner.dupeDesc()};
};

INSTANTIATE_TEST_SUITE_P(Words, EventFlagWordTest,
                         testing::Values(WordSource::kPlain, WordSource::kPlainTwoMappings,
                                         WordSource::kQueue, WordSource::kQueueAndClient),
                         [](const testing::TestParamInfo<WordSource>& info) {
                             switch (info.param) {
                                 case WordSource::kPlain:
                                     return "Plain";
                                 case WordSource::kPlainTwoMappings:
                                     return "PlainTwoMappings";
                                 case WordSource::kQueue:
                                     return "Queue";
                                 default:
                                     return "QueueAndClient";
                             }
                         });

// A thread that sleeps on a bit of the word; done once its wait has returned.
class Sleeper {
  public:
    Sleeper(EventFlag* flag, uint32_t bitmask)
        : mThread([this, flag, bitmask] {
              mThreadId = gettid();
              mCpuBeforeWait = cpuTimeOf(pthread_self());
              mStatus = flag->wait(bitmask, &mState, kGenerousTimeoutNanos, true);
              mDone = true;
          }) {}
    ~Sleeper() { mThread.join(); }
    // Waits up to 5 s for the wait to return. A wake that does not reach the sleeper leaves it
    // asleep until its own 10 s time-out, so this tells a lost wake-up from a late one.
    bool returnsSoon() const {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!mDone && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return mDone;
    }
    // Waits up to 5 s for the thread to be asleep (state S in its stat line). It blocks nowhere
    // else than in the futex wait, so it is then past its last look at the word.
    bool fallsAsleep() const {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!asleep()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return true;
    }
    // CPU time the thread has used since it began to wait.
    std::chrono::nanoseconds cpuTimeWaiting() {
        return cpuTimeOf(mThread.native_handle()) - mCpuBeforeWait.load();
    }
    status_t status() const { return mStatus; }
    uint32_t state() const { return mState; }

  private:
    bool asleep() const {
        const pid_t threadId = mThreadId;
        if (threadId == 0) return false;
        std::ifstream statFile("/proc/self/task/" + std::to_string(threadId) + "/stat");
        std::string line;
        std::getline(statFile, line);
        // The state follows the name, which is in parentheses and may hold spaces.
        const size_t nameEnd = line.rfind(')');
        return nameEnd != std::string::npos && nameEnd + 2 < line.size() &&
               line[nameEnd + 2] == 'S';
    }
    static std::chrono::nanoseconds cpuTimeOf(pthread_t thread) {
        clockid_t clock{};
        timespec used{};
        if (pthread_getcpuclockid(thread, &clock) != 0 || clock_gettime(clock, &used) != 0) {
            ADD_FAILURE() << "no CPU clock for the sleeper";
        }
        return std::chrono::seconds(used.tv_sec) + std::chrono::nanoseconds(used.tv_nsec);
    }

    std::atomic<bool> mDone{false};
    std::atomic<pid_t> mThreadId{0};
    std::atomic<std::chrono::nanoseconds> mCpuBeforeWait{};
    status_t mStatus = BAD_VALUE;
    uint32_t mState = 0;
    std::thread mThread;  // last: starts once the fields above exist
};

// A wake of two bits where one of them is already set (nobody took it yet) must still reach a
// thread asleep on the other one.
TEST_P(EventFlagWordTest, WakeOfTwoBitsReachesTheSleeperWhenOneWasSetAlready) {
    constexpr uint32_t kAlreadySet = 0x1;
    constexpr uint32_t kSleptOn = 0x2;
    Flag waker(firstWord());
    Flag waiter(secondWord());
    ASSERT_EQ(waker->wake(kAlreadySet), OK);
    {
        Sleeper sleeper(waiter.flag, kSleptOn);
        ASSERT_TRUE(waitForSleepers(1)) << "the waiter never went to sleep";
        ASSERT_EQ(waker->wake(kAlreadySet | kSleptOn), OK);
        EXPECT_TRUE(sleeper.returnsSoon()) << "the wake-up was lost";
        EXPECT_EQ(sleeper.status(), OK);
        EXPECT_EQ(sleeper.state(), kSleptOn);
    }
    EXPECT_EQ(firstWord()->load(), kAlreadySet) << "the bit nobody asked for stays set";
    expectNoSleepersLeft();
}

// What a client may leave in the shared memory while a thread of ours sleeps on the word.
enum class Leftover {
    kBitWithoutWake,     // set the bit, then died before its futex wake
    kSleeperCountZeroed  // wrote 0 over the count of sleepers beside a queue's word
};

// Neither the word nor the count beside it may keep a thread of this process asleep: a wake
// through any flag made on the same address reaches it. (Where the sleeper waits on a client's
// mapping, it is the client's own thread, which its own leftovers may strand.)
TEST_P(EventFlagWordTest, AClientsLeftoversNeverKeepOurSleeperAsleep) {
    if (GetParam() == WordSource::kQueueAndClient) GTEST_SKIP() << "the sleeper is the client's";
    constexpr uint32_t kBit = 0x8;
    for (const Leftover leftover : {Leftover::kBitWithoutWake, Leftover::kSleeperCountZeroed}) {
        // A plain word has no count to overwrite.
        if (leftover == Leftover::kSleeperCountZeroed && sleepers() == nullptr) continue;
        SCOPED_TRACE(leftover == Leftover::kBitWithoutWake ? "bit without wake" : "count zeroed");
        Flag waker(firstWord());
        Flag waiter(firstWord());
        Sleeper sleeper(waiter.flag, kBit);
        ASSERT_TRUE(sleeper.fallsAsleep()) << "the waiter never went to sleep";
        if (leftover == Leftover::kBitWithoutWake) {
            firstWord()->fetch_or(kBit);
        } else {
            (firstWord() + 1)->store(0);
        }
        ASSERT_EQ(waker->wake(kBit), OK);
        EXPECT_TRUE(sleeper.returnsSoon()) << "the wake-up was lost";
        EXPECT_EQ(sleeper.status(), OK);
        EXPECT_EQ(sleeper.state(), kBit);
    }
}

// A waker that sets the bit after the waiter's earlier looks and finds nobody counted yet leaves
// the futex alone: the waiter's last look, after it has counted itself, must see that bit, or it
// sleeps on a word that already holds it. The hook puts the bit there at exactly that point.
TEST_P(EventFlagWordTest, TheLastLookBeforeSleepingSeesABitSetAfterTheCount) {
    static constexpr uint32_t kBit = 0x20;
    struct HookInstalled {
        HookInstalled() {
            android::hardware::gBeforeLastLookHook = [](std::atomic<uint32_t>* word) {
                word->fetch_or(kBit);
            };
        }
        ~HookInstalled() { android::hardware::gBeforeLastLookHook = nullptr; }
    } installed;
    Flag waker(firstWord());
    Flag waiter(secondWord());
    {
        Sleeper sleeper(waiter.flag, kBit);
        const bool returned = sleeper.returnsSoon();
        EXPECT_TRUE(returned) << "the waiter slept on a word that held its bit";
        // Let a waiter that missed it go, so that the test ends without its time-out (with a
        // second bit, since a wake of bits that are all set may skip the kernel).
        if (!returned) waker->wake(kBit | 0x40);
        EXPECT_TRUE(sleeper.returnsSoon());
        EXPECT_EQ(sleeper.status(), OK);
        EXPECT_EQ(sleeper.state(), kBit);
    }
    EXPECT_EQ(firstWord()->load(), 0u);
    expectNoSleepersLeft();
}

// A waiter that nothing wakes watches the word only briefly, then sleeps in the kernel: an idle
// worker costs no CPU.
TEST_P(EventFlagWordTest, AWaiterWithNothingComingSleeps) {
    Flag waker(firstWord());
    Flag waiter(secondWord());
    {
        Sleeper sleeper(waiter.flag, 0x4);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        ASSERT_TRUE(waitForSleepers(1)) << "the waiter never went to sleep";
        // Asleep it has used next to nothing; a waiter that kept watching the word would have
        // burnt most of the 200 ms.
        EXPECT_LT(sleeper.cpuTimeWaiting(), std::chrono::milliseconds(20));
        ASSERT_EQ(waker->wake(0x4), OK);
        EXPECT_TRUE(sleeper.returnsSoon());
        EXPECT_EQ(sleeper.status(), OK);
    }
    expectNoSleepersLeft();
}

// A request/answer ping-pong on one word, in plain memory guarded only by the flag: every value
// sent is seen once. A lost wake-up shows as a timed-out wait instead of a hang.
TEST_P(EventFlagWordTest, PingPongDeliversEveryValue) {
    constexpr uint32_t kRequest = 0x1;
    constexpr uint32_t kAnswer = 0x2;
    constexpr int kRounds = 50000;
    Flag producerFlag(firstWord());
    Flag consumerFlag(secondWord());
    // Plain: the wake and the wait must order it. ThreadSanitizer keys that order on addresses
    // and cannot follow it through a word mapped twice, so there the slot is reached
    // atomically and the checksum alone checks delivery.
    uint64_t slot = 0;
    const bool twoMappings = this->twoMappings();
    auto putSlot = [&](uint64_t value) {
        if (twoMappings) {
            std::atomic_ref(slot).store(value, std::memory_order_relaxed);
        } else {
            slot = value;
        }
    };
    auto getSlot = [&] {
        return twoMappings ? std::atomic_ref(slot).load(std::memory_order_relaxed) : slot;
    };

    uint64_t receivedSum = 0;
    int consumerFailures = 0;
    std::thread consumer([&] {
        for (int i = 0; i < kRounds; ++i) {
            uint32_t state = 0;
            if (consumerFlag->wait(kRequest, &state, kGenerousTimeoutNanos, true) != OK) {
                ++consumerFailures;
                return;
            }
            receivedSum += getSlot();
            consumerFlag->wake(kAnswer);
        }
    });
    uint64_t sentSum = 0;
    int producerFailures = 0;
    for (int i = 0; i < kRounds; ++i) {
        const uint64_t value = static_cast<uint64_t>(i) * 2654435761u;
        putSlot(value);
        sentSum += value;
        producerFlag->wake(kRequest);
        uint32_t state = 0;
        if (producerFlag->wait(kAnswer, &state, kGenerousTimeoutNanos, true) != OK) {
            ++producerFailures;
            break;
        }
    }
    consumer.join();
    EXPECT_EQ(producerFailures, 0);
    EXPECT_EQ(consumerFailures, 0);
    EXPECT_EQ(receivedSum, sentSum);
    expectNoSleepersLeft();
}

// Several sleepers on their own bits of one word, and two sleepers sharing one bit: each wake is
// taken exactly once, by a thread that asked for it.
TEST_P(EventFlagWordTest, SleepersOnOneWordEachGetTheirWakes) {
    constexpr int kOwnBitThreads = 3;
    constexpr int kRoundsPerThread = 5000;
    constexpr uint32_t kSharedBit = 0x100;
    constexpr uint32_t kAck = 0x80000000;
    constexpr uint32_t kStop = 0x40000000;
    Flag flag(firstWord());
    Flag otherFlag(secondWord());  // the sharers of one bit wait through the other mapping

    std::atomic<int> ownTaken[kOwnBitThreads] = {};
    std::atomic<int> sharedTaken{0};
    std::atomic<int> failures{0};
    auto serve = [&](EventFlag* on, uint32_t bit, std::atomic<int>& taken) {
        for (;;) {
            uint32_t state = 0;
            if (on->wait(bit | kStop, &state, kGenerousTimeoutNanos, true) != OK) {
                ++failures;
                return;
            }
            if (state & bit) {
                ++taken;
                on->wake(kAck);
            }
            if (state & kStop) {
                on->wake(kStop);  // pass it on to the next sleeper
                return;
            }
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < kOwnBitThreads; ++t) {
        threads.emplace_back(serve, flag.flag, 1u << t, std::ref(ownTaken[t]));
    }
    threads.emplace_back(serve, flag.flag, kSharedBit, std::ref(sharedTaken));
    threads.emplace_back(serve, otherFlag.flag, kSharedBit, std::ref(sharedTaken));

    for (int round = 0; round < kRoundsPerThread; ++round) {
        for (uint32_t bit : {0x1u, 0x2u, 0x4u, kSharedBit}) {
            ASSERT_EQ(flag->wake(bit), OK);
            uint32_t state = 0;
            ASSERT_EQ(flag->wait(kAck, &state, kGenerousTimeoutNanos, true), OK);
        }
    }
    flag->wake(kStop);
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(failures.load(), 0);
    for (int t = 0; t < kOwnBitThreads; ++t) EXPECT_EQ(ownTaken[t].load(), kRoundsPerThread);
    EXPECT_EQ(sharedTaken.load(), kRoundsPerThread);
    expectNoSleepersLeft();
}

}  // namespace
