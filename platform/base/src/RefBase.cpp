// Strong and weak counts of RefBase.
//
// The side block (weakref_impl) outlives the object while weak references remain. The strong
// count starts at kInitialStrong so that the first strong reference can be told apart from a
// count that fell back to zero; every strong reference also holds one weak reference, so the side
// block is freed by whoever drops the last weak reference after the object is gone.
#include <log/log.h>
#include <utils/RefBase.h>

#undef LOG_TAG
#define LOG_TAG "RefBase"

namespace android {

namespace {
constexpr int32_t kInitialStrong = 1 << 28;
}

class RefBase::weakref_impl : public RefBase::weakref_type {
  public:
    explicit weakref_impl(RefBase* base) : mBase(base) {}

    std::atomic<int32_t> mStrong{kInitialStrong};
    std::atomic<int32_t> mWeak{0};
    RefBase* const mBase;
};

RefBase::RefBase() : mRefs(new weakref_impl(this)) {}

RefBase::~RefBase() {
    const int32_t strong = mRefs->mStrong.load(std::memory_order_relaxed);
    if (strong == kInitialStrong) {
        // Never held by sp (a stack or member object): no strong reference will free the side
        // block, so free it here unless a wp still points at it; that wp must then fail promote().
        mRefs->mStrong.store(0, std::memory_order_relaxed);
        if (mRefs->mWeak.load(std::memory_order_acquire) == 0) delete mRefs;
    } else {
        LOG_ALWAYS_FATAL_IF(strong != 0, "RefBase %p deleted with %d strong references", this,
                            strong);
    }
}

void RefBase::onFirstRef() {}
void RefBase::onLastStrongRef(const void* /*id*/) {}

void RefBase::incStrong(const void* id) const {
    weakref_impl* const refs = mRefs;
    refs->incWeak(id);
    const int32_t old = refs->mStrong.fetch_add(1, std::memory_order_relaxed);
    LOG_ALWAYS_FATAL_IF(old <= 0, "incStrong on RefBase %p after its last strong reference", this);
    if (old == kInitialStrong) {
        refs->mStrong.fetch_sub(kInitialStrong, std::memory_order_relaxed);
        const_cast<RefBase*>(this)->onFirstRef();
    }
}

void RefBase::forceIncStrong(const void* id) const {
    incStrong(id);
}

void RefBase::decStrong(const void* id) const {
    weakref_impl* const refs = mRefs;
    // acq_rel: everything other threads did through their references happens before the delete.
    const int32_t old = refs->mStrong.fetch_sub(1, std::memory_order_acq_rel);
    LOG_ALWAYS_FATAL_IF(old <= 0 || old == kInitialStrong,
                        "decStrong on RefBase %p without a strong reference", this);
    if (old == 1) {
        const_cast<RefBase*>(this)->onLastStrongRef(id);
        delete this;
    }
    // The object may be gone; the side block is not (this reference still holds a weak count).
    refs->decWeak(id);
}

int32_t RefBase::getStrongCount() const {
    const int32_t strong = mRefs->mStrong.load(std::memory_order_relaxed);
    return strong == kInitialStrong ? 0 : strong;
}

RefBase::weakref_type* RefBase::createWeak(const void* id) const {
    mRefs->incWeak(id);
    return mRefs;
}

RefBase::weakref_type* RefBase::getWeakRefs() const {
    return mRefs;
}

RefBase* RefBase::weakref_type::refBase() const {
    return static_cast<const weakref_impl*>(this)->mBase;
}

void RefBase::weakref_type::incWeak(const void* /*id*/) {
    static_cast<weakref_impl*>(this)->mWeak.fetch_add(1, std::memory_order_relaxed);
}

void RefBase::weakref_type::decWeak(const void* /*id*/) {
    weakref_impl* const impl = static_cast<weakref_impl*>(this);
    const int32_t old = impl->mWeak.fetch_sub(1, std::memory_order_acq_rel);
    LOG_ALWAYS_FATAL_IF(old <= 0, "decWeak on a RefBase without a weak reference");
    if (old != 1) return;
    const int32_t strong = impl->mStrong.load(std::memory_order_relaxed);
    if (strong == kInitialStrong) {
        // Only weak references were ever taken; whoever created the object still owns it.
        return;
    }
    // The object is gone (its last strong reference deleted it, or it was destroyed uncounted).
    delete impl;
}

bool RefBase::weakref_type::attemptIncStrong(const void* id) {
    weakref_impl* const impl = static_cast<weakref_impl*>(this);
    incWeak(id);
    int32_t current = impl->mStrong.load(std::memory_order_relaxed);
    while (current > 0 && current != kInitialStrong) {
        if (impl->mStrong.compare_exchange_weak(current, current + 1, std::memory_order_relaxed)) {
            return true;
        }
    }
    if (current == kInitialStrong) {
        // First strong reference through a weak one: the object has not been released yet.
        const int32_t old = impl->mStrong.fetch_add(1, std::memory_order_relaxed);
        if (old == kInitialStrong) {
            impl->mStrong.fetch_sub(kInitialStrong, std::memory_order_relaxed);
            impl->mBase->onFirstRef();
            return true;
        }
        if (old > 0) return true;
        impl->mStrong.fetch_sub(1, std::memory_order_relaxed);
    }
    decWeak(id);
    return false;
}

int32_t RefBase::weakref_type::getWeakCount() const {
    return static_cast<const weakref_impl*>(this)->mWeak.load(std::memory_order_relaxed);
}

}  // namespace android
