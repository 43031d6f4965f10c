/*
 * Tests how AParcelableHolder stores one parcelable of any type: reading with the wrong type, from
 * an empty holder or into a null output, replacing and resetting content, the stability that
 * limits what a holder accepts, copies, equality and text. LocalOnly is a parcelable that only
 * this process knows, used to hit the stability check.
 */
#include <aidl/android/hardware/audio/effect/DefaultExtension.h>
#include <aidl/android/hardware/audio/effect/VendorExtension.h>
#include <aidl/android/media/audio/common/AudioUuid.h>
#include <android/binder_parcelable_utils.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using aidl::android::hardware::audio::effect::DefaultExtension;
using aidl::android::hardware::audio::effect::VendorExtension;
using aidl::android::media::audio::common::AudioUuid;

// A parcelable that only this process knows: local stability.
struct LocalOnly {
    static constexpr const char* descriptor = "test.LocalOnly";
    int32_t value = 0;
    bool operator==(const LocalOnly&) const = default;
    std::string toString() const { return "LocalOnly{" + std::to_string(value) + "}"; }
};

// Shorthand for a DefaultExtension holding the given bytes; the vector is moved in.
DefaultExtension bytes(std::vector<uint8_t> b) {
    DefaultExtension ext;
    ext.bytes = std::move(b);
    return ext;
}

TEST(AParcelableHolderTest, EmptyHolderReadsOkAndNothing) {
    const ndk::AParcelableHolder holder(ndk::STABILITY_VINTF);
    std::optional<DefaultExtension> out = bytes({9});  // a stale value must not survive
    // An empty holder is no error: the read succeeds and clears out.
    EXPECT_EQ(holder.getParcelable(&out), STATUS_OK);
    EXPECT_FALSE(out.has_value());
    EXPECT_TRUE(holder.isEmpty());
}

// Reading with the wrong type fails with STATUS_BAD_VALUE and clears the output, but leaves the
// held value intact for a reader of the right type.
TEST(AParcelableHolderTest, HolderOfAnotherTypeIsAnError) {
    ndk::AParcelableHolder holder(ndk::STABILITY_VINTF);
    AudioUuid uuid;
    uuid.timeLow = 7;
    ASSERT_EQ(holder.setParcelable(uuid), STATUS_OK);

    std::optional<DefaultExtension> out = bytes({1});
    EXPECT_EQ(holder.getParcelable(&out), STATUS_BAD_VALUE);
    EXPECT_FALSE(out.has_value());

    // The right type still reads back afterwards.
    std::optional<AudioUuid> back;
    EXPECT_EQ(holder.getParcelable(&back), STATUS_OK);
    EXPECT_EQ(back, uuid);
}

// A second set replaces the first; the reported descriptor is that of the held type, and after
// reset reads succeed with nothing.
TEST(AParcelableHolderTest, SameTypeRoundTripsAndReplaces) {
    ndk::AParcelableHolder holder(ndk::STABILITY_VINTF);
    ASSERT_EQ(holder.setParcelable(bytes({1, 2, 3})), STATUS_OK);
    ASSERT_EQ(holder.setParcelable(bytes({4, 5})), STATUS_OK);
    std::optional<DefaultExtension> out;
    ASSERT_EQ(holder.getParcelable(&out), STATUS_OK);
    ASSERT_TRUE(out.has_value());
    EXPECT_EQ(out->bytes, (std::vector<uint8_t>{4, 5}));
    EXPECT_EQ(holder.getDescriptor(), "android.hardware.audio.effect.DefaultExtension");

    holder.reset();
    EXPECT_EQ(holder.getParcelable(&out), STATUS_OK);
    EXPECT_FALSE(out.has_value());
}

// A VINTF holder refuses the local-only type with STATUS_BAD_VALUE and keeps its content; a LOCAL
// holder takes both kinds.
TEST(AParcelableHolderTest, StabilityLimitsWhatAHolderTakes) {
    ndk::AParcelableHolder vintf(ndk::STABILITY_VINTF);
    ASSERT_EQ(vintf.setParcelable(bytes({1})), STATUS_OK);
    EXPECT_EQ(vintf.setParcelable(LocalOnly{5}), STATUS_BAD_VALUE);
    std::optional<DefaultExtension> kept;
    ASSERT_EQ(vintf.getParcelable(&kept), STATUS_OK);  // the refused set changed nothing
    EXPECT_EQ(kept, bytes({1}));

    ndk::AParcelableHolder local(ndk::STABILITY_LOCAL);
    EXPECT_EQ(local.setParcelable(LocalOnly{5}), STATUS_OK);
    EXPECT_EQ(local.setParcelable(bytes({2})), STATUS_OK);
}

// The null check comes first: it is refused even when the holder is empty and there would be
// nothing to write.
TEST(AParcelableHolderTest, NullOutputIsRefused) {
    const ndk::AParcelableHolder holder(ndk::STABILITY_VINTF);
    EXPECT_EQ(holder.getParcelable<DefaultExtension>(nullptr), STATUS_UNEXPECTED_NULL);
}

// Copying a VendorExtension copies the held value and its stability; changing the copy must leave
// the original's bytes as they were.
TEST(AParcelableHolderTest, CopiesAreIndependentValues) {
    VendorExtension original;
    ASSERT_EQ(original.extension.setParcelable(bytes({1, 2})), STATUS_OK);
    VendorExtension copy = original;
    EXPECT_EQ(copy, original);
    EXPECT_EQ(copy.extension.getStability(), ndk::STABILITY_VINTF);

    ASSERT_EQ(copy.extension.setParcelable(bytes({3})), STATUS_OK);
    EXPECT_NE(copy, original);
    std::optional<DefaultExtension> fromOriginal;
    ASSERT_EQ(original.extension.getParcelable(&fromOriginal), STATUS_OK);
    EXPECT_EQ(fromOriginal, bytes({1, 2}));

    // Equal contents set separately compare equal; empty differs from non-empty.
    VendorExtension other;
    ASSERT_EQ(other.extension.setParcelable(bytes({3})), STATUS_OK);
    EXPECT_EQ(other, copy);
    EXPECT_NE(VendorExtension{}, copy);
    EXPECT_EQ(VendorExtension{}, VendorExtension{});
}

// An empty holder prints as ParcelableHolder{}; a full one prints its descriptor, a colon, then
// the held value's own text.
TEST(AParcelableHolderTest, TextFormShowsTheHeldParcelable) {
    VendorExtension ext;
    EXPECT_EQ(ext.toString(), "VendorExtension{extension: ParcelableHolder{}}");
    ASSERT_EQ(ext.extension.setParcelable(bytes({1, 255})), STATUS_OK);
    EXPECT_EQ(ext.toString(),
              "VendorExtension{extension: ParcelableHolder{android.hardware.audio.effect."
              "DefaultExtension: DefaultExtension{bytes: [1, 255]}}}");
}

}  // namespace
