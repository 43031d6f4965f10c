/*
 * Bundles what an effect supports as a parcelable: a vendor-defined extension plus a Range. Both
 * are compared member-wise by the defaulted operator== and printed by toString as
 * "Capability{vendorExtension: ..., range: ...}". Capability is carried inside Descriptor, so a
 * change to either member also changes what a Descriptor holds and compares.
 */
#pragma once

// Generated-style AIDL type; keep in step with the interface definition.

#include <aidl/android/hardware/audio/effect/Range.h>
#include <aidl/android/hardware/audio/effect/VendorExtension.h>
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

class Capability {
  public:
    static constexpr const char* descriptor = "android.hardware.audio.effect.Capability";
    static const inline ::ndk::parcelable_stability_t _aidl_stability = ::ndk::STABILITY_VINTF;
    VendorExtension vendorExtension;
    Range range;

    bool operator==(const Capability&) const = default;

    std::string toString() const {
        std::ostringstream _aidl_os;
        _aidl_os << "Capability{";
        _aidl_os << "vendorExtension: " << ::android::internal::ToString(vendorExtension);
        _aidl_os << ", range: " << ::android::internal::ToString(range);
        _aidl_os << "}";
        return _aidl_os.str();
    }
};

}  // namespace aidl::android::hardware::audio::effect
