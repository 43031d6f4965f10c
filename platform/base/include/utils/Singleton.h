// android::Singleton<T>: one lazily created, never destroyed instance of T per process.
// T usually makes Singleton<T> a friend and keeps its constructor private.
//
// The instance pointer and its lock are defined once, by ANDROID_SINGLETON_STATIC_INSTANCE(T)
// in the one library (or program) that owns T, at global scope. Every other library that calls
// Singleton<T>::getInstance() refers to that storage when it is loaded, so a plug-in built with
// hidden symbols still reaches the owner's instance instead of creating one of its own.
#pragma once

#include <mutex>

namespace android {

template <typename TYPE>
class __attribute__((visibility("default"))) Singleton {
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

    static std::mutex sLock;
    static TYPE* sInstance;
};

}  // namespace android

// Declares, in the owner's public header (at global scope), that the storage of TYPE's instance
// is defined in the owner, so users neither define nor instantiate their own.
#define ANDROID_SINGLETON_DECLARE_INSTANCE(TYPE) \
    template <>                                  \
    std::mutex android::Singleton<TYPE>::sLock;  \
    template <>                                  \
    TYPE* android::Singleton<TYPE>::sInstance;   \
    extern template class ::android::Singleton<TYPE>;

// Defines the instance's storage in the library that uses this macro (at global scope).
#define ANDROID_SINGLETON_STATIC_INSTANCE(TYPE)          \
    template <>                                          \
    std::mutex android::Singleton<TYPE>::sLock{};        \
    template <>                                          \
    TYPE* android::Singleton<TYPE>::sInstance = nullptr; \
    template class ::android::Singleton<TYPE>;
