// Device-active events from the library's thread, the connected-device list, and which driver
// an event or a message reaches when several live.
#include "DriverTestSupport.h"

namespace driver_test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Every test starts with a global and a wired cache and head tracking set. The mark is then moved,
// so each test sees only the calls its event causes.
class EventTest : public DriverFixture {
  protected:
    void SetUp() override {
        DriverFixture::SetUp();
        set(kGlobal, "vol", {1});
        set(kWired, "preg", {2});
        const int32_t on = 1;
        const int32_t binaural = 0;
        // Id 512 is set on and 514 set to 0, each as one 4-byte value. An event resends both.
        mDriver->setHTParam(512, &on, 4);
        mDriver->setHTParam(514, &binaural, 4);
        mark();
    }
};

// The last device in the event's list decides the driver's device. Here that is the headset, so
// the wired cache is sent.
TEST_F(EventTest, AnEventSwitchesToItsLastDeviceAndResendsTheHeadTrackingState) {
    fire(activeEvent({speakerDevice(), headsetDevice()}, 5));
    EXPECT_EQ(vexal::DspDriver::connectedDevices(),
              (std::vector<AudioDevice>{speakerDevice(), headsetDevice()}));
    EXPECT_EQ(mDriver->streamType(), 5u);
    EXPECT_EQ(mDriver->currentDevice(), 0x4u) << "the wired headset, by its legacy value";

    // 4 global + 4 wired + 4 enable = 12 calls, so the wired list starts at index 4 and the 512
    // sends at index 12.
    const auto calls = newCalls();
    // Global set, wired set, enable value (3 sends + store each), then 512 and 514 sent.
    ASSERT_EQ(calls.size(), 4u + 4u + 4u + 3u + 3u);
    EXPECT_THAT(calls[4].words(), ElementsAreArray(listSend({record(0x10728, {2})})));
    // The connected list is replaced before the sends, so the wired payload already carries both
    // devices.
    EXPECT_EQ(calls[4].devices.size(), 2u) << "payloads carry the new list";
    for (size_t i = 12; i < 15; ++i) {
        EXPECT_THAT(calls[i].words(), ElementsAreArray(singleSend(512, 1)));
        EXPECT_FALSE(calls[i].flag);
    }
    for (size_t i = 15; i < 18; ++i) {
        EXPECT_THAT(calls[i].words(), ElementsAreArray(singleSend(514, 0)));
    }
}

// A USB headset is a device class with no cache set in SetUp. The list is still taken, but only
// the six head-tracking sends go out.
TEST_F(EventTest, AnEventWithoutACacheForItsClassKeepsTheDeviceButTakesTheList) {
    fire(activeEvent({device(description(
        aidl::android::media::audio::common::AudioDeviceType::OUT_HEADSET,
        aidl::android::media::audio::common::AudioDeviceDescription::CONNECTION_USB))}));
    EXPECT_EQ(mDriver->currentDevice(), kGlobal);
    EXPECT_EQ(vexal::DspDriver::connectedDevices().size(), 1u);
    EXPECT_EQ(mDriver->streamType(), 3u);
    EXPECT_EQ(newCalls().size(), 6u) << "only the head-tracking state";
}

// name becomes the test's suffix through the lambda in INSTANTIATE_TEST_SUITE_P.
struct DroppedCase {
    const char* name;
    int type;
    std::vector<AudioDevice> devices;
};

class DroppedEventTest : public EventTest, public ::testing::WithParamInterface<DroppedCase> {};

// The event asks for stream 9, but the stream type stays at 16, the value it has before any event
// is taken.
TEST_P(DroppedEventTest, ChangesNothing) {
    const auto before = vexal::DspDriver::connectedDevices();
    fire(activeEvent(GetParam().devices, 9), GetParam().type);
    EXPECT_EQ(vexal::DspDriver::connectedDevices(), before);
    EXPECT_EQ(mDriver->streamType(), 16u);
    EXPECT_EQ(mDriver->currentDevice(), kGlobal);
    EXPECT_TRUE(newCalls().empty());
}

// These cases are dropped: a non-device event type, an empty list, and a list whose last device is
// of a bypass class or cannot be converted.
INSTANTIATE_TEST_SUITE_P(
    Events, DroppedEventTest,
    ::testing::Values(
        DroppedCase{"EnabledStateEvent", EFFECT_ENABLED, {headsetDevice()}},
        DroppedCase{"Empty", AUDIO_DEVICE_ACTIVE, {}},
        DroppedCase{"BypassClassSecond", AUDIO_DEVICE_ACTIVE, {headsetDevice(), hdmiDevice()}},
        DroppedCase{
            "Unconvertible", AUDIO_DEVICE_ACTIVE, {headsetDevice(), unconvertibleDevice()}}),
    [](const auto& info) { return std::string(info.param.name); });

// The connected list is static, so it is shared by every driver. An empty context list clears it.
TEST(OutputDevices, TheListIsReplacedByTheContextsDescriptions) {
    vexal::DspDriver::setOutputDevice({speakerDevice().type, headphoneDevice().type});
    EXPECT_EQ(vexal::DspDriver::connectedDevices(),
              (std::vector<AudioDevice>{speakerDevice(), headphoneDevice()}));
    vexal::DspDriver::setOutputDevice({});
    EXPECT_TRUE(vexal::DspDriver::connectedDevices().empty());
}

// The event callback's cookie picks the driver, not sInstance. This test uses no fixture and
// resets the recorder itself.
TEST(DriverLifetime, EventsReachTheDriverWhoseSessionReported) {
    gefchain_reset();
    auto older = std::make_unique<vexal::OdspDriver>();
    ASSERT_EQ(older->init(), 0);
    void* olderSession = gefchain_session(gefchain_session_count() - 1);
    const int one[] = {1};
    older->setParam(kWired, code("vol"), one, 1);
    older->setConnectedDevices({speakerDevice()});

    auto newer = std::make_unique<vexal::OdspDriver>();
    EXPECT_EQ(vexal::DspDriver::connectedDevices().size(), 1u)
        << "a new driver keeps the list another driver sends with";
    // sInstance moves to a driver only when that driver's init succeeds, not when it is
    // constructed.
    EXPECT_EQ(vexal::OdspDriver::sInstance.load(), older.get()) << "not before its init";
    ASSERT_EQ(newer->init(), 0);
    EXPECT_EQ(vexal::OdspDriver::sInstance.load(), newer.get());

    const event_value event = activeEvent({headsetDevice()});
    // The event goes to the older driver's session, so only the older driver changes device.
    ASSERT_EQ(gefchain_fire_event(olderSession, AUDIO_DEVICE_ACTIVE, &event), 1);
    EXPECT_EQ(older->currentDevice(), 0x4u);
    EXPECT_EQ(newer->currentDevice(), kGlobal);

    // Destroying the older driver leaves the newer one named; its session is gone.
    older.reset();
    EXPECT_EQ(vexal::OdspDriver::sInstance.load(), newer.get());
    // The older driver's destruction deregistered its session, so the event reaches no one.
    EXPECT_EQ(gefchain_fire_event(olderSession, AUDIO_DEVICE_ACTIVE, &event), 0);

    // An event without a cookie goes to the newest driver; none at all once it is gone.
    vexal::eventCallback(nullptr, AUDIO_DEVICE_ACTIVE, event);
    // The stream type is 3, from activeEvent's default, which shows the newer driver took the
    // event.
    EXPECT_EQ(newer->streamType(), 3u);
    newer.reset();
    EXPECT_EQ(vexal::OdspDriver::sInstance.load(), nullptr);
    // With sInstance null, the call has no driver to reach. The test only needs it to return.
    vexal::eventCallback(nullptr, AUDIO_DEVICE_ACTIVE, event);
}

TEST(DriverLifetime, EnableMessagesRunOnTheDriverThatPostedThem) {
    gefchain_reset();
    auto first = std::make_unique<vexal::OdspDriver>();
    auto second = std::make_unique<vexal::OdspDriver>();
    ASSERT_EQ(first->init(), 0);
    void* firstSession = gefchain_session(gefchain_session_count() - 1);
    ASSERT_EQ(second->init(), 0);
    first->setConnectedDevices({speakerDevice()});
    const int mark = gefchain_call_count();
    ASSERT_EQ(first->setEnabled(true), 0);
    // Five calls is one full switch: the enable call, three sends of the enable value and one
    // store.
    ASSERT_EQ(gefchain_wait_calls(mark + 5, kWaitMs), 1);
    const auto calls = callsFrom(mark);
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls[0].function, "gef_enable_effect");
    // The first recorded call carries the first driver's session even though the second driver was
    // initialised later.
    EXPECT_EQ(calls[0].session, firstSession);
    EXPECT_TRUE(first->isEnabled());
    EXPECT_FALSE(second->isEnabled());
    second.reset();
    first.reset();
}

}  // namespace
}  // namespace driver_test
