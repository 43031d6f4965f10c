#pragma once

#include <utils/Errors.h>

#include <atomic>
#include <cstdint>
#include <ctime>

namespace android::hardware {

// A set of 32 flag bits in one word, on which threads sleep until one of the bits they ask for
// is set. The word may live in memory shared with a client (a queue's event-flag word): every
// EventFlag made on the same word, in this process or in a peer's mapping of it, sees the others'
// wakes. A set bit stays set until a wait returns it, so a wake that comes before the wait is
// never lost.
//
// A client can write anything into that shared memory, so a wake never trusts it to skip the
// kernel while one of this process's own threads may sleep on the word: that it tells from a
// count of its own (one per address in this process, shared by the flags made on it). The shared
// count beside a queue's word lets it skip the kernel for a client that does not sleep.
//
// One EventFlag may be used by several threads at once; it does not own the word, which must
// outlive it.
class EventFlag {
  public:
    // Makes a flag on `word`. BAD_VALUE when either pointer is null; NO_MEMORY when the
    // object cannot be made. Allocates: call at set-up, not on the audio path.
    static status_t createEventFlag(std::atomic<uint32_t>* word, EventFlag** flag);

    // Deletes *flag and sets it to null. BAD_VALUE when flag or *flag is null.
    static status_t deleteEventFlag(EventFlag** flag);

    // Sleeps until at least one bit of `bitmask` is set, then clears the set bits of `bitmask`
    // in one atomic step and reports them in *efState. timeoutNanoSeconds 0 waits without
    // limit. A wake-up that brings none of the bits (a signal, or another waiter took them)
    // returns -EINTR unless `retry` is set, in which case the wait goes on until its deadline.
    // Returns OK, BAD_VALUE (zero mask, null efState, negative timeout), TIMED_OUT or -errno.
    // A wait watches the word for at most a few microseconds before it sleeps, so a hand-over
    // between running threads stays out of the kernel; past that it sleeps in the futex. It
    // does not watch when this flag's last wake had to rouse the other side from its sleep (that
    // side is not running yet). How long it watches follows how recent watches fared: watches
    // that end in a sleep anyway shorten it to a fraction of a microsecond, so an idle side or a
    // loaded machine spins next to nothing.
    // Audio path: no allocation, no lock, no system call but the futex wait.
    status_t wait(uint32_t bitmask, uint32_t* efState, int64_t timeoutNanoSeconds = 0,
                  bool retry = false);

    // Sets the bits of `bitmask` and wakes the threads waiting for any of them. BAD_VALUE for a
    // zero mask. Audio path: no allocation, no lock; enters the kernel whenever a thread of this
    // process may be asleep on the word, else on a queue's word only when a client counts itself
    // as asleep on it, and on any other word only when it sets a bit that was clear.
    status_t wake(uint32_t bitmask);

    EventFlag(const EventFlag&) = delete;
    EventFlag& operator=(const EventFlag&) = delete;

  private:
    EventFlag(std::atomic<uint32_t>* word, std::atomic<uint32_t>* sleepers,
              std::atomic<uint32_t>* localSleepers)
        : mWord(word), mSleepers(sleepers), mLocalSleepers(localSleepers) {}
    ~EventFlag() = default;

    // Takes the set bits of `bitmask` out of the word; 0 when none was set.
    uint32_t consumeBits(uint32_t bitmask);
    // Watches the word from `start` (monotonic ns) for up to `spinNanos` and takes the set bits
    // of `bitmask`; 0 when none came in time.
    uint32_t spinForBits(uint32_t bitmask, int64_t start, int64_t spinNanos);
    // The futex part of wait(), until `deadline` (null: no limit).
    status_t sleepForBits(uint32_t bitmask, uint32_t* efState, const timespec* deadline,
                          bool retry);
    // Lengthens the watch after a wait that a longer watch would have served, else shortens it.
    void learnSpin(bool spinPays);
    // Records whether a wake that entered the kernel found the other side asleep.
    void notePeerAsleep(bool asleep);

    // The longest watch: a hand-over between two running threads takes well under it. The
    // shortest still catches a bit that is already on its way from another core.
    static constexpr int64_t kMaxSpinNanos = 4'000;
    static constexpr int64_t kMinSpinNanos = 250;

    std::atomic<uint32_t>* const mWord;
    // The shared count of threads about to sleep on the word, when the word is a queue's;
    // null for any other word.
    std::atomic<uint32_t>* const mSleepers;
    // This process's count of its threads about to sleep on the word; never null. No client can
    // write it.
    std::atomic<uint32_t>* const mLocalSleepers;
    // How long the next wait watches the word before it sleeps; this object's own guess.
    std::atomic<int64_t> mSpinNanos{kMaxSpinNanos};
    // Whether this flag's last wake had to rouse a sleeper, which is then not running yet.
    std::atomic<bool> mPeerAsleepAtLastWake{false};
};

}  // namespace android::hardware
