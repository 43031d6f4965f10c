/*
 * Exercises UvoRingBuffer, a fixed-capacity ring of fixed-size elements. Writes and reads must
 * keep element order across the wrap point and change nothing when they do not fit, and create
 * must refuse sizes it cannot allocate. Tests place the empty ring at a chosen read index with
 * placeAt, then check count, freeSpace, readIndex and the values read back.
 */
#include <UvoRingBuffer.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <vector>

namespace {

using android::UvoRingBuffer;

// The ring copies raw bytes, so int16 samples are handed over in native byte order.
std::vector<uint8_t> bytesOf(const std::vector<int16_t>& samples) {
    const auto* p = reinterpret_cast<const uint8_t*>(samples.data());
    return {p, p + samples.size() * sizeof(int16_t)};
}

// Yields first, first + 1, and so on, so any reordering shows in the values read back.
std::vector<int16_t> counting(int16_t first, size_t count) {
    std::vector<int16_t> samples(count);
    std::iota(samples.begin(), samples.end(), first);
    return samples;
}

// Moves the ring's read index to `index` with an empty ring, by writing and reading through.
void placeAt(UvoRingBuffer& ring, size_t index) {
    // Writes and then drops `index` elements; index must not exceed the capacity or the write is
    // refused. A read with a null destination drops elements without copying them.
    std::vector<int16_t> filler(index, -1);
    ASSERT_TRUE(ring.write(bytesOf(filler).data(), index));
    ASSERT_TRUE(ring.read(nullptr, index));
    // An index equal to the capacity wraps the read index to 0.
    ASSERT_EQ(ring.readIndex(), index % ring.capacity());
}

TEST(UvoRingBufferTest, TransfersAtEveryWrapEdgeKeepOrder) {
    constexpr size_t kCapacity = 8;
    struct Row {
        const char* name;
        size_t start;  // read index of the empty ring before the transfer
        size_t count;  // elements written, then read back
        size_t readIndexAfter;
    };
    // The read index after is (start + count) % 8; e.g. start 4, count 5 fills slots 4..7 and 0
    // and leaves it at 1.
    const std::vector<Row> rows = {
        {"ends one before the end", 0, 7, 7},    {"ends exactly at the end", 3, 5, 0},
        {"crosses the end by one", 4, 5, 1},     {"fills the ring from the middle", 5, 8, 5},
        {"fills the ring from slot 0", 0, 8, 0}, {"starts at the last slot", 7, 3, 2},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto ring = UvoRingBuffer::create(kCapacity, sizeof(int16_t));
        ASSERT_TRUE(ring);
        placeAt(*ring, row.start);
        const auto samples = counting(100, row.count);
        ASSERT_TRUE(ring->write(bytesOf(samples).data(), row.count));
        EXPECT_EQ(ring->count(), row.count);
        // Here count and freeSpace add up to the capacity of 8.
        EXPECT_EQ(ring->freeSpace(), kCapacity - row.count);
        std::vector<int16_t> back(row.count);
        ASSERT_TRUE(ring->read(reinterpret_cast<uint8_t*>(back.data()), row.count));
        EXPECT_EQ(back, samples);
        EXPECT_EQ(ring->readIndex(), row.readIndexAfter);
        EXPECT_EQ(ring->count(), 0u);
    }
}

TEST(UvoRingBufferTest, WriteSlotIsFoundWhenReadIndexPlusCountEqualsCapacity) {
    auto ring = UvoRingBuffer::create(6, sizeof(int16_t));
    placeAt(*ring, 2);
    const auto first = counting(1, 4);  // occupies slots 2..5: the write slot is exactly 6 -> 0
    ASSERT_TRUE(ring->write(bytesOf(first).data(), 4));
    const auto second = counting(50, 2);
    // The second write must begin at slot 0, not at index 6 past the end, and fill slots 0 and 1.
    ASSERT_TRUE(ring->write(bytesOf(second).data(), 2));
    std::vector<int16_t> back(6);
    ASSERT_TRUE(ring->read(reinterpret_cast<uint8_t*>(back.data()), 6));
    EXPECT_EQ(back, (std::vector<int16_t>{1, 2, 3, 4, 50, 51}));
}

TEST(UvoRingBufferTest, TransfersThatDoNotFitChangeNothing) {
    auto ring = UvoRingBuffer::create(4, sizeof(int16_t));
    const auto three = counting(1, 3);
    ASSERT_TRUE(ring->write(bytesOf(three).data(), 3));
    const auto two = counting(9, 2);
    // 3 of 4 slots are taken, so 2 more do not fit; both writes are refused whole, not cut to the
    // 1 free slot.
    EXPECT_FALSE(ring->write(bytesOf(two).data(), 2));
    EXPECT_FALSE(ring->writeSilence(2));
    EXPECT_EQ(ring->count(), 3u);
    std::vector<int16_t> back(4, 77);
    // Reading 4 of 3 stored elements is refused without copying anything.
    EXPECT_FALSE(ring->read(reinterpret_cast<uint8_t*>(back.data()), 4));
    EXPECT_EQ(back, (std::vector<int16_t>{77, 77, 77, 77}));
    ASSERT_TRUE(ring->read(reinterpret_cast<uint8_t*>(back.data()), 3));
    EXPECT_EQ(back, (std::vector<int16_t>{1, 2, 3, 77}));
}

TEST(UvoRingBufferTest, SilenceOverwritesOldSlotsAcrossTheWrap) {
    auto ring = UvoRingBuffer::create(4, sizeof(int16_t));
    const auto old = counting(10, 4);
    ASSERT_TRUE(ring->write(bytesOf(old).data(), 4));
    ASSERT_TRUE(ring->read(nullptr, 3));  // slots 0..2 free again, slot 3 holds 13
    ASSERT_TRUE(ring->writeSilence(3));   // lands in slots 0..2
    std::vector<int16_t> back(4, 5);
    ASSERT_TRUE(ring->read(reinterpret_cast<uint8_t*>(back.data()), 4));
    // Silence is written as zero elements, and the read crosses from slot 3 back to slot 0.
    EXPECT_EQ(back, (std::vector<int16_t>{13, 0, 0, 0}));
}

TEST(UvoRingBufferTest, RefusesSizesThatCannotBeAllocated) {
    // A zero capacity or a zero element size is refused.
    EXPECT_FALSE(UvoRingBuffer::create(0, 2));
    EXPECT_FALSE(UvoRingBuffer::create(4, 0));
    // SIZE_MAX / 2 + 1 elements of 2 bytes need SIZE_MAX + 1 bytes, which wraps to 0 in size_t, so
    // create must refuse.
    EXPECT_FALSE(UvoRingBuffer::create(SIZE_MAX / 2 + 1, 2));
}

}  // namespace
