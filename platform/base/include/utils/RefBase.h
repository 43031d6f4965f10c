// Intrusively reference-counted objects with strong (sp) and weak (wp) references.
//
// RefBase keeps a strong and a weak count in a side block. The object is deleted when the last
// strong reference goes; the side block lives on until the last weak reference goes, so a wp can
// always ask whether its object still exists (promote()). All counts are atomic: references may be
// taken and dropped on any thread.
#pragma once

#include <utils/StrongPointer.h>

#include <atomic>
#include <cstdint>

namespace android {

class RefBase {
  public:
    void incStrong(const void* id) const;
    void decStrong(const void* id) const;
    // Same as incStrong; kept for callers that take a reference from inside the object.
    void forceIncStrong(const void* id) const;
    int32_t getStrongCount() const;

    class weakref_type {
      public:
        RefBase* refBase() const;
        void incWeak(const void* id);
        void decWeak(const void* id);
        // Takes a strong reference when the object still lives; false when it is gone.
        bool attemptIncStrong(const void* id);
        int32_t getWeakCount() const;
    };

    weakref_type* createWeak(const void* id) const;
    weakref_type* getWeakRefs() const;

  protected:
    RefBase();
    virtual ~RefBase();

    // Called once, when the first strong reference is taken.
    virtual void onFirstRef();
    // Called when the last strong reference goes, just before the object is deleted.
    virtual void onLastStrongRef(const void* id);

  private:
    friend class weakref_type;
    class weakref_impl;

    RefBase(const RefBase&) = delete;
    RefBase& operator=(const RefBase&) = delete;

    weakref_impl* const mRefs;
};

// A lighter base with a strong count only (no wp).
template <class T>
class LightRefBase {
  public:
    void incStrong(const void*) const { mCount.fetch_add(1, std::memory_order_relaxed); }
    void decStrong(const void*) const {
        // acq_rel: every use through other references happens before the delete.
        if (mCount.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            delete static_cast<const T*>(this);
        }
    }
    int32_t getStrongCount() const { return mCount.load(std::memory_order_relaxed); }

  protected:
    LightRefBase() = default;
    ~LightRefBase() = default;

  private:
    mutable std::atomic<int32_t> mCount{0};
};

// wp<T>: a weak reference; promote() yields an sp while the object lives, else null.
template <typename T>
class wp {
  public:
    using element_type = T;

    wp() = default;
    wp(std::nullptr_t) {}
    wp(T* other) : mPtr(other) {
        if (mPtr) mRefs = mPtr->createWeak(this);
    }
    wp(const sp<T>& other) : wp(other.get()) {}
    template <typename U, typename = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    wp(const sp<U>& other) : wp(static_cast<T*>(other.get())) {}
    wp(const wp<T>& other) : mPtr(other.mPtr), mRefs(other.mRefs) {
        if (mRefs) mRefs->incWeak(this);
    }
    template <typename U, typename = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    wp(const wp<U>& other) : mPtr(other.mPtr), mRefs(other.mRefs) {
        if (mRefs) mRefs->incWeak(this);
    }
    wp(wp<T>&& other) noexcept
        : mPtr(std::exchange(other.mPtr, nullptr)), mRefs(std::exchange(other.mRefs, nullptr)) {}
    ~wp() {
        if (mRefs) mRefs->decWeak(this);
    }

    wp& operator=(const wp<T>& other) {
        if (other.mRefs) other.mRefs->incWeak(this);
        if (mRefs) mRefs->decWeak(this);
        mPtr = other.mPtr;
        mRefs = other.mRefs;
        return *this;
    }
    wp& operator=(wp<T>&& other) noexcept {
        if (this != &other) {
            if (mRefs) mRefs->decWeak(this);
            mPtr = std::exchange(other.mPtr, nullptr);
            mRefs = std::exchange(other.mRefs, nullptr);
        }
        return *this;
    }
    wp& operator=(const sp<T>& other) { return *this = wp<T>(other); }
    wp& operator=(T* other) { return *this = wp<T>(other); }
    wp& operator=(std::nullptr_t) {
        clear();
        return *this;
    }

    sp<T> promote() const {
        if (mPtr != nullptr && mRefs->attemptIncStrong(this)) {
            return sp<T>(mPtr, typename sp<T>::Adopt{});
        }
        return sp<T>();
    }
    void clear() {
        if (mRefs) mRefs->decWeak(this);
        mPtr = nullptr;
        mRefs = nullptr;
    }
    // The raw pointer, whether or not the object still lives. For comparisons and logs only.
    T* unsafe_get() const { return mPtr; }
    RefBase::weakref_type* get_refs() const { return mRefs; }

    bool operator==(const wp<T>& other) const { return mPtr == other.mPtr; }
    bool operator==(const T* other) const { return mPtr == other; }
    bool operator==(std::nullptr_t) const { return mPtr == nullptr; }
    bool operator<(const wp<T>& other) const { return std::less<>()(mPtr, other.mPtr); }

  private:
    template <typename Y>
    friend class wp;
    T* mPtr = nullptr;
    RefBase::weakref_type* mRefs = nullptr;
};

}  // namespace android
