/*
 * Tests the conversions from AIDL audio types to legacy values: device descriptions to
 * audio_devices_t, AudioMode to audio_mode_t, and AudioConfig to buffer_config_t, plus the
 * ConversionResult wrapper. Most tests are tables walked in one loop, with SCOPED_TRACE naming the
 * failing row. Success rows check the exact legacy value. Failure rows check that ok() is false
 * and that the error is exactly BAD_VALUE. The config, pcm and positions helpers build the AIDL
 * inputs, so each table row stays one expression.
 */
#include <gtest/gtest.h>
#include <media/AidlConversion.h>

#include <set>

namespace {

using aidl::android::aidl2legacy_AudioConfig_buffer_config_t;
using aidl::android::aidl2legacy_AudioDeviceDescription_audio_devices_t;
using aidl::android::aidl2legacy_AudioMode_audio_mode_t;
using aidl::android::media::audio::common::AudioChannelLayout;
using aidl::android::media::audio::common::AudioConfig;
using aidl::android::media::audio::common::AudioDeviceDescription;
using aidl::android::media::audio::common::AudioDeviceType;
using aidl::android::media::audio::common::AudioFormatDescription;
using aidl::android::media::audio::common::AudioFormatType;
using aidl::android::media::audio::common::AudioMode;
using aidl::android::media::audio::common::PcmType;
using android::BAD_VALUE;
using Desc = AudioDeviceDescription;

// The devices the processing chain tells apart, with their legacy values written out.
TEST(AidlConversionTest, ChainDevicesMapToTheirLegacyValues) {
    // The same type maps to different legacy devices by connection: OUT_HEADSET gives 0x4 over
    // analog, 0x20 over BT SCO, 0x4000000 over USB and 0x20000000 over BT LE, so the connection is
    // part of the key and not a detail.
    struct Row {
        AudioDeviceType type;
        const char* connection;
        audio_devices_t legacy;
    };
    // Legacy outputs here are single bits up to 0x40000000, except the BT LE speaker and broadcast
    // rows, which use 0x20000001 and 0x20000002. Inputs carry bit 31, as the microphone's
    // 0x80000004 shows.
    const Row rows[] = {
        {AudioDeviceType::OUT_SPEAKER_EARPIECE, "", 0x1},
        {AudioDeviceType::OUT_SPEAKER, "", 0x2},
        {AudioDeviceType::OUT_HEADSET, Desc::CONNECTION_ANALOG, 0x4},
        {AudioDeviceType::OUT_HEADPHONE, Desc::CONNECTION_ANALOG, 0x8},
        {AudioDeviceType::OUT_DEVICE, Desc::CONNECTION_BT_SCO, 0x10},
        {AudioDeviceType::OUT_HEADSET, Desc::CONNECTION_BT_SCO, 0x20},
        {AudioDeviceType::OUT_CARKIT, Desc::CONNECTION_BT_SCO, 0x40},
        {AudioDeviceType::OUT_DEVICE, Desc::CONNECTION_BT_A2DP, 0x80},
        {AudioDeviceType::OUT_HEADPHONE, Desc::CONNECTION_BT_A2DP, 0x100},
        {AudioDeviceType::OUT_SPEAKER, Desc::CONNECTION_BT_A2DP, 0x200},
        {AudioDeviceType::OUT_DEVICE, Desc::CONNECTION_HDMI, 0x400},
        {AudioDeviceType::OUT_ACCESSORY, Desc::CONNECTION_USB, 0x2000},
        {AudioDeviceType::OUT_DEVICE, Desc::CONNECTION_USB, 0x4000},
        {AudioDeviceType::OUT_HEADSET, Desc::CONNECTION_USB, 0x4000000},
        {AudioDeviceType::OUT_SUBMIX, Desc::CONNECTION_VIRTUAL, 0x8000},
        {AudioDeviceType::OUT_TELEPHONY_TX, "", 0x10000},
        {AudioDeviceType::OUT_SPEAKER_SAFE, "", 0x400000},
        {AudioDeviceType::OUT_AFE_PROXY, "", 0x2000000},
        {AudioDeviceType::OUT_HEARING_AID, Desc::CONNECTION_WIRELESS, 0x8000000},
        {AudioDeviceType::OUT_HEADSET, Desc::CONNECTION_BT_LE, 0x20000000},
        {AudioDeviceType::OUT_SPEAKER, Desc::CONNECTION_BT_LE, 0x20000001},
        {AudioDeviceType::OUT_BROADCAST, Desc::CONNECTION_BT_LE, 0x20000002},
        {AudioDeviceType::OUT_DEFAULT, "", 0x40000000},
        {AudioDeviceType::NONE, "", 0x0},
        {AudioDeviceType::IN_MICROPHONE, "", 0x80000004},
        {AudioDeviceType::IN_TELEPHONY_RX, "", 0x80000040},
    };
    for (const auto& row : rows) {
        const Desc description{row.type, row.connection};
        // All rows share one loop, so the trace attaches the description's text to any failure
        // below it.
        SCOPED_TRACE(description.toString());
        auto legacy = aidl2legacy_AudioDeviceDescription_audio_devices_t(description);
        // ASSERT rather than EXPECT, so value() is never read from a failed result.
        ASSERT_TRUE(legacy.ok());
        EXPECT_EQ(legacy.value(), row.legacy);
    }
}

// Over every type and connection: no two descriptions share a legacy device, an output type
// gives an output device and an input type an input device.
TEST(AidlConversionTest, EveryMappedPairHasItsOwnDeviceOfTheRightDirection) {
    // Every connection string tried with every type. Pairs that fail conversion are skipped, so
    // this list bounds which mappings get counted at the end.
    const std::string connections[] = {"",
                                       Desc::CONNECTION_ANALOG,
                                       Desc::CONNECTION_BT_A2DP,
                                       Desc::CONNECTION_BT_LE,
                                       Desc::CONNECTION_BT_SCO,
                                       Desc::CONNECTION_BUS,
                                       Desc::CONNECTION_HDMI,
                                       Desc::CONNECTION_HDMI_ARC,
                                       Desc::CONNECTION_HDMI_EARC,
                                       Desc::CONNECTION_IP_V4,
                                       Desc::CONNECTION_SPDIF,
                                       Desc::CONNECTION_USB,
                                       Desc::CONNECTION_VIRTUAL,
                                       Desc::CONNECTION_WIRELESS};
    // Collects each legacy device produced. insert() returning false means two descriptions
    // produced the same device.
    std::set<audio_devices_t> seen;
    for (AudioDeviceType type : ndk::enum_range<AudioDeviceType>()) {
        // NONE maps to 0x0, which carries no direction, so it is left out of the direction check.
        if (type == AudioDeviceType::NONE) continue;
        // The test treats types below 128 as inputs. The check further down compares this with
        // AUDIO_DEVICE_BIT_IN in the legacy value.
        const bool isInput = static_cast<int32_t>(type) < 128;
        for (const auto& connection : connections) {
            const Desc description{type, connection};
            auto legacy = aidl2legacy_AudioDeviceDescription_audio_devices_t(description);
            // Most type and connection pairs have no legacy device, so failures here are expected
            // and are not counted.
            if (!legacy.ok()) continue;
            SCOPED_TRACE(description.toString());
            // The streamed text marks a collision apart from the direction failure on the next
            // line.
            EXPECT_TRUE(seen.insert(legacy.value()).second) << "shared legacy device";
            EXPECT_EQ((legacy.value() & AUDIO_DEVICE_BIT_IN) != 0, isInput);
        }
    }
    // Every legacy device but the input communication and ambient ones, which have no AIDL type.
    EXPECT_EQ(seen.size(), 34u + 27u);
}

TEST(AidlConversionTest, DeviceWithoutLegacyCounterpartFails) {
    // Each row breaks a mapping in one way: a type with a connection it has no device for, a type
    // missing its connection, an unmapped type, a misspelled connection, NONE given a connection,
    // and a number outside the enum.
    const Desc rows[] = {
        {AudioDeviceType::OUT_SPEAKER, Desc::CONNECTION_USB},  // no such legacy device
        {AudioDeviceType::OUT_HEADPHONE, ""},                  // needs its connection
        {AudioDeviceType::OUT_MULTICHANNEL_GROUP, Desc::CONNECTION_VIRTUAL},
        {AudioDeviceType::OUT_DEVICE, "bt-a2dp-typo"},
        {AudioDeviceType::NONE, Desc::CONNECTION_ANALOG},
        {static_cast<AudioDeviceType>(1000), ""},
    };
    for (const auto& description : rows) {
        SCOPED_TRACE(description.toString());
        auto legacy = aidl2legacy_AudioDeviceDescription_audio_devices_t(description);
        EXPECT_FALSE(legacy.ok());
        // The error must be exactly BAD_VALUE; any other failure status fails the test.
        EXPECT_EQ(legacy.error(), BAD_VALUE);
    }
}

TEST(AidlConversionTest, ModesMapByValueAndUnknownOnesFail) {
    // Each mode pairs with the legacy constant of the same meaning, including the reserved
    // invalid, current and redirect values, so the mapping covers the whole listed enum.
    const std::pair<AudioMode, audio_mode_t> rows[] = {
        {AudioMode::SYS_RESERVED_INVALID, AUDIO_MODE_INVALID},
        {AudioMode::SYS_RESERVED_CURRENT, AUDIO_MODE_CURRENT},
        {AudioMode::NORMAL, AUDIO_MODE_NORMAL},
        {AudioMode::RINGTONE, AUDIO_MODE_RINGTONE},
        {AudioMode::IN_CALL, AUDIO_MODE_IN_CALL},
        {AudioMode::IN_COMMUNICATION, AUDIO_MODE_IN_COMMUNICATION},
        {AudioMode::CALL_SCREEN, AUDIO_MODE_CALL_SCREEN},
        {AudioMode::SYS_RESERVED_CALL_REDIRECT, AUDIO_MODE_CALL_REDIRECT},
        {AudioMode::SYS_RESERVED_COMMUNICATION_REDIRECT, AUDIO_MODE_COMMUNICATION_REDIRECT},
    };
    for (const auto& [aidl, legacy] : rows) {
        SCOPED_TRACE(toString(aidl));
        auto result = aidl2legacy_AudioMode_audio_mode_t(aidl);
        ASSERT_TRUE(result.ok());
        EXPECT_EQ(result.value(), legacy);
    }
    // -3, 7 and 100 lie outside the listed modes. Casting them to AudioMode must give BAD_VALUE,
    // not a legacy mode.
    for (int32_t value : {-3, 7, 100}) {
        auto result = aidl2legacy_AudioMode_audio_mode_t(static_cast<AudioMode>(value));
        EXPECT_FALSE(result.ok()) << value;
        EXPECT_EQ(result.error(), BAD_VALUE);
    }
}

// Builds an AudioConfig from rate, channel layout, format and frame count. The layout and format
// are moved in, so callers pass temporaries or copies.
AudioConfig config(int32_t rate, AudioChannelLayout channels, AudioFormatDescription format,
                   int64_t frames) {
    AudioConfig c;
    c.base.sampleRate = rate;
    c.base.channelMask = std::move(channels);
    c.base.format = std::move(format);
    c.frameCount = frames;
    return c;
}

// PCM format description of the given sample type, with no encoding name.
AudioFormatDescription pcm(PcmType type) {
    return {AudioFormatType::PCM, type, ""};
}
// Channel layout given by a position bit mask, as opposed to the index and voice forms used in
// some rows.
AudioChannelLayout positions(int32_t mask) {
    return AudioChannelLayout::make<AudioChannelLayout::layoutMask>(mask);
}

TEST(AidlConversionTest, ConfigFillsRateChannelsFormatFrameCountAndMask) {
    // isInput picks input or output channel masks. The other fields hold the buffer_config_t
    // values the row expects.
    struct Row {
        const char* what;
        AudioConfig aidl;
        bool isInput;
        uint32_t rate;
        uint32_t channels;
        uint8_t format;
        size_t frames;
    };
    // Rows cover stereo and 7.1.4 output, haptic channels moved into the legacy haptic bits,
    // stereo and voice-call input, an index mask gaining AUDIO_CHANNEL_INDEX_HDR, a default config
    // mapping to zero, NONE and DEFAULT, and INT_24_BIT mapping to packed 24-bit.
    const Row rows[] = {
        {"float stereo output",
         config(48000, positions(AudioChannelLayout::LAYOUT_STEREO), pcm(PcmType::FLOAT_32_BIT),
                960),
         false, 48000, AUDIO_CHANNEL_OUT_STEREO, AUDIO_FORMAT_PCM_FLOAT, 960},
        {"7.1.4 output",
         config(48000, positions(AudioChannelLayout::LAYOUT_7POINT1POINT4),
                pcm(PcmType::FLOAT_32_BIT), 256),
         false, 48000, AUDIO_CHANNEL_OUT_7POINT1POINT4, AUDIO_FORMAT_PCM_FLOAT, 256},
        {"haptic bits move",
         config(44100, positions(AudioChannelLayout::LAYOUT_STEREO_HAPTIC_AB),
                pcm(PcmType::INT_16_BIT), 0),
         false, 44100,
         AUDIO_CHANNEL_OUT_STEREO | AUDIO_CHANNEL_OUT_HAPTIC_A | AUDIO_CHANNEL_OUT_HAPTIC_B,
         AUDIO_FORMAT_PCM_16_BIT, 0},
        {"stereo input",
         config(16000, positions(AudioChannelLayout::LAYOUT_STEREO), pcm(PcmType::INT_16_BIT), 160),
         true, 16000, AUDIO_CHANNEL_IN_STEREO, AUDIO_FORMAT_PCM_16_BIT, 160},
        {"voice call input",
         config(8000,
                AudioChannelLayout::make<AudioChannelLayout::voiceMask>(
                    AudioChannelLayout::VOICE_CALL_MONO),
                pcm(PcmType::INT_16_BIT), 80),
         true, 8000, AUDIO_CHANNEL_IN_VOICE_UPLINK | AUDIO_CHANNEL_IN_VOICE_DNLINK,
         AUDIO_FORMAT_PCM_16_BIT, 80},
        {"index mask",
         config(48000,
                AudioChannelLayout::make<AudioChannelLayout::indexMask>(
                    AudioChannelLayout::INDEX_MASK_3),
                pcm(PcmType::INT_32_BIT), 1),
         false, 48000, AUDIO_CHANNEL_INDEX_HDR | 0x7, AUDIO_FORMAT_PCM_32_BIT, 1},
        {"unspecified everything", AudioConfig{}, false, 0, AUDIO_CHANNEL_NONE,
         AUDIO_FORMAT_DEFAULT, 0},
        {"packed 24 and q8.24",
         config(96000, positions(AudioChannelLayout::LAYOUT_MONO), pcm(PcmType::INT_24_BIT), 2),
         false, 96000, AUDIO_CHANNEL_OUT_MONO, AUDIO_FORMAT_PCM_24_BIT_PACKED, 2},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // The flag alone decides the channel namespace: the same LAYOUT_STEREO gives
        // AUDIO_CHANNEL_OUT_STEREO in the first row and AUDIO_CHANNEL_IN_STEREO in the input row.
        auto legacy = aidl2legacy_AudioConfig_buffer_config_t(row.aidl, row.isInput);
        // Streaming error() on failure shows which status the converter returned for that row.
        ASSERT_TRUE(legacy.ok()) << legacy.error();
        const buffer_config_t& c = legacy.value();
        EXPECT_EQ(c.samplingRate, row.rate);
        EXPECT_EQ(c.channels, row.channels);
        EXPECT_EQ(c.format, row.format);
        EXPECT_EQ(c.buffer.frameCount, row.frames);
        // No row gets a buffer pointer from the conversion; only the frame count is carried into
        // buffer.
        EXPECT_EQ(c.buffer.raw, nullptr);
        // Every row, even the all-default one, expects rate, channels and format flagged in the
        // mask.
        EXPECT_EQ(c.mask, EFFECT_CONFIG_SMP_RATE | EFFECT_CONFIG_CHANNELS | EFFECT_CONFIG_FORMAT);
    }
}

TEST(AidlConversionTest, ConfigWithoutLegacyCounterpartFails) {
    // Shared valid parts, so each row below breaks exactly one field and a failure points at that
    // field.
    const auto stereo = positions(AudioChannelLayout::LAYOUT_STEREO);
    const auto fl = pcm(PcmType::FLOAT_32_BIT);
    struct Row {
        const char* what;
        AudioConfig aidl;
        bool isInput;
    };
    // Rates and frame counts must not be negative, the format must be PCM of a known type, voice
    // masks belong to inputs, an input layout needs a legacy input mask, and output and index
    // masks must stay out of bit 31 and bit 30; an empty index mask is also rejected.
    const Row rows[] = {
        {"negative rate", config(-1, stereo, fl, 0), false},
        {"negative frame count", config(48000, stereo, fl, -1), false},
        {"encoded format",
         config(48000, stereo, {AudioFormatType::NON_PCM, PcmType::DEFAULT, "audio/mpeg"}, 0),
         false},
        {"unknown pcm type", config(48000, stereo, pcm(static_cast<PcmType>(42)), 0), false},
        {"voice mask on an output",
         config(8000,
                AudioChannelLayout::make<AudioChannelLayout::voiceMask>(
                    AudioChannelLayout::VOICE_UPLINK_MONO),
                fl, 0),
         false},
        {"input layout without legacy mask",
         config(48000, positions(AudioChannelLayout::LAYOUT_5POINT1), fl, 0), true},
        {"output bit 31", config(48000, positions(static_cast<int32_t>(0x80000003u)), fl, 0),
         false},
        {"empty index mask",
         config(48000, AudioChannelLayout::make<AudioChannelLayout::indexMask>(0), fl, 0), false},
        {"index mask into the representation bits",
         config(48000, AudioChannelLayout::make<AudioChannelLayout::indexMask>(1 << 30), fl, 0),
         false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        auto legacy = aidl2legacy_AudioConfig_buffer_config_t(row.aidl, row.isInput);
        EXPECT_FALSE(legacy.ok());
        // Every rejection here must report BAD_VALUE, the same status the device and mode tests
        // expect.
        EXPECT_EQ(legacy.error(), BAD_VALUE);
    }
}

TEST(ConversionResultTest, ErrorOkCountsAsUnknownAndValueOrFallsBack) {
    // A ConversionError built from OK is still a failure: ok() is false and error() reports
    // UNKNOWN_ERROR, so a failed result does not read as success.
    android::ConversionResult<int> failed(android::ConversionError{android::OK});
    EXPECT_FALSE(failed.ok());
    EXPECT_EQ(failed.error(), android::UNKNOWN_ERROR);
    // value_or falls back to its argument whenever the result holds an error.
    EXPECT_EQ(failed.value_or(7), 7);
    android::ConversionResult<int> good(3);
    // A result holding a value converts to true, and error() on it returns OK.
    EXPECT_TRUE(good);
    EXPECT_EQ(good.error(), android::OK);
    EXPECT_EQ(good.value_or(7), 3);
}

}  // namespace
