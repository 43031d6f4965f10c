#pragma once

#include <atomic>
#include <cstdint>

#include "EventFlagHooks.h"

namespace android::hardware {

// Tests only. Through gBeforeFutexWakeHook, the bits of the next wakes on one word are cleared
// again between their setting and the kernel's wake, as a client clearing them at the worst moment
// would, so that a thread asleep on the word is woken and finds nothing, every time. Only wakes
// that enter the kernel are taken, and only a thread asleep in the kernel is sure to miss the
// bits: a test arms it while the thread it aims at is asleep on the word. One at a time.
class StolenWakes {
  public:
    StolenWakes() { gBeforeFutexWakeHook.store(&takeBack); }
    ~StolenWakes() {
        gBeforeFutexWakeHook.store(nullptr);
        sLeft.store(0);
        sWord.store(nullptr);
    }
    StolenWakes(const StolenWakes&) = delete;
    StolenWakes& operator=(const StolenWakes&) = delete;

    // The next `count` wakes on `word` (this process's mapping of it, the waker's) lose their bits.
    void arm(const std::atomic<uint32_t>* word, int count) {
        sTaken.store(0);
        sWord.store(word);
        sLeft.store(count);
    }
    // How many wakes lost their bits since arm().
    int taken() const { return sTaken.load(); }

  private:
    static void takeBack(std::atomic<uint32_t>* word, uint32_t bitmask) {
        if (word != sWord.load()) return;
        int left = sLeft.load();
        while (left > 0 && !sLeft.compare_exchange_weak(left, left - 1)) {
        }
        if (left <= 0) return;
        word->fetch_and(~bitmask);
        sTaken.fetch_add(1);
    }

    static inline std::atomic<const std::atomic<uint32_t>*> sWord{nullptr};
    static inline std::atomic<int> sLeft{0};
    static inline std::atomic<int> sTaken{0};
};

}  // namespace android::hardware
