#pragma once

// Generated-style AIDL type; keep in step with the interface definition.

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

// Parameters of a volume effect: level in dB, mute.
class Volume {
  public:
    static constexpr const char* descriptor = "android.hardware.audio.effect.Volume";
    static const inline ::ndk::parcelable_stability_t _aidl_stability = ::ndk::STABILITY_VINTF;

    enum class Tag : int32_t {
        vendor = 0,
        levelDb = 1,
        mute = 2,
    };

    // Tag names usable directly, as in get<Name::tag>().
    static const inline Tag vendor = Tag::vendor;
    static const inline Tag levelDb = Tag::levelDb;
    static const inline Tag mute = Tag::mute;

    class Id {
      public:
        static constexpr const char* descriptor = "android.hardware.audio.effect.Volume.Id";
        static const inline ::ndk::parcelable_stability_t _aidl_stability = ::ndk::STABILITY_VINTF;

        enum class Tag : int32_t {
            vendorExtensionTag = 0,
            commonTag = 1,
        };

        // Tag names usable directly, as in get<Name::tag>().
        static const inline Tag vendorExtensionTag = Tag::vendorExtensionTag;
        static const inline Tag commonTag = Tag::commonTag;

      private:
        using _value_t = std::variant<VendorExtension, Volume::Tag>;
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
                case vendorExtensionTag:
                    _aidl_os << "vendorExtensionTag: "
                             << ::android::internal::ToString(get<vendorExtensionTag>());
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

  private:
    using _value_t = std::variant<VendorExtension, int32_t, bool>;
    template <typename _Tp>
    static constexpr bool _not_self =
        !std::is_same_v<std::remove_cv_t<std::remove_reference_t<_Tp>>, Volume>;

  public:
    Volume() : _value(std::in_place_index<0>, VendorExtension()) {}

    template <typename _Tp,
              typename = std::enable_if_t<_not_self<_Tp> && std::is_constructible_v<_value_t, _Tp>>>
    Volume(_Tp&& _arg) : _value(std::forward<_Tp>(_arg)) {}

    template <size_t _Np, typename... _Tp>
    constexpr explicit Volume(std::in_place_index_t<_Np>, _Tp&&... _args)
        : _value(std::in_place_index<_Np>, std::forward<_Tp>(_args)...) {}

    template <Tag _tag, typename... _Tp>
    static Volume make(_Tp&&... _args) {
        return Volume(std::in_place_index<static_cast<size_t>(_tag)>, std::forward<_Tp>(_args)...);
    }

    template <Tag _tag, typename _Tp, typename... _Up>
    static Volume make(std::initializer_list<_Tp> _il, _Up&&... _args) {
        return Volume(std::in_place_index<static_cast<size_t>(_tag)>, std::move(_il),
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

    bool operator==(const Volume&) const = default;

    std::string toString() const {
        std::ostringstream _aidl_os;
        _aidl_os << "Volume{";
        switch (getTag()) {
            case vendor:
                _aidl_os << "vendor: " << ::android::internal::ToString(get<vendor>());
                break;
            case levelDb:
                _aidl_os << "levelDb: " << ::android::internal::ToString(get<levelDb>());
                break;
            case mute:
                _aidl_os << "mute: " << ::android::internal::ToString(get<mute>());
                break;
        }
        _aidl_os << "}";
        return _aidl_os.str();
    }

  private:
    _value_t _value;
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
template <>
constexpr inline std::array<aidl::android::hardware::audio::effect::Volume::Id::Tag, 2>
    enum_values<aidl::android::hardware::audio::effect::Volume::Id::Tag> = {
        aidl::android::hardware::audio::effect::Volume::Id::Tag::vendorExtensionTag,
        aidl::android::hardware::audio::effect::Volume::Id::Tag::commonTag,
};
}  // namespace ndk::internal
