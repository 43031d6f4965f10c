/*
 * Maps AIDL PCM types to legacy audio formats and gives a format's sample width through the
 * platform's audio_bytes_per_sample.
 */
#include "capture-common/Formats.h"

namespace capture {

using ::aidl::android::media::audio::common::PcmType;

audio_format_t pcmTypeToAudioFormat(PcmType type) {
    switch (type) {
        // DEFAULT maps to the 8-bit format, not to AUDIO_FORMAT_DEFAULT.
        case PcmType::DEFAULT:
            return AUDIO_FORMAT_PCM_8_BIT;
        case PcmType::INT_16_BIT:
            return AUDIO_FORMAT_PCM_16_BIT;
        case PcmType::INT_32_BIT:
            return AUDIO_FORMAT_PCM_32_BIT;
        case PcmType::FIXED_Q_8_24:
            return AUDIO_FORMAT_PCM_8_24_BIT;
        case PcmType::FLOAT_32_BIT:
            return AUDIO_FORMAT_PCM_FLOAT;
        case PcmType::INT_24_BIT:
            return AUDIO_FORMAT_PCM_24_BIT_PACKED;
    }
    // Reached only for a value outside the listed enumerators, such as one cast from an integer.
    return static_cast<audio_format_t>(0);
}

size_t bytesPerSample(audio_format_t format) { return audio_bytes_per_sample(format); }

}  // namespace capture
