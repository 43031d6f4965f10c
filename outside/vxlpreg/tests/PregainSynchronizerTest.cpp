/*
 * Tests the synchroniser through its public calls and the control functions: delivery order, io
 * filtering and thread, removal by type or by observer, waiting for a handler in flight,
 * self-removal from a handler, one instance seen from a plug-in module, and a stress run. Each
 * test starts and ends with control::reset, so no observers or logged calls carry over, while the
 * synchroniser's thread lives on across tests.
 */
#include <gtest/gtest.h>
#include <vxlpreg/PregainControl.h>
#include <vxlpreg/PregainSynchronizer.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

extern "C" void* vxlpregTestPluginInstance();
extern "C" int vxlpregTestPluginAdd(int effectType,
                                    std::shared_ptr<android::PregainObserver>* observer);

namespace {

using android::PregainHandler;
using android::PregainObserver;
using android::PregainSynchronizer;
namespace control = android::pregain_control;

PregainSynchronizer& sync() {
    return android::Singleton<PregainSynchronizer>::getInstance();
}

// Records what each call brought and on which thread; an optional hook runs inside the call.
class RecordingHandler : public PregainHandler {
  public:
    struct Seen {
        uint32_t size;
        int32_t gain;
        std::thread::id thread;
    };
    explicit RecordingHandler(int result = 0) : mResult(result) {}

    int handlePregainChange(uint32_t size, void* data) override {
        // gain stays 0 when fewer than four bytes arrive, as with the two-byte raw delivery.
        Seen seen{size, 0, std::this_thread::get_id()};
        if (size >= sizeof(int32_t) && data != nullptr)
            std::memcpy(&seen.gain, data, sizeof(int32_t));
        {
            std::lock_guard guard(mLock);
            mSeen.push_back(seen);
        }
        // The hook runs after recording and outside mLock, so a hook that blocks or removes its
        // observer cannot hold up seen().
        if (hook) hook();
        return mResult;
    }
    std::vector<Seen> seen() {
        std::lock_guard guard(mLock);
        return mSeen;
    }
    std::function<void()> hook;

  private:
    const int mResult;
    std::mutex mLock;
    std::vector<Seen> mSeen;
};

std::shared_ptr<PregainObserver> observer(std::shared_ptr<PregainHandler> handler, int32_t io) {
    auto o = std::make_shared<PregainObserver>();
    o->handler = std::move(handler);
    o->io = io;
    return o;
}

class PregainSynchronizerTest : public ::testing::Test {
  protected:
    void SetUp() override { control::reset(); }
    void TearDown() override { control::reset(); }
};

TEST_F(PregainSynchronizerTest, DeliversToEveryObserverOnTheSynchronizersOwnThread) {
    auto first = std::make_shared<RecordingHandler>(0);
    auto second = std::make_shared<RecordingHandler>(-22);
    auto a = observer(first, 13);
    auto b = observer(second, 21);
    ASSERT_EQ(sync().addObserverImpl(3, a), 0);
    ASSERT_EQ(sync().addObserverImpl(0, b), 0);

    // Observer a is on io 13 and b on io 21, so the unfiltered delivery reaches both in
    // registration order and the io 21 delivery reaches only b, giving first one call and second
    // two.
    auto delivery = control::deliverPregain(-900);
    ASSERT_TRUE(delivery.completed);
    EXPECT_EQ(delivery.results, (std::vector<int>{0, -22}));  // registration order
    delivery = control::deliverPregain(-500, 21);             // io 21 only
    ASSERT_TRUE(delivery.completed);
    EXPECT_EQ(delivery.results, (std::vector<int>{-22}));

    auto seenFirst = first->seen();
    auto seenSecond = second->seen();
    ASSERT_EQ(seenFirst.size(), 1u);
    ASSERT_EQ(seenSecond.size(), 2u);
    EXPECT_EQ(seenFirst[0].size, 4u);
    EXPECT_EQ(seenFirst[0].gain, -900);
    EXPECT_EQ(seenSecond[1].gain, -500);
    // The calls come from the synchroniser's thread, and the same one serves both handlers.
    EXPECT_NE(seenFirst[0].thread, std::this_thread::get_id());
    EXPECT_EQ(seenFirst[0].thread, seenSecond[1].thread);

    // A two-byte record still reaches the handler, with size 2.
    delivery = control::deliverRaw({1, 2});
    ASSERT_TRUE(delivery.completed);
    ASSERT_EQ(first->seen().size(), 2u);
    EXPECT_EQ(first->seen()[1].size, 2u);
}

// Several observers per type: removal by type takes them all, removal of one leaves the rest.
TEST_F(PregainSynchronizerTest, RemovalByTypeOrByObserver) {
    auto handler = std::make_shared<RecordingHandler>();
    auto first = observer(handler, 1);
    auto second = observer(handler, 2);
    auto other = observer(handler, 3);
    std::shared_ptr<PregainObserver> empty;
    // An empty pointer is refused and not logged, so the first logged call is the add of first.
    EXPECT_EQ(sync().addObserverImpl(3, empty), -EINVAL);
    ASSERT_EQ(sync().addObserverImpl(3, first), 0);
    ASSERT_EQ(sync().addObserverImpl(3, first), 0);  // kept once
    ASSERT_EQ(sync().addObserverImpl(3, second), 0);
    ASSERT_EQ(sync().addObserverImpl(2, other), 0);
    ASSERT_EQ(control::observers().size(), 3u);

    // Type 3 now holds first and second and type 2 holds other; removing first from type 3 leaves
    // second then other.
    EXPECT_EQ(sync().removeObserverImpl(3, first), 1);
    EXPECT_EQ(sync().removeObserverImpl(2, first), 0);  // wrong type: nothing
    auto left = control::observers();
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(left[0].observer, second.get());
    EXPECT_EQ(left[0].io, 2);
    EXPECT_EQ(left[1].effectType, 2);

    // Re-adding first appends it after other; removal by type 3 then takes second and first,
    // leaving other alone.
    ASSERT_EQ(sync().addObserverImpl(3, first), 0);
    EXPECT_EQ(sync().removeObserverImpl(3), 2);
    left = control::observers();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].observer, other.get());
    // A type with no observers removes nothing but is still logged, which makes it the last call.
    EXPECT_EQ(sync().removeObserverImpl(7), 0);

    auto calls = control::calls();
    ASSERT_GE(calls.size(), 2u);
    EXPECT_STREQ(calls.front().name, "add");
    EXPECT_STREQ(calls.back().name, "remove");
    EXPECT_EQ(calls.back().effectType, 7);
}

// Once removal returns, the handler has finished and is not called again.
TEST_F(PregainSynchronizerTest, RemovalWaitsForTheHandlerInFlight) {
    auto handler = std::make_shared<RecordingHandler>();
    std::mutex lock;
    std::condition_variable cv;
    bool entered = false;
    bool release = false;
    std::atomic<bool> finished{false};
    // The handler signals that it has entered, then blocks until released, so a removal starts
    // while the call is in flight.
    handler->hook = [&] {
        std::unique_lock guard(lock);
        entered = true;
        cv.notify_all();
        cv.wait_for(guard, std::chrono::seconds(30), [&] { return release; });
        finished = true;
    };
    auto o = observer(handler, 1);
    ASSERT_EQ(sync().addObserverImpl(3, o), 0);

    // Delivery blocks until the handler returns, so it runs on its own thread.
    std::thread deliverer([] { EXPECT_TRUE(control::deliverPregain(-1).completed); });
    {
        std::unique_lock guard(lock);
        ASSERT_TRUE(cv.wait_for(guard, std::chrono::seconds(30), [&] { return entered; }));
    }
    bool finishedWhenRemoved = false;
    // finished is read only after removal returns, so it is true only if the removal waited for
    // the handler to end.
    std::thread remover([&] {
        EXPECT_EQ(sync().removeObserverImpl(3, o), 1);
        finishedWhenRemoved = finished;
    });
    // Give the remover time to block (the check below holds however long this takes).
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    {
        std::lock_guard guard(lock);
        release = true;
        cv.notify_all();
    }
    remover.join();
    deliverer.join();
    EXPECT_TRUE(finishedWhenRemoved);
    // With the observer gone the next delivery has no targets, so no results and no further call.
    EXPECT_TRUE(control::deliverPregain(-2).results.empty());
    EXPECT_EQ(handler->seen().size(), 1u);
}

TEST_F(PregainSynchronizerTest, HandlerMayRemoveItselfAndIsNotCalledAgain) {
    auto handler = std::make_shared<RecordingHandler>();
    auto self = observer(handler, 1);
    // The hook runs on the synchroniser's thread, where removal does not wait for the call in
    // flight, so it returns instead of waiting for itself.
    handler->hook = [&] { sync().removeObserverImpl(3, self); };
    ASSERT_EQ(sync().addObserverImpl(3, self), 0);
    EXPECT_TRUE(control::deliverPregain(-1).completed);
    EXPECT_TRUE(control::deliverPregain(-2).completed);
    EXPECT_EQ(handler->seen().size(), 1u);
    EXPECT_TRUE(control::observers().empty());
}

// A module built like a plug-in reaches the same synchroniser as the library's control.
TEST_F(PregainSynchronizerTest, PluginSeesTheLibrarysOneInstance) {
    // The plug-in module's pointer and this module's must match, and an observer added through the
    // plug-in is reached by the library's delivery.
    EXPECT_EQ(vxlpregTestPluginInstance(), &sync());
    auto handler = std::make_shared<RecordingHandler>();
    auto o = observer(handler, 5);
    ASSERT_EQ(vxlpregTestPluginAdd(3, &o), 0);
    EXPECT_EQ(control::deliverPregain(-831).results.size(), 1u);
    ASSERT_EQ(handler->seen().size(), 1u);
    EXPECT_EQ(handler->seen()[0].gain, -831);
}

// Observers come and go on several threads while pregains are delivered. No handler may run
// after its removal returned, and every call is accounted for.
TEST_F(PregainSynchronizerTest, StressAddRemoveWhileDelivering) {
    constexpr int kThreads = 4;
    constexpr int kRounds = 200;
    std::atomic<int> callsAfterRemoval{0};
    std::atomic<long> handled{0};

    class Flagged : public PregainHandler {
      public:
        Flagged(std::atomic<int>& late, std::atomic<long>& handled)
            : mLate(late), mHandled(handled) {}
        int handlePregainChange(uint32_t, void*) override {
            // removed is set only after removal returned, so any call that sees it counts as late.
            if (removed) ++mLate;
            ++mHandled;
            return 0;
        }
        std::atomic<bool> removed{false};

      private:
        std::atomic<int>& mLate;
        std::atomic<long>& mHandled;
    };

    std::atomic<bool> stop{false};
    long delivered = 0;
    std::thread deliverer([&] {
        while (!stop) {
            auto d = control::deliverPregain(-100);
            ASSERT_TRUE(d.completed);
            // Each result stands for one handler call, so the total must equal handled.
            delivered += static_cast<long>(d.results.size());
        }
    });
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t) {
        workers.emplace_back([&, t] {
            for (int round = 0; round < kRounds; ++round) {
                auto handler = std::make_shared<Flagged>(callsAfterRemoval, handled);
                auto o = observer(handler, t);
                sync().addObserverImpl(3, o);
                std::this_thread::yield();
                sync().removeObserverImpl(3, o);
                handler->removed = true;
            }
        });
    }
    for (auto& w : workers) w.join();
    // The deliverer stops only after every worker has removed its last observer, so the final list
    // must be empty.
    stop = true;
    deliverer.join();
    EXPECT_EQ(callsAfterRemoval.load(), 0);
    EXPECT_EQ(handled.load(), delivered);
    EXPECT_TRUE(control::observers().empty());
}

}  // namespace
