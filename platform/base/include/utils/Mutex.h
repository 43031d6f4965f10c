// android::Mutex: a plain mutex with a scoped Autolock, for code written against it.
#pragma once

#include <pthread.h>
#include <utils/Errors.h>

namespace android {

class Condition;

class Mutex {
  public:
    Mutex() = default;
    // The name is ignored; this builds the same mutex as the default constructor.
    explicit Mutex(const char* /*name*/) {}
    ~Mutex() { pthread_mutex_destroy(&mMutex); }
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    status_t lock() { return -pthread_mutex_lock(&mMutex); }
    void unlock() { pthread_mutex_unlock(&mMutex); }
    // 0 when taken, else -EBUSY.
    status_t tryLock() { return -pthread_mutex_trylock(&mMutex); }

    class Autolock {
      public:
        // Locks at construction and unlocks at destruction, so every exit from the scope releases
        // it; the Mutex must outlive the Autolock, and the pointer form needs a non-null pointer.
        explicit Autolock(Mutex& mutex) : mLock(mutex) { mLock.lock(); }
        explicit Autolock(Mutex* mutex) : mLock(*mutex) { mLock.lock(); }
        ~Autolock() { mLock.unlock(); }
        Autolock(const Autolock&) = delete;
        Autolock& operator=(const Autolock&) = delete;

      private:
        Mutex& mLock;
    };

  private:
    // Condition waits hand this raw pthread mutex to pthread_cond_wait and pthread_cond_timedwait.
    friend class Condition;
    pthread_mutex_t mMutex = PTHREAD_MUTEX_INITIALIZER;
};

typedef Mutex::Autolock AutoMutex;

}  // namespace android
