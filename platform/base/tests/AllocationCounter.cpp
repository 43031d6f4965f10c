/*
 * Counts the calling thread's heap allocations: the replaced global operator new bumps a
 * thread_local counter before calling malloc, and every delete form only frees. Sanitizer builds
 * leave the operators alone, so their count stays 0.
 */
#include "AllocationCounter.h"

#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ALLOCATION_COUNTER_ENABLED 0
#else
#define ALLOCATION_COUNTER_ENABLED 1
#endif

namespace {
thread_local long tAllocations = 0;
}

namespace test {
long threadAllocationCount() {
    return tAllocations;
}
}  // namespace test

#if ALLOCATION_COUNTER_ENABLED
void* operator new(size_t size) {
    ++tAllocations;
    // A zero-byte request asks malloc for one byte, so it still gets a usable pointer rather than
    // one that may be null.
    if (void* p = malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void* operator new[](size_t size) {
    return operator new(size);
}
void operator delete(void* p) noexcept {
    free(p);
}
void operator delete[](void* p) noexcept {
    free(p);
}
void operator delete(void* p, size_t) noexcept {
    free(p);
}
void operator delete[](void* p, size_t) noexcept {
    free(p);
}
#endif
