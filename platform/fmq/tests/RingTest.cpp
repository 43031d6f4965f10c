// The ring's index logic and the queue's all-or-nothing transfers at the full and empty edges.

#include <fmq/AidlMessageQueue.h>
#include <fmq/RingIndex.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <numeric>
#include <random>
#include <vector>

namespace {

using aidl::android::hardware::common::fmq::SynchronizedReadWrite;
using android::AidlMessageQueue;
using android::fmq::RingIndex;

// Sentinel filling every storage slot, so any slot the ring did not write still holds it and shows
// up in the comparisons.
constexpr uint32_t kUntouched = 0xDEADBEEF;

struct WrapCase {
    const char* name;
    size_t capacity;
    uint64_t startCounter;  // both counters start here: an empty ring at that position
    // Number of uint32_t elements handed to one write.
    size_t count;
    // The value write must return; a count of zero is expected to be refused, as in ZeroCount.
    bool fits;
    RingIndex::Spans spans;  // where the write lands when it fits
};

// Each WrapCase runs on a fresh ring and fresh counters, so cases share no state.
class RingWrapTest : public testing::TestWithParam<WrapCase> {};

TEST_P(RingWrapTest, WriteLandsInItsSpansAndReadsBackInOrder) {
    const WrapCase& c = GetParam();
    std::atomic<uint64_t> writeCounter{c.startCounter};
    std::atomic<uint64_t> readCounter{c.startCounter};
    // The ring reads and advances the two test-owned counters through these pointers, which is why
    // the test can inspect them directly afterwards.
    RingIndex ring(&writeCounter, &readCounter, c.capacity);
    std::vector<uint32_t> storage(c.capacity, kUntouched);
    auto* bytes = reinterpret_cast<uint8_t*>(storage.data());

    std::vector<uint32_t> sent(c.count);
    // Values 1..count are distinct and nonzero, so a misplaced element or an element left at the
    // zero-filled received slot is detectable.
    std::iota(sent.begin(), sent.end(), 1u);
    ASSERT_EQ(ring.write(bytes, sizeof(uint32_t), sent.data(), c.count), c.fits);
    // A refused write must leave both the write counter and every storage slot exactly as they
    // were.
    if (!c.fits) {
        EXPECT_EQ(writeCounter.load(), c.startCounter);
        EXPECT_EQ(storage, std::vector<uint32_t>(c.capacity, kUntouched));
        return;
    }
    std::vector<uint32_t> expected(c.capacity, kUntouched);
    // The first span fills from firstIndex toward the ring end, and any remainder lands from slot
    // 0. For WrapsPowerOfTwo (capacity 8, start 6, count 4), values 1 and 2 go to slots 6 and 7,
    // and values 3 and 4 go to slots 0 and 1.
    for (size_t i = 0; i < c.spans.firstCount; ++i) expected[c.spans.firstIndex + i] = sent[i];
    for (size_t i = 0; i < c.spans.secondCount; ++i) expected[i] = sent[c.spans.firstCount + i];
    EXPECT_EQ(storage, expected);
    EXPECT_EQ(ring.availableToRead(), c.count);
    EXPECT_EQ(ring.availableToWrite(), c.capacity - c.count);

    std::vector<uint32_t> received(c.count, 0);
    ASSERT_TRUE(ring.read(bytes, sizeof(uint32_t), received.data(), c.count));
    EXPECT_EQ(received, sent);
    EXPECT_EQ(ring.availableToRead(), 0u);
    // Compared in uint64_t arithmetic, so in CountersCrossTwoTo64 the expected counter wraps to 3,
    // just as the ring's own counter must.
    EXPECT_EQ(readCounter.load(), c.startCounter + c.count);
}

// Start positions are counter modulo capacity. For example, 8*1000+7 gives slot 7 and 960*7+900
// gives slot 900, where 120 elements split 60 before the end and 60 from slot 0. UINT64_MAX-2
// gives slot 5 in a ring of 8.
INSTANTIATE_TEST_SUITE_P(
    Cases, RingWrapTest,
    testing::Values(WrapCase{"FillFromStart", 8, 0, 8, true, {0, 8, 0}},
                    WrapCase{"OneOverCapacity", 8, 0, 9, false, {}},
                    WrapCase{"ZeroCount", 8, 3, 0, false, {}},
                    WrapCase{"EndsExactlyAtRingEnd", 8, 5, 3, true, {5, 3, 0}},
                    WrapCase{"WrapsPowerOfTwo", 8, 6, 4, true, {6, 2, 2}},
                    WrapCase{"WrapsAfterManyLaps", 8, 8 * 1000 + 7, 8, true, {7, 1, 7}},
                    WrapCase{"WrapsOddCapacity", 5, 3, 5, true, {3, 2, 3}},
                    WrapCase{"OddCapacityAfterLaps", 960, 960 * 7 + 900, 120, true, {900, 60, 60}},
                    WrapCase{"CountersCrossTwoTo64", 8, UINT64_MAX - 2, 6, true, {5, 3, 3}},
                    WrapCase{"SingleSlot", 1, 41, 1, true, {0, 1, 0}}),
    [](const testing::TestParamInfo<WrapCase>& info) { return std::string(info.param.name); });

// The writer is 100 elements ahead of the reader in a ring of 8, which no valid sequence of
// transfers can produce. Both directions must therefore report zero room and refuse to copy.
TEST(RingIndexTest, CountersMoreThanARingApartReadAsStalledNotAsData) {
    // A peer that scribbles on the shared counters must not make us copy outside the ring.
    std::atomic<uint64_t> writeCounter{100};
    std::atomic<uint64_t> readCounter{0};
    RingIndex ring(&writeCounter, &readCounter, 8);
    std::vector<uint32_t> storage(8, kUntouched);
    uint32_t value = 7;
    EXPECT_EQ(ring.availableToRead(), 0u);
    EXPECT_EQ(ring.availableToWrite(), 0u);
    EXPECT_FALSE(ring.read(reinterpret_cast<uint8_t*>(storage.data()), 4, &value, 1));
    EXPECT_FALSE(ring.write(reinterpret_cast<uint8_t*>(storage.data()), 4, &value, 1));
}

// Scripts of transfers on a queue of 4 int32, checked against the queue's own counts.
enum class Op { kWrite, kRead };
// ok is the expected return of the transfer. readableAfter is the expected availableToRead after
// it, and availableToWrite is expected to be 4 minus that.
struct Step {
    Op op;
    size_t count;
    bool ok;
    size_t readableAfter;
};
struct EdgeScript {
    const char* name;
    std::vector<Step> steps;
};

class QueueEdgeTest : public testing::TestWithParam<EdgeScript> {};

TEST_P(QueueEdgeTest, AllOrNothingAtTheEdges) {
    // Capacity of 4 int32_t elements, which matches the 4 used in the room check below.
    AidlMessageQueue<int32_t, SynchronizedReadWrite> queue(4);
    ASSERT_TRUE(queue.isValid());
    // Holds exactly what the queue should hold, in order, updated only when a transfer is
    // accepted.
    std::deque<int32_t> model;
    // Advanced only on accepted writes, so every element that enters the queue has a distinct
    // value.
    int32_t next = 1;
    for (size_t i = 0; i < GetParam().steps.size(); ++i) {
        const Step& step = GetParam().steps[i];
        SCOPED_TRACE(testing::Message() << "step " << i);
        // One element larger than the count, with every slot -1, so the last slot acts as a guard
        // against a read that writes past the count.
        std::vector<int32_t> buffer(step.count + 1, -1);
        if (step.op == Op::kWrite) {
            for (size_t k = 0; k < step.count; ++k) buffer[k] = next + static_cast<int32_t>(k);
            ASSERT_EQ(queue.write(buffer.data(), step.count), step.ok);
            if (step.ok) {
                model.insert(model.end(), buffer.begin(), buffer.begin() + step.count);
                next += static_cast<int32_t>(step.count);
            }
        } else {
            ASSERT_EQ(queue.read(buffer.data(), step.count), step.ok);
            if (step.ok) {
                for (size_t k = 0; k < step.count; ++k) {
                    EXPECT_EQ(buffer[k], model.front());
                    model.pop_front();
                }
            } else {
                // Only the first slot is checked; it is the one a partial copy would have touched
                // first.
                EXPECT_EQ(buffer[0], -1) << "a refused read must not touch the buffer";
            }
            EXPECT_EQ(buffer[step.count], -1) << "read past the count";
        }
        EXPECT_EQ(queue.availableToRead(), step.readableAfter);
        EXPECT_EQ(queue.availableToWrite(), 4 - step.readableAfter);
    }
}

// In WrapKeepsOrder, 1..3 are written and 1,2 read. Then 4,5,6 fill the queue, a write of 1 is
// refused, and the final read must return 3,4,5,6.
INSTANTIATE_TEST_SUITE_P(
    Scripts, QueueEdgeTest,
    testing::Values(
        EdgeScript{"FullRefusesEvenOne",
                   {{Op::kWrite, 4, true, 4}, {Op::kWrite, 1, false, 4}, {Op::kRead, 4, true, 0}}},
        EdgeScript{"EmptyRefusesEvenOne",
                   {{Op::kRead, 1, false, 0},
                    {Op::kWrite, 1, true, 1},
                    {Op::kRead, 2, false, 1},
                    {Op::kRead, 1, true, 0},
                    {Op::kRead, 1, false, 0}}},
        EdgeScript{"PartialRoomRefusesLargerWrite",
                   {{Op::kWrite, 3, true, 3}, {Op::kWrite, 2, false, 3}, {Op::kWrite, 1, true, 4}}},
        EdgeScript{"ZeroCountsAreRefused",
                   {{Op::kWrite, 0, false, 0}, {Op::kWrite, 2, true, 2}, {Op::kRead, 0, false, 2}}},
        EdgeScript{"WrapKeepsOrder",
                   {{Op::kWrite, 3, true, 3},
                    {Op::kRead, 2, true, 1},
                    {Op::kWrite, 3, true, 4},
                    {Op::kWrite, 1, false, 4},
                    {Op::kRead, 4, true, 0}}},
        EdgeScript{"MoreThanCapacity", {{Op::kWrite, 5, false, 0}, {Op::kRead, 5, false, 0}}}),
    [](const testing::TestParamInfo<EdgeScript>& info) { return std::string(info.param.name); });

TEST(QueueModelTest, RandomTransfersMatchADeque) {
    // Capacities of 1, 3 and 960 are not powers of two, and 1 is the single-slot ring.
    for (size_t capacity : {1u, 3u, 4u, 960u}) {
        SCOPED_TRACE(testing::Message() << "capacity " << capacity);
        AidlMessageQueue<uint16_t, SynchronizedReadWrite> queue(capacity);
        ASSERT_TRUE(queue.isValid());
        ASSERT_EQ(queue.getQuantumCount(), capacity);
        ASSERT_EQ(queue.getQuantumSize(), sizeof(uint16_t));
        std::deque<uint16_t> model;
        // A fixed seed makes every run issue the same sequence of transfers.
        std::mt19937 random(1234);
        // Sized for the largest count drawn, which is capacity + 1.
        std::vector<uint16_t> buffer(capacity + 1);
        uint16_t next = 0;
        for (int i = 0; i < 20000; ++i) {
            // The count is never zero, whose refusal the model below would not predict. It reaches
            // capacity + 1 so that oversize requests are exercised.
            const size_t count = std::uniform_int_distribution<size_t>(1, capacity + 1)(random);
            if (random() % 2 == 0) {
                // Values wrap modulo 65536 over 20000 steps, which is harmless because only order
                // against the model is compared.
                for (size_t k = 0; k < count; ++k) buffer[k] = static_cast<uint16_t>(next + k);
                // All-or-nothing rule: a write succeeds exactly when the whole count fits beside
                // what is already queued.
                const bool fits = model.size() + count <= capacity;
                ASSERT_EQ(queue.write(buffer.data(), count), fits);
                if (fits) {
                    model.insert(model.end(), buffer.begin(), buffer.begin() + count);
                    next = static_cast<uint16_t>(next + count);
                }
            } else {
                const bool enough = model.size() >= count;
                ASSERT_EQ(queue.read(buffer.data(), count), enough);
                for (size_t k = 0; enough && k < count; ++k) {
                    ASSERT_EQ(buffer[k], model.front());
                    model.pop_front();
                }
            }
            ASSERT_EQ(queue.availableToRead(), model.size());
        }
    }
}

}  // namespace
