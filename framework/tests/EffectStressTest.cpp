// Binder threads racing the worker and a client: commands, parameters, reopen, close and open
// from several threads while the client streams audio. Run under ThreadSanitizer in CI.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <random>
#include <thread>

#include "BoundedClose.h"
#include "TestEffect.h"

namespace obt_test {
namespace {

// Descriptors handed out by open or reopen, passed to the client thread.
class DescriptorBox {
  public:
    void publish(IEffect::OpenEffectReturn&& ret) {
        std::lock_guard lock(mLock);
        mRet = std::make_shared<IEffect::OpenEffectReturn>(std::move(ret));
        mGeneration++;
    }
    // The latest descriptors when newer than `generation`.
    std::shared_ptr<IEffect::OpenEffectReturn> takeNewer(uint64_t* generation) {
        std::lock_guard lock(mLock);
        if (mGeneration == *generation) return nullptr;
        *generation = mGeneration;
        return mRet;
    }

  private:
    std::mutex mLock;
    std::shared_ptr<IEffect::OpenEffectReturn> mRet;
    uint64_t mGeneration = 0;
};

struct ClientReport {
    uint64_t statuses = 0;
    uint64_t floatsRead = 0;
    bool orderKept = true;
    bool valuesKnown = true;
    bool statusesSane = true;
};

// Streams an increasing counter and checks that what comes back is a strictly increasing run of
// values it wrote: nothing duplicated, reordered or made up, whatever was dropped on the way.
ClientReport runClient(DescriptorBox& box, std::atomic<bool>& done,
                       std::atomic<uint64_t>& statuses) {
    ClientReport report;
    uint64_t generation = 0;
    std::unique_ptr<TestClient> client;
    float next = 1.0f;
    float lastRead = 0.0f;
    std::vector<float> block(480), out(960);
    while (!done.load()) {
        if (auto ret = box.takeNewer(&generation)) {
            client = std::make_unique<TestClient>(*ret);
            if (!client->valid()) client.reset();
        }
        if (!client) {
            std::this_thread::yield();
            continue;
        }
        if (client->input().availableToWrite() >= block.size() && next < 8'000'000.0f) {
            for (float& value : block) value = next++;
            client->input().write(block.data(), block.size());
        }
        client->wake(EffectImpl::kDataMqNotEmptyBit);
        if (auto status = client->receiveStatus(2'000'000)) {
            report.statuses++;
            statuses = report.statuses;
            report.statusesSane &= status->status == 0 &&
                                   status->fmqConsumed == status->fmqProduced &&
                                   status->fmqProduced > 0 && status->fmqProduced <= 960;
        }
        const size_t available = std::min(client->output().availableToRead(), out.size());
        if (available > 0 && client->receiveOutput(out.data(), available)) {
            for (size_t i = 0; i < available; i++) {
                report.orderKept &= out[i] > lastRead;
                report.valuesKnown &= out[i] < next && out[i] == std::floor(out[i]);
                lastRead = out[i];
            }
            report.floatsRead += available;
        }
    }
    return report;
}

class EffectStressTest : public ::testing::TestWithParam<const char*> {};

TEST_P(EffectStressTest, BinderThreadsWorkerAndClientRaceWithoutHarm) {
    TestEffectOptions options;
    options.name = GetParam();
    auto effect = makeEffect(options);
    DescriptorBox box;
    std::atomic<bool> done{false};

    auto openAndPublish = [&] {
        IEffect::OpenEffectReturn ret;
        if (effect->open(stereoCommon(480), std::nullopt, &ret).isOk() &&
            !ret.statusMQ.grantors.empty()) {
            box.publish(std::move(ret));
        }
    };
    openAndPublish();

    ClientReport report;
    std::atomic<uint64_t> statuses{0};
    std::thread client([&] { report = runClient(box, done, statuses); });

    // Each racing thread runs a fixed number of rounds; a hang here is a deadlock. Audio then
    // has to flow again through whatever the race left behind: a stall there is a lost wake-up.
    constexpr int kRounds = 400;
    constexpr uint64_t kMinStatuses = 200;
    auto more = [](int round, int rounds) { return round < rounds; };
    std::vector<std::thread> binder;
    binder.emplace_back([&] {  // commands
        std::mt19937 random(1);
        for (int i = 0; more(i, kRounds); i++) {
            const CommandId ids[] = {CommandId::START, CommandId::START, CommandId::STOP,
                                     CommandId::RESET};
            effect->command(ids[random() % 4]);
            std::this_thread::yield();
        }
    });
    binder.emplace_back([&] {  // parameters and reopen
        std::mt19937 random(2);
        for (int i = 0; more(i, kRounds); i++) {
            // Now and then a new frame count: queues dropped, client told to reopen.
            const int64_t frames = (random() % 8 == 0) ? 240 : 480;
            effect->setParameter(Parameter::make<Parameter::common>(stereoCommon(frames)));
            effect->setParameter(
                Parameter::make<Parameter::volumeStereo>(Parameter::VolumeStereo{0.5f, 0.5f}));
            Parameter out;
            effect->getParameter(Parameter::Id::make<Parameter::Id::commonTag>(Parameter::common),
                                 &out);
            IEffect::OpenEffectReturn ret;
            if (effect->reopen(&ret).isOk() && !ret.statusMQ.grantors.empty()) {
                box.publish(std::move(ret));
            }
            std::this_thread::yield();
        }
    });
    binder.emplace_back([&] {  // close and open again
        for (int i = 0; more(i, kRounds / 8); i++) {
            effect->command(CommandId::STOP);
            closeInTime(*effect);
            openAndPublish();
            std::this_thread::yield();
        }
    });
    binder.emplace_back([&] {  // lock-free readers
        std::shared_ptr<IEffect> instance = effect;
        for (int i = 0; more(i, kRounds * 4); i++) {
            State state;
            effect->getState(&state);
            if (i % 16 == 0) destroyEffect(instance);  // logs an error whenever it refuses
            std::this_thread::yield();
        }
    });
    for (auto& thread : binder) thread.join();

    // Under a sanitizer on a loaded machine the race may have let few blocks through: stream on
    // from the state it left (descriptors refreshed in case a frame change was the last word).
    IEffect::OpenEffectReturn refreshed;
    if (effect->reopen(&refreshed).isOk() && !refreshed.statusMQ.grantors.empty()) {
        box.publish(std::move(refreshed));
    }
    EXPECT_TRUE(effect->command(CommandId::START).isOk());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (statuses < kMinStatuses && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    done = true;
    client.join();

    EXPECT_GE(report.statuses, kMinStatuses);
    EXPECT_TRUE(report.orderKept);
    EXPECT_TRUE(report.valuesKnown);
    EXPECT_TRUE(report.statusesSane);

    // Whatever the race left, the instance closes, is accepted for destruction, and a fresh
    // open still gets every block through: no wake-up was lost on the way.
    effect->command(CommandId::STOP);
    ASSERT_TRUE(closeInTime(*effect).isOk());
    State state;
    ASSERT_TRUE(effect->getState(&state).isOk());
    EXPECT_EQ(state, State::INIT);
    EXPECT_EQ(destroyEffect(effect), EX_NONE);
    IEffect::OpenEffectReturn ret;
    ASSERT_TRUE(effect->open(stereoCommon(480), std::nullopt, &ret).isOk());
    TestClient last(ret);
    ASSERT_TRUE(effect->command(CommandId::START).isOk());
    for (int i = 0; i < 20; i++) {
        const auto block = ramp(960, 1000.0f * i);
        ASSERT_TRUE(last.send(block.data(), block.size(), EffectImpl::kDataMqNotEmptyBit));
        auto status = last.receiveStatus();
        ASSERT_TRUE(status.has_value());
        EXPECT_EQ(status->fmqProduced, 960);
        std::vector<float> out(960);
        ASSERT_TRUE(last.receiveOutput(out.data(), out.size()));
        EXPECT_EQ(out, block);
    }
    ASSERT_TRUE(effect->command(CommandId::STOP).isOk());
    ASSERT_TRUE(closeInTime(*effect).isOk());
}

// A worker destroyed at close, and one kept across close.
INSTANTIATE_TEST_SUITE_P(Names, EffectStressTest,
                         ::testing::Values("PassThrough", "kaSpatializer"));

}  // namespace
}  // namespace obt_test
