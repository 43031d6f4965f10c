// Monotonic time in nanoseconds and unit helpers.
#pragma once

#include <stdint.h>
#include <time.h>

typedef int64_t nsecs_t;

enum { SYSTEM_TIME_REALTIME = 0, SYSTEM_TIME_MONOTONIC = 1, SYSTEM_TIME_BOOTTIME = 2 };

static inline nsecs_t systemTime(int clock = SYSTEM_TIME_MONOTONIC) {
    // The array order follows the SYSTEM_TIME_* values 0, 1, 2, so the enum indexes it directly.
    const clockid_t ids[] = {CLOCK_REALTIME, CLOCK_MONOTONIC, CLOCK_BOOTTIME};
    struct timespec t = {};
    // Any other value reads the monotonic clock: systemTime(7) equals systemTime().
    clock_gettime(ids[clock >= 0 && clock <= 2 ? clock : 1], &t);
    // Example: 3 s and 250 ns give 3000000250.
    return static_cast<nsecs_t>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

static constexpr inline nsecs_t seconds_to_nanoseconds(nsecs_t s) {
    return s * 1000000000LL;
}
static constexpr inline nsecs_t milliseconds_to_nanoseconds(nsecs_t ms) {
    return ms * 1000000LL;
}
static constexpr inline nsecs_t microseconds_to_nanoseconds(nsecs_t us) {
    return us * 1000LL;
}
static constexpr inline nsecs_t nanoseconds_to_microseconds(nsecs_t ns) {
    // Division truncates toward zero: 1999 ns gives 1 us, and -1999 ns gives -1 us.
    return ns / 1000LL;
}
static constexpr inline nsecs_t nanoseconds_to_milliseconds(nsecs_t ns) {
    // Likewise, ns2ms(1999999) is 1, not 2.
    return ns / 1000000LL;
}
#define s2ns(v) seconds_to_nanoseconds(v)
#define ms2ns(v) milliseconds_to_nanoseconds(v)
#define us2ns(v) microseconds_to_nanoseconds(v)
#define ns2us(v) nanoseconds_to_microseconds(v)
#define ns2ms(v) nanoseconds_to_milliseconds(v)
