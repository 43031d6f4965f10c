/*
 * Holds a device address as a tagged union: one of five alternatives, an id string, a mac or ipv4
 * byte vector, or an ipv6 or alsa int32_t vector, is active at a time. Tag values double as
 * variant indices, so tag N names alternative N of _value_t. The AidlUnion base is a friend so it
 * can read and replace _value, while toString(Tag) and enum_values give tags a text form and an
 * iteration order.
 */
#pragma once

// Generated-style AIDL type; keep in step with the interface definition.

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

namespace aidl::android::media::audio::common {

class AudioDeviceAddress : public ::ndk::AidlUnion<AudioDeviceAddress> {
  public:
    static constexpr const char* descriptor = "android.media.audio.common.AudioDeviceAddress";
    static const inline ::ndk::parcelable_stability_t _aidl_stability = ::ndk::STABILITY_VINTF;

    // Tag values must stay equal to the index of the matching alternative in _value_t; for
    // example, ipv4 = 2 selects the third type, std::vector<uint8_t>.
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
    friend ::ndk::AidlUnion<AudioDeviceAddress>;
    using _value_t = std::variant<std::string, std::vector<uint8_t>, std::vector<uint8_t>,
                                  std::vector<int32_t>, std::vector<int32_t>>;
    _value_t _value;

  public:
    // Starts on alternative 0, the id tag, holding an empty std::string.
    AudioDeviceAddress()
        : _value(std::in_place_index<0>, std::variant_alternative_t<0, _value_t>()) {}

    template <::ndk::AidlUnionArgument<AudioDeviceAddress, _value_t> _Tp>
    AudioDeviceAddress(_Tp&& _arg) : _value(std::forward<_Tp>(_arg)) {}

    // Picks the alternative by index, the only unambiguous way to reach a repeated type; for
    // example, std::in_place_index<2> with a byte vector makes an ipv4 address.
    template <size_t _Np, typename... _Tp>
    constexpr explicit AudioDeviceAddress(std::in_place_index_t<_Np>, _Tp&&... _args)
        : _value(std::in_place_index<_Np>, std::forward<_Tp>(_args)...) {}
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
