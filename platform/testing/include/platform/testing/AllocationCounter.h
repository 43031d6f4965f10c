#pragma once

// Counts heap allocations made through the global operator new, so that a test can prove a path
// allocates nothing. Linking platform_test_support replaces the global operator new and delete
// of the whole test program (they take their memory from malloc and give it back with free);
// link it into test programs only.

#include <cstddef>

namespace platform::test {

// Allocations made in the whole process since it started.
size_t allocationCount();

// Allocations made on the calling thread since it started: lets a test look at one worker
// without counting what other threads allocate meanwhile.
size_t threadAllocationCount();

// Counts the allocations of the whole process made while it lives.
class ScopedAllocationCount {
  public:
    ScopedAllocationCount() : mStart(allocationCount()) {}
    size_t count() const { return allocationCount() - mStart; }

  private:
    const size_t mStart;
};

}  // namespace platform::test
