#pragma once

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace android::fmq {

// The index logic of a single-writer, single-reader ring, kept apart from the storage so that it
// runs the same over memory the queue owns and over memory mapped from a peer's descriptor.
//
// Both counters count quanta moved since the ring was reset and never wrap in practice (64 bits).
// The writer alone stores the write counter, the reader alone the read counter; each side loads
// its own counter relaxed and the other's with acquire, and publishes with a release store, so
// the bytes of a transfer are visible before the counter that hands them over.
//
// The counters may be written by a peer process, so nothing here trusts them beyond what keeps
// the copies inside the ring: a pair of counters more than a ring apart reads as a ring with
// nothing to read and no room to write.
class RingIndex {
  public:
    // Where a transfer of `count` quanta starting at a counter lands: a first span from
    // `firstIndex` to at most the end of the ring, then a second span from index 0.
    struct Spans {
        size_t firstIndex;
        size_t firstCount;
        size_t secondCount;
    };

    RingIndex() = default;
    RingIndex(std::atomic<uint64_t>* writeCounter, std::atomic<uint64_t>* readCounter,
              size_t capacityInQuanta)
        : mWriteCounter(writeCounter),
          mReadCounter(readCounter),
          mCapacityInQuanta(capacityInQuanta),
          mMask(std::has_single_bit(capacityInQuanta) ? capacityInQuanta - 1 : 0) {}

    size_t capacityInQuanta() const { return mCapacityInQuanta; }

    // Any thread; a snapshot.
    size_t availableToRead() const {
        return filled(mWriteCounter->load(std::memory_order_acquire),
                      mReadCounter->load(std::memory_order_acquire));
    }
    size_t availableToWrite() const {
        return room(mWriteCounter->load(std::memory_order_acquire),
                    mReadCounter->load(std::memory_order_acquire));
    }

    // Writer thread. Copies `count` quanta of `quantumSize` bytes from `src` into `storage`, all
    // or nothing. Audio path: no allocation, no lock, no system call.
    bool write(uint8_t* storage, size_t quantumSize, const void* src, size_t count) {
        const uint64_t writeCounter = mWriteCounter->load(std::memory_order_relaxed);  // own
        const uint64_t readCounter = mReadCounter->load(std::memory_order_acquire);    // peer's
        if (count == 0 || count > room(writeCounter, readCounter)) return false;
        const Spans spans = spansAt(writeCounter, count);
        const auto* from = static_cast<const uint8_t*>(src);
        // Span 1: up to the end of the ring.
        std::memcpy(storage + spans.firstIndex * quantumSize, from, spans.firstCount * quantumSize);
        // Span 2: the rest, from the start of the ring.
        if (spans.secondCount != 0) {
            std::memcpy(storage, from + spans.firstCount * quantumSize,
                        spans.secondCount * quantumSize);
        }
        mWriteCounter->store(writeCounter + count, std::memory_order_release);
        return true;
    }

    // Reader thread. Copies `count` quanta out of `storage` into `dst`, all or nothing.
    // Audio path: no allocation, no lock, no system call.
    bool read(const uint8_t* storage, size_t quantumSize, void* dst, size_t count) {
        const uint64_t readCounter = mReadCounter->load(std::memory_order_relaxed);    // own
        const uint64_t writeCounter = mWriteCounter->load(std::memory_order_acquire);  // peer's
        if (count == 0 || count > filled(writeCounter, readCounter)) return false;
        const Spans spans = spansAt(readCounter, count);
        auto* to = static_cast<uint8_t*>(dst);
        // Span 1: up to the end of the ring.
        std::memcpy(to, storage + spans.firstIndex * quantumSize, spans.firstCount * quantumSize);
        // Span 2: the rest, from the start of the ring.
        if (spans.secondCount != 0) {
            std::memcpy(to + spans.firstCount * quantumSize, storage,
                        spans.secondCount * quantumSize);
        }
        // Release: our copies out of the ring finish before the writer may reuse the room.
        mReadCounter->store(readCounter + count, std::memory_order_release);
        return true;
    }

    // Puts both counters back to an empty ring. Only while neither side is moving data.
    void reset() {
        mWriteCounter->store(0, std::memory_order_relaxed);
        mReadCounter->store(0, std::memory_order_release);
    }

    // `count` must not exceed the capacity.
    Spans spansAt(uint64_t counter, size_t count) const {
        const size_t index = indexOf(counter);
        const size_t firstCount = std::min(count, mCapacityInQuanta - index);
        return Spans{index, firstCount, count - firstCount};
    }

  private:
    size_t indexOf(uint64_t counter) const {
        return mMask != 0 ? static_cast<size_t>(counter & mMask)
                          : static_cast<size_t>(counter % mCapacityInQuanta);
    }
    size_t filled(uint64_t writeCounter, uint64_t readCounter) const {
        const uint64_t distance = writeCounter - readCounter;
        return distance <= mCapacityInQuanta ? static_cast<size_t>(distance) : 0;
    }
    size_t room(uint64_t writeCounter, uint64_t readCounter) const {
        const uint64_t distance = writeCounter - readCounter;
        return distance <= mCapacityInQuanta ? mCapacityInQuanta - static_cast<size_t>(distance)
                                             : 0;
    }

    std::atomic<uint64_t>* mWriteCounter = nullptr;
    std::atomic<uint64_t>* mReadCounter = nullptr;
    size_t mCapacityInQuanta = 0;
    size_t mMask = 0;  // capacity - 1 when the capacity is a power of two, else 0
};

}  // namespace android::fmq
