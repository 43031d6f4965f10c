/*
 * Replaces the global operator new and delete so every allocation goes through one counting
 * function; ScopedAllocationCount zeroes the count and turns counting on for its lifetime.
 */
#include "AllocationCounter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<bool> gCounting = false;
std::atomic<size_t> gAllocations = 0;

void* allocate(size_t size) {
    // The relaxed load only gates counting; while it is on, each allocation on any thread adds
    // one.
    if (gCounting.load(std::memory_order_relaxed)) gAllocations.fetch_add(1);
    // A zero-size request asks malloc for one byte, so a null result always means failure.
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
}  // namespace

void* operator new(size_t size) {
    return allocate(size);
}
void* operator new[](size_t size) {
    return allocate(size);
}
// The nothrow forms reuse allocate, so they are counted too, and turn bad_alloc into nullptr.
void* operator new(size_t size, const std::nothrow_t&) noexcept {
    try {
        return allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
    try {
        return allocate(size);
    } catch (...) {
        return nullptr;
    }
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

namespace capture_test {

ScopedAllocationCount::ScopedAllocationCount() {
    // Nested scopes share these globals: an inner scope zeroes the outer's count, and its
    // destructor stops counting for both.
    gAllocations = 0;
    gCounting = true;
}
ScopedAllocationCount::~ScopedAllocationCount() {
    gCounting = false;
}
size_t ScopedAllocationCount::count() const {
    return gAllocations.load();
}

}  // namespace capture_test
