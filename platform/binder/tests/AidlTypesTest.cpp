/*
 * Checks the generated audio-effect types against the behaviour their users depend on: union tags
 * and their numbers, equality and text of nested unions and parcelables, enum values, the
 * generated server base's version, hash and reference counting, and comparison of queue
 * descriptors that carry file descriptors. Every test builds its values locally with no remote
 * service. The shared helpers are sampleDescriptor, the CountingEffect server and descriptorFor.
 */
#include <aidl/android/hardware/audio/effect/BnEffect.h>
#include <aidl/android/hardware/audio/effect/CommandId.h>
#include <aidl/android/hardware/audio/effect/DefaultExtension.h>
#include <aidl/android/hardware/audio/effect/Descriptor.h>
#include <aidl/android/hardware/audio/effect/Parameter.h>
#include <aidl/android/hardware/audio/effect/State.h>
#include <aidl/android/hardware/common/fmq/MQDescriptor.h>
#include <aidl/android/hardware/common/fmq/SynchronizedReadWrite.h>
#include <aidl/android/media/audio/common/AudioChannelLayout.h>
#include <aidl/android/media/audio/common/AudioDeviceAddress.h>
#include <aidl/android/media/audio/common/AudioDeviceType.h>
#include <aidl/android/media/audio/common/PcmType.h>
#include <aidlcommonsupport/NativeHandle.h>
#include <android/binder_enums.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <variant>

namespace {

using namespace aidl::android::hardware::audio::effect;
using aidl::android::media::audio::common::AudioChannelLayout;
using aidl::android::media::audio::common::AudioDeviceAddress;
using aidl::android::media::audio::common::AudioDeviceDescription;
using aidl::android::media::audio::common::AudioDeviceType;
using aidl::android::media::audio::common::AudioMode;
using aidl::android::media::audio::common::AudioSource;
using aidl::android::media::audio::common::AudioUuid;
using aidl::android::media::audio::common::PcmType;

// A union holds one alternative at a time: set and make switch both value and tag, and reading any
// other alternative throws.
TEST(ParameterTest, TagsFollowTheAlternativeHeld) {
    Parameter param;
    EXPECT_EQ(param.getTag(), Parameter::common);  // first alternative by default
    EXPECT_EQ(param.get<Parameter::common>(), Parameter::Common{});

    param.set<Parameter::mode>(AudioMode::IN_CALL);
    EXPECT_EQ(param.getTag(), Parameter::mode);
    EXPECT_EQ(param.get<Parameter::mode>(), AudioMode::IN_CALL);
    EXPECT_THROW(param.get<Parameter::source>(), std::bad_variant_access);

    // Assigning a made union replaces the whole value, discarding the mode held before.
    param = Parameter::make<Parameter::offload>(true);
    EXPECT_EQ(param.getTag(), Parameter::offload);
    EXPECT_TRUE(param.get<Parameter::offload>());

    // A vector alternative: the element read back must equal the one stored.
    const AudioDeviceDescription speaker{AudioDeviceType::OUT_SPEAKER, ""};
    param =
        Parameter::make<Parameter::deviceDescription>(std::vector<AudioDeviceDescription>{speaker});
    EXPECT_EQ(param.getTag(), Parameter::deviceDescription);
    EXPECT_EQ(param.get<Parameter::deviceDescription>().at(0), speaker);

    // The nine tags in their fixed order: clients and services rely on the numbers.
    const Parameter::Tag order[] = {
        Parameter::common,   Parameter::deviceDescription, Parameter::mode,
        Parameter::source,   Parameter::offload,           Parameter::volumeStereo,
        Parameter::specific, Parameter::sinkMetadata,      Parameter::sourceMetadata};
    // Compares each position with its tag's value, so a reordered or inserted tag shows up as the
    // first mismatching index.
    for (int i = 0; i < 9; ++i) EXPECT_EQ(static_cast<int>(order[i]), i);
}

// Vendor data travels as a DefaultExtension inside a VendorExtension's holder; it must survive
// wrapping in both Parameter::Id and Parameter::Specific.
TEST(ParameterTest, IdAndSpecificCarryTheVendorTransport) {
    DefaultExtension request;
    request.bytes = {4, 0, 0, 0};
    VendorExtension ext;
    ASSERT_EQ(ext.extension.setParcelable(request), STATUS_OK);

    const auto id = Parameter::Id::make<Parameter::Id::vendorEffectTag>(ext);
    EXPECT_EQ(id.getTag(), Parameter::Id::vendorEffectTag);
    std::optional<DefaultExtension> read;
    // Reading back through the union's copy must give the same bytes that went in.
    ASSERT_EQ(id.get<Parameter::Id::vendorEffectTag>().extension.getParcelable(&read), STATUS_OK);
    EXPECT_EQ(read, request);

    const auto common = Parameter::Id::make<Parameter::Id::commonTag>(Parameter::volumeStereo);
    EXPECT_EQ(common.getTag(), Parameter::Id::commonTag);
    EXPECT_EQ(common.get<Parameter::Id::commonTag>(), Parameter::volumeStereo);
    // Different tags make the ids unequal whatever the values held.
    EXPECT_NE(common, id);

    const Parameter param = Parameter::make<Parameter::specific>(
        Parameter::Specific::make<Parameter::Specific::vendorEffect>(ext));
    EXPECT_EQ(param.get<Parameter::specific>().getTag(), Parameter::Specific::vendorEffect);

    // The vendor alternatives come first; other effect kinds follow, the common tag is last.
    EXPECT_EQ(static_cast<int>(Parameter::Id::vendorEffectTag), 0);
    EXPECT_EQ(static_cast<int>(Parameter::Id::volumeTag), 1);
    EXPECT_EQ(static_cast<int>(Parameter::Id::commonTag), 2);
    EXPECT_EQ(static_cast<int>(Parameter::Specific::vendorEffect), 0);
    EXPECT_EQ(static_cast<int>(Parameter::Specific::volume), 1);

    const auto volume =
        Parameter::Specific::make<Parameter::Specific::volume>(Volume::make<Volume::levelDb>(-6));
    EXPECT_NE(volume, param.get<Parameter::specific>());
    // Nested unions print every level as Type{tag: value}.
    EXPECT_EQ(volume.toString(), "Specific{volume: Volume{levelDb: -6}}");
    const auto volumeId = Parameter::Id::make<Parameter::Id::volumeTag>(
        Volume::Id::make<Volume::Id::commonTag>(Volume::mute));
    EXPECT_EQ(volumeId.toString(), "Id{volumeTag: Id{commonTag: mute}}");
}

// Pins the exact text of tags, nested unions, float fields and enums; floats print with six
// decimals, so 0.5f becomes 0.500000.
TEST(ParameterTest, TextForms) {
    EXPECT_EQ(toString(Parameter::Tag::sourceMetadata), "sourceMetadata");
    EXPECT_EQ(Parameter::Id::make<Parameter::Id::commonTag>(Parameter::offload).toString(),
              "Id{commonTag: offload}");
    EXPECT_EQ(
        Parameter::make<Parameter::volumeStereo>(Parameter::VolumeStereo{0.5f, 1.0f}).toString(),
        "Parameter{volumeStereo: VolumeStereo{left: 0.500000, right: 1.000000}}");
    EXPECT_EQ(Parameter::make<Parameter::source>(AudioSource::SYS_RESERVED_INVALID).toString(),
              "Parameter{source: SYS_RESERVED_INVALID}");
    EXPECT_EQ(Parameter::make<Parameter::mode>(AudioMode::IN_COMMUNICATION).toString(),
              "Parameter{mode: IN_COMMUNICATION}");
    // A value outside the enumerators prints as its number.
    EXPECT_EQ(toString(static_cast<State>(9)), "9");
    EXPECT_EQ(toString(State::PROCESSING), "PROCESSING");
    EXPECT_EQ(toString(CommandId::VENDOR_COMMAND_9), "VENDOR_COMMAND_9");
    EXPECT_EQ(toString(Flags::HardwareAccelerator::TUNNEL), "TUNNEL");
    // Aliases print as the name they alias.
    EXPECT_EQ(toString(PcmType::UINT_8_BIT), "DEFAULT");
}

// Where alternatives share a type, the tag alone tells them apart: in reading, comparing and text.
TEST(UnionTest, AlternativesOfOneTypeStayApart) {
    auto layout = AudioChannelLayout::make<AudioChannelLayout::indexMask>(3);
    EXPECT_NE(layout, AudioChannelLayout::make<AudioChannelLayout::layoutMask>(3));
    EXPECT_EQ(layout, AudioChannelLayout::make<AudioChannelLayout::indexMask>(3));
    EXPECT_EQ(layout.toString(), "AudioChannelLayout{indexMask: 3}");
    EXPECT_THROW(layout.get<AudioChannelLayout::layoutMask>(), std::bad_variant_access);
    // get on the held alternative returns a reference, so assigning through it changes the stored
    // value in place without touching the tag.
    layout.set<AudioChannelLayout::voiceMask>(AudioChannelLayout::VOICE_CALL_MONO);
    EXPECT_EQ(layout.getTag(), AudioChannelLayout::voiceMask);
    layout.get<AudioChannelLayout::voiceMask>() = AudioChannelLayout::VOICE_UPLINK;
    EXPECT_EQ(layout.toString(), "AudioChannelLayout{voiceMask: 16384}");

    const std::vector<uint8_t> bytes = {192, 168, 0, 1};
    const auto ipv4 = AudioDeviceAddress::make<AudioDeviceAddress::ipv4>(bytes);
    EXPECT_NE(ipv4, AudioDeviceAddress::make<AudioDeviceAddress::mac>(bytes));
    EXPECT_EQ(ipv4.toString(), "AudioDeviceAddress{ipv4: [192, 168, 0, 1]}");
    // A value of a type held once converts to its alternative; the default is the first one.
    const AudioDeviceAddress id = std::string("bus0");
    EXPECT_EQ(id.getTag(), AudioDeviceAddress::id);
    EXPECT_EQ(AudioDeviceAddress{}.toString(), "AudioDeviceAddress{id: }");
    // An empty layout equals none holding 0, tying the default to the none alternative and a zero
    // value.
    EXPECT_EQ(AudioChannelLayout{}, AudioChannelLayout::make<AudioChannelLayout::none>(0));
}

// Pins numbers these enums and constants must keep; a renumbered value fails here by name.
TEST(EnumValuesTest, ValuesMatchThePlatform) {
    EXPECT_EQ(static_cast<int>(CommandId::START), 0);
    EXPECT_EQ(static_cast<int>(CommandId::STOP), 1);
    EXPECT_EQ(static_cast<int>(CommandId::RESET), 2);
    // Vendor commands must run from 256 with no gaps: the loop skips commands below 256 and
    // expects each later one to be the next number. Ending at 266 means exactly ten vendor
    // commands, 256 through 265.
    int vendor = 256;
    for (CommandId id : ndk::enum_range<CommandId>()) {
        if (static_cast<int>(id) < 256) continue;
        EXPECT_EQ(static_cast<int>(id), vendor++);
    }
    EXPECT_EQ(vendor, 266);

    EXPECT_EQ(static_cast<int>(PcmType::INT_16_BIT), 1);
    EXPECT_EQ(static_cast<int>(PcmType::FLOAT_32_BIT), 4);
    EXPECT_EQ(static_cast<int>(PcmType::INT_24_BIT), 5);
    EXPECT_EQ(static_cast<int>(AudioDeviceType::IN_MICROPHONE_BACK), 10);
    EXPECT_EQ(static_cast<int>(AudioDeviceType::OUT_DEVICE), 133);
    EXPECT_EQ(static_cast<int>(AudioDeviceType::OUT_HEADPHONE), 136);
    EXPECT_EQ(static_cast<int>(AudioDeviceType::OUT_HEADSET), 137);
    EXPECT_EQ(static_cast<int>(AudioDeviceType::OUT_SPEAKER), 140);
    EXPECT_EQ(static_cast<int>(AudioDeviceType::OUT_SPEAKER_SAFE), 142);
    EXPECT_EQ(static_cast<int>(AudioMode::SYS_RESERVED_INVALID), -2);
    EXPECT_EQ(static_cast<int>(AudioSource::SYS_RESERVED_INVALID), -1);
    EXPECT_STREQ(AudioDeviceDescription::CONNECTION_BT_A2DP, "bt-a2dp");
    EXPECT_STREQ(AudioDeviceDescription::CONNECTION_BT_LE, "bt-le");
    // Layout masks are bit sets whose set bits are channels: 3 has two, 0x3f six, 0x63f eight and
    // 0x2d63f twelve.
    EXPECT_EQ(aidl::android::media::audio::common::AudioChannelLayout::LAYOUT_STEREO, 3);
    EXPECT_EQ(aidl::android::media::audio::common::AudioChannelLayout::LAYOUT_5POINT1, 0x3f);
    EXPECT_EQ(aidl::android::media::audio::common::AudioChannelLayout::LAYOUT_7POINT1, 0x63f);
    EXPECT_EQ(aidl::android::media::audio::common::AudioChannelLayout::LAYOUT_7POINT1POINT4,
              0x2d63f);
}

// Builds one fully set descriptor with fixed id values; each call returns a fresh, equal value, so
// a test can change one copy and compare it with an untouched one.
Descriptor sampleDescriptor() {
    Descriptor d;
    d.common.id.type = AudioUuid{static_cast<int32_t>(0xCCD4CF09),
                                 0xA79D,
                                 0x46C2,
                                 0x9AAE,
                                 {0x06, 0xA1, 0x69, 0x8D, 0x6C, 0x8F}};
    d.common.id.uuid = AudioUuid{static_cast<int32_t>(0xBB8C97A8),
                                 0xCC6C,
                                 0x11EC,
                                 0x9D64,
                                 {0x02, 0x42, 0xAC, 0x12, 0x00, 0x02}};
    d.common.flags.type = Flags::Type::INSERT;
    d.common.flags.insert = Flags::Insert::FIRST;
    d.common.flags.volume = Flags::Volume::IND;
    d.common.flags.deviceIndication = true;
    d.common.name = "effect";
    d.common.implementor = "maker";
    // Sets range explicitly to the vendorExtension alternative with an empty list.
    d.capability.range =
        Range::make<Range::vendorExtension>(std::vector<Range::VendorExtensionRange>{});
    return d;
}

// Each change alters one field at a different depth of the descriptor, and equality must notice
// every one; setting proxy even to an empty AudioUuid counts, since an absent optional never
// equals a present one.
TEST(DescriptorTest, EqualityCoversEveryLevel) {
    const Descriptor base = sampleDescriptor();
    EXPECT_EQ(base, sampleDescriptor());

    struct Change {
        const char* what;
        void (*apply)(Descriptor&);
    };
    const Change changes[] = {
        {"uuid node byte", [](Descriptor& d) { d.common.id.uuid.node[5] = 3; }},
        {"proxy present", [](Descriptor& d) { d.common.id.proxy = AudioUuid{}; }},
        {"flag", [](Descriptor& d) { d.common.flags.bypass = true; }},
        {"accelerator",
         [](Descriptor& d) {
             d.common.flags.hwAcceleratorMode = Flags::HardwareAccelerator::TUNNEL;
         }},
        {"name", [](Descriptor& d) { d.common.name = "other"; }},
        {"cpu load", [](Descriptor& d) { d.common.cpuLoad = 1; }},
        {"capability extension",
         [](Descriptor& d) {
             // ASSERT is allowed here because the lambda returns void; if the set fails, the
             // lambda stops, changed still equals base and the check below fails as well.
             ASSERT_EQ(d.capability.vendorExtension.extension.setParcelable(DefaultExtension{}),
                       STATUS_OK);
         }},
    };
    for (const auto& change : changes) {
        SCOPED_TRACE(change.what);
        // A fresh descriptor per change, so changes never pile up and each one is tested alone.
        Descriptor changed = sampleDescriptor();
        change.apply(changed);
        EXPECT_NE(changed, base);
    }
}

// Default construction: the holder is VINTF stable, proxy is absent, range starts on
// vendorExtension, and the text prints an absent optional as (null).
TEST(DescriptorTest, DefaultsAndTextForm) {
    const Descriptor d;
    EXPECT_EQ(d.common.flags.type, Flags::Type::INSERT);
    EXPECT_EQ(d.common.flags.hwAcceleratorMode, Flags::HardwareAccelerator::NONE);
    EXPECT_FALSE(d.common.id.proxy.has_value());
    EXPECT_EQ(d.capability.vendorExtension.extension.getStability(), ndk::STABILITY_VINTF);
    EXPECT_EQ(d.capability.range.getTag(), Range::vendorExtension);

    // Substring matches tie the check to the listed fields only; the full text is printed on
    // failure.
    const std::string text = sampleDescriptor().toString();
    EXPECT_NE(
        text.find("flags: Flags{type: INSERT, insert: FIRST, volume: IND, hwAcceleratorMode: NONE"),
        std::string::npos)
        << text;
    EXPECT_NE(text.find("proxy: (null)"), std::string::npos) << text;
    EXPECT_NE(text.find("name: effect, implementor: maker"), std::string::npos) << text;
}

// A minimal server: enough to check the generated base's defaults and object lifetime.
class CountingEffect : public BnEffect {
  public:
    // liveCount must outlive the object because the destructor writes to it; tests read it to see
    // exactly when the last owner lets go.
    explicit CountingEffect(int* liveCount) : mLiveCount(liveCount) { ++*mLiveCount; }
    ~CountingEffect() override { --*mLiveCount; }
    // These overrides ignore their arguments and succeed; only getState writes an output.
    ndk::ScopedAStatus open(const Parameter::Common&, const std::optional<Parameter::Specific>&,
                            OpenEffectReturn*) override {
        return ndk::ScopedAStatus::ok();
    }
    ndk::ScopedAStatus close() override { return ndk::ScopedAStatus::ok(); }
    ndk::ScopedAStatus getDescriptor(Descriptor*) override { return ndk::ScopedAStatus::ok(); }
    ndk::ScopedAStatus command(CommandId) override { return ndk::ScopedAStatus::ok(); }
    ndk::ScopedAStatus getState(State* state) override {
        *state = State::INIT;
        return ndk::ScopedAStatus::ok();
    }
    ndk::ScopedAStatus setParameter(const Parameter&) override { return ndk::ScopedAStatus::ok(); }
    ndk::ScopedAStatus getParameter(const Parameter::Id&, Parameter*) override {
        return ndk::ScopedAStatus::ok();
    }
    ndk::ScopedAStatus reopen(OpenEffectReturn*) override { return ndk::ScopedAStatus::ok(); }

  private:
    int* mLiveCount;
};

// The generated base answers version and hash itself: version must be 2, and a null output must be
// refused with EX_NULL_POINTER rather than written to.
TEST(BnEffectTest, VersionTwoAndSharedLifetime) {
    int live = 0;
    std::shared_ptr<IEffect> effect = ndk::SharedRefBase::make<CountingEffect>(&live);
    EXPECT_EQ(live, 1);

    int32_t version = 0;
    ASSERT_TRUE(effect->getInterfaceVersion(&version).isOk());
    EXPECT_EQ(version, 2);
    EXPECT_EQ(effect->getInterfaceVersion(nullptr).getExceptionCode(), EX_NULL_POINTER);
    std::string hash;
    EXPECT_TRUE(effect->getInterfaceHash(&hash).isOk());
    EXPECT_FALSE(hash.empty());
    EXPECT_FALSE(effect->isRemote());

    // ref() and the binder stand-in share the owner made by make().
    auto again = static_cast<CountingEffect*>(effect.get())->ref<IEffect>();
    EXPECT_EQ(again, effect);
    ndk::SpAIBinder binder = effect->asBinder();
    effect.reset();
    again.reset();
    EXPECT_EQ(live, 1);  // the binder still holds it
    binder = ndk::SpAIBinder();
    EXPECT_EQ(live, 0);
}

using StatusQueueDesc = aidl::android::hardware::common::fmq::MQDescriptor<
    IEffect::Status, aidl::android::hardware::common::fmq::SynchronizedReadWrite>;

// The descriptor's only handle fd is the given one; it has a single grantor with fixed test
// values, and its quantum is the size of one Status element.
StatusQueueDesc descriptorFor(int fd) {
    StatusQueueDesc desc;
    desc.grantors.push_back({0, 0, 64});
    desc.handle.fds.emplace_back(fd);
    desc.quantum = sizeof(IEffect::Status);
    return desc;
}

// Equality must treat a duplicated fd as the same memory: dup differs from a only in its fd number
// and must compare equal, while a different memfd, a changed quantum or an empty descriptor must
// compare unequal.
TEST(MQDescriptorTest, DuplicateDescribesTheSameMemory) {
    // MFD_CLOEXEC keeps these memory fds out of exec'd child processes.
    const int memA = ::memfd_create("a", MFD_CLOEXEC);
    const int memB = ::memfd_create("b", MFD_CLOEXEC);
    ASSERT_GE(memA, 0);
    ASSERT_GE(memB, 0);
    const StatusQueueDesc a = descriptorFor(memA);

    StatusQueueDesc dup;
    dup.grantors = a.grantors;
    dup.handle = android::dupAidl(a.handle);
    dup.quantum = a.quantum;
    ASSERT_EQ(dup.handle.fds.size(), 1u);
    EXPECT_NE(dup.handle.fds[0].get(), memA);  // an independent descriptor ...
    EXPECT_EQ(dup, a);                         // ... of the same memory

    const StatusQueueDesc b = descriptorFor(memB);
    EXPECT_NE(b, a);
    // other's fd is a duplicate of memA, so only the changed quantum can make it unequal to a.
    StatusQueueDesc other = descriptorFor(::dup(memA));
    other.quantum = 4;
    EXPECT_NE(other, a);
    EXPECT_NE(StatusQueueDesc{}, a);
    EXPECT_EQ(StatusQueueDesc{}, StatusQueueDesc{});
}

}  // namespace
