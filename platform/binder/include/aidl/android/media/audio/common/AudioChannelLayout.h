/*
 * Declares AudioChannelLayout, a binder union that describes a stream's channels in one of five
 * ways, each stored as a plain int32_t: none, invalid, an index mask, a positional layout mask or
 * a voice mask. All five alternatives of the private std::variant share one type, so the tag is
 * fixed by the alternative's position rather than by the type of the value. The class also defines
 * bit constants: one bit per speaker position, common layouts built by OR-ing those bits, masks of
 * the first N indexed channels, and voice-call bits. toString(Tag) and the enum_values
 * specialization name and list the five tags.
 */
#pragma once

// Generated-style AIDL type; keep in step with the interface definition.

#include <android/binder_enums.h>
#include <android/binder_parcelable_utils.h>
#include <android/binder_to_string.h>
#include <android/binder_union.h>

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

// Channels of a stream: by position (layoutMask), by index (indexMask) or as voice-call
// channels (voiceMask); none and invalid carry a placeholder 0.
class AudioChannelLayout : public ::ndk::AidlUnion<AudioChannelLayout> {
  public:
    static constexpr const char* descriptor = "android.media.audio.common.AudioChannelLayout";
    static const inline ::ndk::parcelable_stability_t _aidl_stability = ::ndk::STABILITY_VINTF;

    // Each value equals its alternative's position in _value_t, and that position is the only
    // thing that tells the five int32_t alternatives apart.
    enum class Tag : int32_t {
        none = 0,
        invalid = 1,
        indexMask = 2,
        layoutMask = 3,
        voiceMask = 4,
    };

    // Tag names usable directly, as in get<Name::tag>().
    static const inline Tag none = Tag::none;
    static const inline Tag invalid = Tag::invalid;
    static const inline Tag indexMask = Tag::indexMask;
    static const inline Tag layoutMask = Tag::layoutMask;
    static const inline Tag voiceMask = Tag::voiceMask;

  private:
    friend ::ndk::AidlUnion<AudioChannelLayout>;
    using _value_t = std::variant<int32_t, int32_t, int32_t, int32_t, int32_t>;
    // The active index, not the stored number, decides the meaning: 3 is both INDEX_MASK_2
    // (channels 0 and 1) and LAYOUT_STEREO (front left and front right).
    _value_t _value;

  public:
    // The default is the none alternative, holding 0.
    AudioChannelLayout()
        : _value(std::in_place_index<0>, std::variant_alternative_t<0, _value_t>()) {}

    // A bare int32_t cannot initialize _value here, because std::variant's converting constructor
    // is ambiguous when five alternatives share one type; masks are set through the in-place
    // constructor instead.
    template <::ndk::AidlUnionArgument<AudioChannelLayout, _value_t> _Tp>
    AudioChannelLayout(_Tp&& _arg) : _value(std::forward<_Tp>(_arg)) {}

    // Picks the tag by position, e.g. AudioChannelLayout(std::in_place_index<3>, LAYOUT_STEREO) is
    // layoutMask 3, while index 2 with the same number is an indexMask covering channels 0 and 1.
    template <size_t _Np, typename... _Tp>
    constexpr explicit AudioChannelLayout(std::in_place_index_t<_Np>, _Tp&&... _args)
        : _value(std::in_place_index<_Np>, std::forward<_Tp>(_args)...) {}

    // Channel positions of layoutMask, one bit each.
    static constexpr int32_t CHANNEL_FRONT_LEFT = 1 << 0;
    static constexpr int32_t CHANNEL_FRONT_RIGHT = 1 << 1;
    static constexpr int32_t CHANNEL_FRONT_CENTER = 1 << 2;
    // Bit 3, value 8. Every position has its own bit, so the number of channels in a positional
    // mask is its number of set bits.
    static constexpr int32_t CHANNEL_LOW_FREQUENCY = 1 << 3;
    static constexpr int32_t CHANNEL_BACK_LEFT = 1 << 4;
    static constexpr int32_t CHANNEL_BACK_RIGHT = 1 << 5;
    static constexpr int32_t CHANNEL_FRONT_LEFT_OF_CENTER = 1 << 6;
    static constexpr int32_t CHANNEL_FRONT_RIGHT_OF_CENTER = 1 << 7;
    static constexpr int32_t CHANNEL_BACK_CENTER = 1 << 8;
    static constexpr int32_t CHANNEL_SIDE_LEFT = 1 << 9;
    static constexpr int32_t CHANNEL_SIDE_RIGHT = 1 << 10;
    static constexpr int32_t CHANNEL_TOP_CENTER = 1 << 11;
    static constexpr int32_t CHANNEL_TOP_FRONT_LEFT = 1 << 12;
    static constexpr int32_t CHANNEL_TOP_FRONT_CENTER = 1 << 13;
    static constexpr int32_t CHANNEL_TOP_FRONT_RIGHT = 1 << 14;
    static constexpr int32_t CHANNEL_TOP_BACK_LEFT = 1 << 15;
    static constexpr int32_t CHANNEL_TOP_BACK_CENTER = 1 << 16;
    static constexpr int32_t CHANNEL_TOP_BACK_RIGHT = 1 << 17;
    static constexpr int32_t CHANNEL_TOP_SIDE_LEFT = 1 << 18;
    static constexpr int32_t CHANNEL_TOP_SIDE_RIGHT = 1 << 19;
    static constexpr int32_t CHANNEL_BOTTOM_FRONT_LEFT = 1 << 20;
    static constexpr int32_t CHANNEL_BOTTOM_FRONT_CENTER = 1 << 21;
    static constexpr int32_t CHANNEL_BOTTOM_FRONT_RIGHT = 1 << 22;
    // A second low-frequency position has its own bit, 23, separate from CHANNEL_LOW_FREQUENCY at
    // bit 3.
    static constexpr int32_t CHANNEL_LOW_FREQUENCY_2 = 1 << 23;
    static constexpr int32_t CHANNEL_FRONT_WIDE_LEFT = 1 << 24;
    static constexpr int32_t CHANNEL_FRONT_WIDE_RIGHT = 1 << 25;
    // Bits 26 to 28 are not assigned here. The haptic channels take bits 29 and 30, and bit 31,
    // the int32_t sign bit, is not used, so every constant in the class is positive.
    static constexpr int32_t CHANNEL_HAPTIC_B = 1 << 29;
    static constexpr int32_t CHANNEL_HAPTIC_A = 1 << 30;
    // Common position sets.
    static constexpr int32_t LAYOUT_MONO = CHANNEL_FRONT_LEFT;
    // 1 | 2 = 3.
    static constexpr int32_t LAYOUT_STEREO = CHANNEL_FRONT_LEFT | CHANNEL_FRONT_RIGHT;
    static constexpr int32_t LAYOUT_2POINT1 =
        CHANNEL_FRONT_LEFT | CHANNEL_FRONT_RIGHT | CHANNEL_LOW_FREQUENCY;
    static constexpr int32_t LAYOUT_TRI =
        CHANNEL_FRONT_LEFT | CHANNEL_FRONT_RIGHT | CHANNEL_FRONT_CENTER;
    static constexpr int32_t LAYOUT_TRI_BACK =
        CHANNEL_FRONT_LEFT | CHANNEL_FRONT_RIGHT | CHANNEL_BACK_CENTER;
    static constexpr int32_t LAYOUT_3POINT1 =
        CHANNEL_FRONT_LEFT | CHANNEL_FRONT_RIGHT | CHANNEL_FRONT_CENTER | CHANNEL_LOW_FREQUENCY;
    static constexpr int32_t LAYOUT_2POINT0POINT2 =
        CHANNEL_FRONT_LEFT | CHANNEL_FRONT_RIGHT | CHANNEL_TOP_SIDE_LEFT | CHANNEL_TOP_SIDE_RIGHT;
    // LAYOUT_2POINT0POINT2 plus bit 3: 1 | 2 | 8 | (1 << 18) | (1 << 19) = 0xC000B.
    static constexpr int32_t LAYOUT_2POINT1POINT2 = LAYOUT_2POINT0POINT2 | CHANNEL_LOW_FREQUENCY;
    static constexpr int32_t LAYOUT_3POINT0POINT2 = CHANNEL_FRONT_LEFT | CHANNEL_FRONT_RIGHT |
                                                    CHANNEL_FRONT_CENTER | CHANNEL_TOP_SIDE_LEFT |
                                                    CHANNEL_TOP_SIDE_RIGHT;
    static constexpr int32_t LAYOUT_3POINT1POINT2 = LAYOUT_3POINT0POINT2 | CHANNEL_LOW_FREQUENCY;
    static constexpr int32_t LAYOUT_QUAD =
        CHANNEL_FRONT_LEFT | CHANNEL_FRONT_RIGHT | CHANNEL_BACK_LEFT | CHANNEL_BACK_RIGHT;
    // Differs from LAYOUT_QUAD only in using the side pair, bits 9 and 10, instead of the back
    // pair, bits 4 and 5.
    static constexpr int32_t LAYOUT_QUAD_SIDE =
        CHANNEL_FRONT_LEFT | CHANNEL_FRONT_RIGHT | CHANNEL_SIDE_LEFT | CHANNEL_SIDE_RIGHT;
    static constexpr int32_t LAYOUT_SURROUND =
        CHANNEL_FRONT_LEFT | CHANNEL_FRONT_RIGHT | CHANNEL_FRONT_CENTER | CHANNEL_BACK_CENTER;
    // LAYOUT_QUAD plus front center: 1 | 2 | 16 | 32 | 4 = 55.
    static constexpr int32_t LAYOUT_PENTA = LAYOUT_QUAD | CHANNEL_FRONT_CENTER;
    // Six channels, bits 0 through 5: value 63 (0x3F).
    static constexpr int32_t LAYOUT_5POINT1 = CHANNEL_FRONT_LEFT | CHANNEL_FRONT_RIGHT |
                                              CHANNEL_FRONT_CENTER | CHANNEL_LOW_FREQUENCY |
                                              CHANNEL_BACK_LEFT | CHANNEL_BACK_RIGHT;
    static constexpr int32_t LAYOUT_5POINT1_SIDE = CHANNEL_FRONT_LEFT | CHANNEL_FRONT_RIGHT |
                                                   CHANNEL_FRONT_CENTER | CHANNEL_LOW_FREQUENCY |
                                                   CHANNEL_SIDE_LEFT | CHANNEL_SIDE_RIGHT;
    static constexpr int32_t LAYOUT_5POINT1POINT2 =
        LAYOUT_5POINT1 | CHANNEL_TOP_SIDE_LEFT | CHANNEL_TOP_SIDE_RIGHT;
    static constexpr int32_t LAYOUT_5POINT1POINT4 = LAYOUT_5POINT1 | CHANNEL_TOP_FRONT_LEFT |
                                                    CHANNEL_TOP_FRONT_RIGHT |
                                                    CHANNEL_TOP_BACK_LEFT | CHANNEL_TOP_BACK_RIGHT;
    // LAYOUT_5POINT1 plus back center, bit 8: 63 | 256 = 319.
    static constexpr int32_t LAYOUT_6POINT1 =
        CHANNEL_FRONT_LEFT | CHANNEL_FRONT_RIGHT | CHANNEL_FRONT_CENTER | CHANNEL_LOW_FREQUENCY |
        CHANNEL_BACK_LEFT | CHANNEL_BACK_RIGHT | CHANNEL_BACK_CENTER;
    // Keeps the back pair of LAYOUT_5POINT1 and adds the side pair: 63 | 512 | 1024 = 1599, for
    // eight channels.
    static constexpr int32_t LAYOUT_7POINT1 =
        LAYOUT_5POINT1 | CHANNEL_SIDE_LEFT | CHANNEL_SIDE_RIGHT;
    static constexpr int32_t LAYOUT_7POINT1POINT2 =
        LAYOUT_7POINT1 | CHANNEL_TOP_SIDE_LEFT | CHANNEL_TOP_SIDE_RIGHT;
    // Adds the four top front and top back bits, 12, 14, 15 and 17, to LAYOUT_7POINT1, for twelve
    // channels in all.
    static constexpr int32_t LAYOUT_7POINT1POINT4 = LAYOUT_7POINT1 | CHANNEL_TOP_FRONT_LEFT |
                                                    CHANNEL_TOP_FRONT_RIGHT |
                                                    CHANNEL_TOP_BACK_LEFT | CHANNEL_TOP_BACK_RIGHT;
    // Adds the wide pair, bits 24 and 25, for fourteen channels.
    static constexpr int32_t LAYOUT_9POINT1POINT4 =
        LAYOUT_7POINT1POINT4 | CHANNEL_FRONT_WIDE_LEFT | CHANNEL_FRONT_WIDE_RIGHT;
    // Adds the top side bits 18 and 19, which LAYOUT_9POINT1POINT4 lacks, for sixteen channels.
    static constexpr int32_t LAYOUT_9POINT1POINT6 =
        LAYOUT_9POINT1POINT4 | CHANNEL_TOP_SIDE_LEFT | CHANNEL_TOP_SIDE_RIGHT;
    // Two channels with neither front left nor front right: 4 | 256 = 260.
    static constexpr int32_t LAYOUT_FRONT_BACK = CHANNEL_FRONT_CENTER | CHANNEL_BACK_CENTER;
    static constexpr int32_t LAYOUT_MONO_HAPTIC_A = LAYOUT_MONO | CHANNEL_HAPTIC_A;
    static constexpr int32_t LAYOUT_STEREO_HAPTIC_A = LAYOUT_STEREO | CHANNEL_HAPTIC_A;
    // (1 << 30) | (1 << 29) = 0x60000000. Haptic bits combine with speaker bits, so
    // LAYOUT_STEREO_HAPTIC_AB is 0x60000003.
    static constexpr int32_t LAYOUT_HAPTIC_AB = CHANNEL_HAPTIC_A | CHANNEL_HAPTIC_B;
    static constexpr int32_t LAYOUT_MONO_HAPTIC_AB = LAYOUT_MONO | LAYOUT_HAPTIC_AB;
    static constexpr int32_t LAYOUT_STEREO_HAPTIC_AB = LAYOUT_STEREO | LAYOUT_HAPTIC_AB;
    // indexMask values: the first N channels, whatever their positions.
    static constexpr int32_t INDEX_MASK_1 = (1 << 1) - 1;
    static constexpr int32_t INDEX_MASK_2 = (1 << 2) - 1;
    static constexpr int32_t INDEX_MASK_3 = (1 << 3) - 1;
    static constexpr int32_t INDEX_MASK_4 = (1 << 4) - 1;
    static constexpr int32_t INDEX_MASK_5 = (1 << 5) - 1;
    static constexpr int32_t INDEX_MASK_6 = (1 << 6) - 1;
    static constexpr int32_t INDEX_MASK_7 = (1 << 7) - 1;
    static constexpr int32_t INDEX_MASK_8 = (1 << 8) - 1;
    static constexpr int32_t INDEX_MASK_9 = (1 << 9) - 1;
    static constexpr int32_t INDEX_MASK_10 = (1 << 10) - 1;
    static constexpr int32_t INDEX_MASK_11 = (1 << 11) - 1;
    static constexpr int32_t INDEX_MASK_12 = (1 << 12) - 1;
    static constexpr int32_t INDEX_MASK_13 = (1 << 13) - 1;
    static constexpr int32_t INDEX_MASK_14 = (1 << 14) - 1;
    static constexpr int32_t INDEX_MASK_15 = (1 << 15) - 1;
    static constexpr int32_t INDEX_MASK_16 = (1 << 16) - 1;
    static constexpr int32_t INDEX_MASK_17 = (1 << 17) - 1;
    static constexpr int32_t INDEX_MASK_18 = (1 << 18) - 1;
    static constexpr int32_t INDEX_MASK_19 = (1 << 19) - 1;
    static constexpr int32_t INDEX_MASK_20 = (1 << 20) - 1;
    static constexpr int32_t INDEX_MASK_21 = (1 << 21) - 1;
    static constexpr int32_t INDEX_MASK_22 = (1 << 22) - 1;
    static constexpr int32_t INDEX_MASK_23 = (1 << 23) - 1;
    // The largest mask, 0xFFFFFF, covers 24 channels; (1 << 24) - 1 stays well inside int32_t.
    static constexpr int32_t INDEX_MASK_24 = (1 << 24) - 1;
    // voiceMask channels of a voice call.
    static constexpr int32_t VOICE_UPLINK = 0x4000;
    static constexpr int32_t VOICE_DOWNLINK = 0x8000;
    static constexpr int32_t VOICE_UPLINK_MONO = VOICE_UPLINK;
    // The mono names carry the same bits as the direction constants above.
    static constexpr int32_t VOICE_DNLINK_MONO = VOICE_DOWNLINK;
    // Both directions together: 0x4000 | 0x8000 = 0xC000.
    static constexpr int32_t VOICE_CALL_MONO = VOICE_UPLINK | VOICE_DOWNLINK;
};

[[nodiscard]] static inline std::string toString(AudioChannelLayout::Tag val) {
    switch (val) {
        case AudioChannelLayout::Tag::none:
            return "none";
        case AudioChannelLayout::Tag::invalid:
            return "invalid";
        case AudioChannelLayout::Tag::indexMask:
            return "indexMask";
        case AudioChannelLayout::Tag::layoutMask:
            return "layoutMask";
        case AudioChannelLayout::Tag::voiceMask:
            return "voiceMask";
        default:
            // A tag outside 0 to 4 prints as its number, e.g. 7 gives "7".
            return std::to_string(static_cast<int32_t>(val));
    }
}

}  // namespace aidl::android::media::audio::common

namespace ndk::internal {
// Five entries, in the enum's order, for ndk::enum_range; the array size has to change along with
// the enum.
template <>
constexpr inline std::array<aidl::android::media::audio::common::AudioChannelLayout::Tag, 5>
    enum_values<aidl::android::media::audio::common::AudioChannelLayout::Tag> = {
        aidl::android::media::audio::common::AudioChannelLayout::Tag::none,
        aidl::android::media::audio::common::AudioChannelLayout::Tag::invalid,
        aidl::android::media::audio::common::AudioChannelLayout::Tag::indexMask,
        aidl::android::media::audio::common::AudioChannelLayout::Tag::layoutMask,
        aidl::android::media::audio::common::AudioChannelLayout::Tag::voiceMask,
};
}  // namespace ndk::internal
