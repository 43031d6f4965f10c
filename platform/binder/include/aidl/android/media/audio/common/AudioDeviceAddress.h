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

namespace aidl::android::media::audio::common {

class AudioDeviceAddress {
  public:
    static constexpr const char* descriptor = "android.media.audio.common.AudioDeviceAddress";
    static const inline ::ndk::parcelable_stability_t _aidl_stability = ::ndk::STABILITY_VINTF;

    enum class Tag : int32_t {
        id = 0,
        mac = 1,
        ipv4 = 2,
        ipv6 = 3,
        alsa = 4,
    };

    // Tag names usable directly, as in get<Name::tag>().
    static const inline Tag id = Tag::id;
    static const inline Tag mac = Tag::mac;
    static const inline Tag ipv4 = Tag::ipv4;
    static const inline Tag ipv6 = Tag::ipv6;
    static const inline Tag alsa = Tag::alsa;

  private:
    using _value_t = std::variant<std::string, std::vector<uint8_t>, std::vector<uint8_t>,
                                  std::vector<int32_t>, std::vector<int32_t>>;
    template <typename _Tp>
    static constexpr bool _not_self =
        !std::is_same_v<std::remove_cv_t<std::remove_reference_t<_Tp>>, AudioDeviceAddress>;

  public:
    AudioDeviceAddress() : _value(std::in_place_index<0>, std::string()) {}

    template <typename _Tp,
              typename = std::enable_if_t<_not_self<_Tp> && std::is_constructible_v<_value_t, _Tp>>>
    AudioDeviceAddress(_Tp&& _arg) : _value(std::forward<_Tp>(_arg)) {}

    template <size_t _Np, typename... _Tp>
    constexpr explicit AudioDeviceAddress(std::in_place_index_t<_Np>, _Tp&&... _args)
        : _value(std::in_place_index<_Np>, std::forward<_Tp>(_args)...) {}

    template <Tag _tag, typename... _Tp>
    static AudioDeviceAddress make(_Tp&&... _args) {
        return AudioDeviceAddress(std::in_place_index<static_cast<size_t>(_tag)>,
                                  std::forward<_Tp>(_args)...);
    }

    template <Tag _tag, typename _Tp, typename... _Up>
    static AudioDeviceAddress make(std::initializer_list<_Tp> _il, _Up&&... _args) {
        return AudioDeviceAddress(std::in_place_index<static_cast<size_t>(_tag)>, std::move(_il),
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

    bool operator==(const AudioDeviceAddress&) const = default;

    std::string toString() const {
        std::ostringstream _aidl_os;
        _aidl_os << "AudioDeviceAddress{";
        switch (getTag()) {
            case id:
                _aidl_os << "id: " << ::android::internal::ToString(get<id>());
                break;
            case mac:
                _aidl_os << "mac: " << ::android::internal::ToString(get<mac>());
                break;
            case ipv4:
                _aidl_os << "ipv4: " << ::android::internal::ToString(get<ipv4>());
                break;
            case ipv6:
                _aidl_os << "ipv6: " << ::android::internal::ToString(get<ipv6>());
                break;
            case alsa:
                _aidl_os << "alsa: " << ::android::internal::ToString(get<alsa>());
                break;
        }
        _aidl_os << "}";
        return _aidl_os.str();
    }

  private:
    _value_t _value;
};

[[nodiscard]] static inline std::string toString(AudioDeviceAddress::Tag val) {
    switch (val) {
        case AudioDeviceAddress::Tag::id:
            return "id";
        case AudioDeviceAddress::Tag::mac:
            return "mac";
        case AudioDeviceAddress::Tag::ipv4:
            return "ipv4";
        case AudioDeviceAddress::Tag::ipv6:
            return "ipv6";
        case AudioDeviceAddress::Tag::alsa:
            return "alsa";
        default:
            return std::to_string(static_cast<int32_t>(val));
    }
}

}  // namespace aidl::android::media::audio::common

namespace ndk::internal {
template <>
constexpr inline std::array<aidl::android::media::audio::common::AudioDeviceAddress::Tag, 5>
    enum_values<aidl::android::media::audio::common::AudioDeviceAddress::Tag> = {
        aidl::android::media::audio::common::AudioDeviceAddress::Tag::id,
        aidl::android::media::audio::common::AudioDeviceAddress::Tag::mac,
        aidl::android::media::audio::common::AudioDeviceAddress::Tag::ipv4,
        aidl::android::media::audio::common::AudioDeviceAddress::Tag::ipv6,
        aidl::android::media::audio::common::AudioDeviceAddress::Tag::alsa,
};
}  // namespace ndk::internal
