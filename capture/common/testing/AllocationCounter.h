#pragma once

// Counts heap allocations made through operator new while a ScopedAllocationCount lives.
// Link AllocationCounter.cpp into the test binary (it replaces the global operator new).

#include <cstddef>

namespace capture_test {

class ScopedAllocationCount {
  public:
    ScopedAllocationCount();
    ~ScopedAllocationCount();
    size_t count() const;
};

}  // namespace capture_test
