#pragma once

#include <aidl/android/hardware/common/fmq/GrantorDescriptor.h>
#include <aidl/android/hardware/common/fmq/MQDescriptor.h>
#include <aidl/android/hardware/common/fmq/SynchronizedReadWrite.h>
#include <fcntl.h>
#include <fmq/Deadline.h>
#include <fmq/EventFlag.h>
#include <fmq/QueueRegion.h>

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <type_traits>
#include <utility>
#include <vector>

namespace android {

// Notification bits of the blocking calls' short forms on a queue's event-flag word: a writer
// that finds no room waits for kFmqNotFull and sets kFmqNotEmpty after writing; a reader that
// finds too little waits for kFmqNotEmpty and sets kFmqNotFull after reading.
inline constexpr uint32_t kFmqNotFull = 0x1;
inline constexpr uint32_t kFmqNotEmpty = 0x2;

namespace fmq {

template <typename Descriptor>
std::vector<RegionPart> partsOf(const Descriptor& desc) {
    std::vector<RegionPart> parts;
    parts.reserve(desc.grantors.size());
    for (const auto& grantor : desc.grantors) parts.push_back({grantor.offset, grantor.extent});
    return parts;
}

// The one memory file a queue's parts live in; -1 when the descriptor has none or places a
// part in another file.
template <typename Descriptor>
int fdOf(const Descriptor& desc) {
    for (const auto& grantor : desc.grantors) {
        if (grantor.fdIndex != 0) return -1;
    }
    return desc.handle.fds.empty() ? -1 : desc.handle.fds[0].get();
}

}  // namespace fmq

// A fast message queue of T: one writer and one reader move whole elements through a ring in
// shared memory without locks or system calls; a peer that is handed the queue's descriptor maps
// the same ring (and the same event-flag word) and becomes the other side.
//
// Threads: at any time one thread writes and one thread reads (either may be in the owner or in
// a client built from the descriptor). Set-up calls (constructors, dupeDesc) are not for the
// audio path; read, write and the available* queries are; the blocking calls add only the futex
// wait and wake. Nothing allocates after construction.
template <typename T, typename Flavor>
class AidlMessageQueue {
    static_assert(
        std::is_same_v<Flavor, aidl::android::hardware::common::fmq::SynchronizedReadWrite>,
        "only the synchronized read-write flavour exists here");
    static_assert(std::is_trivially_copyable_v<T>, "elements cross the ring as bytes");
    static_assert(alignof(T) <= fmq::kMaxQuantumAlignment);

  public:
    using Descriptor = aidl::android::hardware::common::fmq::MQDescriptor<T, Flavor>;

    // A new ring for `numElementsInQueue` elements, with an event-flag word when asked.
    // Invalid for 0 elements or when the memory cannot be made.
    explicit AidlMessageQueue(size_t numElementsInQueue, bool configureEventFlagWord = false)
        : mRegion(fmq::QueueRegion::create(numElementsInQueue, sizeof(T), configureEventFlagWord)) {
        makeEventFlag();
    }

    // Attaches to the ring a descriptor describes (this becomes the peer of the queue that made
    // it). Invalid when the descriptor does not describe a ring of T. `resetPointers` empties it.
    explicit AidlMessageQueue(const Descriptor& desc, bool resetPointers = true)
        : mRegion(desc.quantum == static_cast<int32_t>(sizeof(T))
                      ? fmq::QueueRegion::attach(fmq::fdOf(desc), fmq::partsOf(desc), sizeof(T),
                                                 alignof(T), resetPointers)
                      : fmq::QueueRegion{}) {
        makeEventFlag();
    }

    ~AidlMessageQueue() {
        if (mEventFlag != nullptr) hardware::EventFlag::deleteEventFlag(&mEventFlag);
    }

    AidlMessageQueue(const AidlMessageQueue&) = delete;
    AidlMessageQueue& operator=(const AidlMessageQueue&) = delete;

    bool isValid() const { return mRegion.isValid(); }

    // A descriptor for a peer, holding a duplicate of the memory file. An invalid queue, or a
    // failed duplication, gives a descriptor without parts that no peer can attach to.
    Descriptor dupeDesc() const {
        Descriptor desc;
        if (!isValid()) return desc;
        ndk::ScopedFileDescriptor fd(fcntl(mRegion.fd(), F_DUPFD_CLOEXEC, 0));
        if (fd.get() < 0) return desc;
        for (const fmq::RegionPart& part : mRegion.parts()) {
            aidl::android::hardware::common::fmq::GrantorDescriptor grantor;
            grantor.fdIndex = 0;
            grantor.offset = static_cast<int32_t>(part.offset);
            grantor.extent = part.extent;
            desc.grantors.push_back(grantor);
        }
        desc.handle.fds.push_back(std::move(fd));
        desc.quantum = static_cast<int32_t>(sizeof(T));
        desc.flags = 0;
        return desc;
    }

    // Elements that can be read now / written now; 0 for an invalid queue. Any thread.
    size_t availableToRead() const { return isValid() ? mRegion.ring().availableToRead() : 0; }
    size_t availableToWrite() const { return isValid() ? mRegion.ring().availableToWrite() : 0; }
    size_t getQuantumCount() const { return mRegion.ring().capacityInQuanta(); }
    size_t getQuantumSize() const { return sizeof(T); }

    // Reader thread. Reads `count` elements if that many are there, else nothing; false then
    // (and for count 0). Audio path: no allocation, no lock, no system call.
    bool read(T* data, size_t count = 1) {
        return isValid() && data != nullptr &&
               mRegion.ring().read(mRegion.data(), sizeof(T), data, count);
    }

    // Writer thread. Writes `count` elements if there is room for all, else nothing; false then
    // (and for count 0). Audio path: no allocation, no lock, no system call.
    bool write(const T* data, size_t count = 1) {
        return isValid() && data != nullptr &&
               mRegion.ring().write(mRegion.data(), sizeof(T), data, count);
    }

    // Writer thread. Writes `count` elements, waiting on `evFlag` (the queue's own when null) for
    // the `readNotification` bits while there is no room, and sets `writeNotification` after
    // writing. timeOutNanos 0 waits without limit. False on time-out, when there is no event
    // flag, when count exceeds the ring, or when the wait fails; nothing is written then.
    // readNotification 0 makes a single attempt. Audio path: no allocation, no lock, no system
    // call but the futex wait and wake.
    bool writeBlocking(const T* data, size_t count, uint32_t readNotification,
                       uint32_t writeNotification, int64_t timeOutNanos = 0,
                       hardware::EventFlag* evFlag = nullptr) {
        return blocking([&] { return write(data, count); }, count, readNotification,
                        writeNotification, timeOutNanos, evFlag);
    }
    // The short form: waits for kFmqNotFull on the queue's own event flag, sets kFmqNotEmpty.
    bool writeBlocking(const T* data, size_t count, int64_t timeOutNanos = 0) {
        return writeBlocking(data, count, kFmqNotFull, kFmqNotEmpty, timeOutNanos);
    }

    // Reader thread. Reads `count` elements, waiting for the `writeNotification` bits while too
    // few are there, and sets `readNotification` after reading. Otherwise as writeBlocking.
    bool readBlocking(T* data, size_t count, uint32_t readNotification, uint32_t writeNotification,
                      int64_t timeOutNanos = 0, hardware::EventFlag* evFlag = nullptr) {
        return blocking([&] { return read(data, count); }, count, writeNotification,
                        readNotification, timeOutNanos, evFlag);
    }
    // The short form: waits for kFmqNotEmpty on the queue's own event flag, sets kFmqNotFull.
    bool readBlocking(T* data, size_t count, int64_t timeOutNanos = 0) {
        return readBlocking(data, count, kFmqNotFull, kFmqNotEmpty, timeOutNanos);
    }

    // The event-flag word in the shared memory; null when the queue was made without one.
    std::atomic<uint32_t>* getEventFlagWord() const { return mRegion.eventFlagWord(); }

  private:
    void makeEventFlag() {
        if (mRegion.eventFlagWord() != nullptr) {
            hardware::EventFlag::createEventFlag(mRegion.eventFlagWord(), &mEventFlag);
        }
    }

    // Tries `transfer`, and while it cannot complete sleeps on `waitBits` until the deadline;
    // after a transfer sets `doneBits` so the other side looks again.
    template <typename Transfer>
    bool blocking(Transfer transfer, size_t count, uint32_t waitBits, uint32_t doneBits,
                  int64_t timeOutNanos, hardware::EventFlag* evFlag) {
        hardware::EventFlag* flag = evFlag != nullptr ? evFlag : mEventFlag;
        if (!isValid() || flag == nullptr || count == 0 || count > getQuantumCount() ||
            timeOutNanos < 0) {
            return false;
        }
        const bool timed = timeOutNanos > 0;
        const timespec deadline = timed ? fmq::deadlineAfterNanos(timeOutNanos) : timespec{};
        for (;;) {
            if (transfer()) {
                if (doneBits != 0) flag->wake(doneBits);
                return true;
            }
            if (waitBits == 0) return false;
            int64_t waitNanos = 0;
            if (timed) {
                waitNanos = fmq::nanosUntil(deadline);
                if (waitNanos <= 0) return false;
            }
            uint32_t efState = 0;
            const status_t status = flag->wait(waitBits, &efState, waitNanos, /*retry=*/true);
            if (status == TIMED_OUT) {
                // The other side may have moved in the last instant; one more look is free.
                if (transfer()) {
                    if (doneBits != 0) flag->wake(doneBits);
                    return true;
                }
                return false;
            }
            if (status != OK && status != -EINTR) return false;
        }
    }

    fmq::QueueRegion mRegion;
    hardware::EventFlag* mEventFlag = nullptr;  // on the queue's own word; owned
};

}  // namespace android
