#include <fmq/Deadline.h>
#include <fmq/EventFlag.h>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <ctime>
#include <map>
#include <mutex>
#include <new>

#include "EventFlagHooks.h"
#include "SleeperRegistry.h"

namespace android::hardware {

namespace {

static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t) &&
                  std::atomic<uint32_t>::is_always_lock_free,
              "the futex works on the word itself");

// The word may be mapped at another address by a client, so the futex must be the shared kind
// (no FUTEX_PRIVATE_FLAG): the kernel then keys it on the page, not on this address space.
long futexWaitBitset(std::atomic<uint32_t>* word, uint32_t expected, const timespec* deadline,
                     uint32_t bitmask) {
    return syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), FUTEX_WAIT_BITSET, expected,
                   deadline, nullptr, bitmask);
}

long futexWakeBitset(std::atomic<uint32_t>* word, uint32_t bitmask) {
    return syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), FUTEX_WAKE_BITSET, INT_MAX,
                   nullptr, nullptr, bitmask);
}

// The clock is read once per this many looks at the word, to keep the spin cheap.
constexpr unsigned kLooksPerClockRead = 8;

int64_t monotonicNanos() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// Tells the core that this is a spin-wait, so it yields to its hyper-thread sibling and does not
// speculate past the loop.
inline void relaxCpu() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield" ::: "memory");
#endif
}

// A process-local sleeper count and the number of EventFlags that use it.
struct LocalSleepers {
    std::atomic<uint32_t> count{0};
    unsigned users = 0;
};

struct SleeperRegistry {
    std::mutex mutex;
    std::map<const std::atomic<uint32_t>*, std::atomic<uint32_t>*> sleepersByWord;
    // A node-based map: a count stays at its address while other words come and go.
    std::map<const std::atomic<uint32_t>*, LocalSleepers> localByWord;
};

// Never destroyed: a queue still open when the process exits (an effect instance closed by the
// exit handlers, a static holding a queue) unregisters its word after every static of this
// library is gone, so the registry must outlive them all.
SleeperRegistry& sleeperRegistry() {
    static SleeperRegistry* const registry = new SleeperRegistry;
    return *registry;
}

// Counts the caller as a sleeper on the word, in this process's own count and in the shared one
// (when the word has it), for as long as it may be in the futex wait.
class SleeperCount {
  public:
    SleeperCount(std::atomic<uint32_t>* local, std::atomic<uint32_t>* shared)
        : mLocal(local), mShared(shared) {
        mLocal->fetch_add(1, std::memory_order_seq_cst);
        if (mShared != nullptr) mShared->fetch_add(1, std::memory_order_seq_cst);
    }
    ~SleeperCount() {
        // A client may have overwritten the shared count meanwhile; wrapping it below zero only
        // makes later wakes enter the kernel.
        if (mShared != nullptr) mShared->fetch_sub(1, std::memory_order_seq_cst);
        mLocal->fetch_sub(1, std::memory_order_seq_cst);
    }
    SleeperCount(const SleeperCount&) = delete;
    SleeperCount& operator=(const SleeperCount&) = delete;

  private:
    std::atomic<uint32_t>* const mLocal;
    std::atomic<uint32_t>* const mShared;
};

}  // namespace

void registerSleeperCount(const std::atomic<uint32_t>* word, std::atomic<uint32_t>* sleepers) {
    SleeperRegistry& registry = sleeperRegistry();
    std::lock_guard lock(registry.mutex);
    registry.sleepersByWord[word] = sleepers;
}

void unregisterSleeperCount(const std::atomic<uint32_t>* word) {
    SleeperRegistry& registry = sleeperRegistry();
    std::lock_guard lock(registry.mutex);
    registry.sleepersByWord.erase(word);
}

std::atomic<uint32_t>* findSleeperCount(const std::atomic<uint32_t>* word) {
    SleeperRegistry& registry = sleeperRegistry();
    std::lock_guard lock(registry.mutex);
    const auto it = registry.sleepersByWord.find(word);
    return it == registry.sleepersByWord.end() ? nullptr : it->second;
}

std::atomic<BeforeLastLookHook> gBeforeLastLookHook{nullptr};
std::atomic<BeforeFutexWakeHook> gBeforeFutexWakeHook{nullptr};

std::atomic<uint32_t>* acquireLocalSleeperCount(const std::atomic<uint32_t>* word) {
    SleeperRegistry& registry = sleeperRegistry();
    std::lock_guard lock(registry.mutex);
    try {
        LocalSleepers& local = registry.localByWord.try_emplace(word).first->second;
        ++local.users;
        return &local.count;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void releaseLocalSleeperCount(const std::atomic<uint32_t>* word) {
    SleeperRegistry& registry = sleeperRegistry();
    std::lock_guard lock(registry.mutex);
    const auto it = registry.localByWord.find(word);
    if (it != registry.localByWord.end() && --it->second.users == 0) {
        registry.localByWord.erase(it);
    }
}

status_t EventFlag::createEventFlag(std::atomic<uint32_t>* word, EventFlag** flag) {
    if (word == nullptr || flag == nullptr) return BAD_VALUE;
    *flag = nullptr;
    std::atomic<uint32_t>* const localSleepers = acquireLocalSleeperCount(word);
    if (localSleepers == nullptr) return NO_MEMORY;
    *flag = new (std::nothrow) EventFlag(word, findSleeperCount(word), localSleepers);
    if (*flag == nullptr) {
        releaseLocalSleeperCount(word);
        return NO_MEMORY;
    }
    return OK;
}

status_t EventFlag::deleteEventFlag(EventFlag** flag) {
    if (flag == nullptr || *flag == nullptr) return BAD_VALUE;
    releaseLocalSleeperCount((*flag)->mWord);
    delete *flag;
    *flag = nullptr;
    return OK;
}

uint32_t EventFlag::consumeBits(uint32_t bitmask) {
    // A look first: clearing bits that are not set would still take the line from the waker.
    if ((mWord->load(std::memory_order_relaxed) & bitmask) == 0) return 0;
    // One read-modify-write whatever else the waker sets meanwhile. Acquire pairs with the
    // release of wake(), so what the waker wrote before setting the bit is visible to the thread
    // that takes it. Bits another waiter took in between read as clear.
    return mWord->fetch_and(~bitmask, std::memory_order_acquire) & bitmask;
}

uint32_t EventFlag::spinForBits(uint32_t bitmask, int64_t start, int64_t spinNanos) {
    for (unsigned looks = 1;; ++looks) {
        if (const uint32_t taken = consumeBits(bitmask); taken != 0) return taken;
        relaxCpu();
        if (looks % kLooksPerClockRead == 0 && monotonicNanos() - start >= spinNanos) return 0;
    }
}

void EventFlag::learnSpin(bool spinPays) {
    // Plain load and store: two waiters racing here lose one update of a guess, which is cheaper
    // than a locked operation on every wait.
    const int64_t spinNanos = mSpinNanos.load(std::memory_order_relaxed);
    mSpinNanos.store(
        spinPays ? std::min(spinNanos * 2, kMaxSpinNanos) : std::max(spinNanos / 2, kMinSpinNanos),
        std::memory_order_relaxed);
}

status_t EventFlag::wait(uint32_t bitmask, uint32_t* efState, int64_t timeoutNanoSeconds,
                         bool retry) {
    if (bitmask == 0 || efState == nullptr || timeoutNanoSeconds < 0) return BAD_VALUE;
    *efState = 0;
    // A busy stream finds its bit set: no clock, no spin.
    if (const uint32_t taken = consumeBits(bitmask); taken != 0) {
        *efState = taken;
        return OK;
    }
    timespec deadline{};
    const timespec* deadlinePtr = nullptr;
    if (timeoutNanoSeconds > 0) {
        deadline = fmq::deadlineAfterNanos(timeoutNanoSeconds);
        deadlinePtr = &deadline;
    }
    // The other side of a hand-over is often running and about to set the bit: watch for it
    // briefly before paying for a sleep and a wake in the kernel. Not when our last wake had to
    // rouse it from the futex: it is then still on its way to a CPU (on a shared core it cannot
    // even start before we stop), and watching only burns the CPU it needs.
    if (!mPeerAsleepAtLastWake.load(std::memory_order_relaxed)) {
        int64_t spinNanos = mSpinNanos.load(std::memory_order_relaxed);
        if (timeoutNanoSeconds > 0) spinNanos = std::min(spinNanos, timeoutNanoSeconds);
        const uint32_t taken = spinForBits(bitmask, monotonicNanos(), spinNanos);
        // Judged by the watch alone: a sleep that ended soon after says nothing of a longer
        // watch, since on a loaded or shared core it mostly means the watch held off the thread
        // that was to set the bit.
        learnSpin(taken != 0);
        if (taken != 0) {
            *efState = taken;
            return OK;
        }
    }
    return sleepForBits(bitmask, efState, deadlinePtr, retry);
}

status_t EventFlag::sleepForBits(uint32_t bitmask, uint32_t* efState, const timespec* deadline,
                                 bool retry) {
    for (;;) {
        if (const uint32_t taken = consumeBits(bitmask); taken != 0) {
            *efState = taken;
            return OK;
        }
        long result;
        int waitError = 0;
        {
            // Counted before the last look at the word, and both in one total order with the
            // waker's bit and its look at the count: either the waker sees this sleeper, or
            // this look sees the waker's bit.
            const SleeperCount counted(mLocalSleepers, mSleepers);
            if (const BeforeLastLookHook hook = gBeforeLastLookHook.load(std::memory_order_relaxed);
                hook != nullptr) {
                hook(mWord);
            }
            // The kernel sleeps only while the word still holds `seen`; a wake that sets a bit
            // between this look and the sleep changes the word and so is never missed.
            const uint32_t seen = mWord->load(std::memory_order_seq_cst);
            if ((seen & bitmask) != 0) continue;
            result = futexWaitBitset(mWord, seen, deadline, bitmask);
            waitError = errno;
        }
        if (result == 0) {
            if (const uint32_t taken = consumeBits(bitmask); taken != 0) {
                *efState = taken;
                return OK;
            }
            // Woken, but another waiter took the bits first.
            if (!retry) return -EINTR;
            continue;
        }
        switch (waitError) {
            case EAGAIN:  // the word changed before we slept: look again
                continue;
            case EINTR:
                if (!retry) return -EINTR;
                continue;
            case ETIMEDOUT:
                // A wake that raced the deadline still counts.
                if (const uint32_t taken = consumeBits(bitmask); taken != 0) {
                    *efState = taken;
                    return OK;
                }
                return TIMED_OUT;
            default:
                return -waitError;
        }
    }
}

status_t EventFlag::wake(uint32_t bitmask) {
    if (bitmask == 0) return BAD_VALUE;
    // Publishes what the caller wrote before the wake (queue contents, state); sequentially
    // consistent so that it and the looks at the sleeper counts below order against a waiter's
    // counts and its look at the word.
    const uint32_t before = mWord->fetch_or(bitmask, std::memory_order_seq_cst);
    // The word and the shared count are a client's to write: one that set a bit and died before
    // its futex wake, or wrote 0 over the count, would make the skips below leave our own
    // sleeper asleep for ever. Only this process's count may rule our own threads out.
    if (mLocalSleepers->load(std::memory_order_seq_cst) == 0) {
        if (mSleepers != nullptr) {
            // Any sleeper is a client's, and it counts itself here. Nobody counted as about to
            // sleep: any later waiter will see the bit before it sleeps.
            if (mSleepers->load(std::memory_order_seq_cst) == 0) {
                notePeerAsleep(false);
                return OK;
            }
        } else if ((before & bitmask) == bitmask) {
            // A word without a count. A waiter sleeps only while all its bits are clear, and the
            // wake that set a bit woke every sleeper on it; so when every bit was already set,
            // no one following these rules can be asleep waiting for them.
            return OK;
        }
    }
    if (const BeforeFutexWakeHook hook = gBeforeFutexWakeHook.load(std::memory_order_relaxed);
        hook != nullptr) {
        hook(mWord, bitmask);
    }
    const long woken = futexWakeBitset(mWord, bitmask);
    if (woken < 0) return -errno;
    notePeerAsleep(woken > 0);
    return OK;
}

void EventFlag::notePeerAsleep(bool asleep) {
    // Written only on a change, so a steady stream leaves the line alone.
    if (mPeerAsleepAtLastWake.load(std::memory_order_relaxed) != asleep) {
        mPeerAsleepAtLastWake.store(asleep, std::memory_order_relaxed);
    }
}

}  // namespace android::hardware
