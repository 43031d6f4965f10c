/*
 * Converts AIDL audio descriptions into legacy values. Device descriptions are found by a linear
 * search of a fixed table of type and connection pairs, channel layouts by their union tag with
 * direction-specific helpers, formats by PCM type, and modes by a switch over the enumeration. The
 * buffer-config conversion combines the channel and format conversions, stops at the first failure
 * and passes its status on, then fills a zeroed legacy record. Every function is stateless, and
 * the table and constants are fixed at compile time, so calls can come in any order.
 */
#include <media/AidlConversion.h>

#include <cstdint>
#include <cstring>
#include <string_view>

namespace aidl::android {

using ::aidl::android::media::audio::common::AudioChannelLayout;
using ::aidl::android::media::audio::common::AudioConfig;
using ::aidl::android::media::audio::common::AudioDeviceDescription;
using ::aidl::android::media::audio::common::AudioDeviceType;
using ::aidl::android::media::audio::common::AudioFormatDescription;
using ::aidl::android::media::audio::common::AudioFormatType;
using ::aidl::android::media::audio::common::AudioMode;
using ::aidl::android::media::audio::common::PcmType;
using ::android::BAD_VALUE;
using ::android::ConversionError;
using ::android::ConversionResult;

namespace {

using Desc = AudioDeviceDescription;

// One table row: the AIDL device type, the connection string it must equal exactly, and the legacy
// value returned on a match.
struct DeviceRow {
    AudioDeviceType type;
    const char* connection;  // "" for built-in devices
    audio_devices_t legacy;
};

// Every device type and connection pair that has a legacy device.
constexpr DeviceRow kDevices[] = {
    {AudioDeviceType::OUT_DEFAULT, "", AUDIO_DEVICE_OUT_DEFAULT},
    {AudioDeviceType::OUT_SPEAKER_EARPIECE, "", AUDIO_DEVICE_OUT_EARPIECE},
    {AudioDeviceType::OUT_SPEAKER, "", AUDIO_DEVICE_OUT_SPEAKER},
    {AudioDeviceType::OUT_HEADSET, Desc::CONNECTION_ANALOG, AUDIO_DEVICE_OUT_WIRED_HEADSET},
    {AudioDeviceType::OUT_HEADPHONE, Desc::CONNECTION_ANALOG, AUDIO_DEVICE_OUT_WIRED_HEADPHONE},
    {AudioDeviceType::OUT_DEVICE, Desc::CONNECTION_BT_SCO, AUDIO_DEVICE_OUT_BLUETOOTH_SCO},
    {AudioDeviceType::OUT_HEADSET, Desc::CONNECTION_BT_SCO, AUDIO_DEVICE_OUT_BLUETOOTH_SCO_HEADSET},
    {AudioDeviceType::OUT_CARKIT, Desc::CONNECTION_BT_SCO, AUDIO_DEVICE_OUT_BLUETOOTH_SCO_CARKIT},
    {AudioDeviceType::OUT_DEVICE, Desc::CONNECTION_BT_A2DP, AUDIO_DEVICE_OUT_BLUETOOTH_A2DP},
    {AudioDeviceType::OUT_HEADPHONE, Desc::CONNECTION_BT_A2DP,
     AUDIO_DEVICE_OUT_BLUETOOTH_A2DP_HEADPHONES},
    {AudioDeviceType::OUT_SPEAKER, Desc::CONNECTION_BT_A2DP,
     AUDIO_DEVICE_OUT_BLUETOOTH_A2DP_SPEAKER},
    {AudioDeviceType::OUT_DEVICE, Desc::CONNECTION_HDMI, AUDIO_DEVICE_OUT_HDMI},
    {AudioDeviceType::OUT_DOCK, Desc::CONNECTION_ANALOG, AUDIO_DEVICE_OUT_ANLG_DOCK_HEADSET},
    {AudioDeviceType::OUT_DOCK, Desc::CONNECTION_USB, AUDIO_DEVICE_OUT_DGTL_DOCK_HEADSET},
    {AudioDeviceType::OUT_ACCESSORY, Desc::CONNECTION_USB, AUDIO_DEVICE_OUT_USB_ACCESSORY},
    {AudioDeviceType::OUT_DEVICE, Desc::CONNECTION_USB, AUDIO_DEVICE_OUT_USB_DEVICE},
    {AudioDeviceType::OUT_SUBMIX, Desc::CONNECTION_VIRTUAL, AUDIO_DEVICE_OUT_REMOTE_SUBMIX},
    {AudioDeviceType::OUT_TELEPHONY_TX, "", AUDIO_DEVICE_OUT_TELEPHONY_TX},
    {AudioDeviceType::OUT_LINE_AUX, Desc::CONNECTION_ANALOG, AUDIO_DEVICE_OUT_LINE},
    {AudioDeviceType::OUT_DEVICE, Desc::CONNECTION_HDMI_ARC, AUDIO_DEVICE_OUT_HDMI_ARC},
    {AudioDeviceType::OUT_DEVICE, Desc::CONNECTION_HDMI_EARC, AUDIO_DEVICE_OUT_HDMI_EARC},
    {AudioDeviceType::OUT_DEVICE, Desc::CONNECTION_SPDIF, AUDIO_DEVICE_OUT_SPDIF},
    {AudioDeviceType::OUT_FM, "", AUDIO_DEVICE_OUT_FM},
    {AudioDeviceType::OUT_LINE_AUX, "", AUDIO_DEVICE_OUT_AUX_LINE},
    {AudioDeviceType::OUT_SPEAKER_SAFE, "", AUDIO_DEVICE_OUT_SPEAKER_SAFE},
    {AudioDeviceType::OUT_DEVICE, Desc::CONNECTION_IP_V4, AUDIO_DEVICE_OUT_IP},
    {AudioDeviceType::OUT_DEVICE, Desc::CONNECTION_BUS, AUDIO_DEVICE_OUT_BUS},
    {AudioDeviceType::OUT_AFE_PROXY, "", AUDIO_DEVICE_OUT_PROXY},
    {AudioDeviceType::OUT_HEADSET, Desc::CONNECTION_USB, AUDIO_DEVICE_OUT_USB_HEADSET},
    {AudioDeviceType::OUT_HEARING_AID, Desc::CONNECTION_WIRELESS, AUDIO_DEVICE_OUT_HEARING_AID},
    {AudioDeviceType::OUT_ECHO_CANCELLER, "", AUDIO_DEVICE_OUT_ECHO_CANCELLER},
    {AudioDeviceType::OUT_HEADSET, Desc::CONNECTION_BT_LE, AUDIO_DEVICE_OUT_BLE_HEADSET},
    {AudioDeviceType::OUT_SPEAKER, Desc::CONNECTION_BT_LE, AUDIO_DEVICE_OUT_BLE_SPEAKER},
    {AudioDeviceType::OUT_BROADCAST, Desc::CONNECTION_BT_LE, AUDIO_DEVICE_OUT_BLE_BROADCAST},

    {AudioDeviceType::IN_DEFAULT, "", AUDIO_DEVICE_IN_DEFAULT},
    {AudioDeviceType::IN_MICROPHONE, "", AUDIO_DEVICE_IN_BUILTIN_MIC},
    {AudioDeviceType::IN_MICROPHONE_BACK, "", AUDIO_DEVICE_IN_BACK_MIC},
    {AudioDeviceType::IN_HEADSET, Desc::CONNECTION_BT_SCO, AUDIO_DEVICE_IN_BLUETOOTH_SCO_HEADSET},
    {AudioDeviceType::IN_HEADSET, Desc::CONNECTION_ANALOG, AUDIO_DEVICE_IN_WIRED_HEADSET},
    {AudioDeviceType::IN_DEVICE, Desc::CONNECTION_HDMI, AUDIO_DEVICE_IN_HDMI},
    {AudioDeviceType::IN_TELEPHONY_RX, "", AUDIO_DEVICE_IN_TELEPHONY_RX},
    {AudioDeviceType::IN_SUBMIX, Desc::CONNECTION_VIRTUAL, AUDIO_DEVICE_IN_REMOTE_SUBMIX},
    {AudioDeviceType::IN_DOCK, Desc::CONNECTION_ANALOG, AUDIO_DEVICE_IN_ANLG_DOCK_HEADSET},
    {AudioDeviceType::IN_DOCK, Desc::CONNECTION_USB, AUDIO_DEVICE_IN_DGTL_DOCK_HEADSET},
    {AudioDeviceType::IN_ACCESSORY, Desc::CONNECTION_USB, AUDIO_DEVICE_IN_USB_ACCESSORY},
    {AudioDeviceType::IN_DEVICE, Desc::CONNECTION_USB, AUDIO_DEVICE_IN_USB_DEVICE},
    {AudioDeviceType::IN_FM_TUNER, "", AUDIO_DEVICE_IN_FM_TUNER},
    {AudioDeviceType::IN_TV_TUNER, "", AUDIO_DEVICE_IN_TV_TUNER},
    {AudioDeviceType::IN_DEVICE, Desc::CONNECTION_ANALOG, AUDIO_DEVICE_IN_LINE},
    {AudioDeviceType::IN_DEVICE, Desc::CONNECTION_SPDIF, AUDIO_DEVICE_IN_SPDIF},
    {AudioDeviceType::IN_DEVICE, Desc::CONNECTION_BT_A2DP, AUDIO_DEVICE_IN_BLUETOOTH_A2DP},
    {AudioDeviceType::IN_LOOPBACK, "", AUDIO_DEVICE_IN_LOOPBACK},
    {AudioDeviceType::IN_DEVICE, Desc::CONNECTION_IP_V4, AUDIO_DEVICE_IN_IP},
    {AudioDeviceType::IN_DEVICE, Desc::CONNECTION_BUS, AUDIO_DEVICE_IN_BUS},
    {AudioDeviceType::IN_AFE_PROXY, "", AUDIO_DEVICE_IN_PROXY},
    {AudioDeviceType::IN_HEADSET, Desc::CONNECTION_USB, AUDIO_DEVICE_IN_USB_HEADSET},
    {AudioDeviceType::IN_DEVICE, Desc::CONNECTION_BT_LE, AUDIO_DEVICE_IN_BLUETOOTH_BLE},
    {AudioDeviceType::IN_DEVICE, Desc::CONNECTION_HDMI_ARC, AUDIO_DEVICE_IN_HDMI_ARC},
    {AudioDeviceType::IN_DEVICE, Desc::CONNECTION_HDMI_EARC, AUDIO_DEVICE_IN_HDMI_EARC},
    {AudioDeviceType::IN_ECHO_REFERENCE, "", AUDIO_DEVICE_IN_ECHO_REFERENCE},
    {AudioDeviceType::IN_HEADSET, Desc::CONNECTION_BT_LE, AUDIO_DEVICE_IN_BLE_HEADSET},
};

// Positional bits that mean the same channel in both representations.
constexpr uint32_t kSharedOutPositions = 0x03FFFFFFu;  // front left .. front wide right
// These are the AIDL haptic channel bits. outputPositions accepts them and moves each one present
// to AUDIO_CHANNEL_OUT_HAPTIC_A or AUDIO_CHANNEL_OUT_HAPTIC_B.
constexpr uint32_t kAidlHapticB = static_cast<uint32_t>(AudioChannelLayout::CHANNEL_HAPTIC_B);
constexpr uint32_t kAidlHapticA = static_cast<uint32_t>(AudioChannelLayout::CHANNEL_HAPTIC_A);

// Any bit outside the shared positions and the two haptic bits fails the whole layout instead of
// being dropped, so an output layout converts only if every AIDL position has a legacy one.
ConversionResult<audio_channel_mask_t> outputPositions(int32_t aidlMask) {
    const uint32_t bits = static_cast<uint32_t>(aidlMask);
    if ((bits & ~(kSharedOutPositions | kAidlHapticA | kAidlHapticB)) != 0) {
        return ConversionError{BAD_VALUE};
    }
    // Shared positions copy across as they are, e.g. AIDL bits 0x3 give legacy 0x3,
    // AUDIO_CHANNEL_OUT_STEREO; the haptic bits are then set one by one at their legacy places.
    audio_channel_mask_t legacy = bits & kSharedOutPositions;
    if (bits & kAidlHapticA) legacy |= AUDIO_CHANNEL_OUT_HAPTIC_A;
    if (bits & kAidlHapticB) legacy |= AUDIO_CHANNEL_OUT_HAPTIC_B;
    return legacy;
}

// Input layouts are matched by whole value against three layouts, so any other combination fails.
// The results use input bits, e.g. stereo becomes 0x4 | 0x8 = 0xC.
ConversionResult<audio_channel_mask_t> inputPositions(int32_t aidlMask) {
    switch (aidlMask) {
        case AudioChannelLayout::LAYOUT_MONO:
            return static_cast<audio_channel_mask_t>(AUDIO_CHANNEL_IN_MONO);
        case AudioChannelLayout::LAYOUT_STEREO:
            return static_cast<audio_channel_mask_t>(AUDIO_CHANNEL_IN_STEREO);
        case AudioChannelLayout::LAYOUT_FRONT_BACK:
            return static_cast<audio_channel_mask_t>(AUDIO_CHANNEL_IN_FRONT_BACK);
        default:
            return ConversionError{BAD_VALUE};
    }
}

// Each voice layout is mono on the AIDL side; VOICE_CALL_MONO becomes both legacy voice bits,
// 0x4000 | 0x8000 = 0xC000.
ConversionResult<audio_channel_mask_t> inputVoice(int32_t aidlMask) {
    switch (aidlMask) {
        case AudioChannelLayout::VOICE_UPLINK_MONO:
            return static_cast<audio_channel_mask_t>(AUDIO_CHANNEL_IN_VOICE_UPLINK);
        case AudioChannelLayout::VOICE_DNLINK_MONO:
            return static_cast<audio_channel_mask_t>(AUDIO_CHANNEL_IN_VOICE_DNLINK);
        case AudioChannelLayout::VOICE_CALL_MONO:
            return static_cast<audio_channel_mask_t>(AUDIO_CHANNEL_IN_VOICE_UPLINK |
                                                     AUDIO_CHANNEL_IN_VOICE_DNLINK);
        default:
            return ConversionError{BAD_VALUE};
    }
}

}  // namespace

// Dispatches on the union tag. The invalid tag converts with success to AUDIO_CHANNEL_INVALID
// rather than failing, so a caller sees ok() and has to look at the value. The final return
// catches tag values outside the listed cases.
ConversionResult<audio_channel_mask_t> aidl2legacy_AudioChannelLayout_audio_channel_mask_t(
    const AudioChannelLayout& layout, bool isInput) {
    switch (layout.getTag()) {
        case AudioChannelLayout::Tag::none:
            return static_cast<audio_channel_mask_t>(AUDIO_CHANNEL_NONE);
        case AudioChannelLayout::Tag::invalid:
            return static_cast<audio_channel_mask_t>(AUDIO_CHANNEL_INVALID);
        case AudioChannelLayout::Tag::indexMask: {
            const uint32_t bits =
                static_cast<uint32_t>(layout.get<AudioChannelLayout::indexMask>());
            // The legacy index mask keeps its top two bits for the representation.
            if (bits == 0 || (bits & ~((1u << AUDIO_CHANNEL_COUNT_MAX) - 1u)) != 0) {
                return ConversionError{BAD_VALUE};
            }
            // With header bit 31 added, AIDL index bits 0x3 give 0x80000003, an index mask of two
            // channels; zero is rejected above because it would name no channel.
            return static_cast<audio_channel_mask_t>(AUDIO_CHANNEL_INDEX_HDR | bits);
        }
        case AudioChannelLayout::Tag::layoutMask: {
            const int32_t mask = layout.get<AudioChannelLayout::layoutMask>();
            // The same layout value is read against the input or the output set of positions, so
            // the direction flag picks the helper.
            return isInput ? inputPositions(mask) : outputPositions(mask);
        }
        case AudioChannelLayout::Tag::voiceMask:
            // Voice channels exist only on input, so an output voice layout fails.
            if (!isInput) return ConversionError{BAD_VALUE};
            return inputVoice(layout.get<AudioChannelLayout::voiceMask>());
    }
    return ConversionError{BAD_VALUE};
}

ConversionResult<audio_format_t> aidl2legacy_AudioFormatDescription_audio_format_t(
    const AudioFormatDescription& format) {
    // A default-constructed description maps to AUDIO_FORMAT_DEFAULT; any other one must be PCM
    // with an empty encoding string, so a non-empty encoding fails even when the type is PCM.
    if (format == AudioFormatDescription{})
        return static_cast<audio_format_t>(AUDIO_FORMAT_DEFAULT);
    if (format.type != AudioFormatType::PCM || !format.encoding.empty()) {
        return ConversionError{BAD_VALUE};
    }
    // Each listed PCM type has exactly one legacy format; a pcm value that is not listed leaves
    // the switch and fails below.
    switch (format.pcm) {
        case PcmType::UINT_8_BIT:
            return static_cast<audio_format_t>(AUDIO_FORMAT_PCM_8_BIT);
        case PcmType::INT_16_BIT:
            return static_cast<audio_format_t>(AUDIO_FORMAT_PCM_16_BIT);
        case PcmType::INT_32_BIT:
            return static_cast<audio_format_t>(AUDIO_FORMAT_PCM_32_BIT);
        case PcmType::FIXED_Q_8_24:
            return static_cast<audio_format_t>(AUDIO_FORMAT_PCM_8_24_BIT);
        case PcmType::FLOAT_32_BIT:
            return static_cast<audio_format_t>(AUDIO_FORMAT_PCM_FLOAT);
        case PcmType::INT_24_BIT:
            return static_cast<audio_format_t>(AUDIO_FORMAT_PCM_24_BIT_PACKED);
    }
    return ConversionError{BAD_VALUE};
}

ConversionResult<buffer_config_t> aidl2legacy_AudioConfig_buffer_config_t(const AudioConfig& config,
                                                                          bool isInput) {
    // The steps run in order and the first failure wins: negative numbers, then the channel
    // layout, then the format. A rate or frame count of 0 passes.
    if (config.base.sampleRate < 0 || config.frameCount < 0) return ConversionError{BAD_VALUE};
    auto channels =
        aidl2legacy_AudioChannelLayout_audio_channel_mask_t(config.base.channelMask, isInput);
    // A failed result's error() is never OK, so wrapping it again keeps the original status rather
    // than turning it into UNKNOWN_ERROR.
    if (!channels.ok()) return ConversionError{channels.error()};
    auto format = aidl2legacy_AudioFormatDescription_audio_format_t(config.base.format);
    if (!format.ok()) return ConversionError{format.error()};
    // The record keeps the format in one byte: only the default and the PCM formats fit.
    static_assert(AUDIO_FORMAT_PCM_24_BIT_PACKED <= UINT8_MAX);

    buffer_config_t legacy;
    // Zeroing first leaves the buffer pointer and every field not set below at 0.
    std::memset(&legacy, 0, sizeof(legacy));
    // Both values were checked to be non-negative, so the casts keep them unchanged, e.g. a frame
    // count of 960 stays 960.
    legacy.buffer.frameCount = static_cast<size_t>(config.frameCount);
    legacy.samplingRate = static_cast<uint32_t>(config.base.sampleRate);
    legacy.channels = channels.value();
    // The largest value that can reach here is 0x6 (packed 24-bit), and the static_assert above
    // shows it fits in one byte.
    legacy.format = static_cast<uint8_t>(format.value());
    // The mask marks as valid the rate, channels and format written above.
    legacy.mask = EFFECT_CONFIG_SMP_RATE | EFFECT_CONFIG_CHANNELS | EFFECT_CONFIG_FORMAT;
    return legacy;
}

ConversionResult<audio_devices_t> aidl2legacy_AudioDeviceDescription_audio_devices_t(
    const AudioDeviceDescription& description) {
    // NONE with an empty connection has no table row, so it is handled first and gives
    // AUDIO_DEVICE_NONE; NONE with any other connection falls through and fails.
    if (description.type == AudioDeviceType::NONE && description.connection.empty()) {
        return static_cast<audio_devices_t>(AUDIO_DEVICE_NONE);
    }
    // A linear search over the whole table in which type and connection must both match. The
    // string compare is exact, so a built-in device with a non-empty connection finds no row. No
    // pair appears in two rows, so the row order does not change the result.
    for (const DeviceRow& row : kDevices) {
        if (row.type == description.type && description.connection == row.connection) {
            return row.legacy;
        }
    }
    return ConversionError{BAD_VALUE};
}

ConversionResult<audio_mode_t> aidl2legacy_AudioMode_audio_mode_t(AudioMode mode) {
    // Each listed AIDL mode maps to one legacy mode: the two reserved system values to the
    // negative legacy modes, the redirect modes to theirs. A value outside the enumeration leaves
    // the switch and fails below.
    switch (mode) {
        case AudioMode::SYS_RESERVED_INVALID:
            return AUDIO_MODE_INVALID;
        case AudioMode::SYS_RESERVED_CURRENT:
            return AUDIO_MODE_CURRENT;
        case AudioMode::NORMAL:
            return AUDIO_MODE_NORMAL;
        case AudioMode::RINGTONE:
            return AUDIO_MODE_RINGTONE;
        case AudioMode::IN_CALL:
            return AUDIO_MODE_IN_CALL;
        case AudioMode::IN_COMMUNICATION:
            return AUDIO_MODE_IN_COMMUNICATION;
        case AudioMode::CALL_SCREEN:
            return AUDIO_MODE_CALL_SCREEN;
        case AudioMode::SYS_RESERVED_CALL_REDIRECT:
            return AUDIO_MODE_CALL_REDIRECT;
        case AudioMode::SYS_RESERVED_COMMUNICATION_REDIRECT:
            return AUDIO_MODE_COMMUNICATION_REDIRECT;
    }
    return ConversionError{BAD_VALUE};
}

}  // namespace aidl::android
