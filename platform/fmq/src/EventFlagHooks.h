#pragma once

// The event flag's seams for tests. Each runs at one exact point of a wait or a wake where a
// client sharing the word could act, so that a test acts there every time instead of racing a
// thread for it. Null outside tests, where each costs the load of a null pointer. Nothing but the
// event flag itself and tests includes this header.

#include <atomic>
#include <cstdint>

namespace android::hardware {

// Runs on a waiter after it has counted itself as a sleeper and before its last look at the word,
// the gap in which a waker that found nobody counted may set the bit.
using BeforeLastLookHook = void (*)(std::atomic<uint32_t>* word);
extern std::atomic<BeforeLastLookHook> gBeforeLastLookHook;

// Runs on a waker that has set `bitmask` in the word and is about to enter the kernel to wake
// the threads asleep on it: the gap in which a client that clears the bits takes them from a
// sleeper, which the wake then rouses for nothing.
using BeforeFutexWakeHook = void (*)(std::atomic<uint32_t>* word, uint32_t bitmask);
extern std::atomic<BeforeFutexWakeHook> gBeforeFutexWakeHook;

}  // namespace android::hardware
