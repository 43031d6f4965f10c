/*
 * Models an effect parameter as a tagged union over nine alternatives held in one std::variant.
 * Two nested unions go with it, Id, which names a parameter to read, and Specific, which holds
 * per-effect data, plus the plain parcelables Common and VolumeStereo. Each union pairs a Tag
 * enum, whose values equal the variant indices, with three kinds of constructor: one for the
 * default alternative 0, one that forwards a single argument so its type picks the alternative,
 * and one that builds a chosen index in place. AidlUnion is a friend so it can reach _value. The
 * free toString functions and the enum_values arrays must change together with each _value_t.
 */
#pragma once

// Generated-style AIDL type; keep in step with the interface definition.

#include <aidl/android/hardware/audio/common/SinkMetadata.h>
#include <aidl/android/hardware/audio/common/SourceMetadata.h>
#include <aidl/android/hardware/audio/effect/VendorExtension.h>
#include <aidl/android/hardware/audio/effect/Volume.h>
#include <aidl/android/media/audio/common/AudioConfig.h>
#include <aidl/android/media/audio/common/AudioDeviceDescription.h>
#include <aidl/android/media/audio/common/AudioMode.h>
#include <aidl/android/media/audio/common/AudioSource.h>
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

// One effect parameter, common to all effects or specific to one.
class Parameter : public ::ndk::AidlUnion<Parameter> {
  public:
    static constexpr const char* descriptor = "android.hardware.audio.effect.Parameter";
    static const inline ::ndk::parcelable_stability_t _aidl_stability = ::ndk::STABILITY_VINTF;

    // Each value is the index of its alternative in _value_t below: common 0 is Parameter::Common,
    // offload 4 is the bool and sourceMetadata 8 is SourceMetadata. Reordering either side breaks
    // the pairing.
    enum class Tag : int32_t {
        common = 0,
        deviceDescription = 1,
        mode = 2,
        source = 3,
        offload = 4,
        volumeStereo = 5,
        specific = 6,
        sinkMetadata = 7,
        sourceMetadata = 8,
    };

    // Tag names usable directly, as in get<Name::tag>().
    static const inline Tag common = Tag::common;
    static const inline Tag deviceDescription = Tag::deviceDescription;
    static const inline Tag mode = Tag::mode;
    static const inline Tag source = Tag::source;
    static const inline Tag offload = Tag::offload;
    static const inline Tag volumeStereo = Tag::volumeStereo;
    static const inline Tag specific = Tag::specific;
    static const inline Tag sinkMetadata = Tag::sinkMetadata;
    static const inline Tag sourceMetadata = Tag::sourceMetadata;

    // Names the parameter that getParameter reads: a common one by its tag, or an
    // effect-specific one.
    class Id : public ::ndk::AidlUnion<Id> {
      public:
        static constexpr const char* descriptor = "android.hardware.audio.effect.Parameter.Id";
        static const inline ::ndk::parcelable_stability_t _aidl_stability = ::ndk::STABILITY_VINTF;

        // vendorEffectTag 0 holds a VendorExtension, volumeTag 1 a Volume::Id and commonTag 2 a
        // Parameter::Tag, in the same order as the Id variant.
        enum class Tag : int32_t {
            vendorEffectTag = 0,
            volumeTag = 1,
            commonTag = 2,
        };

        // Tag names usable directly, as in get<Name::tag>().
        static const inline Tag vendorEffectTag = Tag::vendorEffectTag;
        static const inline Tag volumeTag = Tag::volumeTag;
        static const inline Tag commonTag = Tag::commonTag;

      private:
        friend ::ndk::AidlUnion<Id>;
        using _value_t = std::variant<VendorExtension, Volume::Id, Parameter::Tag>;
        // For commonTag the stored value is an outer Parameter::Tag, so an Id for the audio mode
        // carries Parameter::Tag::mode, value 2.
        _value_t _value;

      public:
        // A default Id holds a default-constructed VendorExtension, the alternative at index 0.
        Id() : _value(std::in_place_index<0>, std::variant_alternative_t<0, _value_t>()) {}

        // The argument's type picks the alternative by the variant's converting-constructor rules;
        // use the in-place constructor when that choice is not the wanted one.
        template <::ndk::AidlUnionArgument<Id, _value_t> _Tp>
        Id(_Tp&& _arg) : _value(std::forward<_Tp>(_arg)) {}

        // Builds alternative _Np directly from the arguments: std::in_place_index<2> with
        // Parameter::Tag::mode gives a commonTag Id.
        template <size_t _Np, typename... _Tp>
        constexpr explicit Id(std::in_place_index_t<_Np>, _Tp&&... _args)
            : _value(std::in_place_index<_Np>, std::forward<_Tp>(_args)...) {}
    };

    // Common is alternative 0, so it is also what a default Parameter holds; IEffect::open takes
    // one as in_common.
    class Common {
      public:
        static constexpr const char* descriptor = "android.hardware.audio.effect.Parameter.Common";
        static const inline ::ndk::parcelable_stability_t _aidl_stability = ::ndk::STABILITY_VINTF;
        // session and ioHandle default to 0 and are int32 values with no range checked here.
        int32_t session = 0;
        int32_t ioHandle = 0;
        ::aidl::android::media::audio::common::AudioConfig input;
        ::aidl::android::media::audio::common::AudioConfig output;

        // Equality includes both AudioConfig values, so changing only the output config makes two
        // Common values unequal.
        bool operator==(const Common&) const = default;

        std::string toString() const {
            std::ostringstream _aidl_os;
            _aidl_os << "Common{";
            _aidl_os << "session: " << ::android::internal::ToString(session);
            _aidl_os << ", ioHandle: " << ::android::internal::ToString(ioHandle);
            _aidl_os << ", input: " << ::android::internal::ToString(input);
            _aidl_os << ", output: " << ::android::internal::ToString(output);
            _aidl_os << "}";
            return _aidl_os.str();
        }
    };

    // VolumeStereo is carried in the volumeStereo alternative, index 5.
    class VolumeStereo {
      public:
        static constexpr const char* descriptor =
            "android.hardware.audio.effect.Parameter.VolumeStereo";
        static const inline ::ndk::parcelable_stability_t _aidl_stability = ::ndk::STABILITY_VINTF;
        // Both values default to 0.0 and are not range-checked here.
        float left = 0.000000f;
        float right = 0.000000f;

        bool operator==(const VolumeStereo&) const = default;

        std::string toString() const {
            std::ostringstream _aidl_os;
            _aidl_os << "VolumeStereo{";
            _aidl_os << "left: " << ::android::internal::ToString(left);
            _aidl_os << ", right: " << ::android::internal::ToString(right);
            _aidl_os << "}";
            return _aidl_os.str();
        }
    };

    // A parameter of one kind of effect; vendorEffect carries vendor-defined data.
    class Specific : public ::ndk::AidlUnion<Specific> {
      public:
        static constexpr const char* descriptor =
            "android.hardware.audio.effect.Parameter.Specific";
        static const inline ::ndk::parcelable_stability_t _aidl_stability = ::ndk::STABILITY_VINTF;

        // vendorEffect 0 holds a VendorExtension and volume 1 a Volume, matching the Specific
        // variant order.
        enum class Tag : int32_t {
            vendorEffect = 0,
            volume = 1,
        };

        // Tag names usable directly, as in get<Name::tag>().
        static const inline Tag vendorEffect = Tag::vendorEffect;
        static const inline Tag volume = Tag::volume;

      private:
        friend ::ndk::AidlUnion<Specific>;
        using _value_t = std::variant<VendorExtension, Volume>;
        _value_t _value;

      public:
        // A default Specific holds a default-constructed VendorExtension, so a Specific with
        // nothing set reads as vendorEffect.
        Specific() : _value(std::in_place_index<0>, std::variant_alternative_t<0, _value_t>()) {}

        template <::ndk::AidlUnionArgument<Specific, _value_t> _Tp>
        Specific(_Tp&& _arg) : _value(std::forward<_Tp>(_arg)) {}

        // std::in_place_index<1> with Volume arguments builds the volume alternative.
        template <size_t _Np, typename... _Tp>
        constexpr explicit Specific(std::in_place_index_t<_Np>, _Tp&&... _args)
            : _value(std::in_place_index<_Np>, std::forward<_Tp>(_args)...) {}
    };

  private:
    friend ::ndk::AidlUnion<Parameter>;
    using _value_t =
        std::variant<Parameter::Common,
                     std::vector<::aidl::android::media::audio::common::AudioDeviceDescription>,
                     ::aidl::android::media::audio::common::AudioMode,
                     ::aidl::android::media::audio::common::AudioSource, bool,
                     Parameter::VolumeStereo, Parameter::Specific,
                     ::aidl::android::hardware::audio::common::SinkMetadata,
                     ::aidl::android::hardware::audio::common::SourceMetadata>;
    // Holds one alternative at a time; assigning a value of another alternative replaces the old
    // one.
    _value_t _value;

  public:
    // A default Parameter holds a default Common, tag common, with session and ioHandle 0.
    Parameter() : _value(std::in_place_index<0>, std::variant_alternative_t<0, _value_t>()) {}

    // A single argument picks the alternative by its type: a bool becomes offload and a
    // VolumeStereo becomes volumeStereo.
    template <::ndk::AidlUnionArgument<Parameter, _value_t> _Tp>
    Parameter(_Tp&& _arg) : _value(std::forward<_Tp>(_arg)) {}

    // Use this where the type alone does not select the wanted alternative: std::in_place_index<4>
    // with false builds offload set to false.
    template <size_t _Np, typename... _Tp>
    constexpr explicit Parameter(std::in_place_index_t<_Np>, _Tp&&... _args)
        : _value(std::in_place_index<_Np>, std::forward<_Tp>(_args)...) {}
};

[[nodiscard]] static inline std::string toString(Parameter::Tag val) {
    switch (val) {
        case Parameter::Tag::common:
            return "common";
        case Parameter::Tag::deviceDescription:
            return "deviceDescription";
        case Parameter::Tag::mode:
            return "mode";
        case Parameter::Tag::source:
            return "source";
        case Parameter::Tag::offload:
            return "offload";
        case Parameter::Tag::volumeStereo:
            return "volumeStereo";
        case Parameter::Tag::specific:
            return "specific";
        case Parameter::Tag::sinkMetadata:
            return "sinkMetadata";
        case Parameter::Tag::sourceMetadata:
            return "sourceMetadata";
        // Values past sourceMetadata print as their number: Tag(9) gives "9".
        default:
            return std::to_string(static_cast<int32_t>(val));
    }
}
[[nodiscard]] static inline std::string toString(Parameter::Id::Tag val) {
    switch (val) {
        case Parameter::Id::Tag::vendorEffectTag:
            return "vendorEffectTag";
        case Parameter::Id::Tag::volumeTag:
            return "volumeTag";
        case Parameter::Id::Tag::commonTag:
            return "commonTag";
        default:
            // The same numeric fallback applies to Id tags outside 0 to 2.
            return std::to_string(static_cast<int32_t>(val));
    }
}
[[nodiscard]] static inline std::string toString(Parameter::Specific::Tag val) {
    switch (val) {
        case Parameter::Specific::Tag::vendorEffect:
            return "vendorEffect";
        case Parameter::Specific::Tag::volume:
            return "volume";
        default:
            // The same numeric fallback applies to Specific tags outside 0 to 1.
            return std::to_string(static_cast<int32_t>(val));
    }
}

}  // namespace aidl::android::hardware::audio::effect

namespace ndk::internal {
// Size 9 lists every Parameter::Tag in declaration order and must grow with the union.
template <>
constexpr inline std::array<aidl::android::hardware::audio::effect::Parameter::Tag, 9>
    enum_values<aidl::android::hardware::audio::effect::Parameter::Tag> = {
        aidl::android::hardware::audio::effect::Parameter::Tag::common,
        aidl::android::hardware::audio::effect::Parameter::Tag::deviceDescription,
        aidl::android::hardware::audio::effect::Parameter::Tag::mode,
        aidl::android::hardware::audio::effect::Parameter::Tag::source,
        aidl::android::hardware::audio::effect::Parameter::Tag::offload,
        aidl::android::hardware::audio::effect::Parameter::Tag::volumeStereo,
        aidl::android::hardware::audio::effect::Parameter::Tag::specific,
        aidl::android::hardware::audio::effect::Parameter::Tag::sinkMetadata,
        aidl::android::hardware::audio::effect::Parameter::Tag::sourceMetadata,
};
// Size 3 for the Id tags, in declaration order.
template <>
constexpr inline std::array<aidl::android::hardware::audio::effect::Parameter::Id::Tag, 3>
    enum_values<aidl::android::hardware::audio::effect::Parameter::Id::Tag> = {
        aidl::android::hardware::audio::effect::Parameter::Id::Tag::vendorEffectTag,
        aidl::android::hardware::audio::effect::Parameter::Id::Tag::volumeTag,
        aidl::android::hardware::audio::effect::Parameter::Id::Tag::commonTag,
};
// Size 2 for the Specific tags, in declaration order.
template <>
constexpr inline std::array<aidl::android::hardware::audio::effect::Parameter::Specific::Tag, 2>
    enum_values<aidl::android::hardware::audio::effect::Parameter::Specific::Tag> = {
        aidl::android::hardware::audio::effect::Parameter::Specific::Tag::vendorEffect,
        aidl::android::hardware::audio::effect::Parameter::Specific::Tag::volume,
};
}  // namespace ndk::internal
