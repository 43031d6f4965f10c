/*
 * Describes an audio format by three fields, a coarse AudioFormatType, a PcmType and an encoding
 * string, with the ENCODING_* constants giving the spellings in use. Equality and the text form
 * cover all three fields in declaration order.
 */
#pragma once

// Generated-style AIDL type; keep in step with the interface definition.

#include <aidl/android/media/audio/common/AudioFormatType.h>
#include <aidl/android/media/audio/common/PcmType.h>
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

class AudioFormatDescription {
  public:
    static constexpr const char* descriptor = "android.media.audio.common.AudioFormatDescription";
    static const inline ::ndk::parcelable_stability_t _aidl_stability = ::ndk::STABILITY_VINTF;
    // Defaults to DEFAULT, value 0, which NON_PCM shares in AudioFormatType.
    AudioFormatType type = AudioFormatType::DEFAULT;
    PcmType pcm = PcmType::DEFAULT;
    // Empty by default and compared by exact content, so an empty encoding and ENCODING_PCM give
    // different descriptions even with equal type and pcm.
    std::string encoding;

    static constexpr const char* ENCODING_AAC_LC = "audio/mp4a.40.02";
    static constexpr const char* ENCODING_AC3 = "audio/ac3";
    static constexpr const char* ENCODING_EAC3 = "audio/eac3";
    static constexpr const char* ENCODING_MP3 = "audio/mpeg";
    static constexpr const char* ENCODING_OPUS = "audio/opus";
    static constexpr const char* ENCODING_PCM = "audio/x-wav";

    // Equal only when type, pcm and encoding all match.
    bool operator==(const AudioFormatDescription&) const = default;

    std::string toString() const {
        std::ostringstream _aidl_os;
        _aidl_os << "AudioFormatDescription{";
        _aidl_os << "type: " << ::android::internal::ToString(type);
        _aidl_os << ", pcm: " << ::android::internal::ToString(pcm);
        _aidl_os << ", encoding: " << ::android::internal::ToString(encoding);
        _aidl_os << "}";
        return _aidl_os.str();
    }
};

}  // namespace aidl::android::media::audio::common
