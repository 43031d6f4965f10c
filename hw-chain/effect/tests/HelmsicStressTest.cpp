// Binder calls racing the service's update pass and the pregain synchroniser on one instance,
// then a close racing an update. Run under ThreadSanitizer in CI. Invariants: the binaural flag
// reaches the DSP only when it changes (it alternates) and ends as the final state says; every
// thread finishes (bounded waits) and close releases everything.
#include <vxlpreg/PregainControl.h>

#include <atomic>
#include <thread>

#include "HelmsicClient.h"

namespace helmsic_test {
namespace {

namespace qvs = vexal::qvshal_control;

constexpr int kRounds = 150;

class HelmsicStressTest : public HelmsicTest {};

TEST_F(HelmsicStressTest, BinderCallsRaceServiceUpdatesAndPregainChanges) {
    const auto wired =
        device(AudioDeviceType::OUT_HEADPHONE, AudioDeviceDescription::CONNECTION_ANALOG);
    const auto speaker = device(AudioDeviceType::OUT_SPEAKER);
    vexal::KorParamCaches store;
    const ssize_t index = store.add(0x40000000, std::make_shared<vexal::KorParamCache>());
    const int values[3] = {5, 6, 7};
    store.editValueAt(index)->set(code("dom"), values, 3);
    qvs::setStoredParams(store, {1});
    ASSERT_NO_FATAL_FAILURE(openOnSpeaker());
    ASSERT_TRUE(setVendor(*mEffect, 9, words({1})).isOk());
    ASSERT_TRUE(mEffect->command(CommandId::START).isOk());

    std::atomic<bool> updatesCompleted{true};
    std::thread service([&] {
        for (int i = 0; i < kRounds; ++i) {
            qvs::setValue(qvs::valueId("VCCP"), i % 2);
            qvs::setValue(qvs::valueId("VCDV"), (i / 2) % 2);
            if (!qvs::announceParamUpdate({}, std::chrono::seconds(20)).completed) {
                updatesCompleted = false;
            }
        }
    });
    std::thread pregain([&] {
        for (int i = 0; i < kRounds; ++i) {
            android::pregain_control::deliverPregain(i % 2 == 0 ? -900 : -500);
        }
    });
    for (int i = 0; i < kRounds; ++i) {
        ASSERT_TRUE(setVendor(*mEffect, 21, words({i % 3 == 0 ? 0x4000 : 0})).isOk());
        ASSERT_TRUE(setDevice(*mEffect, i % 2 == 0 ? wired : speaker).isOk());
        setVendor(*mEffect, 515, floats({0.01f * i, 0.2f, 0.1f}));
        getVendor(*mEffect, 2, 4);
    }
    service.join();
    pregain.join();
    EXPECT_TRUE(updatesCompleted);

    // A settled state: flag 0x4000, stereo input, wired headphone: binaural.
    ASSERT_TRUE(setVendor(*mEffect, 21, words({0x8000})).isOk());
    ASSERT_TRUE(setVendor(*mEffect, 21, words({0x4000})).isOk());
    ASSERT_TRUE(setDevice(*mEffect, wired).isOk());
    const auto binaural = sendsOf(gefCalls(), 514);
    ASSERT_FALSE(binaural.empty());
    for (size_t i = 0; i < binaural.size(); ++i) {
        ASSERT_EQ(binaural[i].values.size(), 1u);
        // Sent only on a change, so the values alternate from the initial 0.
        EXPECT_EQ(binaural[i].values[0], i % 2 == 0 ? 1 : 0) << "send " << i;
    }
    EXPECT_EQ(binaural.back().values[0], 1);

    // Close while the service keeps announcing: the release must not wait for an update that
    // waits for it.
    ASSERT_TRUE(mEffect->command(CommandId::STOP).isOk());
    std::atomic<bool> closing{true};
    std::thread late([&] {
        while (closing) qvs::announceParamUpdate({}, std::chrono::seconds(20));
    });
    EXPECT_TRUE(mEffect->close().isOk());
    closing = false;
    late.join();
    EXPECT_EQ(qvs::clientCount(), 0u);
    EXPECT_EQ(gefchain_session_count(), 0);
}

}  // namespace
}  // namespace helmsic_test
