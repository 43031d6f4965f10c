/*
 * Holds a UUID split into four signed 32-bit fields plus a byte vector, as a VINTF-stable
 * parcelable value. Equality compares every field, and toString() prints each one through
 * android::internal::ToString, so the node bytes come out as a bracketed list of decimals.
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

namespace aidl::android::media::audio::common {

// A UUID in its RFC 4122 fields; node holds six bytes.
class AudioUuid {
  public:
    // AParcelableHolder::getParcelable compares this string with the one stored by setParcelable
    // to decide whether a held value is an AudioUuid.
    static constexpr const char* descriptor = "android.media.audio.common.AudioUuid";
    // VINTF is the highest stability value, so setParcelable accepts this type in LOCAL and VINTF
    // holders alike.
    static const inline ::ndk::parcelable_stability_t _aidl_stability = ::ndk::STABILITY_VINTF;
    int32_t timeLow = 0;
    int32_t timeMid = 0;
    int32_t timeHiAndVersion = 0;
    int32_t clockSeq = 0;
    std::vector<uint8_t> node;

    bool operator==(const AudioUuid&) const = default;

    std::string toString() const {
        std::ostringstream _aidl_os;
        _aidl_os << "AudioUuid{";
        _aidl_os << "timeLow: " << ::android::internal::ToString(timeLow);
        _aidl_os << ", timeMid: " << ::android::internal::ToString(timeMid);
        _aidl_os << ", timeHiAndVersion: " << ::android::internal::ToString(timeHiAndVersion);
        _aidl_os << ", clockSeq: " << ::android::internal::ToString(clockSeq);
        // uint8_t is not char, so each byte takes the unsigned integral branch: {0x1a, 0x00}
        // prints as "[26, 0]".
        _aidl_os << ", node: " << ::android::internal::ToString(node);
        _aidl_os << "}";
        return _aidl_os.str();
    }
};

}  // namespace aidl::android::media::audio::common
