// A client shares the status queue's event-flag word and the sleeper count beside it, and may
// leave anything there (a client that died half-way through a wake, or a faulty one). Whatever it
// leaves, STOP, close and destruction must still reach a worker asleep on the word.
#include <gtest/gtest.h>
#include <platform/testing/ThreadedTest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "TestEffect.h"

namespace obt_test {
namespace {

using platform::test::asleepOnWord;

// What the client leaves in shared memory while the worker sleeps.
enum class ClientFault {
    kDataBitWithoutFutexWake,  // set the data bit, died before the futex wake
    kSleeperCountZeroed,       // wrote 0 over the count of threads asleep on the word
};

// How the plug-in is ended afterwards.
enum class Ending { kStopThenClose, kDestroyWhileProcessing };

struct FaultCase {
    const char* name;
    ClientFault fault;
    Ending ending;
};

// The worker names its thread after the effect; distinct from every other thread of the test.
constexpr char kWorkerName[] = "FaultedWorker";

class EffectClientFaultTest : public testing::TestWithParam<FaultCase> {};

TEST_P(EffectClientFaultTest, WorkerIsWokenWhateverTheClientLeftInSharedMemory) {
    const FaultCase& c = GetParam();
    TestEffectOptions options;
    options.name = kWorkerName;
    auto effect = makeEffect(options);
    IEffect::OpenEffectReturn ret;
    ASSERT_TRUE(effect->open(stereoCommon(480), std::nullopt, &ret).isOk());
    auto client = std::make_unique<TestClient>(ret);
    ASSERT_TRUE(client->valid());
    ASSERT_TRUE(effect->command(CommandId::START).isOk());

    // START's own wake sends the worker through one empty pass; then it sleeps on the word.
    std::atomic<uint32_t>* word = client->status().getEventFlagWord();
    std::atomic<uint32_t>* sleepers = word + 1;
    ASSERT_TRUE(eventually([&] { return asleepOnWord(word, kWorkerName); }))
        << "the worker never slept";

    switch (c.fault) {
        case ClientFault::kDataBitWithoutFutexWake:
            word->fetch_or(effect->dataBit());
            break;
        case ClientFault::kSleeperCountZeroed:
            sleepers->store(0);
            break;
    }

    // A plug-in that hangs on the word fails the test instead of holding it (returnsWithin).
    std::function<std::string()> ending;
    if (c.ending == Ending::kStopThenClose) {
        ending = [effect] {
            effect->command(CommandId::STOP);
            effect->close();
            return std::string();
        };
    } else {
        // The last reference goes on the ending thread, so the destructor runs there.
        ending = [moved = std::move(effect)]() mutable {
            moved.reset();
            return std::string();
        };
    }
    platform::test::returnsWithin("the plug-in's ending after the client's word", ending);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, EffectClientFaultTest,
    testing::Values(FaultCase{"DataBitSetWithoutWake_StopClose",
                              ClientFault::kDataBitWithoutFutexWake, Ending::kStopThenClose},
                    FaultCase{"DataBitSetWithoutWake_Destroy",
                              ClientFault::kDataBitWithoutFutexWake,
                              Ending::kDestroyWhileProcessing},
                    FaultCase{"SleeperCountZeroed_StopClose", ClientFault::kSleeperCountZeroed,
                              Ending::kStopThenClose},
                    FaultCase{"SleeperCountZeroed_Destroy", ClientFault::kSleeperCountZeroed,
                              Ending::kDestroyWhileProcessing}),
    [](const testing::TestParamInfo<FaultCase>& info) { return info.param.name; });

// close, destroyEffect and the drop of the last reference, as the audio framework ends an effect.
std::string closeAndDestroy(std::shared_ptr<TestEffect> effect) {
    if (!effect->close().isOk()) return "close";
    std::shared_ptr<IEffect> instance = std::move(effect);
    if (destroyEffect(instance) != EX_NONE) return "destroyEffect";
    return "";
}

constexpr char kPushedWorkerName[] = "PushedWorker";

// A client that sends block after block, reads the output and wakes the data bit, but never reads
// a status record. The pass that finds the status queue full waits there for room; STOP must not
// wait with it, and the record of the block that pass took still goes out.
TEST(MisbehavingClientTest, StopReturnsWhileAPassWaitsForRoomForItsStatus) {
    auto effect = makeEffect();
    IEffect::OpenEffectReturn ret;
    ASSERT_TRUE(effect->open(stereoCommon(480), std::nullopt, &ret).isOk());
    TestClient client(ret);
    ASSERT_TRUE(client.valid());
    const uint32_t dataBit = effect->dataBit();
    ASSERT_TRUE(effect->command(CommandId::START).isOk());

    const std::vector<float> block = ramp(960);
    std::vector<float> out(960);
    bool inFlight = false;
    std::atomic<int> blocksBack{0};
    platform::test::LoopingThreads clientThreads;
    // Each block goes in once the output of the one before is back, so every pass finds a whole
    // block and room for its output.
    clientThreads.run([&] {
        if (!inFlight && client.send(block.data(), block.size(), dataBit)) inFlight = true;
        if (client.output().availableToRead() >= out.size() &&
            client.receiveOutput(out.data(), out.size())) {
            inFlight = false;
            blocksBack++;
        }
        std::this_thread::yield();
    });
    // The first record fills the status queue; the second pass finds no room for its own.
    ASSERT_TRUE(eventually([&] { return blocksBack >= 2; }))
        << "the worker never processed two blocks";
    ASSERT_EQ(client.status().availableToRead(), 1u);
    const int passesBeforeStop = effect->passesDone();

    EXPECT_TRUE(platform::test::returnsWithin("STOP while the client went on", [effect] {
        return effect->command(CommandId::STOP).isOk();
    }));
    EXPECT_EQ(effect->passesDone(), passesBeforeStop)
        << "STOP waited for the pass that was waiting for room for its status";
    clientThreads.stop();

    // Both blocks that were taken are reported, in order.
    for (int record = 0; record < 2; record++) {
        const std::optional<IEffect::Status> status = client.receiveStatus();
        ASSERT_TRUE(status.has_value()) << "no status record for block " << record;
        EXPECT_EQ(status->fmqConsumed, 960);
        EXPECT_EQ(status->fmqProduced, 960);
    }

    EXPECT_EQ(platform::test::returnsWithin(
                  "close and destroy",
                  [moved = std::move(effect)]() mutable { return closeAndDestroy(moved); }),
              "");
}

// What the worker is asleep on while a client clears that bit over and over.
enum class WaitsFor {
    kData,          // the data bit, in the event-flag wait of a pass
    kRoomForStatus  // bit 0x1, in a pass's status write, the client's last record unread
};

struct ClearedBitCase {
    const char* name;
    WaitsFor waitsFor;
    // STOP, close and destroyEffect; else the last reference dropped while processing.
    bool closes;
};

void PrintTo(const ClearedBitCase& c, std::ostream* os) {
    *os << c.name;
}

class ClearedBitTest : public testing::TestWithParam<ClearedBitCase> {};

// A client that clears the bit the worker sleeps on takes every wake meant for it, and the worker
// goes back to sleep. close and the instance's end must still return once the client stops. Each
// run reaches the ending with the worker asleep on the word, so only a wake repeated until the
// worker has left can end it.
TEST_P(ClearedBitTest, EndingReturnsAfterAClientThatClearsTheBitTheWorkerSleepsOn) {
    const ClearedBitCase& c = GetParam();
    TestEffectOptions options;
    options.name = kPushedWorkerName;
    options.gatedPasses = c.waitsFor == WaitsFor::kData;
    auto effect = makeEffect(options);
    IEffect::OpenEffectReturn ret;
    ASSERT_TRUE(effect->open(stereoCommon(480), std::nullopt, &ret).isOk());
    TestClient client(ret);
    ASSERT_TRUE(client.valid());
    const uint32_t dataBit = effect->dataBit();
    std::atomic<uint32_t>* word = client.status().getEventFlagWord();
    ASSERT_TRUE(effect->command(CommandId::START).isOk());

    platform::test::LoopingThreads clientThreads;
    if (c.waitsFor == WaitsFor::kData) {
        // START's pass takes START's wake and finds nothing to move. The next one is held past
        // the loop's stop test, so STOP's wake, cleared before that pass looks, cannot end it.
        effect->letOnePassThrough();
        ASSERT_TRUE(eventually([&] { return effect->passesAtGate() == 2; }));
        if (c.closes) {
            ASSERT_TRUE(effect->command(CommandId::STOP).isOk());
        }
        ASSERT_TRUE(platform::test::clearBitsOnEveryCpu(clientThreads, word, dataBit))
            << "the client never ran";
        effect->letOnePassThrough();
    } else {
        // A STOP leaves the pass waiting for room: the instance may still be restarted.
        ASSERT_TRUE(client.leaveAPassWaitingForRoom(ramp(960), 960, ramp(480), 480, dataBit));
        if (c.closes) {
            ASSERT_TRUE(effect->command(CommandId::STOP).isOk());
        }
        ASSERT_TRUE(
            platform::test::clearBitsOnEveryCpu(clientThreads, word, ::android::kFmqNotFull))
            << "the client never ran";
    }
    ASSERT_TRUE(eventually([&] { return asleepOnWord(word, kPushedWorkerName); }))
        << "the worker never slept";

    std::function<std::string()> ending;
    if (c.closes) {
        ending = [moved = std::move(effect)]() mutable {
            return closeAndDestroy(std::move(moved));
        };
    } else {
        // The ending thread holds the only reference, so the instance's end runs there.
        ending = [moved = std::move(effect)]() mutable {
            moved.reset();
            return std::string();
        };
    }
    EXPECT_EQ(platform::test::endBesideClient(clientThreads, std::move(ending)), "");
}

INSTANTIATE_TEST_SUITE_P(
    MisbehavingClient, ClearedBitTest,
    testing::Values(ClearedBitCase{"DataBit_StopCloseDestroy", WaitsFor::kData, true},
                    ClearedBitCase{"DataBit_LastReference", WaitsFor::kData, false},
                    ClearedBitCase{"RoomForStatus_StopCloseDestroy", WaitsFor::kRoomForStatus,
                                   true},
                    ClearedBitCase{"RoomForStatus_LastReference", WaitsFor::kRoomForStatus, false}),
    [](const testing::TestParamInfo<ClearedBitCase>& info) { return info.param.name; });

}  // namespace
}  // namespace obt_test
