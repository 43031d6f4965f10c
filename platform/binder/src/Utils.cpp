/*
 * Derives audio frame sizes: the byte size of one PCM sample times the channel count, which is the
 * number of set bits in a channel-layout mask.
 */
#include <Utils.h>

#include <bit>
#include <cstdint>

namespace aidl::android::hardware::audio::common {

using ::aidl::android::media::audio::common::AudioChannelLayout;
using ::aidl::android::media::audio::common::AudioFormatDescription;
using ::aidl::android::media::audio::common::AudioFormatType;
using ::aidl::android::media::audio::common::PcmType;

// FIXED_Q_8_24 and FLOAT_32_BIT both take four bytes; a value outside the listed enumerators falls
// out of the switch to 0.
size_t getPcmSampleSizeInBytes(PcmType pcm) {
    switch (pcm) {
        case PcmType::UINT_8_BIT:
            return 1;
        case PcmType::INT_16_BIT:
            return 2;
        case PcmType::INT_32_BIT:
            return 4;
        case PcmType::FIXED_Q_8_24:
            return 4;
        case PcmType::FLOAT_32_BIT:
            return 4;
        case PcmType::INT_24_BIT:
            return 3;
    }
    return 0;
}

size_t getChannelCount(const AudioChannelLayout& layout) {
    // Bit 31 is not a channel in any of the three kinds of mask.
    auto bits = [](int32_t mask) {
        // Example: LAYOUT_5POINT1 is 0x3f, six set bits, so six channels.
        return static_cast<size_t>(std::popcount(static_cast<uint32_t>(mask) & 0x7fffffffu));
    };
    switch (layout.getTag()) {
        case AudioChannelLayout::Tag::none:
        case AudioChannelLayout::Tag::invalid:
            return 0;
        case AudioChannelLayout::Tag::indexMask:
            return bits(layout.get<AudioChannelLayout::indexMask>());
        case AudioChannelLayout::Tag::layoutMask:
            return bits(layout.get<AudioChannelLayout::layoutMask>());
        case AudioChannelLayout::Tag::voiceMask:
            return bits(layout.get<AudioChannelLayout::voiceMask>());
    }
    return 0;
}

// Non-PCM formats give 0, as do unknown sample types and layouts with no mask. Example: INT_16_BIT
// with LAYOUT_STEREO (3, two bits) is 2 × 2 = 4 bytes.
size_t getFrameSizeInBytes(const AudioFormatDescription& format, const AudioChannelLayout& layout) {
    if (format.type != AudioFormatType::PCM) return 0;
    return getPcmSampleSizeInBytes(format.pcm) * getChannelCount(layout);
}

}  // namespace aidl::android::hardware::audio::common
