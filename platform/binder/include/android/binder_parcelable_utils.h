#pragma once

// A holder for one parcelable of any type, as used by extendable parcelables. The holder's
// stability limits what it may carry: a VINTF holder takes only VINTF-stable parcelables.
// Parcelables name their type by a static `descriptor` string and declare their stability in
// a static `_aidl_stability` (LOCAL when absent). Held values are immutable once set, so
// copies of a holder share them.

#include <android/binder_status.h>

#include <memory>
#include <optional>
#include <string>
#include <type_traits>

namespace ndk {

enum parcelable_stability_t : int32_t {
    STABILITY_LOCAL = 0,
    STABILITY_VINTF = 0b111111,
};

namespace internal {
template <typename T>
constexpr parcelable_stability_t parcelableStability() {
    if constexpr (requires { T::_aidl_stability; }) {
        return static_cast<parcelable_stability_t>(T::_aidl_stability);
    } else {
        return STABILITY_LOCAL;
    }
}
}  // namespace internal

class AParcelableHolder {
  public:
    AParcelableHolder() = delete;
    explicit AParcelableHolder(parcelable_stability_t stability) : mStability(stability) {}
    AParcelableHolder(const AParcelableHolder&) = default;
    AParcelableHolder(AParcelableHolder&&) noexcept = default;
    AParcelableHolder& operator=(const AParcelableHolder&) = default;
    AParcelableHolder& operator=(AParcelableHolder&&) noexcept = default;

    // STATUS_BAD_VALUE when the parcelable is less stable than the holder; the holder then
    // keeps what it had.
    template <typename T>
    binder_status_t setParcelable(const T& parcelable) {
        static_assert(std::is_copy_constructible_v<T>, "held parcelables are copied");
        if (mStability > internal::parcelableStability<T>()) return STATUS_BAD_VALUE;
        auto content = std::make_shared<Held>();
        content->descriptor = T::descriptor;
        content->value = std::make_shared<const T>(parcelable);
        content->equals = [](const void* a, const void* b) {
            return *static_cast<const T*>(a) == *static_cast<const T*>(b);
        };
        content->toText = [](const void* a) { return static_cast<const T*>(a)->toString(); };
        mContent = std::move(content);
        return STATUS_OK;
    }

    // Empty holder: *ret becomes std::nullopt and the result is STATUS_OK. A holder of
    // another parcelable type: *ret becomes std::nullopt and the result is STATUS_BAD_VALUE.
    template <typename T>
    binder_status_t getParcelable(std::optional<T>* ret) const {
        if (ret == nullptr) return STATUS_UNEXPECTED_NULL;
        if (mContent == nullptr) {
            ret->reset();
            return STATUS_OK;
        }
        if (mContent->descriptor != T::descriptor) {
            ret->reset();
            return STATUS_BAD_VALUE;
        }
        ret->emplace(*static_cast<const T*>(mContent->value.get()));
        return STATUS_OK;
    }

    void reset() { mContent.reset(); }
    bool isEmpty() const { return mContent == nullptr; }
    parcelable_stability_t getStability() const { return mStability; }
    // Descriptor of the held parcelable, "" when empty.
    std::string getDescriptor() const { return mContent ? mContent->descriptor : std::string(); }

    // Equal when both are empty, or both hold equal parcelables of the same type.
    bool operator==(const AParcelableHolder& rhs) const;
    bool operator!=(const AParcelableHolder& rhs) const { return !(*this == rhs); }
    std::string toString() const;

  private:
    struct Held {
        std::string descriptor;
        std::shared_ptr<const void> value;
        bool (*equals)(const void*, const void*) = nullptr;
        std::string (*toText)(const void*) = nullptr;
    };
    parcelable_stability_t mStability;
    std::shared_ptr<const Held> mContent;
};

}  // namespace ndk
