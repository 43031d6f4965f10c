#pragma once

#include <fmq/RingIndex.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace android::fmq {

// The start of a queue's shared memory. Its layout is read by a peer that maps the same file,
// so it is fixed: each counter on its own 64-byte line (a fixed 64, not the compiler's
// interference size, which may differ between the two builds), then the event-flag word with
// the count of threads about to sleep on it (so a wake can tell that nobody sleeps without
// entering the kernel, whichever side and mapping the sleepers use), then the ring's quanta.
struct QueueHeader {
    alignas(64) std::atomic<uint64_t> readCounter;   // written by the reader only
    alignas(64) std::atomic<uint64_t> writeCounter;  // written by the writer only
    alignas(64) std::atomic<uint32_t> eventFlagWord;
    std::atomic<uint32_t> eventFlagSleepers;
};
static_assert(std::atomic<uint64_t>::is_always_lock_free &&
                  sizeof(std::atomic<uint64_t>) == sizeof(uint64_t),
              "counters are shared with a peer and must be plain lock-free words");
static_assert(offsetof(QueueHeader, readCounter) == 0);
static_assert(offsetof(QueueHeader, writeCounter) == 64);
static_assert(offsetof(QueueHeader, eventFlagWord) == 128);
static_assert(offsetof(QueueHeader, eventFlagSleepers) == 132);
// The descriptor's event-flag part spans the word and its sleeper count.
inline constexpr int64_t kEventFlagPartBytes = 2 * sizeof(uint32_t);
static_assert(sizeof(QueueHeader) == 192);
inline constexpr size_t kQueueDataOffset = sizeof(QueueHeader);
// Quanta are copied with memcpy at kQueueDataOffset; no element may need more alignment.
inline constexpr size_t kMaxQuantumAlignment = 64;

// One part of a queue's region as a descriptor names it: byte offset and length in the file.
// The positions in a descriptor's list are fixed.
struct RegionPart {
    int64_t offset = 0;
    int64_t extent = 0;
};
enum RegionPartPosition : size_t {
    kReadCounterPart = 0,
    kWriteCounterPart = 1,
    kDataPart = 2,
    kEventFlagWordPart = 3,  // present only when the queue carries an event-flag word
};

// The storage of one queue: a memory file holding a QueueHeader and the ring, mapped into this
// process, with the ring's index logic over it. Either made here (the owner) or mapped from the
// parts a peer's descriptor lists (a client). Move-only; unmaps and closes on destruction.
class QueueRegion {
  public:
    QueueRegion() = default;
    QueueRegion(QueueRegion&& other) noexcept;
    QueueRegion& operator=(QueueRegion&& other) noexcept;
    QueueRegion(const QueueRegion&) = delete;
    QueueRegion& operator=(const QueueRegion&) = delete;
    ~QueueRegion();

    // A new region for `capacityInQuanta` quanta of `quantumSize` bytes. Invalid (isValid false)
    // for 0 quanta, a size beyond what a descriptor can describe, or when the system refuses.
    static QueueRegion create(size_t capacityInQuanta, size_t quantumSize, bool withEventFlagWord);

    // Maps the region a descriptor describes. `fd` is borrowed (duplicated here). Every part is
    // checked against the file before use; a descriptor that does not fit gives an invalid
    // region. `resetPointers` empties the ring.
    static QueueRegion attach(int fd, const std::vector<RegionPart>& parts, size_t quantumSize,
                              size_t quantumAlignment, bool resetPointers);

    bool isValid() const { return mBase != nullptr; }
    RingIndex& ring() { return mRing; }
    const RingIndex& ring() const { return mRing; }
    uint8_t* data() const { return mData; }
    // Null when the queue carries no event-flag word.
    std::atomic<uint32_t>* eventFlagWord() const { return mEventFlagWord; }
    int fd() const { return mFd; }
    const std::vector<RegionPart>& parts() const { return mParts; }

  private:
    void release();

    int mFd = -1;
    void* mBase = nullptr;
    size_t mMappedBytes = 0;
    uint8_t* mData = nullptr;
    std::atomic<uint32_t>* mEventFlagWord = nullptr;
    std::vector<RegionPart> mParts;
    RingIndex mRing;
};

}  // namespace android::fmq
