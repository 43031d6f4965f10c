/*
 * Converts a relative timeout to an absolute CLOCK_MONOTONIC deadline, and a deadline back to
 * nanoseconds left.
 */
#include <fmq/Deadline.h>

namespace android::fmq {

namespace {
constexpr int64_t kNanosPerSecond = 1'000'000'000;
}

timespec deadlineAfterNanos(int64_t nanos) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Splitting nanos keeps the sum under two seconds: tv_nsec 900000000 plus 1500000000 gives
    // 1400000000, carried as one extra second and 400000000.
    const int64_t sumNanos = now.tv_nsec + nanos % kNanosPerSecond;
    timespec deadline{};
    deadline.tv_sec = now.tv_sec + static_cast<time_t>(nanos / kNanosPerSecond) +
                      static_cast<time_t>(sumNanos / kNanosPerSecond);
    deadline.tv_nsec = static_cast<long>(sumNanos % kNanosPerSecond);
    return deadline;
}

int64_t nanosUntil(const timespec& deadline) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Negative once the deadline has passed.
    return (static_cast<int64_t>(deadline.tv_sec) - now.tv_sec) * kNanosPerSecond +
           (deadline.tv_nsec - now.tv_nsec);
}

}  // namespace android::fmq
