/*
 * Gives IEffect a server side. An implementation derives from BnEffect and supplies the pure
 * virtual IEffect methods, except the two version queries, which are answered here from
 * IEffect::version and IEffect::hash. The binder object comes from createBinder.
 */
#pragma once

// Server base of IEffect: an effect implementation derives from it.

#include <aidl/android/hardware/audio/effect/IEffect.h>
#include <android/binder_interface_utils.h>

namespace aidl::android::hardware::audio::effect {

class BnEffect : public ::ndk::BnCInterface<IEffect> {
  public:
    BnEffect() = default;
    ~BnEffect() override = default;

    // The interface version this server implements; OK unless overridden.
    ::ndk::ScopedAStatus getInterfaceVersion(int32_t* _aidl_return) override {
        // A null out-pointer is reported as EX_NULL_POINTER instead of being written through.
        if (_aidl_return == nullptr) {
            return ::ndk::ScopedAStatus::fromExceptionCode(EX_NULL_POINTER);
        }
        *_aidl_return = IEffect::version;
        return ::ndk::ScopedAStatus::ok();
    }
    ::ndk::ScopedAStatus getInterfaceHash(std::string* _aidl_return) override {
        if (_aidl_return == nullptr) {
            return ::ndk::ScopedAStatus::fromExceptionCode(EX_NULL_POINTER);
        }
        *_aidl_return = IEffect::hash;
        return ::ndk::ScopedAStatus::ok();
    }

  protected:
    ::ndk::SpAIBinder createBinder() override {
        // Builds the binder from a strong reference to this object itself.
        return ::ndk::SpAIBinder(ref<::ndk::ICInterface>());
    }
};

}  // namespace aidl::android::hardware::audio::effect
