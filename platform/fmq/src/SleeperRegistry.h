#pragma once

#include <atomic>
#include <cstdint>

namespace android::hardware {

// Queues keep, beside their event-flag word, a shared count of the threads about to sleep on it.
// A queue registers each mapping of its word here; an EventFlag made on a registered word uses
// the count to skip the futex wake when nobody sleeps. A word that is not registered has no
// count, and every wake that sets a new bit on it enters the kernel. Set-up calls only: they
// lock and allocate.
void registerSleeperCount(const std::atomic<uint32_t>* word, std::atomic<uint32_t>* sleepers);
void unregisterSleeperCount(const std::atomic<uint32_t>* word);
std::atomic<uint32_t>* findSleeperCount(const std::atomic<uint32_t>* word);

// This process's own count of its threads about to sleep on the word at `word`, one for every
// EventFlag made on that address here. A client can write anything into the shared word and the
// count beside it; this count it cannot reach, so a wake trusts only this one to tell that none
// of our own threads sleeps. Each acquire is paired with a release; null when the count cannot
// be made. Set-up calls only: they lock and allocate.
std::atomic<uint32_t>* acquireLocalSleeperCount(const std::atomic<uint32_t>* word);
void releaseLocalSleeperCount(const std::atomic<uint32_t>* word);

}  // namespace android::hardware
