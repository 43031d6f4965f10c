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
class Parameter {
  public:
    static constexpr const char* descriptor = "android.hardware.audio.effect.Parameter";
    static const inline ::ndk::parcelable_stability_t _aidl_stability = ::ndk::STABILITY_VINTF;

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
    class Id {
      public:
        static constexpr const char* descriptor = "android.hardware.audio.effect.Parameter.Id";
        static const inline ::ndk::parcelable_stability_t _aidl_stability = ::ndk::STABILITY_VINTF;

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
        using _value_t = std::variant<VendorExtension, Volume::Id, Parameter::Tag>;
        template <typename _Tp>
        static constexpr bool _not_self =
            !std::is_same_v<std::remove_cv_t<std::remove_reference_t<_Tp>>, Id>;

      public:
        Id() : _value(std::in_place_index<0>, VendorExtension()) {}

        template <typename _Tp, typename = std::enable_if_t<_not_self<_Tp> &&
                                                            std::is_constructible_v<_value_t, _Tp>>>
        Id(_Tp&& _arg) : _value(std::forward<_Tp>(_arg)) {}

        template <size_t _Np, typename... _Tp>
        constexpr explicit Id(std::in_place_index_t<_Np>, _Tp&&... _args)
            : _value(std::in_place_index<_Np>, std::forward<_Tp>(_args)...) {}

        template <Tag _tag, typename... _Tp>
        static Id make(_Tp&&... _args) {
            return Id(std::in_place_index<static_cast<size_t>(_tag)>, std::forward<_Tp>(_args)...);
        }

        template <Tag _tag, typename _Tp, typename... _Up>
        static Id make(std::initializer_list<_Tp> _il, _Up&&... _args) {
            return Id(std::in_place_index<static_cast<size_t>(_tag)>, std::move(_il),
                      std::forward<_Up>(_args)...);
        }

        Tag getTag() const { return static_cast<Tag>(_value.index()); }

        // Reading another alternative than the one held throws std::bad_variant_access.
        template <Tag _tag>
        const auto& get() const {
            return std::get<static_cast<size_t>(_tag)>(_value);
        }

        template <Tag _tag>
        auto& get() {
            return std::get<static_cast<size_t>(_tag)>(_value);
        }

        template <Tag _tag, typename... _Tp>
        void set(_Tp&&... _args) {
            _value.template emplace<static_cast<size_t>(_tag)>(std::forward<_Tp>(_args)...);
        }

        bool operator==(const Id&) const = default;

        std::string toString() const {
            std::ostringstream _aidl_os;
            _aidl_os << "Id{";
            switch (getTag()) {
                case vendorEffectTag:
                    _aidl_os << "vendorEffectTag: "
                             << ::android::internal::ToString(get<vendorEffectTag>());
                    break;
                case volumeTag:
                    _aidl_os << "volumeTag: " << ::android::internal::ToString(get<volumeTag>());
                    break;
                case commonTag:
                    _aidl_os << "commonTag: " << ::android::internal::ToString(get<commonTag>());
                    break;
            }
            _aidl_os << "}";
            return _aidl_os.str();
        }

      private:
        _value_t _value;
    };

    class Common {
      public:
        static constexpr const char* descriptor = "android.hardware.audio.effect.Parameter.Common";
        static const inline ::ndk::parcelable_stability_t _aidl_stability = ::ndk::STABILITY_VINTF;
        int32_t session = 0;
        int32_t ioHandle = 0;
        ::aidl::android::media::audio::common::AudioConfig input;
        ::aidl::android::media::audio::common::AudioConfig output;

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

    class VolumeStereo {
      public:
        static constexpr const char* descriptor =
            "android.hardware.audio.effect.Parameter.VolumeStereo";
        static const inline ::ndk::parcelable_stability_t _aidl_stability = ::ndk::STABILITY_VINTF;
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
    class Specific {
      public:
        static constexpr const char* descriptor =
            "android.hardware.audio.effect.Parameter.Specific";
        static const inline ::ndk::parcelable_stability_t _aidl_stability = ::ndk::STABILITY_VINTF;

        enum class Tag : int32_t {
            vendorEffect = 0,
            volume = 1,
        };

        // Tag names usable directly, as in get<Name::tag>().
        static const inline Tag vendorEffect = Tag::vendorEffect;
        static const inline Tag volume = Tag::volume;

      private:
        using _value_t = std::variant<VendorExtension, Volume>;
        template <typename _Tp>
        static constexpr bool _not_self =
            !std::is_same_v<std::remove_cv_t<std::remove_reference_t<_Tp>>, Specific>;

      public:
        Specific() : _value(std::in_place_index<0>, VendorExtension()) {}

        template <typename _Tp, typename = std::enable_if_t<_not_self<_Tp> &&
                                                            std::is_constructible_v<_value_t, _Tp>>>
        Specific(_Tp&& _arg) : _value(std::forward<_Tp>(_arg)) {}

        template <size_t _Np, typename... _Tp>
        constexpr explicit Specific(std::in_place_index_t<_Np>, _Tp&&... _args)
            : _value(std::in_place_index<_Np>, std::forward<_Tp>(_args)...) {}

        template <Tag _tag, typename... _Tp>
        static Specific make(_Tp&&... _args) {
            return Specific(std::in_place_index<static_cast<size_t>(_tag)>,
                            std::forward<_Tp>(_args)...);
        }

        template <Tag _tag, typename _Tp, typename... _Up>
        static Specific make(std::initializer_list<_Tp> _il, _Up&&... _args) {
            return Specific(std::in_place_index<static_cast<size_t>(_tag)>, std::move(_il),
                            std::forward<_Up>(_args)...);
        }

        Tag getTag() const { return static_cast<Tag>(_value.index()); }

        // Reading another alternative than the one held throws std::bad_variant_access.
        template <Tag _tag>
        const auto& get() const {
            return std::get<static_cast<size_t>(_tag)>(_value);
        }

        template <Tag _tag>
        auto& get() {
            return std::get<static_cast<size_t>(_tag)>(_value);
        }

        template <Tag _tag, typename... _Tp>
        void set(_Tp&&... _args) {
            _value.template emplace<static_cast<size_t>(_tag)>(std::forward<_Tp>(_args)...);
        }

        bool operator==(const Specific&) const = default;

        std::string toString() const {
            std::ostringstream _aidl_os;
            _aidl_os << "Specific{";
            switch (getTag()) {
                case vendorEffect:
                    _aidl_os << "vendorEffect: "
                             << ::android::internal::ToString(get<vendorEffect>());
                    break;
                case volume:
                    _aidl_os << "volume: " << ::android::internal::ToString(get<volume>());
                    break;
            }
            _aidl_os << "}";
            return _aidl_os.str();
        }

      private:
        _value_t _value;
    };

  private:
    using _value_t =
        std::variant<Parameter::Common,
                     std::vector<::aidl::android::media::audio::common::AudioDeviceDescription>,
                     ::aidl::android::media::audio::common::AudioMode,
                     ::aidl::android::media::audio::common::AudioSource, bool,
                     Parameter::VolumeStereo, Parameter::Specific,
                     ::aidl::android::hardware::audio::common::SinkMetadata,
                     ::aidl::android::hardware::audio::common::SourceMetadata>;
    template <typename _Tp>
    static constexpr bool _not_self =
        !std::is_same_v<std::remove_cv_t<std::remove_reference_t<_Tp>>, Parameter>;

  public:
    Parameter() : _value(std::in_place_index<0>, Parameter::Common()) {}

    template <typename _Tp,
              typename = std::enable_if_t<_not_self<_Tp> && std::is_constructible_v<_value_t, _Tp>>>
    Parameter(_Tp&& _arg) : _value(std::forward<_Tp>(_arg)) {}

    template <size_t _Np, typename... _Tp>
    constexpr explicit Parameter(std::in_place_index_t<_Np>, _Tp&&... _args)
        : _value(std::in_place_index<_Np>, std::forward<_Tp>(_args)...) {}

    template <Tag _tag, typename... _Tp>
    static Parameter make(_Tp&&... _args) {
        return Parameter(std::in_place_index<static_cast<size_t>(_tag)>,
                         std::forward<_Tp>(_args)...);
    }

    template <Tag _tag, typename _Tp, typename... _Up>
    static Parameter make(std::initializer_list<_Tp> _il, _Up&&... _args) {
        return Parameter(std::in_place_index<static_cast<size_t>(_tag)>, std::move(_il),
                         std::forward<_Up>(_args)...);
    }

    Tag getTag() const { return static_cast<Tag>(_value.index()); }

    // Reading another alternative than the one held throws std::bad_variant_access.
    template <Tag _tag>
    const auto& get() const {
        return std::get<static_cast<size_t>(_tag)>(_value);
    }

    template <Tag _tag>
    auto& get() {
        return std::get<static_cast<size_t>(_tag)>(_value);
    }

    template <Tag _tag, typename... _Tp>
    void set(_Tp&&... _args) {
        _value.template emplace<static_cast<size_t>(_tag)>(std::forward<_Tp>(_args)...);
    }

    bool operator==(const Parameter&) const = default;

    std::string toString() const {
        std::ostringstream _aidl_os;
        _aidl_os << "Parameter{";
        switch (getTag()) {
            case common:
                _aidl_os << "common: " << ::android::internal::ToString(get<common>());
                break;
            case deviceDescription:
                _aidl_os << "deviceDescription: "
                         << ::android::internal::ToString(get<deviceDescription>());
                break;
            case mode:
                _aidl_os << "mode: " << ::android::internal::ToString(get<mode>());
                break;
            case source:
                _aidl_os << "source: " << ::android::internal::ToString(get<source>());
                break;
            case offload:
                _aidl_os << "offload: " << ::android::internal::ToString(get<offload>());
                break;
            case volumeStereo:
                _aidl_os << "volumeStereo: " << ::android::internal::ToString(get<volumeStereo>());
                break;
            case specific:
                _aidl_os << "specific: " << ::android::internal::ToString(get<specific>());
                break;
            case sinkMetadata:
                _aidl_os << "sinkMetadata: " << ::android::internal::ToString(get<sinkMetadata>());
                break;
            case sourceMetadata:
                _aidl_os << "sourceMetadata: "
                         << ::android::internal::ToString(get<sourceMetadata>());
                break;
        }
        _aidl_os << "}";
        return _aidl_os.str();
    }

  private:
    _value_t _value;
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
            return std::to_string(static_cast<int32_t>(val));
    }
}

}  // namespace aidl::android::hardware::audio::effect

namespace ndk::internal {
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
template <>
constexpr inline std::array<aidl::android::hardware::audio::effect::Parameter::Id::Tag, 3>
    enum_values<aidl::android::hardware::audio::effect::Parameter::Id::Tag> = {
        aidl::android::hardware::audio::effect::Parameter::Id::Tag::vendorEffectTag,
        aidl::android::hardware::audio::effect::Parameter::Id::Tag::volumeTag,
        aidl::android::hardware::audio::effect::Parameter::Id::Tag::commonTag,
};
template <>
constexpr inline std::array<aidl::android::hardware::audio::effect::Parameter::Specific::Tag, 2>
    enum_values<aidl::android::hardware::audio::effect::Parameter::Specific::Tag> = {
        aidl::android::hardware::audio::effect::Parameter::Specific::Tag::vendorEffect,
        aidl::android::hardware::audio::effect::Parameter::Specific::Tag::volume,
};
}  // namespace ndk::internal
