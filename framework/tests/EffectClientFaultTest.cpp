// A client shares the status queue's event-flag word and the sleeper count beside it, and may
// leave anything there (a client that died half-way through a wake, or a faulty one). Whatever it
// leaves, STOP, close and destruction must still reach a worker asleep on the word.
#include <dirent.h>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "TestEffect.h"

namespace obt_test {
namespace {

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

// Runs `ending` on a thread of its own and reports whether it returned within a few seconds. A
// plug-in that hangs leaves that thread blocked; it is detached (holding the effect), so the test
// fails instead of hanging.
bool returnsWithinSeconds(std::function<void()> ending) {
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> finished = done->get_future();
    std::thread([ending = std::move(ending), done] {
        ending();
        done->set_value();
    }).detach();
    return finished.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
}

// The worker names its thread after the effect; distinct from every other thread of the test.
constexpr char kWorkerName[] = "FaultedWorker";

// Whether the thread of this process named `name` is asleep (state S in its stat line).
bool threadAsleep(const std::string& name) {
    DIR* dir = opendir("/proc/self/task");
    if (dir == nullptr) return false;
    bool asleep = false;
    while (const dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        const std::string task = std::string("/proc/self/task/") + entry->d_name;
        std::string comm;
        std::getline(std::ifstream(task + "/comm"), comm);
        if (comm != name) continue;
        std::string stat;
        std::getline(std::ifstream(task + "/stat"), stat);
        // The state follows the name, which is in parentheses and may hold spaces.
        const size_t nameEnd = stat.rfind(')');
        asleep =
            nameEnd != std::string::npos && nameEnd + 2 < stat.size() && stat[nameEnd + 2] == 'S';
        break;
    }
    closedir(dir);
    return asleep;
}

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
    // Once counted, the worker blocks nowhere but in the futex wait, so a count of one and a
    // sleeping thread mean it is in the kernel: what the client writes next lands on a sleeper,
    // not on its last look at the word.
    ASSERT_TRUE(eventually([&] { return sleepers->load() == 1 && threadAsleep(kWorkerName); }))
        << "the worker never slept";

    switch (c.fault) {
        case ClientFault::kDataBitWithoutFutexWake:
            word->fetch_or(effect->dataBit());
            break;
        case ClientFault::kSleeperCountZeroed:
            sleepers->store(0);
            break;
    }

    std::function<void()> ending;
    if (c.ending == Ending::kStopThenClose) {
        ending = [effect] {
            effect->command(CommandId::STOP);
            effect->close();
        };
    } else {
        // The last reference goes on the ending thread, so the destructor runs there.
        ending = [moved = std::move(effect)]() mutable { moved.reset(); };
    }
    EXPECT_TRUE(returnsWithinSeconds(std::move(ending))) << "the plug-in hung on the client's word";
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

// A client that goes on misbehaving with the queues while the plug-in is stopped and closed.
enum class Misbehaviour {
    kNeverReadsStatus,  // writes input, reads output and wakes the data bit; never reads status
    kClearsDataBit,     // clears the data bit over and over, taking the wakes meant for the worker
};

struct MisbehaviourCase {
    const char* name;
    Misbehaviour misbehaviour;
    // Whether STOP, close and destroy must be done while the client still goes on, or only soon
    // after it stopped.
    bool endsWhileClientRuns;
};

// Runs STOP, close, destroyEffect and the drop of the last reference on a thread of its own. The
// future holds the first step that failed (empty when none). A plug-in that hangs leaves the
// thread blocked, detached and holding the effect, so the test fails instead of hanging.
std::future<std::string> stopCloseDestroyOnItsOwnThread(std::shared_ptr<TestEffect> effect) {
    auto done = std::make_shared<std::promise<std::string>>();
    std::future<std::string> result = done->get_future();
    std::thread([effect = std::move(effect), done]() mutable {
        std::string failed;
        if (!effect->command(CommandId::STOP).isOk()) failed = "STOP";
        if (failed.empty() && !effect->close().isOk()) failed = "close";
        std::shared_ptr<IEffect> instance = std::move(effect);
        if (failed.empty() && destroyEffect(instance) != EX_NONE) failed = "destroyEffect";
        instance.reset();
        done->set_value(failed);
    }).detach();
    return result;
}

constexpr char kPushedWorkerName[] = "PushedWorker";

class MisbehavingClientTest : public testing::TestWithParam<MisbehaviourCase> {};

TEST_P(MisbehavingClientTest, StopCloseAndDestroyReturnWhateverTheClientDoes) {
    const MisbehaviourCase& c = GetParam();
    TestEffectOptions options;
    options.name = kPushedWorkerName;
    auto effect = makeEffect(options);
    IEffect::OpenEffectReturn ret;
    ASSERT_TRUE(effect->open(stereoCommon(480), std::nullopt, &ret).isOk());
    TestClient client(ret);
    ASSERT_TRUE(client.valid());
    const uint32_t dataBit = effect->dataBit();
    ASSERT_TRUE(effect->command(CommandId::START).isOk());

    std::atomic<bool> clientRuns{true};
    std::atomic<int> blocksBack{0};
    std::atomic<bool> clearing{false};
    std::thread misbehaving;
    // Stops and joins the client however the test ends.
    struct Joiner {
        std::atomic<bool>& runs;
        std::thread& thread;
        ~Joiner() {
            runs = false;
            if (thread.joinable()) thread.join();
        }
    } joiner{clientRuns, misbehaving};
    if (c.misbehaviour == Misbehaviour::kNeverReadsStatus) {
        misbehaving = std::thread([&] {
            const std::vector<float> block = ramp(960);
            std::vector<float> out(960);
            while (clientRuns) {
                if (client.input().availableToWrite() >= block.size()) {
                    client.input().write(block.data(), block.size());
                }
                if (client.output().availableToRead() >= out.size() &&
                    client.receiveOutput(out.data(), out.size())) {
                    blocksBack++;
                }
                // Also when nothing new went in: a pass that found the output full left the
                // input for later.
                client.wake(dataBit);
                std::this_thread::yield();
            }
        });
        // The first record fills the status queue; the second pass finds no room for its own.
        ASSERT_TRUE(eventually([&] { return blocksBack >= 2; }))
            << "the worker never processed two blocks";
        ASSERT_EQ(client.status().availableToRead(), 1u);
    } else {
        // START's own wake sends the worker through one empty pass; then it sleeps on the word.
        ASSERT_TRUE(eventually([&] {
            return client.status().getEventFlagWord()[1].load() == 1 &&
                   threadAsleep(kPushedWorkerName);
        })) << "the worker never slept";
        std::atomic<uint32_t>* word = client.status().getEventFlagWord();
        misbehaving = std::thread([&] {
            while (clientRuns) {
                word->fetch_and(~dataBit);
                clearing = true;
            }
        });
        ASSERT_TRUE(eventually([&] { return clearing.load(); })) << "the client never ran";
    }

    std::future<std::string> ended = stopCloseDestroyOnItsOwnThread(std::move(effect));
    if (!c.endsWhileClientRuns) {
        // Give the ending every chance to be held by the client, then let the client stop.
        ended.wait_for(std::chrono::milliseconds(300));
        clientRuns = false;
    }
    const bool returned = ended.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    clientRuns = false;
    ASSERT_TRUE(returned) << "STOP, close or destroy did not return in 5 s "
                          << (c.endsWhileClientRuns ? "while the client went on"
                                                    : "after the client stopped");
    EXPECT_EQ(ended.get(), "") << "failed";
}

INSTANTIATE_TEST_SUITE_P(
    Clients, MisbehavingClientTest,
    testing::Values(MisbehaviourCase{"NeverReadsStatus", Misbehaviour::kNeverReadsStatus, true},
                    MisbehaviourCase{"ClearsDataBit", Misbehaviour::kClearsDataBit, false}),
    [](const testing::TestParamInfo<MisbehaviourCase>& info) { return info.param.name; });

}  // namespace
}  // namespace obt_test
