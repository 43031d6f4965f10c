/*
 * Describes how an effect sits in the audio path as a parcelable of four int8 enums plus seven
 * bool indications. A default Flags holds INSERT, ANY, NONE and NONE, with every bool false. Each
 * enum gets a free toString that prints its enumerator name, or the number for other values, and
 * an enum_values array that lists its enumerators for NDK iteration. Adding an enumerator means
 * updating the enum, its toString switch and its enum_values array together, including the array
 * size.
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

// How an effect sits in the audio path and what it wants to be told.
class Flags {
  public:
    static constexpr const char* descriptor = "android.hardware.audio.effect.Flags";
    static const inline ::ndk::parcelable_stability_t _aidl_stability = ::ndk::STABILITY_VINTF;

    // Type, Insert, Volume and HardwareAccelerator have int8 underlying types, so each field takes
    // one byte; their values run from 0 with no gaps.
    enum class Type : int8_t {
        INSERT = 0,
        AUXILIARY = 1,
        REPLACE = 2,
        PRE_PROC = 3,
        POST_PROC = 4,
    };

    enum class Insert : int8_t {
        ANY = 0,
        FIRST = 1,
        LAST = 2,
        EXCLUSIVE = 3,
    };

    // Volume and HardwareAccelerator both name their 0 value NONE; as scoped enums the names do
    // not clash but must always be written qualified.
    enum class Volume : int8_t {
        NONE = 0,
        CTRL = 1,
        IND = 2,
        MONITOR = 3,
    };

    enum class HardwareAccelerator : int8_t {
        NONE = 0,
        SIMPLE = 1,
        TUNNEL = 2,
    };

    Flags::Type type = Flags::Type::INSERT;
    Flags::Insert insert = Flags::Insert::ANY;
    Flags::Volume volume = Flags::Volume::NONE;
    Flags::HardwareAccelerator hwAcceleratorMode = Flags::HardwareAccelerator::NONE;
    // The seven bools start false, so any indication an effect wants must be set explicitly.
    bool offloadIndication = false;
    bool deviceIndication = false;
    bool audioModeIndication = false;
    bool audioSourceIndication = false;
    // bypass is an independent bool, not a Type value, so it can be combined with any type.
    bool bypass = false;
    bool sinkMetadataIndication = false;
    bool sourceMetadataIndication = false;

    // Equality compares all eleven fields, so two Flags that differ in a single indication are
    // unequal.
    bool operator==(const Flags&) const = default;

    // Fields print in declaration order as name: value pairs.
    std::string toString() const {
        std::ostringstream _aidl_os;
        _aidl_os << "Flags{";
        _aidl_os << "type: " << ::android::internal::ToString(type);
        _aidl_os << ", insert: " << ::android::internal::ToString(insert);
        _aidl_os << ", volume: " << ::android::internal::ToString(volume);
        _aidl_os << ", hwAcceleratorMode: " << ::android::internal::ToString(hwAcceleratorMode);
        _aidl_os << ", offloadIndication: " << ::android::internal::ToString(offloadIndication);
        _aidl_os << ", deviceIndication: " << ::android::internal::ToString(deviceIndication);
        _aidl_os << ", audioModeIndication: " << ::android::internal::ToString(audioModeIndication);
        _aidl_os << ", audioSourceIndication: "
                 << ::android::internal::ToString(audioSourceIndication);
        _aidl_os << ", bypass: " << ::android::internal::ToString(bypass);
        _aidl_os << ", sinkMetadataIndication: "
                 << ::android::internal::ToString(sinkMetadataIndication);
        _aidl_os << ", sourceMetadataIndication: "
                 << ::android::internal::ToString(sourceMetadataIndication);
        _aidl_os << "}";
        return _aidl_os.str();
    }
};

[[nodiscard]] static inline std::string toString(Flags::Type val) {
    switch (val) {
        case Flags::Type::INSERT:
            return "INSERT";
        case Flags::Type::AUXILIARY:
            return "AUXILIARY";
        case Flags::Type::REPLACE:
            return "REPLACE";
        case Flags::Type::PRE_PROC:
            return "PRE_PROC";
        case Flags::Type::POST_PROC:
            return "POST_PROC";
        default:
            // int8_t reaches std::to_string as an int, so an unlisted value prints as a number
            // rather than a character: Type(7) gives "7" and Type(-1) gives "-1".
            return std::to_string(static_cast<int8_t>(val));
    }
}
[[nodiscard]] static inline std::string toString(Flags::Insert val) {
    switch (val) {
        case Flags::Insert::ANY:
            return "ANY";
        case Flags::Insert::FIRST:
            return "FIRST";
        case Flags::Insert::LAST:
            return "LAST";
        case Flags::Insert::EXCLUSIVE:
            return "EXCLUSIVE";
        default:
            // The same numeric fallback applies to Insert values other than 0 to 3.
            return std::to_string(static_cast<int8_t>(val));
    }
}
[[nodiscard]] static inline std::string toString(Flags::Volume val) {
    switch (val) {
        case Flags::Volume::NONE:
            return "NONE";
        case Flags::Volume::CTRL:
            return "CTRL";
        case Flags::Volume::IND:
            return "IND";
        case Flags::Volume::MONITOR:
            return "MONITOR";
        default:
            // The same numeric fallback applies to Volume values other than 0 to 3.
            return std::to_string(static_cast<int8_t>(val));
    }
}
[[nodiscard]] static inline std::string toString(Flags::HardwareAccelerator val) {
    switch (val) {
        case Flags::HardwareAccelerator::NONE:
            return "NONE";
        case Flags::HardwareAccelerator::SIMPLE:
            return "SIMPLE";
        case Flags::HardwareAccelerator::TUNNEL:
            return "TUNNEL";
        default:
            // The same numeric fallback applies to HardwareAccelerator values other than 0 to 2.
            return std::to_string(static_cast<int8_t>(val));
    }
}

}  // namespace aidl::android::hardware::audio::effect

namespace ndk::internal {
// Size 5 matches the five Type enumerators, listed in declaration order.
template <>
constexpr inline std::array<aidl::android::hardware::audio::effect::Flags::Type, 5>
    enum_values<aidl::android::hardware::audio::effect::Flags::Type> = {
        aidl::android::hardware::audio::effect::Flags::Type::INSERT,
        aidl::android::hardware::audio::effect::Flags::Type::AUXILIARY,
        aidl::android::hardware::audio::effect::Flags::Type::REPLACE,
        aidl::android::hardware::audio::effect::Flags::Type::PRE_PROC,
        aidl::android::hardware::audio::effect::Flags::Type::POST_PROC,
};
// Size 4 for Insert: ANY, FIRST, LAST, EXCLUSIVE.
template <>
constexpr inline std::array<aidl::android::hardware::audio::effect::Flags::Insert, 4>
    enum_values<aidl::android::hardware::audio::effect::Flags::Insert> = {
        aidl::android::hardware::audio::effect::Flags::Insert::ANY,
        aidl::android::hardware::audio::effect::Flags::Insert::FIRST,
        aidl::android::hardware::audio::effect::Flags::Insert::LAST,
        aidl::android::hardware::audio::effect::Flags::Insert::EXCLUSIVE,
};
// Size 4 for Volume: NONE, CTRL, IND, MONITOR.
template <>
constexpr inline std::array<aidl::android::hardware::audio::effect::Flags::Volume, 4>
    enum_values<aidl::android::hardware::audio::effect::Flags::Volume> = {
        aidl::android::hardware::audio::effect::Flags::Volume::NONE,
        aidl::android::hardware::audio::effect::Flags::Volume::CTRL,
        aidl::android::hardware::audio::effect::Flags::Volume::IND,
        aidl::android::hardware::audio::effect::Flags::Volume::MONITOR,
};
// Size 3 for HardwareAccelerator: NONE, SIMPLE, TUNNEL.
template <>
constexpr inline std::array<aidl::android::hardware::audio::effect::Flags::HardwareAccelerator, 3>
    enum_values<aidl::android::hardware::audio::effect::Flags::HardwareAccelerator> = {
        aidl::android::hardware::audio::effect::Flags::HardwareAccelerator::NONE,
        aidl::android::hardware::audio::effect::Flags::HardwareAccelerator::SIMPLE,
        aidl::android::hardware::audio::effect::Flags::HardwareAccelerator::TUNNEL,
};
}  // namespace ndk::internal
