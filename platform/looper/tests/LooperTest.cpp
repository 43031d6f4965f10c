/*
 * Tests ALooper, AMessage and ABuffer together. They check delivery order by due time, what stop()
 * does with a message in flight and with queued ones, how messages are dropped for handlers that
 * are gone or unregistered, lifetime cases, running the loop on the calling thread, typed message
 * entries, ABuffer range checks, and posting from many threads. RecordingHandler runs an optional
 * hook and then records each message under a mutex. Tests use that record to wait for deliveries
 * and to check them afterwards. A hook that blocks on a gate or a condition keeps the loop thread
 * busy, so the test decides what is queued before anything is dispatched.
 */
#include <gtest/gtest.h>
#include <media/stagefright/foundation/ABuffer.h>
#include <media/stagefright/foundation/AHandler.h>
#include <media/stagefright/foundation/ALooper.h>
#include <media/stagefright/foundation/AMessage.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using android::ABuffer;
using android::AHandler;
using android::ALooper;
using android::AMessage;
using android::RefBase;
using android::sp;
using android::wp;

// Generous bound so a broken looper fails the test instead of hanging it; never reached otherwise.
constexpr auto kHangGuard = std::chrono::seconds(20);

// One record per handled message. sequence is the message's "seq" int32, or -1 when it has none.
struct Delivery {
    uint32_t what;
    int64_t atUs;
    int32_t sequence;
};

// Records every message; an optional hook runs inside onMessageReceived.
class RecordingHandler : public AHandler {
  public:
    // Runs on the loop thread before the delivery is recorded. So once waitForCount sees a
    // message, its hook has already returned.
    std::function<void(const sp<AMessage>&)> hook;

    std::vector<Delivery> deliveries() {
        std::lock_guard guard(mLock);
        return mDeliveries;
    }
    // Returns false if kHangGuard passes before `count` deliveries are recorded.
    bool waitForCount(size_t count) {
        std::unique_lock guard(mLock);
        return mChanged.wait_for(guard, kHangGuard, [&] { return mDeliveries.size() >= count; });
    }

  protected:
    // The hook runs before mLock is taken, so a hook may block for a long time while the test
    // thread still reads deliveries().
    void onMessageReceived(const sp<AMessage>& msg) override {
        if (hook) hook(msg);
        int32_t sequence = -1;
        msg->findInt32("seq", &sequence);
        std::lock_guard guard(mLock);
        mDeliveries.push_back({msg->what(), ALooper::GetNowUs(), sequence});
        mChanged.notify_all();
    }

  private:
    std::mutex mLock;
    std::condition_variable mChanged;
    std::vector<Delivery> mDeliveries;
};

// Signals when destroyed; lets a test see when the looper dropped a message.
class DropSignal : public RefBase {
  public:
    // Attached to a message with setObject. The callback fires when the last reference goes, which
    // shows the queued message was released without being delivered.
    explicit DropSignal(std::function<void()> onDrop) : mOnDrop(std::move(onDrop)) {}
    ~DropSignal() override { mOnDrop(); }

  private:
    std::function<void()> mOnDrop;
};

class LooperTest : public ::testing::Test {
  protected:
    void SetUp() override {
        mLooper = sp<ALooper>::make();
        mLooper->setName("LooperTest");
        mHandler = sp<RecordingHandler>::make();
        // A positive id means the registration succeeded.
        ASSERT_GT(mLooper->registerHandler(mHandler), 0);
        ASSERT_EQ(mLooper->start(), android::OK);
    }
    void TearDown() override { mLooper->stop(); }

    sp<ALooper> mLooper;
    sp<RecordingHandler> mHandler;
};

// Trace of the expected order: the blocker (0) comes first. The test expects the -5 delay to count
// as 0, so 2, 4 and 6 share the earliest due time and keep their posting order. Next come 3 and 5
// at +10 ms, then 1 at +30 ms.
TEST_F(LooperTest, DeliversByDueTimeThenPostingOrder) {
    struct Post {
        uint32_t what;
        int64_t delayUs;
    };
    const Post posts[] = {{1, 30000}, {2, 0}, {3, 10000}, {4, 0}, {5, 10000}, {6, -5}};
    std::vector<int64_t> dueUs;
    // Hold the loop while posting so the order is decided by the queue alone.
    std::mutex gate;
    // The test thread holds the gate, so the hook for message 0 blocks until the unlock below. All
    // six messages are therefore queued before any of them is dispatched.
    gate.lock();
    auto blocker = sp<AMessage>::make(0, mHandler);
    mHandler->hook = [&gate](const sp<AMessage>& msg) {
        // The lock is taken only to wait for the gate and is released at once.
        if (msg->what() == 0) std::lock_guard wait(gate);
    };
    ASSERT_EQ(blocker->post(), android::OK);
    for (const Post& post : posts) {
        // The due time is read before post(), so it is a lower bound: a delivery earlier than this
        // is certainly early.
        dueUs.push_back(ALooper::GetNowUs() + std::max<int64_t>(post.delayUs, 0));
        ASSERT_EQ(sp<AMessage>::make(post.what, mHandler)->post(post.delayUs), android::OK);
    }
    gate.unlock();
    // Seven deliveries: the blocker plus the six posts.
    ASSERT_TRUE(mHandler->waitForCount(7));

    const auto got = mHandler->deliveries();
    const uint32_t expectedOrder[] = {0, 2, 4, 6, 3, 5, 1};
    for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i].what, expectedOrder[i]) << i;
    for (const Delivery& d : got) {
        if (d.what == 0) continue;
        // Messages 1 to 6 match posts[0] to posts[5], hence the index what - 1.
        EXPECT_GE(d.atUs, dueUs[d.what - 1]) << "message " << d.what << " came early";
    }
}

// Message 1 stays in its handler until both queued messages have been dropped. stop() must
// therefore release the queue while a message is still in flight, and then wait for that message
// to finish.
TEST_F(LooperTest, StopWaitsForTheCurrentMessageAndDropsTheRest) {
    std::mutex lock;
    std::condition_variable changed;
    bool entered = false;
    // Guarded by `lock`. The DropSignal callbacks update it on whichever thread releases the
    // messages.
    int dropped = 0;
    mHandler->hook = [&](const sp<AMessage>& msg) {
        if (msg->what() != 1) return;
        std::unique_lock guard(lock);
        entered = true;
        changed.notify_all();
        // Held until stop() has dropped the queued messages.
        changed.wait_for(guard, kHangGuard, [&] { return dropped == 2; });
    };
    ASSERT_EQ(sp<AMessage>::make(1, mHandler)->post(), android::OK);
    {
        std::unique_lock guard(lock);
        // Waits until the loop thread is inside message 1, so messages 2 and 3 are queued behind a
        // busy loop.
        ASSERT_TRUE(changed.wait_for(guard, kHangGuard, [&] { return entered; }));
    }
    for (uint32_t what : {2u, 3u}) {
        auto msg = sp<AMessage>::make(what, mHandler);
        msg->setObject("signal", sp<DropSignal>::make([&] {
                           std::lock_guard guard(lock);
                           ++dropped;
                           changed.notify_all();
                       }));
        ASSERT_EQ(msg->post(), android::OK);
    }
    ASSERT_EQ(mLooper->stop(), android::OK);
    // stop() returned: message 1 is done and the loop thread has ended.
    const auto got = mHandler->deliveries();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].what, 1u);
    EXPECT_EQ(dropped, 2);
    // Stopping a looper that is not running is refused.
    EXPECT_EQ(mLooper->stop(), android::INVALID_OPERATION);

    // A restarted looper delivers again.
    mHandler->hook = nullptr;
    ASSERT_EQ(mLooper->start(), android::OK);
    ASSERT_EQ(sp<AMessage>::make(4, mHandler)->post(), android::OK);
    // Two deliveries: message 1 from before the stop, plus message 4.
    ASSERT_TRUE(mHandler->waitForCount(2));
    EXPECT_EQ(mHandler->deliveries()[1].what, 4u);
}

TEST_F(LooperTest, MessagesForGoneOrUnregisteredHandlersAreDropped) {
    std::atomic<int> goneDeliveries{0};
    std::mutex gate;
    gate.lock();
    // The same gate as in the ordering test: every message below is queued before anything is
    // dispatched.
    mHandler->hook = [&gate](const sp<AMessage>& msg) {
        if (msg->what() == 0) std::lock_guard wait(gate);
    };
    ASSERT_EQ(sp<AMessage>::make(0, mHandler)->post(), android::OK);

    auto gone = sp<RecordingHandler>::make();
    gone->hook = [&goneDeliveries](const sp<AMessage>&) { ++goneDeliveries; };
    ASSERT_GT(mLooper->registerHandler(gone), 0);
    ASSERT_EQ(sp<AMessage>::make(10, gone)->post(), android::OK);
    wp<RecordingHandler> goneWeak = gone;
    // This drops the last strong reference, which the next check relies on.
    gone.clear();
    EXPECT_EQ(goneWeak.promote(), nullptr) << "the queue must not keep a handler alive";

    auto unregistered = sp<RecordingHandler>::make();
    const ALooper::handler_id id = mLooper->registerHandler(unregistered);
    ASSERT_GT(id, 0);
    // A handler already registered cannot be registered again.
    EXPECT_EQ(mLooper->registerHandler(unregistered), android::INVALID_OPERATION);
    ASSERT_EQ(sp<AMessage>::make(11, unregistered)->post(), android::OK);
    mLooper->unregisterHandler(id);
    // The id returns to 0, so deliver() finds it differs from the id recorded in message 11 and
    // drops the message.
    EXPECT_EQ(unregistered->id(), 0);

    // Posted last with no delay, so message 12 runs after 10 and 11 have been dealt with. A count
    // of 2 (0 and 12) therefore means those two were already dropped.
    ASSERT_EQ(sp<AMessage>::make(12, mHandler)->post(), android::OK);
    gate.unlock();
    ASSERT_TRUE(mHandler->waitForCount(2));
    EXPECT_EQ(goneDeliveries, 0);
    EXPECT_TRUE(unregistered->deliveries().empty());

    // No target, or a target whose looper is gone: refused.
    EXPECT_EQ(sp<AMessage>::make(13)->post(), -ENOENT);
    auto orphan = sp<RecordingHandler>::make();
    {
        auto looper = sp<ALooper>::make();
        looper->registerHandler(orphan);
        looper->start();
    }
    EXPECT_EQ(sp<AMessage>::make(14, orphan)->post(), -ENOENT);
}

// stop() is called from inside a handler on the loop thread. A message posted after that stop must
// not be delivered.
TEST_F(LooperTest, StopFromTheLoopThreadEndsTheLoop) {
    mHandler->hook = [this](const sp<AMessage>& msg) {
        if (msg->what() == 1) {
            EXPECT_EQ(mLooper->stop(), android::OK);
            // Posted after the stop: must not run.
            sp<AMessage>::make(2, mHandler)->post();
        }
    };
    ASSERT_EQ(sp<AMessage>::make(1, mHandler)->post(), android::OK);
    ASSERT_TRUE(mHandler->waitForCount(1));
    // The looper and handler may now go on this thread while the detached loop thread ends.
    mHandler->hook = nullptr;
    EXPECT_EQ(mHandler->deliveries().size(), 1u);
}

// The hook owns the only strong reference through `slot` and clears it. The looper is therefore
// destroyed on its own loop thread while it dispatches message 1.
TEST(LooperLifetimeTest, LastReferenceDroppedOnTheLoopThread) {
    auto handler = sp<RecordingHandler>::make();
    auto slot = std::make_shared<sp<ALooper>>(sp<ALooper>::make());
    wp<ALooper> weakLooper = *slot;
    (*slot)->registerHandler(handler);
    ASSERT_EQ((*slot)->start(), android::OK);
    handler->hook = [slot](const sp<AMessage>&) { slot->clear(); };  // destroys the looper here
    ASSERT_EQ(sp<AMessage>::make(1, handler)->post(), android::OK);
    ASSERT_TRUE(handler->waitForCount(1));
    EXPECT_EQ(weakLooper.promote(), nullptr);
    // The looper is gone, so the handler's weak looper reference cannot be promoted.
    EXPECT_EQ(sp<AMessage>::make(2, handler)->post(), -ENOENT);
}

// With runOnCallingThread, start() runs the loop on this thread and returns only after a handler
// calls stop(). Message 2 (due in 1 ms) stops it, so message 3 (due in 1 s) never runs.
TEST(LooperOnCallingThreadTest, RunsUntilStoppedByAHandler) {
    auto looper = sp<ALooper>::make();
    auto handler = sp<RecordingHandler>::make();
    looper->registerHandler(handler);
    sp<AMessage>::make(1, handler)->post();
    sp<AMessage>::make(2, handler)->post(1000);
    sp<AMessage>::make(3, handler)->post(1000000);
    const auto caller = std::this_thread::get_id();
    std::thread::id loopThread;
    // Written on the loop thread and read after start() returns on the same thread.
    handler->hook = [looper, &loopThread](const sp<AMessage>& msg) {
        loopThread = std::this_thread::get_id();
        if (msg->what() == 2) looper->stop();
    };
    EXPECT_EQ(looper->start(/*runOnCallingThread=*/true), android::OK);
    EXPECT_EQ(loopThread, caller);
    const auto got = handler->deliveries();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].what, 1u);
    EXPECT_EQ(got[1].what, 2u);
}

TEST(AMessageTest, TypedEntriesDupAndClear) {
    auto buffer = sp<ABuffer>::make(16);
    auto object = sp<ABuffer>::make(1);
    auto inner = sp<AMessage>::make(7);
    int anchor = 0;
    auto msg = sp<AMessage>::make(42);
    msg->setInt32("i32", -5);
    msg->setInt64("i64", int64_t{1} << 40);
    msg->setSize("size", 123);
    msg->setFloat("float", 0.25f);
    msg->setDouble("double", 0.5);
    msg->setPointer("ptr", &anchor);
    msg->setString("str", "hello world", 5);
    msg->setBuffer("buffer", buffer);
    msg->setObject("object", object);
    msg->setMessage("msg", inner);
    // Overwriting by name keeps ten entries for the eleven calls.
    msg->setInt32("i32", 6);  // overwrite keeps one entry
    EXPECT_EQ(msg->countEntries(), 10u);

    int32_t i32 = 0;
    int64_t i64 = 0;
    size_t size = 0;
    float f = 0;
    double d = 0;
    void* ptr = nullptr;
    std::string str;
    sp<ABuffer> gotBuffer;
    sp<RefBase> gotObject;
    sp<AMessage> gotMessage;
    EXPECT_TRUE(msg->findInt32("i32", &i32) && i32 == 6);
    EXPECT_TRUE(msg->findInt64("i64", &i64) && i64 == int64_t{1} << 40);
    EXPECT_TRUE(msg->findSize("size", &size) && size == 123u);
    EXPECT_TRUE(msg->findFloat("float", &f) && f == 0.25f);
    EXPECT_TRUE(msg->findDouble("double", &d) && d == 0.5);
    EXPECT_TRUE(msg->findPointer("ptr", &ptr) && ptr == &anchor);
    EXPECT_TRUE(msg->findString("str", &str) && str == "hello");
    EXPECT_TRUE(msg->findBuffer("buffer", &gotBuffer) && gotBuffer == buffer);
    EXPECT_TRUE(msg->findObject("object", &gotObject) && gotObject == object);
    EXPECT_TRUE(msg->findMessage("msg", &gotMessage) && gotMessage == inner);

    // Wrong type or missing name: false, output untouched.
    i32 = 99;
    EXPECT_FALSE(msg->findInt32("i64", &i32));
    EXPECT_FALSE(msg->findInt32("missing", &i32));
    EXPECT_EQ(i32, 99);
    // The entry exists and its object is an ABuffer, but it was stored as kTypeObject, so the
    // buffer lookup fails.
    EXPECT_FALSE(msg->findBuffer("object", &gotBuffer));

    // dup() before clear(): the copy keeps all ten entries, and clear() removes entries but leaves
    // `what`.
    auto copy = msg->dup();
    msg->clear();
    EXPECT_EQ(msg->countEntries(), 0u);
    EXPECT_EQ(msg->what(), 42u);
    EXPECT_EQ(copy->countEntries(), 10u);
    EXPECT_TRUE(copy->findString("str", &str) && str == "hello");
    copy->setWhat(9);
    EXPECT_EQ(copy->what(), 9u);
}

TEST(ABufferTest, RangeStaysInsideTheCapacity) {
    auto owned = sp<ABuffer>::make(8);
    EXPECT_EQ(owned->size(), 8u);
    EXPECT_EQ(owned->offset(), 0u);
    EXPECT_TRUE(owned->setRange(2, 6));
    EXPECT_EQ(owned->data(), owned->base() + 2);
    struct Row {
        size_t offset;
        size_t size;
        bool ok;
    };
    // The capacity is 8. A range is accepted only when offset + size is at most 8: 3 + 6 = 9
    // fails. 1 + SIZE_MAX and SIZE_MAX + 2 would wrap if added, and both must be refused.
    for (const Row& row : {Row{0, 8, true}, Row{8, 0, true}, Row{3, 6, false}, Row{9, 0, false},
                           Row{1, SIZE_MAX, false}, Row{SIZE_MAX, 2, false}}) {
        EXPECT_EQ(owned->setRange(row.offset, row.size), row.ok) << row.offset << "+" << row.size;
        if (row.ok) {
            EXPECT_EQ(owned->offset() + owned->size(), row.offset + row.size);
        }
    }
    uint8_t storage[4] = {1, 2, 3, 4};
    // Wraps the caller's storage without copying it. CreateAsCopy below takes storage of its own
    // with the same bytes.
    auto wrapped = sp<ABuffer>::make(storage, sizeof(storage));
    EXPECT_EQ(wrapped->base(), storage);
    auto copy = ABuffer::CreateAsCopy(storage, sizeof(storage));
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy->base(), storage);
    EXPECT_EQ(memcmp(copy->data(), storage, 4), 0);
}

// Six threads each post 2000 messages. Poster p targets handler p % 2, so each handler serves
// three posters.
TEST(LooperStressTest, ManyPostersEveryMessageOnceInOrderPerPoster) {
    constexpr int kPosters = 6;
    constexpr int kMessagesPerPoster = 2000;
    auto looper = sp<ALooper>::make();
    looper->setName("LooperStress");
    std::vector<sp<RecordingHandler>> handlers = {sp<RecordingHandler>::make(),
                                                  sp<RecordingHandler>::make()};
    for (auto& handler : handlers) ASSERT_GT(looper->registerHandler(handler), 0);
    ASSERT_EQ(looper->start(), android::OK);

    std::vector<std::thread> posters;
    for (int p = 0; p < kPosters; ++p) {
        posters.emplace_back([p, &handlers] {
            for (int i = 0; i < kMessagesPerPoster; ++i) {
                // `what` is the poster's index, and the checks below group deliveries by it.
                auto msg = sp<AMessage>::make(static_cast<uint32_t>(p), handlers[p % 2]);
                msg->setInt32("seq", i);
                // Every tenth message is delayed a little; the rest keep posting order.
                ASSERT_EQ(msg->post(i % 10 == 0 ? 200 : 0), android::OK);
            }
        });
    }
    for (auto& poster : posters) poster.join();
    // 6 / 2 × 2000 = 6000 messages per handler.
    const size_t perHandler = kPosters / 2 * kMessagesPerPoster;
    for (auto& handler : handlers) ASSERT_TRUE(handler->waitForCount(perHandler));
    looper->stop();

    // -1 is below every sequence, so each poster's first undelayed message passes the order check.
    std::vector<int> last(kPosters, -1);
    std::vector<long> checksum(kPosters, 0);
    for (auto& handler : handlers) {
        const auto got = handler->deliveries();
        EXPECT_EQ(got.size(), perHandler);
        for (const Delivery& d : got) {
            checksum[d.what] += d.sequence;
            // Every tenth message was posted with a 200 µs delay, so it may arrive after later
            // ones. Only the rest must keep their posting order.
            if (d.sequence % 10 != 0) {
                EXPECT_GT(d.sequence, last[d.what]) << "undelayed messages keep posting order";
                last[d.what] = d.sequence;
            }
        }
    }
    for (int p = 0; p < kPosters; ++p) {
        // Sequences 0 to 1999 sum to 2000 × 1999 / 2 = 1999000. Together with the count per
        // handler, a lost or repeated message shows up as a different sum unless errors cancel
        // exactly.
        EXPECT_EQ(checksum[p], long{kMessagesPerPoster} * (kMessagesPerPoster - 1) / 2) << p;
    }
}

}  // namespace
