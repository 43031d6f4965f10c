/*
 * Describes one capture track: its audio source, gain, an optional destination device, a channel
 * layout and tags. The type is VINTF-stable, so holders of either stability accept it. Equality
 * compares every member. toString() follows the declaration order below, which differs from the
 * playback metadata's.
 */
#pragma once

// Generated-style AIDL type; keep in step with the interface definition.

#include <aidl/android/media/audio/common/AudioChannelLayout.h>
#include <aidl/android/media/audio/common/AudioDevice.h>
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

namespace aidl::android::media::audio::common {

class RecordTrackMetadata {
  public:
    static constexpr const char* descriptor = "android.media.audio.common.RecordTrackMetadata";
    static const inline ::ndk::parcelable_stability_t _aidl_stability = ::ndk::STABILITY_VINTF;
    // Until a caller assigns a source, a default-built object carries SYS_RESERVED_INVALID, which
    // toString() shows by name.
    AudioSource source = AudioSource::SYS_RESERVED_INVALID;
    float gain = 0.000000f;
    std::optional<AudioDevice> destinationDevice;
    AudioChannelLayout channelMask;
    std::vector<std::string> tags;

    bool operator==(const RecordTrackMetadata&) const = default;

    std::string toString() const {
        std::ostringstream _aidl_os;
        _aidl_os << "RecordTrackMetadata{";
        _aidl_os << "source: " << ::android::internal::ToString(source);
        _aidl_os << ", gain: " << ::android::internal::ToString(gain);
        // An unset destination prints as "(null)", and otherwise prints through the device's own
        // text form.
        _aidl_os << ", destinationDevice: " << ::android::internal::ToString(destinationDevice);
        _aidl_os << ", channelMask: " << ::android::internal::ToString(channelMask);
        _aidl_os << ", tags: " << ::android::internal::ToString(tags);
        _aidl_os << "}";
        return _aidl_os.str();
    }
};

}  // namespace aidl::android::media::audio::common
