// The context's queues, work buffer and frame-size changes, on their own.
#include <gtest/gtest.h>
#include <platform/LogCapture.h>

#include <cstdint>

#include "TestEffect.h"

namespace obt_test {
namespace {

// A context at interface version 2 with its queues made.
std::unique_ptr<EffectContext> openContext(const Parameter::Common& common, int32_t version = 2) {
    // The true argument asks the context for its status and data queues and an event flag; the
    // test further down that passes false gets null for every queue and a work buffer of 0.
    auto context = std::make_unique<EffectContext>(common, true);
    // Set after construction, so it only shapes later calls: setCommon at version 1 keeps every
    // queue and logs a warning, while at version 2 it drops the queue whose size changed and sets
    // the reopen bit.
    context->mVersion = version;
    return context;
}

TEST(EffectContextTest, QueueAndWorkBufferSizesFollowFrameCountAndFrameSize) {
    // 480 stereo float frames in (960 floats), 480 mono out (480 floats).
    auto context = openContext(makeCommon(480, kStereo, 480, kMono));
    // Frame sizes are in bytes: 2 channels × 4-byte float gives 8 for the input, and 1 channel
    // gives 4 for the output.
    EXPECT_EQ(context->getInputFrameSize(), 8u);
    EXPECT_EQ(context->getOutputFrameSize(), 4u);
    // Data queues count floats, not frames or bytes: 480 frames × 2 channels = 960 in, 480 × 1 =
    // 480 out.
    EXPECT_EQ(context->getInputDataFmq()->getQuantumCount(), 960u);
    EXPECT_EQ(context->getOutputDataFmq()->getQuantumCount(), 480u);
    // The status queue holds one record only, so a single unread status fills it; the instance
    // tests that leave a pass waiting for room depend on this.
    EXPECT_EQ(context->getStatusFmq()->getQuantumCount(), 1u);
    // The work buffer matches the input's 960 floats, the larger of the two data queues.
    EXPECT_EQ(context->getWorkBufferSize(), 960u);
    EXPECT_NE(context->getStatusEventFlag(), nullptr);
    // Session and IO handle come through unchanged from the parameters that makeCommon built.
    EXPECT_EQ(context->getSessionId(), 7);
    EXPECT_EQ(context->getIoHandle(), 42);
}

// A context made without data: setCommon still stores its parameters, but nothing on the queue
// side is made, handed out, cleared or signalled.
TEST(EffectContextTest, ContextWithoutDataHasNoQueuesAndLeavesResultsAlone) {
    EffectContext context(stereoCommon(480), false);
    EXPECT_EQ(context.getStatusFmq(), nullptr);
    EXPECT_EQ(context.getInputDataFmq(), nullptr);
    EXPECT_EQ(context.getStatusEventFlag(), nullptr);
    EXPECT_EQ(context.getWorkBufferSize(), 0u);
    IEffect::OpenEffectReturn ret;
    // dupeFmq, dupeFmqWithReopen and resetBuffer each return with no queue to act on, and the
    // checks below see that ret's descriptors stay empty.
    context.dupeFmq(&ret);
    context.dupeFmqWithReopen(&ret);
    context.resetBuffer();
    EXPECT_TRUE(ret.statusMQ.grantors.empty());
    EXPECT_TRUE(ret.inputDataMQ.grantors.empty());
    // A frame change never drops or wakes anything here.
    EXPECT_EQ(context.setCommon(stereoCommon(240)), RetCode::SUCCESS);
}

TEST(EffectContextTest, SetCommonRefusalsAndWhatTheyLeave) {
    // The largest frame count whose stereo float queue still fits an int32 byte count.
    constexpr int64_t kLargestStereoFrameCount = INT32_MAX / 8;
    // The expected outcome of one setCommon on a context that starts at stereoCommon(480), so 8
    // and 8 mean the frame sizes did not change.
    struct Row {
        const char* what;
        Parameter::Common common;
        RetCode expected;
        size_t inputFrameSize;  // afterwards
        size_t outputFrameSize;
    };
    // The six rows at the top fail before any field moves. The channel-less output fails only
    // after the frame sizes were recomputed, so the output frame size is left at 0 while the
    // stored parameters stay the old ones. Bound: INT32_MAX / 8 = 268435455 frames, × 8 bytes =
    // 2147483640, which fits; one more frame gives 2147483648, which is past INT32_MAX.
    const Row rows[] = {
        // Refused before anything changes.
        {"16-bit input", makeCommon(240, kStereo, 240, kStereo, PcmType::INT_16_BIT),
         RetCode::ILLEGAL_PARAMETER, 8, 8},
        {"16-bit output",
         makeCommon(240, kStereo, 240, kStereo, PcmType::FLOAT_32_BIT, PcmType::INT_16_BIT),
         RetCode::ILLEGAL_PARAMETER, 8, 8},
        {"negative frame count", makeCommon(-1, kStereo, 240, kStereo), RetCode::ILLEGAL_PARAMETER,
         8, 8},
        {"frame count beyond an int32 byte count",
         makeCommon(int64_t{1} << 40, kStereo, 240, kStereo), RetCode::ILLEGAL_PARAMETER, 8, 8},
        {"input one frame past an int32 byte count",
         makeCommon(kLargestStereoFrameCount + 1, kStereo, 240, kStereo),
         RetCode::ILLEGAL_PARAMETER, 8, 8},
        {"output one frame past an int32 byte count",
         makeCommon(240, kStereo, kLargestStereoFrameCount + 1, kStereo),
         RetCode::ILLEGAL_PARAMETER, 8, 8},
        // Refused after the frame sizes were taken: they stay updated.
        {"output without channels", makeCommon(480, kStereo, 480, 0), RetCode::ILLEGAL_PARAMETER, 8,
         0},
        // The bound itself is a queue the loop can still report.
        {"frame counts of exactly an int32 byte count",
         makeCommon(kLargestStereoFrameCount, kStereo, kLargestStereoFrameCount, kStereo),
         RetCode::SUCCESS, 8, 8},
    };
    // Each row gets a fresh context made without queues, so no row's leftovers reach the next, and
    // the accepted row at the int32 bound builds no queue of nearly 2 GiB.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EffectContext context(stereoCommon(480), false);
        EXPECT_EQ(context.setCommon(row.common), row.expected);
        // A refusal keeps the stored parameters, even in the row whose frame sizes did change.
        EXPECT_EQ(context.getCommon(),
                  row.expected == RetCode::SUCCESS ? row.common : stereoCommon(480));
        EXPECT_EQ(context.getInputFrameSize(), row.inputFrameSize);
        EXPECT_EQ(context.getOutputFrameSize(), row.outputFrameSize);
    }
}

TEST(EffectContextTest, FrameChangeDropsOnlyTheChangedQueueOnce) {
    auto context = openContext(stereoCommon(480));
    // The client takes its descriptors from the context directly, with no effect instance or
    // worker around it.
    TestClient client([&] {
        IEffect::OpenEffectReturn ret;
        context->dupeFmq(&ret);
        return ret;
    }());
    // Kept so the checks below can show that the output queue is the same object and was not
    // rebuilt.
    auto output = context->getOutputDataFmq();

    // The same parameters again: nothing dropped, nothing woken.
    EXPECT_EQ(context->setCommon(stereoCommon(480)), RetCode::SUCCESS);
    // peekBits reads the event-flag word; the reopen bit must still be clear after parameters that
    // change nothing.
    EXPECT_EQ(client.peekBits() & kReopenBit, 0u);
    EXPECT_NE(context->getInputDataFmq(), nullptr);

    // Input frame size changes (mono): input dropped, work buffer resized, client told.
    EXPECT_EQ(context->setCommon(makeCommon(480, kMono, 480, kStereo)), RetCode::SUCCESS);
    // Only the input's frame size changed, so only the input queue is gone and the output keeps
    // its identity.
    EXPECT_EQ(context->getInputDataFmq(), nullptr);
    EXPECT_EQ(context->getOutputDataFmq(), output);
    // The buffer stays at 960 because the stereo output of 480 frames still needs that many
    // floats, even though the mono input now needs only 480.
    EXPECT_EQ(context->getWorkBufferSize(), 960u);
    // The drop is announced by setting the reopen bit on the status event flag.
    EXPECT_TRUE(client.waitFor(kReopenBit));

    // A second change before reopen: nothing more dropped or woken.
    EXPECT_EQ(context->setCommon(makeCommon(240, kMono, 240, kStereo)), RetCode::SUCCESS);
    // Once a queue is waiting for reopen, a further change drops nothing more and sets no second
    // reopen bit; here that holds even for the output, whose frame count did change.
    EXPECT_EQ(context->getOutputDataFmq(), output);
    EXPECT_EQ(client.peekBits() & kReopenBit, 0u);

    // reopen makes only the missing queue, from the last accepted parameters.
    IEffect::OpenEffectReturn ret;
    // Reopen rebuilds only the dropped input, sized from 240 mono frames = 240 floats, and hands
    // out the kept output's descriptor unchanged.
    context->dupeFmqWithReopen(&ret);
    EXPECT_EQ(context->getInputDataFmq()->getQuantumCount(), 240u);
    EXPECT_EQ(context->getOutputDataFmq(), output);
    EXPECT_EQ(ret.outputDataMQ, output->dupeDesc());
}

// At version 1 a frame change keeps the queue objects and the event flag, and logs a warning
// instead of asking for a reopen.
TEST(EffectContextTest, Version1KeepsQueuesAndWarns) {
    platform::ScopedLogCapture logs;
    auto context = openContext(stereoCommon(480), 1);
    auto input = context->getInputDataFmq();
    EXPECT_EQ(context->setCommon(stereoCommon(240)), RetCode::SUCCESS);
    EXPECT_EQ(context->getInputDataFmq(), input);
    EXPECT_EQ(context->getStatusEventFlag() != nullptr, true);
    EXPECT_TRUE(logs.contains("AHAL_EffectContextObt", ANDROID_LOG_WARN,
                              "updateIOFrameSize skipped for HAL version 1"));
}

// Shrinking to 60 frames sizes the work buffer at 120 floats. Growing to 2000 frames before reopen
// needs 4000, so the buffer must follow the largest queue actually made. Only a lower bound is
// checked.
TEST(EffectContextTest, WorkBufferAlwaysHoldsEveryQueueMade) {
    auto context = openContext(stereoCommon(480));
    // Shrink, then grow past the first size before reopen.
    ASSERT_EQ(context->setCommon(stereoCommon(60)), RetCode::SUCCESS);
    EXPECT_EQ(context->getWorkBufferSize(), 120u);
    ASSERT_EQ(context->setCommon(stereoCommon(2000)), RetCode::SUCCESS);
    IEffect::OpenEffectReturn ret;
    context->dupeFmqWithReopen(&ret);
    EXPECT_EQ(context->getInputDataFmq()->getQuantumCount(), 4000u);
    EXPECT_EQ(context->getOutputDataFmq()->getQuantumCount(), 4000u);
    EXPECT_GE(context->getWorkBufferSize(), 4000u);
}

// An input with 0 channels is refused at construction. The log reports the status queue as valid
// but both data queues as invalid, and none of the three queues is handed out until parameters are
// accepted and a reopen follows.
TEST(EffectContextTest, RefusedParametersGiveNoQueuesToHandOutUntilAccepted) {
    platform::ScopedLogCapture logs(ANDROID_LOG_ERROR);
    auto context = openContext(makeCommon(480, 0, 480, kStereo));
    EXPECT_TRUE(logs.contains("AHAL_EffectContextObt", ANDROID_LOG_ERROR,
                              "EffectContext illegal common parameters"));
    EXPECT_TRUE(logs.contains("AHAL_EffectContextObt", ANDROID_LOG_ERROR,
                              "initMessageQueues created invalid FMQ, statusMQ: 1 inputMQ: 0 "
                              "outputMQ: 0"));
    EXPECT_EQ(context->getInputDataFmq(), nullptr);
    EXPECT_EQ(context->getOutputDataFmq(), nullptr);
    IEffect::OpenEffectReturn ret;
    context->dupeFmq(&ret);
    EXPECT_TRUE(ret.statusMQ.grantors.empty());
    context->dupeFmqWithReopen(&ret);  // still nothing worth handing out
    EXPECT_TRUE(ret.statusMQ.grantors.empty());

    // Accepted parameters make the next reopen build both data queues, with 480 stereo frames =
    // 960 floats for the input.
    ASSERT_EQ(context->setCommon(stereoCommon(480)), RetCode::SUCCESS);
    context->dupeFmqWithReopen(&ret);
    EXPECT_FALSE(ret.statusMQ.grantors.empty());
    EXPECT_EQ(context->getInputDataFmq()->getQuantumCount(), 960u);
    EXPECT_GE(context->getWorkBufferSize(), 960u);
}

// The client writes 700 floats that are never read; resetBuffer empties the input queue from the
// context's side.
TEST(EffectContextTest, ResetBufferDiscardsWhatTheClientWrote) {
    auto context = openContext(stereoCommon(480));
    IEffect::OpenEffectReturn ret;
    context->dupeFmq(&ret);
    TestClient client(ret);
    const auto block = ramp(700);
    ASSERT_TRUE(client.input().write(block.data(), block.size()));
    context->resetBuffer();
    EXPECT_EQ(context->getInputDataFmq()->availableToRead(), 0u);
}

}  // namespace
}  // namespace obt_test
