#pragma once

#include <cstdint>
#include <ctime>

namespace android::fmq {

// Absolute CLOCK_MONOTONIC deadlines, as the futex takes them, so that a wait woken early goes
// on against the same end time.
timespec deadlineAfterNanos(int64_t nanos);
// Nanoseconds left until `deadline`; 0 or less once it has passed.
int64_t nanosUntil(const timespec& deadline);

}  // namespace android::fmq
