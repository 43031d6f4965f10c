// The counters and the replaced operators share this one object file: a test that reads a count
// pulls the object, and with it the operators, out of the static library. The operators live in
// a file of their own so the compiler never pairs them with their callers.

#include <platform/testing/AllocationCounter.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<size_t> gAllocations{0};
// Constant-initialised, so reading it in operator new needs no thread-start-up code.
thread_local size_t tAllocations = 0;

void* countedAllocation(size_t size) noexcept {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    ++tAllocations;
    return std::malloc(size == 0 ? 1 : size);
}

}  // namespace

namespace platform::test {

size_t allocationCount() {
    return gAllocations.load(std::memory_order_relaxed);
}

size_t threadAllocationCount() {
    return tAllocations;
}

}  // namespace platform::test

// Every plain form is replaced, so that each allocation and its release meet in malloc/free
// (under AddressSanitizer too, whose own operators these take the place of).
void* operator new(size_t size) {
    if (void* p = countedAllocation(size)) return p;
    throw std::bad_alloc();
}
void* operator new[](size_t size) {
    if (void* p = countedAllocation(size)) return p;
    throw std::bad_alloc();
}
void* operator new(size_t size, const std::nothrow_t&) noexcept {
    return countedAllocation(size);
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
    return countedAllocation(size);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, size_t) noexcept {
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
