/*
 * Identifies a class of audio device by an AudioDeviceType plus a free-form connection string; the
 * CONNECTION_* constants give the spellings callers compare against. Equality and the text form
 * cover both fields.
 */
#pragma once

// Generated-style AIDL type; keep in step with the interface definition.

#include <aidl/android/media/audio/common/AudioDeviceType.h>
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

class AudioDeviceDescription {
  public:
    static constexpr const char* descriptor = "android.media.audio.common.AudioDeviceDescription";
    static const inline ::ndk::parcelable_stability_t _aidl_stability = ::ndk::STABILITY_VINTF;
    // Defaults to NONE, the value 0, so a default description names no device kind.
    AudioDeviceType type = AudioDeviceType::NONE;
    // Compared by exact string content, so "USB" and CONNECTION_USB ("usb") count as different
    // connections.
    std::string connection;

    // Connection types; an empty connection means built-in or not applicable.
    static constexpr const char* CONNECTION_ANALOG = "analog";
    // These are const char* constants; comparing connection == CONNECTION_BT_A2DP uses
    // std::string's operator== against a C string, which compares characters, not pointers.
    static constexpr const char* CONNECTION_BT_A2DP = "bt-a2dp";
    static constexpr const char* CONNECTION_BT_LE = "bt-le";
    static constexpr const char* CONNECTION_BT_SCO = "bt-sco";
    static constexpr const char* CONNECTION_BUS = "bus";
    static constexpr const char* CONNECTION_HDMI = "hdmi";
    static constexpr const char* CONNECTION_HDMI_ARC = "hdmi-arc";
    static constexpr const char* CONNECTION_HDMI_EARC = "hdmi-earc";
    static constexpr const char* CONNECTION_IP_V4 = "ip-v4";
    static constexpr const char* CONNECTION_SPDIF = "spdif";
    static constexpr const char* CONNECTION_USB = "usb";
    static constexpr const char* CONNECTION_VIRTUAL = "virtual";
    static constexpr const char* CONNECTION_WIRELESS = "wireless";

    // Two descriptions are equal only when the type and the full connection string both match.
    bool operator==(const AudioDeviceDescription&) const = default;

    std::string toString() const {
        std::ostringstream _aidl_os;
        _aidl_os << "AudioDeviceDescription{";
        _aidl_os << "type: " << ::android::internal::ToString(type);
        _aidl_os << ", connection: " << ::android::internal::ToString(connection);
        _aidl_os << "}";
        return _aidl_os.str();
    }
};

}  // namespace aidl::android::media::audio::common
