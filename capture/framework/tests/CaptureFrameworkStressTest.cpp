// Commands, parameter changes, reopen, open and close from several binder threads race the
// worker and a client that streams numbered samples. Run under ThreadSanitizer in CI.

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <random>
#include <thread>

#include "CaptureFrameworkTestSupport.h"

namespace capture_framework_test {
namespace {

// Each of the two controller threads performs this many random operations before the streamer and
// watcher are told to stop.
constexpr int kControlOps = 600;
// Upper bound on floats per write, so each block is at most 64 floats and never more than the room
// the input queue reports.
constexpr size_t kBlockFloats = 64;
// Short polls of the client; not a timing expectation.
constexpr int64_t kClientPollNs = 1'000'000;

// The client that the streaming thread uses: replaced whenever an open or reopen hands out
// new descriptors.
class ClientSlot {
  public:
    // A client whose queues are not valid is dropped, and the slot keeps its previous client, so
    // the streamer goes on with the old queues.
    void install(const IEffect::OpenEffectReturn& ret) {
        auto client = std::make_shared<Client>(ret);
        if (!client->valid()) return;
        std::lock_guard lg(mLock);
        mClient = std::move(client);
    }
    // Returns a shared copy under the lock, so the streamer keeps a usable client even after
    // install replaces the one in the slot.
    std::shared_ptr<Client> current() {
        std::lock_guard lg(mLock);
        return mClient;
    }

  private:
    std::mutex mLock;
    std::shared_ptr<Client> mClient;
};

// Only the streamer thread writes these counters, and the test reads them after streamer.join(),
// so plain fields are enough.
struct StreamCheck {
    size_t statusRecords = 0;
    size_t floatsOut = 0;
    size_t badStatus = 0;
    size_t outOfOrder = 0;
    // Output floats above lastWritten, the largest value the streamer has successfully written so
    // far.
    size_t unknownValue = 0;
};

TEST(StressTest, CommandsReopenAndCloseRaceTheWorkerAndAClient) {
    auto effect = ndk::SharedRefBase::make<PassThroughEffect>();
    ClientSlot slot;
    // The second entry changes the input frame count; the third changes input channels and output
    // frame count. Setting either one can make later reopen or open calls hand out new queues.
    const Parameter::Common commons[] = {makeCommon(256, 2, 256, 2), makeCommon(128, 2, 256, 2),
                                         makeCommon(256, 1, 128, 2)};
    {
        IEffect::OpenEffectReturn ret;
        ASSERT_TRUE(effect->open(commons[0], std::nullopt, &ret).isOk());
        slot.install(ret);
        ASSERT_TRUE(effect->command(CommandId::START).isOk());
    }

    std::atomic<bool> done = false;
    std::atomic<float> lastWritten = 0.f;
    StreamCheck check;

    // The audio framework's side of the queues.
    std::thread streamer([&] {
        // Samples are consecutive integers from 1, so an output float not above the one before it
        // shows a repeated or reordered sample.
        float next = 1.f;  // exact in a float up to 2^24
        std::shared_ptr<Client> client;
        float lastRead = 0.f;
        while (!done) {
            // A new client means a fresh output queue, so lastRead restarts at 0 and its first
            // sample is not counted as out of order.
            if (auto current = slot.current(); current != client) {
                client = std::move(current);
                lastRead = 0.f;  // a new output queue
            }
            // Spins until a valid client is in the slot.
            if (!client) continue;
            const size_t room = std::min(client->input().availableToWrite(), kBlockFloats);
            if (room > 0) {
                std::vector<float> block(room);
                for (float& sample : block) sample = next++;
                // Only a successful write advances lastWritten, to the block's last value; after
                // writing 1 to 64, it holds 64.
                if (client->write(block)) lastWritten = block.back();
            }
            client->wake();
            // The short timeout keeps the loop turning; a poll that gets no record counts nothing.
            if (const auto status = client->readStatus(kClientPollNs)) {
                ++check.statusRecords;
                if (status->status != 0 || status->fmqConsumed != status->fmqProduced) {
                    ++check.badStatus;
                }
            }
            for (float sample : client->readOutput()) {
                ++check.floatsOut;
                if (sample <= lastRead) ++check.outOfOrder;
                if (sample > lastWritten.load()) ++check.unknownValue;
                lastRead = sample;
            }
        }
    });

    // A watcher that reads the state without the instance mutex.
    std::thread watcher([&] {
        while (!done) {
            State state;
            EXPECT_TRUE(effect->getState(&state).isOk());
            // This runs concurrently with open and close, so destroyEffect may meet either an open
            // or a closed instance, and both outcomes are accepted.
            const binder_exception_t destroy = destroyEffect(effect);
            EXPECT_TRUE(destroy == EX_NONE || destroy == EX_ILLEGAL_STATE) << destroy;
            std::this_thread::yield();
        }
    });

    // The seed makes each thread's sequence repeatable. The lifecycle thread draws cases 0 to 3
    // (START, STOP or RESET, close, open). The other draws 0 to 5, where 2 is setParameter, 3 is
    // reopen, and 4 and 5 both fall to the getParameter default.
    auto controller = [&](unsigned seed, bool lifecycle) {
        std::mt19937 random(seed);
        for (int i = 0; i < kControlOps; ++i) {
            IEffect::OpenEffectReturn ret;
            switch (random() % (lifecycle ? 4 : 6)) {
                case 0:
                    effect->command(CommandId::START);
                    break;
                case 1:
                    effect->command(random() % 2 ? CommandId::STOP : CommandId::RESET);
                    break;
                case 2:
                    if (lifecycle) {
                        // Results are ignored because any call may be refused depending on the
                        // race; a refused close is followed by STOP.
                        if (effect->close().isOk()) break;
                        effect->command(CommandId::STOP);
                    } else {
                        effect->setParameter(Parameter::make<Parameter::common>(
                            commons[random() % std::size(commons)]));
                    }
                    break;
                case 3:
                    if (lifecycle) {
                        // The slot gets a client only when open succeeded and the status queue
                        // descriptor carries at least one file descriptor.
                        if (effect->open(commons[random() % std::size(commons)], std::nullopt, &ret)
                                .isOk() &&
                            ret.statusMQ.handle.fds.size() > 0) {
                            slot.install(ret);
                        }
                    } else if (effect->reopen(&ret).isOk()) {
                        slot.install(ret);
                    }
                    break;
                default: {
                    Parameter param;
                    effect->getParameter(
                        Parameter::Id::make<Parameter::Id::commonTag>(Parameter::common), &param);
                    break;
                }
            }
            // Pacing, so that blocks flow between the operations.
            std::this_thread::sleep_for(std::chrono::microseconds(random() % 1000));
        }
    };
    std::thread commands(controller, 1u, false);
    std::thread lifecycle(controller, 2u, true);
    commands.join();
    lifecycle.join();
    // done is set only after both controllers finish, so the streamer and watcher run across every
    // control operation.
    done = true;
    streamer.join();
    watcher.join();

    EXPECT_EQ(check.badStatus, 0u);
    EXPECT_EQ(check.outOfOrder, 0u);
    EXPECT_EQ(check.unknownValue, 0u);

    // Whatever state the race left, the instance still works from a fresh open.
    effect->command(CommandId::STOP);
    ASSERT_TRUE(effect->close().isOk());
    State state;
    ASSERT_TRUE(effect->getState(&state).isOk());
    EXPECT_EQ(state, State::INIT);
    EXPECT_EQ(destroyEffect(effect), EX_NONE);

    IEffect::OpenEffectReturn ret;
    ASSERT_TRUE(effect->open(commons[0], std::nullopt, &ret).isOk());
    Client client(ret);
    ASSERT_TRUE(client.valid());
    ASSERT_TRUE(effect->command(CommandId::START).isOk());
    const std::vector<float> block = ramp(512);
    ASSERT_TRUE(client.write(block));
    client.wake();
    const auto status = client.readStatus();
    ASSERT_TRUE(status.has_value());
    // The fields are status, consumed and produced: one whole 512-float block copied with status
    // 0.
    EXPECT_EQ(*status, (IEffect::Status{0, 512, 512}));
    EXPECT_EQ(client.readOutput(), block);
}

}  // namespace
}  // namespace capture_framework_test
