/*
 * Declares Volume, a binder union carrying one volume-effect parameter: vendor data, an int32_t
 * level in dB or a bool mute flag. The nested Id union names a parameter instead of holding it,
 * either as vendor data or as a Volume::Tag, so a caller can refer to levelDb or mute without
 * giving a value. Each union keeps its value in a private std::variant, and a friend declaration
 * grants its ndk::AidlUnion base access. The free toString overloads and the enum_values
 * specializations supply names and enumerator lists for both Tag enums.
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

// Parameters of a volume effect: level in dB, mute.
class Volume : public ::ndk::AidlUnion<Volume> {
  public:
    static constexpr const char* descriptor = "android.hardware.audio.effect.Volume";
    static const inline ::ndk::parcelable_stability_t _aidl_stability = ::ndk::STABILITY_VINTF;

    // Values match the positions in _value_t: vendor 0 is the VendorExtension, levelDb 1 is the
    // int32_t and mute 2 is the bool.
    enum class Tag : int32_t {
        vendor = 0,
        levelDb = 1,
        mute = 2,
    };

    // Tag names usable directly, as in get<Name::tag>().
    static const inline Tag vendor = Tag::vendor;
    static const inline Tag levelDb = Tag::levelDb;
    static const inline Tag mute = Tag::mute;

    class Id : public ::ndk::AidlUnion<Id> {
      public:
        static constexpr const char* descriptor = "android.hardware.audio.effect.Volume.Id";
        static const inline ::ndk::parcelable_stability_t _aidl_stability = ::ndk::STABILITY_VINTF;

        // vendorExtensionTag 0 selects the VendorExtension alternative of Id's _value_t, and
        // commonTag 1 selects the Volume::Tag alternative.
        enum class Tag : int32_t {
            vendorExtensionTag = 0,
            commonTag = 1,
        };

        // Tag names usable directly, as in get<Name::tag>().
        static const inline Tag vendorExtensionTag = Tag::vendorExtensionTag;
        static const inline Tag commonTag = Tag::commonTag;

      private:
        friend ::ndk::AidlUnion<Id>;
        using _value_t = std::variant<VendorExtension, Volume::Tag>;
        _value_t _value;

      public:
        // A default Id is vendorExtensionTag with an empty VendorExtension, not a reference to
        // levelDb or mute.
        Id() : _value(std::in_place_index<0>, std::variant_alternative_t<0, _value_t>()) {}

        template <::ndk::AidlUnionArgument<Id, _value_t> _Tp>
        Id(_Tp&& _arg) : _value(std::forward<_Tp>(_arg)) {}

        template <size_t _Np, typename... _Tp>
        constexpr explicit Id(std::in_place_index_t<_Np>, _Tp&&... _args)
            : _value(std::in_place_index<_Np>, std::forward<_Tp>(_args)...) {}
    };

  private:
    friend ::ndk::AidlUnion<Volume>;
    using _value_t = std::variant<VendorExtension, int32_t, bool>;
    _value_t _value;

  public:
    // A default Volume is the vendor alternative with an empty VendorExtension, not a level of 0
    // dB.
    Volume() : _value(std::in_place_index<0>, std::variant_alternative_t<0, _value_t>()) {}

    template <::ndk::AidlUnionArgument<Volume, _value_t> _Tp>
    Volume(_Tp&& _arg) : _value(std::forward<_Tp>(_arg)) {}

    // Selects the alternative by position, e.g. Volume(std::in_place_index<1>, -6) sets levelDb to
    // -6, while index 2 stores a bool mute flag.
    template <size_t _Np, typename... _Tp>
    constexpr explicit Volume(std::in_place_index_t<_Np>, _Tp&&... _args)
        : _value(std::in_place_index<_Np>, std::forward<_Tp>(_args)...) {}
};

[[nodiscard]] static inline std::string toString(Volume::Tag val) {
    switch (val) {
        case Volume::Tag::vendor:
            return "vendor";
        case Volume::Tag::levelDb:
            return "levelDb";
        case Volume::Tag::mute:
            return "mute";
        default:
            // Out-of-range values print as their number, e.g. Tag(5) gives "5".
            return std::to_string(static_cast<int32_t>(val));
    }
}
[[nodiscard]] static inline std::string toString(Volume::Id::Tag val) {
    switch (val) {
        case Volume::Id::Tag::vendorExtensionTag:
            return "vendorExtensionTag";
        case Volume::Id::Tag::commonTag:
            return "commonTag";
        default:
            return std::to_string(static_cast<int32_t>(val));
    }
}

}  // namespace aidl::android::hardware::audio::effect

namespace ndk::internal {
template <>
constexpr inline std::array<aidl::android::hardware::audio::effect::Volume::Tag, 3>
    enum_values<aidl::android::hardware::audio::effect::Volume::Tag> = {
        aidl::android::hardware::audio::effect::Volume::Tag::vendor,
        aidl::android::hardware::audio::effect::Volume::Tag::levelDb,
        aidl::android::hardware::audio::effect::Volume::Tag::mute,
};
// Id::Tag has two enumerators, hence the array size 2; they are listed for ndk::enum_range
// separately from Volume::Tag.
template <>
constexpr inline std::array<aidl::android::hardware::audio::effect::Volume::Id::Tag, 2>
    enum_values<aidl::android::hardware::audio::effect::Volume::Id::Tag> = {
        aidl::android::hardware::audio::effect::Volume::Id::Tag::vendorExtensionTag,
        aidl::android::hardware::audio::effect::Volume::Id::Tag::commonTag,
};
}  // namespace ndk::internal
