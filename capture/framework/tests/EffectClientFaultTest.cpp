// A client shares the queues and the status queue's event-flag word with the worker, and may do
// anything with them. Whatever it does, STOP, close and destroy must still return.
#include <gtest/gtest.h>
#include <platform/testing/ThreadedTest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "CaptureFrameworkTestSupport.h"
#include "StolenWakes.h"

namespace capture_framework_test {
namespace {

// close, destroyEffect and the drop of the last reference, as the audio framework ends an effect.
std::string closeAndDestroy(std::shared_ptr<PassThroughEffect> effect) {
    if (!effect->close().isOk()) return "close";
    std::shared_ptr<IEffect> instance = std::move(effect);
    if (destroyEffect(instance) != EX_NONE) return "destroyEffect";
    return "";
}

// A client that sends block after block, reads the output and wakes the data bit, but never reads
// a status record: the pass that finds the status queue full waits there, and STOP must not.
TEST(MisbehavingClientTest, StopReturnsWhileAPassWaitsForRoomForItsStatus) {
    auto effect = ndk::SharedRefBase::make<PassThroughEffect>();
    IEffect::OpenEffectReturn ret;
    ASSERT_TRUE(effect->open(makeCommon(960, 1, 960, 1), std::nullopt, &ret).isOk());
    Client client(ret);
    ASSERT_TRUE(client.valid());
    ASSERT_TRUE(effect->command(CommandId::START).isOk());

    const std::vector<float> block = ramp(960);
    bool inFlight = false;
    std::atomic<int> blocksBack{0};
    platform::test::LoopingThreads clientThreads;
    // Each block goes in once the output of the one before is back, so every pass finds a whole
    // block and room for its output.
    clientThreads.run([&] {
        if (!inFlight && client.write(block)) {
            client.wake();
            inFlight = true;
        }
        if (client.output().availableToRead() >= block.size() &&
            client.readOutput().size() >= block.size()) {
            inFlight = false;
            blocksBack++;
        }
        std::this_thread::yield();
    });
    // The first record fills the status queue; the second pass finds no room for its own.
    ASSERT_TRUE(eventually([&] { return blocksBack >= 2; }))
        << "the worker never processed two blocks";
    ASSERT_EQ(client.status().availableToRead(), 1u);

    EXPECT_EQ(platform::test::returnsWithin("STOP, close and destroy while the client went on",
                                            [moved = std::move(effect)]() mutable {
                                                if (!moved->command(CommandId::STOP).isOk()) {
                                                    return std::string("STOP");
                                                }
                                                return closeAndDestroy(std::move(moved));
                                            }),
              "");
}

// A client that clears the bit the sleeping worker waits for takes the wakes meant for it: the
// worker is roused, finds nothing and goes back to sleep. close and destroy must still return,
// also for the new worker of an instance opened again. The client's clearing lands exactly
// between a wake's setting of the bits and its waking of the worker, on STOP's wake (so the pass
// is still waiting when the instance closes) and on close's first one: only a wake repeated until
// the worker has left can end it.
TEST(MisbehavingClientTest, CloseReturnsAfterAClientThatClearsTheBitTheWorkerWaitsFor) {
    struct Row {
        const char* name;
        bool recordWaiting;  // the pass waits for room for its record, else for input
    };
    const Row kRows[] = {
        {"WaitingForInput", false},
        {"WaitingForTheClientsRead", true},
    };
    ::android::hardware::StolenWakes clearingClient;
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.name);
        auto effect = ndk::SharedRefBase::make<PassThroughEffect>();
        for (const bool lastRound : {false, true}) {
            SCOPED_TRACE(lastRound ? "reopened" : "first open");
            IEffect::OpenEffectReturn ret;
            ASSERT_TRUE(effect->open(makeCommon(960, 1, 960, 1), std::nullopt, &ret).isOk());
            Client client(ret);
            ASSERT_TRUE(client.valid());
            ASSERT_TRUE(effect->command(CommandId::START).isOk());
            if (row.recordWaiting) {
                ASSERT_NO_FATAL_FAILURE(holdARecordWaitingForRoom(client));
            }
            const WorkerWatch worker(*effect, client.status().getEventFlagWord());
            // The instance wakes through its own mapping of the word.
            const std::atomic<uint32_t>* instanceWord =
                effect->context()->getStatusFmq()->getEventFlagWord();
            ASSERT_TRUE(eventually([&] { return worker.asleepOnWord(); }))
                << "the pass never slept on the word";

            const long sleepsBeforeStop = worker.sleeps();
            clearingClient.arm(instanceWord, 1);
            ASSERT_TRUE(effect->command(CommandId::STOP).isOk());
            ASSERT_EQ(clearingClient.taken(), 1) << "STOP's wake never reached the sleeping worker";
            ASSERT_TRUE(eventually([&] { return worker.backAsleepOnWordAfter(sleepsBeforeStop); }))
                << "the worker roused by STOP did not go back to sleep on the word";

            clearingClient.arm(instanceWord, 1);
            EXPECT_EQ(platform::test::returnsWithin(
                          "close and destroy after a client took close's wake",
                          [ending = lastRound ? std::move(effect) : effect]() mutable {
                              return closeAndDestroy(std::move(ending));
                          }),
                      "");
            EXPECT_EQ(clearingClient.taken(), 1)
                << "close's wake never reached the sleeping worker";
        }
    }
}

}  // namespace
}  // namespace capture_framework_test
