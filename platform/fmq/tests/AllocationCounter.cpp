// Counts every allocation in the process, so a test can prove a path allocates nothing. In a
// file of its own so the compiler never sees the replaced operators next to their callers.

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<size_t> gAllocationCount{0};
}

namespace fmq_test {
size_t allocationCount() {
    return gAllocationCount.load(std::memory_order_relaxed);
}
}  // namespace fmq_test

void* operator new(size_t size) {
    gAllocationCount.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void* operator new(size_t size, const std::nothrow_t&) noexcept {
    gAllocationCount.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size == 0 ? 1 : size);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete(void* p, size_t) noexcept {
    std::free(p);
}
