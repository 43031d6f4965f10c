/*
 * Pairs a device description (kind plus connection) with an address union to identify one concrete
 * audio device; equality and the text form both walk type, then address.
 */
#pragma once

// Generated-style AIDL type; keep in step with the interface definition.

#include <aidl/android/media/audio/common/AudioDeviceAddress.h>
#include <aidl/android/media/audio/common/AudioDeviceDescription.h>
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

class AudioDevice {
  public:
    static constexpr const char* descriptor = "android.media.audio.common.AudioDevice";
    static const inline ::ndk::parcelable_stability_t _aidl_stability = ::ndk::STABILITY_VINTF;
    AudioDeviceDescription type;
    // Defaults to the id alternative holding an empty string, as AudioDeviceAddress's default
    // constructor sets it.
    AudioDeviceAddress address;

    // Two devices match only when both type and address compare equal.
    bool operator==(const AudioDevice&) const = default;

    std::string toString() const {
        std::ostringstream _aidl_os;
        _aidl_os << "AudioDevice{";
        _aidl_os << "type: " << ::android::internal::ToString(type);
        _aidl_os << ", address: " << ::android::internal::ToString(address);
        _aidl_os << "}";
        return _aidl_os.str();
    }
};

}  // namespace aidl::android::media::audio::common
