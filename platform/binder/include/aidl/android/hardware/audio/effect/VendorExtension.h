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

// Vendor-defined data: the holder carries one parcelable of the vendor's choice.
class VendorExtension {
  public:
    static constexpr const char* descriptor = "android.hardware.audio.effect.VendorExtension";
    static const inline ::ndk::parcelable_stability_t _aidl_stability = ::ndk::STABILITY_VINTF;
    ::ndk::AParcelableHolder extension{::ndk::STABILITY_VINTF};

    bool operator==(const VendorExtension&) const = default;

    std::string toString() const {
        std::ostringstream _aidl_os;
        _aidl_os << "VendorExtension{";
        _aidl_os << "extension: " << ::android::internal::ToString(extension);
        _aidl_os << "}";
        return _aidl_os.str();
    }
};

}  // namespace aidl::android::hardware::audio::effect
