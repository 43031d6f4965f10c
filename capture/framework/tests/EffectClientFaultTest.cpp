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

// STOP, again and again if need be, until it leaves the worker asleep on the word: a client that
// clears the bit the worker waits for takes STOP's wake from it now and then, and only then is the
// pass still waiting when the instance closes. A pass that ends at STOP is sent round once more.
bool stopWithTheWorkerAsleepOnTheWord(PassThroughEffect& effect, const WorkerWatch& worker) {
    constexpr int kAttempts = 100;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        if (!eventually([&] { return worker.asleepOnWord(); })) return false;
        const int passesBefore = effect.mPassesEnded;
        const long sleepsBefore = worker.sleeps();
        if (!effect.command(CommandId::STOP).isOk()) return false;
        if (!eventually([&] {
                return worker.backAsleepOnWordAfter(sleepsBefore) ||
                       effect.mPassesEnded > passesBefore;
            })) {
            return false;
        }
        if (effect.mPassesEnded == passesBefore) return true;
        if (!effect.command(CommandId::START).isOk()) return false;
    }
    return false;
}

// A client that clears the bit the sleeping worker waits for, over and over, takes the wakes meant
// for it, and the worker goes back to sleep. close and destroy must still return once the client
// stops, also for the new worker of an instance opened again.
TEST(MisbehavingClientTest, CloseReturnsAfterAClientThatClearsTheBitTheWorkerWaitsFor) {
    struct Row {
        const char* name;
        uint32_t clearedBit;
        bool recordWaiting;  // the pass waits for room for its record, else for input
    };
    const Row kRows[] = {
        {"WaitingForInput", EffectImpl::kEventFlagDataMqNotEmpty, false},
        {"WaitingForTheClientsRead", ::android::kFmqNotFull, true},
    };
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
            std::atomic<uint32_t>* word = client.status().getEventFlagWord();
            const WorkerWatch worker(*effect, word);

            platform::test::LoopingThreads clientThreads;
            ASSERT_TRUE(platform::test::clearBitsOnEveryCpu(clientThreads, word, row.clearedBit))
                << "the client never ran";
            ASSERT_TRUE(stopWithTheWorkerAsleepOnTheWord(*effect, worker))
                << "no STOP left the worker asleep on the word";

            ASSERT_EQ(platform::test::endBesideClient(
                          clientThreads,
                          [ending = lastRound ? std::move(effect) : effect]() mutable {
                              return closeAndDestroy(std::move(ending));
                          }),
                      "")
                << "close and destroy";
        }
    }
}

}  // namespace
}  // namespace capture_framework_test
