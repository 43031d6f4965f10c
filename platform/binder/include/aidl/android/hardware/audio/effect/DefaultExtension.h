/*
 * Carries vendor data as a plain byte vector with no structure imposed on it. Equality is
 * therefore byte-for-byte over the whole vector, and toString prints the bytes through the generic
 * ToString helper. An empty vector is a valid value and is what a default-constructed
 * DefaultExtension holds.
 */
#pragma once

// Generated-style AIDL type; keep in step with the interface definition.

#include <android/binder_enums.h>
#include <android/binder_parcelable_utils.h>
#include <android/binder_to_string.h>

#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <sstream>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace aidl::android::hardware::audio::effect {

// Opaque vendor payload carried in a VendorExtension.
class DefaultExtension {
  public:
    static constexpr const char* descriptor = "android.hardware.audio.effect.DefaultExtension";
    static const inline ::ndk::parcelable_stability_t _aidl_stability = ::ndk::STABILITY_VINTF;
    std::vector<uint8_t> bytes;

    bool operator==(const DefaultExtension&) const = default;

    std::string toString() const {
        std::ostringstream _aidl_os;
        _aidl_os << "DefaultExtension{";
        _aidl_os << "bytes: " << ::android::internal::ToString(bytes);
        _aidl_os << "}";
        return _aidl_os.str();
    }
};

}  // namespace aidl::android::hardware::audio::effect
