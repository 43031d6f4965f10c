/*
 * Describes the record tracks attached to a stream as one binder parcelable holding a list of
 * RecordTrackMetadata entries. Equality is member-wise, so two values match only when their track
 * lists have the same length and equal entries in the same order. toString renders the list inside
 * "SinkMetadata{tracks: ...}".
 */
#pragma once

// Generated-style AIDL type; keep in step with the interface definition.

#include <aidl/android/media/audio/common/RecordTrackMetadata.h>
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

namespace aidl::android::hardware::audio::common {

// Tracks that record from a stream.
class SinkMetadata {
  public:
    static constexpr const char* descriptor = "android.hardware.audio.common.SinkMetadata";
    // VINTF stability marks this parcelable for use across the vendor interface boundary.
    static const inline ::ndk::parcelable_stability_t _aidl_stability = ::ndk::STABILITY_VINTF;
    std::vector<::aidl::android::media::audio::common::RecordTrackMetadata> tracks;

    bool operator==(const SinkMetadata&) const = default;

    std::string toString() const {
        std::ostringstream _aidl_os;
        _aidl_os << "SinkMetadata{";
        _aidl_os << "tracks: " << ::android::internal::ToString(tracks);
        _aidl_os << "}";
        return _aidl_os.str();
    }
};

}  // namespace aidl::android::hardware::audio::common
