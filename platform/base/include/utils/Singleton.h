// android::Singleton<T>: one lazily created, never destroyed instance of T per library that
// instantiates it. T usually makes Singleton<T> a friend and keeps its constructor private.
#pragma once

#include <mutex>

namespace android {

template <typename TYPE>
class Singleton {
  public:
    // Creates the instance on first use; safe from any thread.
    static TYPE& getInstance() {
        std::lock_guard guard(sLock);
        if (sInstance == nullptr) sInstance = new TYPE();
        return *sInstance;
    }
    static bool hasInstance() {
        std::lock_guard guard(sLock);
        return sInstance != nullptr;
    }

  protected:
    Singleton() = default;
    ~Singleton() = default;

  private:
    Singleton(const Singleton&) = delete;
    Singleton& operator=(const Singleton&) = delete;

    inline static std::mutex sLock;
    inline static TYPE* sInstance = nullptr;
};

}  // namespace android

// Places the instance's storage in the library that uses this macro.
#define ANDROID_SINGLETON_STATIC_INSTANCE(TYPE) template class ::android::Singleton<TYPE>;
