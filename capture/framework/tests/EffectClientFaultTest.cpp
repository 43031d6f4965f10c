// A client shares the queues and the status queue's event-flag word with the worker, and may do
// anything with them. Whatever it does, STOP, close and destroy must still return.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "CaptureFrameworkTestSupport.h"

namespace capture_framework_test {
namespace {

// A client that goes on misbehaving with the queues while the effect is stopped and closed.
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
// future holds the first step that failed (empty when none). An effect that hangs leaves the
// thread blocked, detached and holding the effect, so the test fails instead of hanging.
std::future<std::string> stopCloseDestroyOnItsOwnThread(std::shared_ptr<PassThroughEffect> effect) {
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

class MisbehavingClientTest : public testing::TestWithParam<MisbehaviourCase> {};

TEST_P(MisbehavingClientTest, StopCloseAndDestroyReturnWhateverTheClientDoes) {
    const MisbehaviourCase& c = GetParam();
    auto effect = ndk::SharedRefBase::make<PassThroughEffect>();
    IEffect::OpenEffectReturn ret;
    ASSERT_TRUE(effect->open(makeCommon(960, 1, 960, 1), std::nullopt, &ret).isOk());
    Client client(ret);
    ASSERT_TRUE(client.valid());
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
            while (clientRuns) {
                if (client.input().availableToWrite() >= block.size()) client.write(block);
                if (client.output().availableToRead() >= block.size() &&
                    client.readOutput().size() >= block.size()) {
                    blocksBack++;
                }
                // Also when nothing new went in: a pass that found the output full left the
                // input for later.
                client.wake();
                std::this_thread::yield();
            }
        });
        // The first record fills the status queue; the second pass finds no room for its own.
        ASSERT_TRUE(eventually([&] { return blocksBack >= 2; }))
            << "the worker never processed two blocks";
        ASSERT_EQ(client.status().availableToRead(), 1u);
    } else {
        std::atomic<uint32_t>* word = client.status().getEventFlagWord();
        // START's own wake sends the worker through one empty pass; then it counts itself as a
        // sleeper on the word, beside it.
        ASSERT_TRUE(eventually([&] { return word[1].load() == 1; })) << "the worker never slept";
        misbehaving = std::thread([&] {
            while (clientRuns) {
                word->fetch_and(~EffectImpl::kEventFlagDataMqNotEmpty);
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
}  // namespace capture_framework_test
