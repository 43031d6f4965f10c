// android::Condition: a condition variable over android::Mutex, timed waits on the monotonic clock.
#pragma once

#include <pthread.h>
#include <time.h>
#include <utils/Errors.h>
#include <utils/Mutex.h>
#include <utils/Timers.h>

namespace android {

// The condition variable runs on CLOCK_MONOTONIC, the same clock waitRelative reads, so setting
// the wall clock does not stretch or cut a timed wait.
class Condition {
  public:
    Condition() {
        pthread_condattr_t attr;
        pthread_condattr_init(&attr);
        pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
        pthread_cond_init(&mCond, &attr);
        pthread_condattr_destroy(&attr);
    }
    ~Condition() { pthread_cond_destroy(&mCond); }
    Condition(const Condition&) = delete;
    Condition& operator=(const Condition&) = delete;

    // The caller must hold `mutex`; pthread returns a positive errno, so negating it gives a
    // status_t such as TIMED_OUT.
    status_t wait(Mutex& mutex) { return -pthread_cond_wait(&mCond, &mutex.mMutex); }
    // Waits at most `reltime` ns; TIMED_OUT (-ETIMEDOUT) when the time ran out.
    status_t waitRelative(Mutex& mutex, nsecs_t reltime) {
        struct timespec ts = {};
        clock_gettime(CLOCK_MONOTONIC, &ts);
        // A negative reltime counts as 0, so the deadline is now. Example: now 5 s + 999999000 ns
        // with reltime 2000 ns gives 6000001000 ns, split into tv_sec 6 and tv_nsec 1000.
        nsecs_t deadline = static_cast<nsecs_t>(ts.tv_sec) * 1000000000LL + ts.tv_nsec +
                           (reltime > 0 ? reltime : 0);
        ts.tv_sec = static_cast<time_t>(deadline / 1000000000LL);
        ts.tv_nsec = static_cast<long>(deadline % 1000000000LL);
        return -pthread_cond_timedwait(&mCond, &mutex.mMutex, &ts);
    }
    void signal() { pthread_cond_signal(&mCond); }
    void broadcast() { pthread_cond_broadcast(&mCond); }

  private:
    pthread_cond_t mCond;
};

}  // namespace android
