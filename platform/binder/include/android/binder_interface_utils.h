#pragma once

// Reference-counted base of binder objects and the interface bases that generated code
// derives from. In this build every interface object is local: there is no driver and no
// proxy, so a "binder" is simply a strong reference to the local object.

#include <android/binder_auto_utils.h>
#include <android/binder_status.h>

#include <memory>
#include <mutex>
#include <utility>

namespace ndk {

// Objects are created only through make<T>(), which ties the object's lifetime to the
// std::shared_ptr it returns; ref<T>() hands out further shared pointers to the same owner.
class SharedRefBase {
  public:
    SharedRefBase() = default;
    virtual ~SharedRefBase() = default;
    SharedRefBase(const SharedRefBase&) = delete;
    SharedRefBase& operator=(const SharedRefBase&) = delete;

    // The first call creates the owning shared pointer; it must be kept by the caller
    // (make() returns it), as only a weak reference stays here.
    template <class T>
    std::shared_ptr<T> ref() {
        std::shared_ptr<SharedRefBase> owner;
        std::call_once(mFlagThis, [&] {
            owner = std::shared_ptr<SharedRefBase>(this);
            mThis = owner;
        });
        if (owner == nullptr) owner = mThis.lock();
        return std::static_pointer_cast<T>(owner);
    }

    template <class T>
    std::shared_ptr<const T> ref() const {
        std::shared_ptr<const SharedRefBase> owner;
        std::call_once(mFlagThis, [&] {
            std::shared_ptr<SharedRefBase> created(const_cast<SharedRefBase*>(this));
            mThis = created;
            owner = std::move(created);
        });
        if (owner == nullptr) owner = mThis.lock();
        return std::static_pointer_cast<const T>(owner);
    }

    template <class T, class... Args>
    static std::shared_ptr<T> make(Args&&... args) {
        static_assert(std::is_base_of_v<SharedRefBase, T>, "make<T> needs a SharedRefBase");
        T* t = new T(std::forward<Args>(args)...);
        return t->template ref<T>();
    }

  private:
    mutable std::once_flag mFlagThis;
    mutable std::weak_ptr<SharedRefBase> mThis;
};

class ICInterface;

// Strong reference to a local interface object, standing in for a binder handle.
class SpAIBinder {
  public:
    SpAIBinder() = default;
    explicit SpAIBinder(std::shared_ptr<ICInterface> local) : mLocal(std::move(local)) {}
    ICInterface* get() const { return mLocal.get(); }
    const std::shared_ptr<ICInterface>& getLocal() const { return mLocal; }
    bool operator==(const SpAIBinder& rhs) const { return mLocal == rhs.mLocal; }

  private:
    std::shared_ptr<ICInterface> mLocal;
};

class ICInterface : public SharedRefBase {
  public:
    ICInterface() = default;
    ~ICInterface() override = default;

    virtual SpAIBinder asBinder() = 0;
    virtual bool isRemote() = 0;
    virtual binder_status_t dump(int /*fd*/, const char** /*args*/, uint32_t /*numArgs*/) {
        return STATUS_OK;
    }
    virtual binder_status_t handleShellCommand(int /*in*/, int /*out*/, int /*err*/,
                                               const char** /*argv*/, uint32_t /*argc*/) {
        return STATUS_OK;
    }
};

// Server-side base of a generated interface.
template <typename INTERFACE>
class BnCInterface : public INTERFACE {
  public:
    BnCInterface() = default;
    ~BnCInterface() override = default;

    SpAIBinder asBinder() final { return createBinder(); }
    bool isRemote() final { return false; }

  protected:
    virtual SpAIBinder createBinder() = 0;
};

}  // namespace ndk
