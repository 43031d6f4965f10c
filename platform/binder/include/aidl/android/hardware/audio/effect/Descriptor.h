/*
 * Describes one effect as a parcelable in two parts: Common, which holds its Identity, its Flags,
 * two cost figures and two display strings, and Capability. Identity names an effect by a type
 * UUID and an implementation UUID, with an optional proxy UUID. All three classes compare
 * member-wise with defaulted operator== and print nested toString output. Descriptor equality thus
 * recurses into every field, including flags and the capability range.
 */
#pragma once

// Generated-style AIDL type; keep in step with the interface definition.

#include <aidl/android/hardware/audio/effect/Capability.h>
#include <aidl/android/hardware/audio/effect/Flags.h>
#include <aidl/android/media/audio/common/AudioUuid.h>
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

// What an effect is (type and implementation UUIDs), how it is placed and what it supports.
class Descriptor {
  public:
    static constexpr const char* descriptor = "android.hardware.audio.effect.Descriptor";
    static const inline ::ndk::parcelable_stability_t _aidl_stability = ::ndk::STABILITY_VINTF;

    // Nested so its descriptor string reads Descriptor.Identity, distinct from the outer
    // parcelable.
    class Identity {
      public:
        static constexpr const char* descriptor =
            "android.hardware.audio.effect.Descriptor.Identity";
        static const inline ::ndk::parcelable_stability_t _aidl_stability = ::ndk::STABILITY_VINTF;
        ::aidl::android::media::audio::common::AudioUuid type;
        ::aidl::android::media::audio::common::AudioUuid uuid;
        // An unset proxy never equals a set one, so Identity equality also depends on whether a
        // proxy is present.
        std::optional<::aidl::android::media::audio::common::AudioUuid> proxy;

        bool operator==(const Identity&) const = default;

        std::string toString() const {
            std::ostringstream _aidl_os;
            _aidl_os << "Identity{";
            _aidl_os << "type: " << ::android::internal::ToString(type);
            _aidl_os << ", uuid: " << ::android::internal::ToString(uuid);
            _aidl_os << ", proxy: " << ::android::internal::ToString(proxy);
            _aidl_os << "}";
            return _aidl_os.str();
        }
    };

    class Common {
      public:
        static constexpr const char* descriptor = "android.hardware.audio.effect.Descriptor.Common";
        static const inline ::ndk::parcelable_stability_t _aidl_stability = ::ndk::STABILITY_VINTF;
        Descriptor::Identity id;
        Flags flags;
        // cpuLoad and memoryUsage default to 0 and are plain int32 values with no range checked
        // here.
        int32_t cpuLoad = 0;
        int32_t memoryUsage = 0;
        // name and implementor take part in equality, so two descriptors that differ only in name
        // compare unequal.
        std::string name;
        std::string implementor;

        bool operator==(const Common&) const = default;

        std::string toString() const {
            std::ostringstream _aidl_os;
            _aidl_os << "Common{";
            _aidl_os << "id: " << ::android::internal::ToString(id);
            _aidl_os << ", flags: " << ::android::internal::ToString(flags);
            _aidl_os << ", cpuLoad: " << ::android::internal::ToString(cpuLoad);
            _aidl_os << ", memoryUsage: " << ::android::internal::ToString(memoryUsage);
            _aidl_os << ", name: " << ::android::internal::ToString(name);
            _aidl_os << ", implementor: " << ::android::internal::ToString(implementor);
            _aidl_os << "}";
            return _aidl_os.str();
        }
    };

    // common comes before capability, which is also the order toString prints them.
    Descriptor::Common common;
    Capability capability;

    bool operator==(const Descriptor&) const = default;

    std::string toString() const {
        std::ostringstream _aidl_os;
        _aidl_os << "Descriptor{";
        _aidl_os << "common: " << ::android::internal::ToString(common);
        _aidl_os << ", capability: " << ::android::internal::ToString(capability);
        _aidl_os << "}";
        return _aidl_os.str();
    }
};

}  // namespace aidl::android::hardware::audio::effect
