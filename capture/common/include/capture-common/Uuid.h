// UUID text form of the capture effects: "%08x-%04x-%04x-%04x-%02x%02x%02x%02x%02x%02x".
#pragma once

#include <aidl/android/media/audio/common/AudioUuid.h>

#include <string>

namespace capture {

using ::aidl::android::media::audio::common::AudioUuid;

// Parses the text form. A text that does not give all ten fields yields an all-zero UUID with an
// empty node.
AudioUuid parseUuid(const char* text);

// The text form. A node shorter than six bytes is written as far as it goes and padded with
// "--" per missing byte, so the text never reads past the node; longer nodes show six bytes.
std::string uuidToString(const AudioUuid& uuid);

// Field-wise equality, the node by length and content.
bool uuidEquals(const AudioUuid& a, const AudioUuid& b);

}  // namespace capture
