/*
 * Checks the audio helpers getFrameSizeInBytes and getChannelCount against tables of expected
 * results. The helpers pcm and layout build each row's format and channel layout. A loop runs
 * every row, and SCOPED_TRACE names the row whose check fails. The rows cover the cases that must
 * give zero (an unspecified or encoded format, an unknown PCM type, an empty or invalid layout)
 * and show that bit 31 of any mask kind is never counted.
 */
#include <Utils.h>
#include <gtest/gtest.h>

namespace {

using aidl::android::hardware::audio::common::getChannelCount;
using aidl::android::hardware::audio::common::getFrameSizeInBytes;
using aidl::android::media::audio::common::AudioChannelLayout;
using aidl::android::media::audio::common::AudioFormatDescription;
using aidl::android::media::audio::common::AudioFormatType;
using aidl::android::media::audio::common::PcmType;

// Builds a PCM description of the given sample type with an empty encoding, so the rows differ
// only in sample type.
AudioFormatDescription pcm(PcmType type) {
    return AudioFormatDescription{AudioFormatType::PCM, type, ""};
}

// Wraps a raw mask as the layoutMask alternative; the int32_t parameter lets rows pass -1 or bit
// 31 directly.
AudioChannelLayout layout(int32_t mask) {
    return AudioChannelLayout::make<AudioChannelLayout::layoutMask>(mask);
}

// Each expected size is sample bytes times channels. For example, float 7.1.4 is 4 × 12 = 48,
// packed 24-bit stereo is 3 × 2 = 6, and the last row's -1 counts 31 channels × 2 bytes = 62.
TEST(UtilsTest, FrameSizeIsSampleSizeTimesChannels) {
    struct Row {
        const char* what;
        AudioFormatDescription format;
        AudioChannelLayout channels;
        size_t frameSizeInBytes;
    };
    const Row rows[] = {
        {"float stereo", pcm(PcmType::FLOAT_32_BIT), layout(AudioChannelLayout::LAYOUT_STEREO), 8},
        {"float 7.1.4", pcm(PcmType::FLOAT_32_BIT),
         layout(AudioChannelLayout::LAYOUT_7POINT1POINT4), 48},
        {"int16 mono", pcm(PcmType::INT_16_BIT), layout(AudioChannelLayout::LAYOUT_MONO), 2},
        {"uint8 5.1", pcm(PcmType::UINT_8_BIT), layout(AudioChannelLayout::LAYOUT_5POINT1), 6},
        {"int32 stereo", pcm(PcmType::INT_32_BIT), layout(AudioChannelLayout::LAYOUT_STEREO), 8},
        {"q8.24 quad", pcm(PcmType::FIXED_Q_8_24), layout(AudioChannelLayout::LAYOUT_QUAD), 16},
        {"packed 24-bit stereo", pcm(PcmType::INT_24_BIT),
         layout(AudioChannelLayout::LAYOUT_STEREO), 6},
        {"index mask of 3", pcm(PcmType::INT_16_BIT),
         AudioChannelLayout::make<AudioChannelLayout::indexMask>(AudioChannelLayout::INDEX_MASK_3),
         6},
        {"voice call", pcm(PcmType::INT_16_BIT),
         AudioChannelLayout::make<AudioChannelLayout::voiceMask>(
             AudioChannelLayout::VOICE_CALL_MONO),
         4},
        {"unspecified format", AudioFormatDescription{}, layout(AudioChannelLayout::LAYOUT_STEREO),
         0},
        {"encoded format",
         AudioFormatDescription{AudioFormatType::NON_PCM, PcmType::DEFAULT, "audio/mpeg"},
         layout(AudioChannelLayout::LAYOUT_STEREO), 0},
        {"unknown pcm type", pcm(static_cast<PcmType>(42)),
         layout(AudioChannelLayout::LAYOUT_STEREO), 0},
        {"no channels", pcm(PcmType::FLOAT_32_BIT), AudioChannelLayout{}, 0},
        {"invalid layout", pcm(PcmType::FLOAT_32_BIT),
         AudioChannelLayout::make<AudioChannelLayout::invalid>(0), 0},
        {"all 32 bits: bit 31 is not a channel", pcm(PcmType::INT_16_BIT), layout(-1), 62},
    };
    for (const auto& row : rows) {
        // Every row runs through the one EXPECT_EQ line, so the trace label is what tells failing
        // rows apart.
        SCOPED_TRACE(row.what);
        EXPECT_EQ(getFrameSizeInBytes(row.format, row.channels), row.frameSizeInBytes);
    }
}

// Bit 31 never counts: an index mask 0x80000003 has two channels, and a mask of bit 31 alone
// has none, so a caller that refuses zero channels refuses it.
TEST(UtilsTest, ChannelCountLeavesOutBit31) {
    // 0x80000000 does not fit in an int32_t, so the unsigned literal is cast to get a mask with
    // only bit 31 set.
    constexpr int32_t kBit31 = static_cast<int32_t>(0x80000000u);
    struct Row {
        const char* what;
        AudioChannelLayout channels;
        size_t count;
    };
    // Bit 31 is tried on index, layout and voice masks alike; the last row sets bits 0 through 30
    // and expects 31.
    const Row rows[] = {
        {"index mask 0x80000003",
         AudioChannelLayout::make<AudioChannelLayout::indexMask>(kBit31 | 0x3), 2},
        {"layout mask of bit 31 alone", layout(kBit31), 0},
        {"stereo layout with bit 31", layout(kBit31 | AudioChannelLayout::LAYOUT_STEREO), 2},
        {"voice mask with bit 31",
         AudioChannelLayout::make<AudioChannelLayout::voiceMask>(
             kBit31 | AudioChannelLayout::VOICE_CALL_MONO),
         2},
        {"bits 0..30", layout(0x7fffffff), 31},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(getChannelCount(row.channels), row.count);
    }
}

// An empty layout counts 0; otherwise the count comes from whichever mask kind the layout holds.
TEST(UtilsTest, ChannelCountByLayoutKind) {
    EXPECT_EQ(getChannelCount(AudioChannelLayout{}), 0u);
    EXPECT_EQ(getChannelCount(layout(AudioChannelLayout::LAYOUT_9POINT1POINT6)), 16u);
    EXPECT_EQ(getChannelCount(AudioChannelLayout::make<AudioChannelLayout::indexMask>(
                  AudioChannelLayout::INDEX_MASK_24)),
              24u);
    EXPECT_EQ(getChannelCount(AudioChannelLayout::make<AudioChannelLayout::voiceMask>(
                  AudioChannelLayout::VOICE_UPLINK_MONO)),
              1u);
}

}  // namespace
