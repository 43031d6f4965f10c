/*
 * Declares Range, a binder union whose single alternative, vendorExtension, holds a list of
 * VendorExtensionRange min/max pairs of vendor-defined parameter data. Range keeps its value in a
 * private std::variant, and a friend declaration grants the ndk::AidlUnion base access to it.
 * toString(Range::Tag) and the enum_values specialization supply the tag's name and its full list
 * of enumerators.
 */
#pragma once

// Generated-style AIDL type; keep in step with the interface definition.

#include <aidl/android/hardware/audio/effect/VendorExtension.h>
#include <android/binder_enums.h>
#include <android/binder_parcelable_utils.h>
#include <android/binder_to_string.h>
#include <android/binder_union.h>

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

// Supported value ranges of an effect's parameters.
class Range : public ::ndk::AidlUnion<Range> {
  public:
    static constexpr const char* descriptor = "android.hardware.audio.effect.Range";
    static const inline ::ndk::parcelable_stability_t _aidl_stability = ::ndk::STABILITY_VINTF;

    // The enumerator's value equals the position of its alternative in _value_t: vendorExtension
    // is 0, and the vector is alternative 0.
    enum class Tag : int32_t {
        vendorExtension = 0,
    };

    // Tag names usable directly, as in get<Name::tag>().
    static const inline Tag vendorExtension = Tag::vendorExtension;

    class VendorExtensionRange {
      public:
        static constexpr const char* descriptor =
            "android.hardware.audio.effect.Range.VendorExtensionRange";
        static const inline ::ndk::parcelable_stability_t _aidl_stability = ::ndk::STABILITY_VINTF;
        VendorExtension min;
        VendorExtension max;

        // Defaulted: compares min, then max, each through VendorExtension's own defaulted
        // equality.
        bool operator==(const VendorExtensionRange&) const = default;

        std::string toString() const {
            std::ostringstream _aidl_os;
            _aidl_os << "VendorExtensionRange{";
            _aidl_os << "min: " << ::android::internal::ToString(min);
            _aidl_os << ", max: " << ::android::internal::ToString(max);
            _aidl_os << "}";
            return _aidl_os.str();
        }
    };

  private:
    friend ::ndk::AidlUnion<Range>;
    using _value_t = std::variant<std::vector<Range::VendorExtensionRange>>;
    _value_t _value;

  public:
    // A default Range is the vendorExtension alternative holding an empty vector, so it lists no
    // ranges at all.
    Range() : _value(std::in_place_index<0>, std::variant_alternative_t<0, _value_t>()) {}

    template <::ndk::AidlUnionArgument<Range, _value_t> _Tp>
    Range(_Tp&& _arg) : _value(std::forward<_Tp>(_arg)) {}

    // Picks the alternative by position and builds it in place, e.g. Range(std::in_place_index<0>,
    // n, r) makes a vector of n copies of r.
    template <size_t _Np, typename... _Tp>
    constexpr explicit Range(std::in_place_index_t<_Np>, _Tp&&... _args)
        : _value(std::in_place_index<_Np>, std::forward<_Tp>(_args)...) {}
};

[[nodiscard]] static inline std::string toString(Range::Tag val) {
    switch (val) {
        case Range::Tag::vendorExtension:
            return "vendorExtension";
        default:
            // Values outside the enumerators print as their number, so Tag(3) gives "3".
            return std::to_string(static_cast<int32_t>(val));
    }
}

}  // namespace aidl::android::hardware::audio::effect

namespace ndk::internal {
// Lists every Tag enumerator for ndk::enum_range; the array size, 1, has to grow along with the
// enum.
template <>
constexpr inline std::array<aidl::android::hardware::audio::effect::Range::Tag, 1>
    enum_values<aidl::android::hardware::audio::effect::Range::Tag> = {
        aidl::android::hardware::audio::effect::Range::Tag::vendorExtension,
};
}  // namespace ndk::internal
