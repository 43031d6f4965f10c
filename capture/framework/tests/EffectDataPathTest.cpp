// The data path through the queues: the loop body, the default processing step, frame-size and
// frame-count changes with reopen, and resetBuffer.

#include <gtest/gtest.h>
#include <platform/testing/AllocationCounter.h>
#include <platform/testing/Bounded.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <random>
#include <string>
#include <thread>

#include "CaptureFrameworkTestSupport.h"

namespace capture_framework_test {
namespace {

constexpr uint32_t kReopenBit = EffectContext::kEventFlagDataMqUpdate;

class DataPathTest : public ::testing::Test {
  protected:
    void openWith(const Parameter::Common& common, EffectHooks hooks = {}) {
        mEffect = ndk::SharedRefBase::make<PassThroughEffect>(std::move(hooks));
        IEffect::OpenEffectReturn ret;
        ASSERT_TRUE(mEffect->open(common, std::nullopt, &ret).isOk());
        mClient = std::make_unique<Client>(ret);
        ASSERT_TRUE(mClient->valid());
    }
    void start() { ASSERT_TRUE(mEffect->command(CommandId::START).isOk()); }

    // Writes one block, wakes the worker and checks that exactly one status record comes back
    // for it and the output is the block itself.
    void roundTrip(const std::vector<float>& block) {
        ASSERT_TRUE(mClient->write(block));
        mClient->wake();
        const auto status = mClient->readStatus();
        ASSERT_TRUE(status.has_value());
        const int32_t n = static_cast<int32_t>(block.size());
        EXPECT_EQ(*status, (IEffect::Status{0, n, n}));
        EXPECT_EQ(mClient->readOutput(), block);
        EXPECT_EQ(mClient->status().availableToRead(), 0u) << "one record per block";
    }

    // Opened, started, and the pass of a second block waiting for room for its record.
    void holdARecordWaitingForRoom() {
        openWith(makeCommon(960, 1, 960, 1));
        start();
        capture_framework_test::holdARecordWaitingForRoom(*mClient);
    }

    void reopen() {
        IEffect::OpenEffectReturn ret;
        ASSERT_TRUE(mEffect->reopen(&ret).isOk());
        mClient->reattachData(ret);
        ASSERT_TRUE(mClient->valid());
    }

    void TearDown() override {
        if (!mEffect) return;
        mEffect->command(CommandId::STOP);
        EXPECT_TRUE(mEffect->close().isOk());
    }

    std::shared_ptr<PassThroughEffect> mEffect;
    std::unique_ptr<Client> mClient;
};

TEST_F(DataPathTest, QueueAndWorkBufferSizes) {
    struct Row {
        int64_t inFrames;
        int inChannels;
        int64_t outFrames;
        int outChannels;
        size_t inFloats, outFloats, bufferFloats, inFrameBytes, outFrameBytes;
    };
    const Row kRows[] = {
        {960, 4, 960, 4, 3840, 3840, 3840, 16, 16},
        {480, 2, 960, 1, 960, 960, 960, 8, 4},
        {256, 1, 128, 8, 256, 1024, 1024, 4, 32},
    };
    for (const Row& row : kRows) {
        openWith(makeCommon(row.inFrames, row.inChannels, row.outFrames, row.outChannels));
        auto context = mEffect->context();
        EXPECT_EQ(mClient->input().getQuantumCount(), row.inFloats);
        EXPECT_EQ(mClient->output().getQuantumCount(), row.outFloats);
        EXPECT_EQ(mClient->status().getQuantumCount(), 1u);
        EXPECT_EQ(context->getWorkBufferSize(), row.bufferFloats);
        EXPECT_EQ(context->getInputFrameSize(), row.inFrameBytes);
        EXPECT_EQ(context->getOutputFrameSize(), row.outFrameBytes);
        EXPECT_EQ(context->getSessionId(), 7);
        EXPECT_EQ(context->getIoHandle(), 11);
        TearDown();
    }
    mEffect.reset();
}

TEST_F(DataPathTest, DefaultStepCopiesEachBlockWithOneStatusRecord) {
    openWith(makeCommon(960, 4, 960, 4));
    start();
    for (size_t size : {size_t{3840}, size_t{1}, size_t{1000}, size_t{3840}}) {
        SCOPED_TRACE(size);
        roundTrip(ramp(size, static_cast<float>(size)));
    }
    EXPECT_EQ(mEffect->mBlocksProcessed, 4);
}

TEST_F(DataPathTest, PassesDoNotAllocate) {
    openWith(makeCommon(960, 2, 960, 2));
    // The queues' memory is mapped twice, so a checker cannot see that the status record orders
    // the worker's writes before the client's reads; the lock makes that order plain.
    std::mutex lock;
    std::vector<size_t> allocationsAtStep;
    allocationsAtStep.reserve(64);
    mEffect->mOnStep = [&] {
        const size_t allocations = platform::test::threadAllocationCount();
        std::lock_guard lg(lock);
        allocationsAtStep.push_back(allocations);
    };
    start();
    for (int i = 0; i < 40; ++i) roundTrip(ramp(1920, static_cast<float>(i)));
    std::lock_guard lg(lock);
    ASSERT_EQ(allocationsAtStep.size(), 40u);
    // From the second pass on, a whole pass (wait, reads, writes, status) allocates nothing.
    EXPECT_EQ(allocationsAtStep.back(), allocationsAtStep[1]);
}

// What the step reports is written as it is, but never more floats than the block.
TEST_F(DataPathTest, StatusOfTheStepIsWrittenAndProducedIsBounded) {
    struct Row {
        const char* name;
        int32_t stepStatus;
        int32_t producedBias;
        IEffect::Status expected;
        size_t outputFloats;
    };
    const Row kRows[] = {
        {"Error", -38, -100, {-38, 100, 0}, 0},
        {"Short", 0, -40, {0, 100, 60}, 60},
        {"TooMany", 0, 25, {0, 100, 100}, 100},
        {"Negative", 0, -500, {0, 100, 0}, 0},
    };
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.name);
        openWith(makeCommon(960, 1, 960, 1),
                 {.stepStatus = row.stepStatus, .producedBias = row.producedBias});
        start();
        const std::vector<float> block = ramp(100);
        ASSERT_TRUE(mClient->write(block));
        mClient->wake();
        const auto status = mClient->readStatus();
        ASSERT_TRUE(status.has_value());
        EXPECT_EQ(*status, row.expected);
        EXPECT_EQ(mClient->readOutput(),
                  std::vector<float>(block.begin(), block.begin() + row.outputFloats));
        TearDown();
    }
    mEffect.reset();
}

TEST_F(DataPathTest, InputWrittenWhileStoppedIsProcessedAfterStart) {
    openWith(makeCommon(960, 4, 960, 4));
    start();
    ASSERT_TRUE(mEffect->command(CommandId::STOP).isOk());
    const std::vector<float> block = ramp(3840);
    ASSERT_TRUE(mClient->write(block));
    mClient->wake();
    start();  // wakes the worker, which finds the block waiting
    const auto status = mClient->readStatus();
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, (IEffect::Status{0, 3840, 3840}));
    EXPECT_EQ(mClient->readOutput(), block);
}

// A client that leaves the status record unread must not hold up STOP and close.
TEST_F(DataPathTest, UnreadStatusDoesNotBlockStopOrClose) {
    ASSERT_NO_FATAL_FAILURE(holdARecordWaitingForRoom());
    EXPECT_TRUE(mEffect->command(CommandId::STOP).isOk());
    EXPECT_TRUE(platform::test::returnsWithin("close while a pass waits for room",
                                              [&] { return mEffect->close().isOk(); }));
    const auto status = mClient->readStatus();
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, (IEffect::Status{0, 10, 10}));
    EXPECT_EQ(mClient->status().availableToRead(), 0u) << "the second record was dropped";
    mEffect.reset();
}

// A client one block ahead leaves a record unread while the next block's record waits for room.
// STOP and RESET end the stream, not the client's reading: that record waits for the read however
// long the instance rests, asleep, and comes once the client reads the one before it.
TEST_F(DataPathTest, RecordWaitingForRoomAtStopOrResetIsKeptWithoutWakeUps) {
    for (const CommandId ending : {CommandId::STOP, CommandId::RESET}) {
        SCOPED_TRACE(toString(ending));
        ASSERT_NO_FATAL_FAILURE(holdARecordWaitingForRoom());
        const WorkerWatch worker(*mEffect, mClient->status().getEventFlagWord());
        ASSERT_TRUE(eventually([&] { return worker.asleepOnWord(); })) << "the pass never slept";
        const int passesBefore = mEffect->mPassesEnded;
        const long sleepsBefore = worker.sleeps();

        ASSERT_TRUE(mEffect->command(ending).isOk());
        ASSERT_TRUE(eventually([&] {
            return worker.backAsleepOnWordAfter(sleepsBefore) ||
                   mEffect->mPassesEnded > passesBefore;
        })) << "the worker neither slept again nor ended its pass after "
            << toString(ending);
        const long sleepsAtRest = worker.sleeps();
        std::this_thread::sleep_for(std::chrono::seconds(1));
        EXPECT_LE(worker.sleeps() - sleepsAtRest, 1) << "wake-ups in a second at rest";
        ASSERT_EQ(mEffect->mPassesEnded, passesBefore)
            << "the pass gave its record up after " << toString(ending);

        const auto left = mClient->readStatus();
        ASSERT_TRUE(left.has_value());
        EXPECT_EQ(*left, (IEffect::Status{0, 10, 10}));
        const auto kept = mClient->readStatus();
        ASSERT_TRUE(kept.has_value());
        EXPECT_EQ(*kept, (IEffect::Status{0, 20, 20}));
        EXPECT_EQ(mClient->readOutput().size(), 30u);

        start();
        roundTrip(ramp(30, 200.f));
        TearDown();
    }
    mEffect.reset();
}

// A client that works one block ahead, as the audio framework does: it writes a block, then reads
// the record of the block before, while STOP and START come and go. Every float that went through
// the effect is accounted for by a record, so the client never waits for one that is not coming.
TEST_F(DataPathTest, PipelinedClientLosesNoRecordAcrossStopAndStart) {
    openWith(makeCommon(960, 1, 960, 1));
    start();
    constexpr int kBlocks = 150;
    std::atomic<bool> clientDone = false;
    std::string fault;
    size_t written = 0;
    size_t accounted = 0;
    size_t outputFloats = 0;
    std::thread client([&] {
        std::mt19937 random(7);
        // Reads records until they account for `floats` floats, or names what went wrong.
        const auto accountFor = [&](size_t floats) {
            while (fault.empty() && accounted < floats) {
                const auto status = mClient->readStatus();
                if (!status.has_value()) {
                    fault = "no record after " + std::to_string(accounted) + " of " +
                            std::to_string(floats) + " floats";
                } else if (status->status != 0 || status->fmqConsumed != status->fmqProduced) {
                    fault = "record " + status->toString();
                } else {
                    accounted += static_cast<size_t>(status->fmqConsumed);
                    outputFloats += mClient->readOutput().size();
                }
            }
        };
        for (int block = 0; block < kBlocks && fault.empty(); ++block) {
            const size_t before = written;
            const std::vector<float> samples = ramp(1 + random() % 64);
            if (!mClient->write(samples)) {
                fault = "no room for block " + std::to_string(block);
                break;
            }
            mClient->wake();
            written += samples.size();
            // Busy elsewhere now and then for longer than a STOP lasts.
            std::this_thread::sleep_for(std::chrono::microseconds(random() % 8000));
            accountFor(before);
        }
        accountFor(written);
        clientDone = true;
    });

    std::mt19937 random(11);
    while (!clientDone) {
        EXPECT_TRUE(mEffect->command(CommandId::STOP).isOk());
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 4000));
        EXPECT_TRUE(mEffect->command(CommandId::START).isOk());
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 4000));
    }
    client.join();
    EXPECT_EQ(fault, "");
    EXPECT_EQ(accounted, written);
    EXPECT_EQ(outputFloats + mClient->readOutput().size(), written);
}

struct FrameChange {
    const char* name;
    Parameter::Common next;
    bool inputDropped;
    bool outputDropped;
};

class FrameChangeTest : public DataPathTest, public ::testing::WithParamInterface<FrameChange> {};

TEST_P(FrameChangeTest, DropsTheChangedQueueAndReopenRecreatesIt) {
    const FrameChange& change = GetParam();
    openWith(makeCommon(960, 4, 960, 4));
    start();
    roundTrip(ramp(3840));
    auto context = mEffect->context();

    ASSERT_TRUE(mEffect->setParameter(Parameter::make<Parameter::common>(change.next)).isOk());
    const bool anyDropped = change.inputDropped || change.outputDropped;
    EXPECT_EQ((mClient->flagBits() & kReopenBit) != 0, anyDropped);
    EXPECT_EQ(context->getInputDataFmq() == nullptr, change.inputDropped);
    EXPECT_EQ(context->getOutputDataFmq() == nullptr, change.outputDropped);

    reopen();
    const size_t inFloats = static_cast<size_t>(change.next.input.frameCount) *
                            context->getInputFrameSize() / sizeof(float);
    const size_t outFloats = static_cast<size_t>(change.next.output.frameCount) *
                             context->getOutputFrameSize() / sizeof(float);
    EXPECT_EQ(mClient->input().getQuantumCount(), inFloats);
    EXPECT_EQ(mClient->output().getQuantumCount(), outFloats);
    EXPECT_GE(context->getWorkBufferSize(), std::max(inFloats, outFloats));
    roundTrip(ramp(std::min(inFloats, outFloats), 5.f));
}

const FrameChange kFrameChanges[] = {
    {"Unchanged", makeCommon(960, 4, 960, 4), false, false},
    {"InputFrameCount", makeCommon(480, 4, 960, 4), true, false},
    {"InputChannels", makeCommon(960, 2, 960, 4), true, false},
    {"OutputChannels", makeCommon(960, 4, 960, 2), false, true},
    {"BothFrameCounts", makeCommon(1920, 4, 1920, 4), true, true},
};

INSTANTIATE_TEST_SUITE_P(Capture, FrameChangeTest, ::testing::ValuesIn(kFrameChanges),
                         [](const auto& info) { return std::string(info.param.name); });

// Several changes before the client reopens: the queues reopen makes may be larger than the
// buffer sized at the first change, and a pass must still never read past the buffer.
TEST_F(DataPathTest, SeveralChangesBeforeReopenKeepTheBufferLargeEnough) {
    struct Row {
        const char* name;
        std::vector<Parameter::Common> changes;
    };
    const Row kRows[] = {
        {"ShrinkBothThenGrowBoth", {makeCommon(240, 4, 240, 4), makeCommon(1920, 4, 1920, 4)}},
        {"ShrinkInputThenGrowInput", {makeCommon(240, 4, 960, 4), makeCommon(3840, 4, 960, 4)}},
        {"ShrinkThenMoreChannels", {makeCommon(240, 4, 240, 4), makeCommon(960, 8, 960, 8)}},
        {"ThreeSteps",
         {makeCommon(480, 4, 960, 4), makeCommon(120, 1, 120, 1), makeCommon(4800, 4, 4800, 4)}},
    };
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.name);
        openWith(makeCommon(960, 4, 960, 4));
        start();
        for (const auto& common : row.changes) {
            ASSERT_TRUE(mEffect->setParameter(Parameter::make<Parameter::common>(common)).isOk());
        }
        reopen();
        auto context = mEffect->context();
        const size_t inFloats = mClient->input().getQuantumCount();
        const size_t outFloats = mClient->output().getQuantumCount();
        EXPECT_GE(context->getWorkBufferSize(), inFloats);
        EXPECT_GE(context->getWorkBufferSize(), outFloats);
        // Full queues: the pass takes all of it in one block.
        roundTrip(ramp(std::min(inFloats, outFloats), 3.f));
        TearDown();
    }
    mEffect.reset();
}

TEST_F(DataPathTest, OldInterfaceVersionKeepsQueuesOnFrameChange) {
    openWith(makeCommon(960, 4, 960, 4), {.interfaceVersion = 1});
    start();
    auto context = mEffect->context();
    ASSERT_TRUE(
        mEffect->setParameter(Parameter::make<Parameter::common>(makeCommon(480, 2, 480, 2)))
            .isOk());
    EXPECT_EQ(context->getInputFrameSize(), 8u);
    EXPECT_NE(context->getInputDataFmq(), nullptr);
    EXPECT_NE(context->getOutputDataFmq(), nullptr);
    EXPECT_EQ(mClient->flagBits() & kReopenBit, 0u);

    // Version 1 wakes the worker with bit 0x1.
    const std::vector<float> block = ramp(64);
    ASSERT_TRUE(mClient->write(block));
    mClient->wake(EffectImpl::kEventFlagNotEmpty);
    const auto status = mClient->readStatus();
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, (IEffect::Status{0, 64, 64}));
    EXPECT_EQ(mClient->readOutput(), block);
}

TEST_F(DataPathTest, ResetEmptiesTheInputQueue) {
    openWith(makeCommon(960, 4, 960, 4));
    start();
    // After a full round trip the worker waits for the next wake; a block written without one
    // stays in the queue.
    roundTrip(ramp(10));
    ASSERT_TRUE(mClient->write(ramp(3000)));
    ASSERT_TRUE(mEffect->command(CommandId::RESET).isOk());
    EXPECT_EQ(mClient->input().availableToRead(), 0u);
    EXPECT_EQ(mEffect->mBlocksProcessed, 1);

    start();
    roundTrip(ramp(100, 42.f));
}

// RESET after the input queue was dropped for a frame change: nothing to empty, no crash; the
// reopened queue then works.
TEST_F(DataPathTest, ResetAfterInputQueueWasDropped) {
    openWith(makeCommon(960, 4, 960, 4));
    start();
    roundTrip(ramp(10));
    ASSERT_TRUE(mClient->write(ramp(500)));
    ASSERT_TRUE(
        mEffect->setParameter(Parameter::make<Parameter::common>(makeCommon(1920, 4, 960, 4)))
            .isOk());
    ASSERT_EQ(mEffect->context()->getInputDataFmq(), nullptr);
    EXPECT_TRUE(mEffect->command(CommandId::RESET).isOk());

    reopen();
    start();
    roundTrip(ramp(3840, 9.f));
}

}  // namespace
}  // namespace capture_framework_test
