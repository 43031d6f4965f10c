#pragma once

namespace test {
// Heap allocations made by the calling thread so far. Stays 0 in sanitizer builds, which keep
// their own allocator.
long threadAllocationCount();
}  // namespace test
