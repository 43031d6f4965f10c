#pragma once

// Counts what a capture processor allocates on its processing path.

#include <gtest/gtest.h>
#include <platform/testing/AllocationCounter.h>
#include <system/audio.h>

#include <cstddef>
#include <memory>
#include <vector>

namespace capture_test {

// Allocations made by `passes` float buffers through `processor.process`, taken from `buffers`
// in turn.
template <typename Processor>
size_t allocationsWhileProcessing(Processor& processor,
                                  const std::vector<std::vector<float>*>& buffers, int passes) {
    platform::test::ScopedAllocationCount counter;
    for (int pass = 0; pass < passes; ++pass) {
        auto& buffer = *buffers[pass % buffers.size()];
        processor.process(buffer.data(), buffer.size() * sizeof(float), AUDIO_FORMAT_PCM_FLOAT);
    }
    return counter.count();
}

// A zero count above means nothing only if the counter sees allocations at all.
inline void expectCounterSeesAllocations() {
    platform::test::ScopedAllocationCount counter;
    auto probe = std::make_unique<int>(1);
    EXPECT_EQ(counter.count(), 1u);
}

}  // namespace capture_test
