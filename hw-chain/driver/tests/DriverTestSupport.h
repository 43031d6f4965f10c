// Shared pieces of the driver's tests: reading what the chain's libobtgefar.so stand-in recorded,
// output devices, packed codes, and a fixture with one initialised driver.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <obtgefar/GefChainControl.h>

#include <memory>
#include <string>
#include <vector>

#include "vexal/OdspDriver.h"

namespace driver_test {

using aidl::android::media::audio::common::AudioDevice;
using aidl::android::media::audio::common::AudioDeviceDescription;
using gefchain::RecordedCall;

constexpr int kWaitMs = 10000;  // bounded waits: a lost message fails the test, it does not hang
constexpr audio_devices_t kGlobal = 0x40000000;
constexpr audio_devices_t kOff = 0;
constexpr audio_devices_t kSpeaker = 2;
constexpr audio_devices_t kWired = 8;
constexpr uint32_t kEnableSubParam = 0x08001026;

constexpr int code(const char* text) {
    uint32_t packed = 0;
    for (int i = 0; text[i] != 0; ++i) packed |= static_cast<uint32_t>(text[i]) << (8 * i);
    return static_cast<int>(packed);
}

AudioDeviceDescription description(aidl::android::media::audio::common::AudioDeviceType type,
                                   const char* connection = "");
AudioDevice device(const AudioDeviceDescription& description);
// Output devices by what they convert to.
AudioDevice speakerDevice();    // 0x2
AudioDevice headsetDevice();    // 0x4, wired class
AudioDevice headphoneDevice();  // 0x8
AudioDevice hdmiDevice();       // 0x400, a bypass class
AudioDevice unconvertibleDevice();

// Calls recorded from index first on.
std::vector<RecordedCall> callsFrom(int first);
// The names of calls, in order.
std::vector<std::string> names(const std::vector<RecordedCall>& calls);
// Only the calls of one function.
std::vector<RecordedCall> only(const std::vector<RecordedCall>& calls, const std::string& function);

// The event record of a device-active event.
event_value activeEvent(std::vector<AudioDevice> devices, uint32_t streamType = 3);

// One record of a parameter list: {0x100108DB, id, 4 * count, values...}.
std::vector<uint32_t> record(uint32_t id, std::vector<int32_t> values);
// The send form of a parameter list of the given records.
std::vector<uint32_t> listSend(const std::vector<std::vector<uint32_t>>& records);
// The persisted form of the same.
std::vector<uint32_t> listStored(const std::vector<std::vector<uint32_t>>& records);
// The send and persisted forms of one sub-parameter with 4-byte value.
std::vector<uint32_t> singleSend(uint32_t id, int32_t value);
std::vector<uint32_t> singleStored(uint32_t id, int32_t value);

// One driver, initialised, with a speaker connected and the recorder emptied.
class DriverFixture : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Calls since the last mark(), and moves the mark.
    std::vector<RecordedCall> newCalls();
    void mark() { mMark = gefchain_call_count(); }
    // Waits until n calls have come since the mark.
    bool waitNewCalls(int n) { return gefchain_wait_calls(mMark + n, kWaitMs) == 1; }
    // Sets one value, failing the test on a refusal.
    void set(audio_devices_t device, const char* text, std::vector<int> values);
    // Sends an event to this driver's session and waits for it to be handled.
    void fire(const event_value& value, int type = AUDIO_DEVICE_ACTIVE);

    std::unique_ptr<vexal::OdspDriver> mDriver;
    void* mSession = nullptr;
    int mMark = 0;
};

}  // namespace driver_test
