// sp<T>: an owning pointer to an intrusively counted object (RefBase or LightRefBase).
#pragma once

#include <cstddef>
#include <functional>
#include <type_traits>
#include <utility>

namespace android {

template <typename T>
class wp;

template <typename T>
class sp {
  public:
    using element_type = T;

    sp() = default;
    sp(std::nullptr_t) {}
    // Takes a reference on `other` (which may have been counted already).
    sp(T* other) : mPtr(other) {
        if (mPtr) mPtr->incStrong(this);
    }
    sp(const sp<T>& other) : mPtr(other.mPtr) {
        if (mPtr) mPtr->incStrong(this);
    }
    // Moving hands over the reference without touching the count; `other` is left null.
    sp(sp<T>&& other) noexcept : mPtr(other.mPtr) { other.mPtr = nullptr; }
    template <typename U, typename = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    sp(const sp<U>& other) : mPtr(other.get()) {
        if (mPtr) mPtr->incStrong(this);
    }
    template <typename U, typename = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    sp(sp<U>&& other) noexcept : mPtr(other.mPtr) {
        other.mPtr = nullptr;
    }
    ~sp() {
        if (mPtr) mPtr->decStrong(this);
    }

    // Allocates a T and holds the first reference.
    template <typename... Args>
    static sp<T> make(Args&&... args) {
        return sp<T>(new T(std::forward<Args>(args)...));
    }
    // For an object that something else keeps alive already (never for a fresh `new`).
    static sp<T> fromExisting(T* other) { return sp<T>(other); }
    template <typename U>
    static sp<T> cast(const sp<U>& other) {
        // A static_cast with no run-time type check; the result takes its own reference, and
        // `other` keeps its one.
        return sp<T>(static_cast<T*>(other.get()));
    }

    sp& operator=(const sp<T>& other) {
        // The incoming object is counted before the old one is released, so a = a with a count of
        // 1 goes 1, 2, 1 rather than reaching 0 and deleting the object first.
        T* incoming = other.mPtr;
        if (incoming) incoming->incStrong(this);
        T* old = std::exchange(mPtr, incoming);
        if (old) old->decStrong(this);
        return *this;
    }
    sp& operator=(sp<T>&& other) noexcept {
        if (this != &other) {
            // The incoming reference is taken over with its count unchanged; only the old object
            // is released, and self-move does nothing.
            T* old = std::exchange(mPtr, std::exchange(other.mPtr, nullptr));
            if (old) old->decStrong(this);
        }
        return *this;
    }
    template <typename U>
    sp& operator=(const sp<U>& other) {
        return *this = sp<T>(other);
    }
    sp& operator=(T* other) { return *this = sp<T>(other); }
    sp& operator=(std::nullptr_t) {
        clear();
        return *this;
    }

    void clear() {
        // mPtr is nulled before decStrong runs, so if the release deletes the object this sp
        // already reads null.
        T* old = std::exchange(mPtr, nullptr);
        if (old) old->decStrong(this);
    }
    // Ownership is exchanged with no count changes.
    void swap(sp<T>& other) noexcept { std::swap(mPtr, other.mPtr); }

    // Dereferencing requires a non-null sp.
    T& operator*() const { return *mPtr; }
    T* operator->() const { return mPtr; }
    T* get() const { return mPtr; }
    explicit operator bool() const { return mPtr != nullptr; }

  private:
    template <typename Y>
    friend class sp;
    template <typename Y>
    friend class wp;
    struct Adopt {};
    // Takes over a reference that the caller already holds (wp::promote).
    sp(T* counted, Adopt) : mPtr(counted) {}

    T* mPtr = nullptr;
};

template <typename T, typename U>
bool operator==(const sp<T>& a, const sp<U>& b) {
    return a.get() == b.get();
}
template <typename T, typename U>
bool operator==(const sp<T>& a, const U* b) {
    return a.get() == b;
}
template <typename T>
bool operator==(const sp<T>& a, std::nullptr_t) {
    return a.get() == nullptr;
}
template <typename T, typename U>
bool operator<(const sp<T>& a, const sp<U>& b) {
    // std::less gives a total order even between pointers to unrelated objects, so sp can key
    // ordered containers.
    return std::less<>()(a.get(), b.get());
}

}  // namespace android

template <typename T>
struct std::hash<android::sp<T>> {
    // Hashes the address, matching operator==, which compares addresses only.
    size_t operator()(const android::sp<T>& p) const { return std::hash<T*>()(p.get()); }
};
