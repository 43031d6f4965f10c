// Binder, looper and event threads on one driver at once (run under ThreadSanitizer in CI).
// At the end every payload the library got must be well formed, and the DSP must be in the
// last state asked for.
#include <platform/testing/Bounded.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "DriverTestSupport.h"

namespace driver_test {
namespace {

// Checks one recorded payload against its header words; returns a description of the fault or
// an empty string.
std::string payloadFault(const RecordedCall& call) {
    const auto words = call.words();
    if (call.payload.size() > 6448) return "larger than the buffer";
    if (words.size() < 5 || call.payload.size() % 4 != 0) return "too short";
    const bool stored = call.function == "gef_store_ar_cacheparam";
    const size_t header = stored ? 6 : 5;
    if (words[0] != call.payload.size() - 4 || words[2] != 0x0C000033) return "bad header";
    if (words[header - 2] != call.payload.size() - 4 * (header - 1)) return "bad length word";
    if (words[header - 1] != 0) return "";  // a single sub-parameter
    for (size_t i = header; i < words.size();) {
        if (words.size() - i < 3 || words[i] != 0x100108DB) return "bad record";
        const size_t count = words[i + 2] / 4;
        if (vexal::paramIdForOdspId(static_cast<int32_t>(words[i + 1])) == -1) return "bad id";
        i += 3 + count;
        if (i > words.size()) return "record past the end";
    }
    return "";
}

TEST_F(DriverFixture, ConcurrentCallersLeaveWellFormedPayloadsAndTheLastEnableState) {
    constexpr int kRounds = 300;
    set(kGlobal, "vol", {1});
    set(kWired, "preg", {1});
    set(kSpeaker, "deon", {1});
    std::atomic<bool> stop{false};

    std::thread binder([&] {
        for (int i = 0; i < kRounds; ++i) {
            const int value[] = {i, -i};
            mDriver->setParam(i % 2 ? kGlobal : kSpeaker, code("preg"), value, 2);
            mDriver->commitChangedParams(kGlobal);
            mDriver->setEnabled(i % 3 != 0);
            const int dom[] = {1, 0, 1, 15, 12, i, i, i, i, i, i, i, i, i, i, i, i};
            mDriver->setParam(kSpeaker, code("dom"), dom, 17);
            int read[4];
            int count = 4;
            mDriver->getParam(kSpeaker, code("dom"), read, &count);
        }
        mDriver->setEnabled(true);
    });
    std::thread events([&] {
        for (int i = 0; !stop.load(); ++i) {
            const event_value value =
                activeEvent({i % 2 ? headsetDevice() : speakerDevice()}, i % 4);
            gefchain_fire_event(mSession, AUDIO_DEVICE_ACTIVE, &value);
        }
    });
    std::thread context([&] {
        for (int i = 0; !stop.load(); ++i) {
            const int32_t on = i % 2;
            mDriver->setHTParam(512, &on, 4);
            mDriver->setMonoSpeaker(i % 5 == 0);
            mDriver->setPreferredOffType(static_cast<vexal::KexOffType>(i % 3));
            vexal::DspDriver::setOutputDevice({speakerDevice().type, headsetDevice().type});
        }
    });
    binder.join();
    stop.store(true);
    events.join();
    context.join();

    // The last request was "on". Wait until the looper has carried out what was queued (the
    // other threads have stopped, so the record stops growing), bounded.
    int quiet = 0;
    for (int i = 0; i < 200 && quiet < 5; ++i) {
        const int before = gefchain_call_count();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        quiet = gefchain_call_count() == before ? quiet + 1 : 0;
    }
    EXPECT_TRUE(mDriver->isEnabled());
    std::string last;
    mDriver.reset();  // stops the looper: every switch it carried out is recorded
    for (const RecordedCall& call : callsFrom(0)) {
        if (call.function == "gef_enable_effect" || call.function == "gef_disable_effect") {
            last = call.function;
        }
        if (call.hadPayloadData) {
            EXPECT_EQ(payloadFault(call), "") << call.function;
        }
    }
    EXPECT_EQ(last, "gef_enable_effect");
}

}  // namespace
}  // namespace driver_test

namespace driver_test {
namespace {

// Events that keep coming while their driver is destroyed reach it up to its destructor and
// never after (ASan sees a use after free, TSan a race, if one did).
TEST(DriverLifetime, EventsDuringDestructionNeverReachTheDestroyedDriver) {
    for (int round = 0; round < 20; ++round) {
        gefchain_reset();
        auto driver = std::make_unique<vexal::OdspDriver>();
        ASSERT_EQ(driver->init(), 0);
        const int value[] = {1};
        driver->setParam(kWired, code("vol"), value, 1);
        driver->setParam(kSpeaker, code("vol"), value, 1);
        driver->setConnectedDevices({speakerDevice()});
        vexal::OdspDriver* const cookie = driver.get();
        std::atomic<bool> destroyed{false};
        std::atomic<int> delivered{0};
        std::thread events([&] {
            // Keeps going for a while after the driver is gone.
            for (int after = 0; after < 200;) {
                const event_value event =
                    activeEvent({delivered % 2 ? headsetDevice() : speakerDevice()});
                vexal::eventCallback(cookie, AUDIO_DEVICE_ACTIVE, event);
                vexal::eventCallback(nullptr, AUDIO_DEVICE_ACTIVE, event);
                ++delivered;
                if (destroyed.load()) ++after;
            }
        });
        while (delivered.load() < round) std::this_thread::yield();
        platform::test::returnsWithin("the driver's destructor to see the events inside it leave",
                                      [&] { driver.reset(); });
        destroyed.store(true);
        events.join();
    }
}

}  // namespace
}  // namespace driver_test
