/*
 * Builds the audio devices, recorded-call queries, expected payload words and fixture that the
 * driver tests share. Devices are AIDL descriptions wrapped in an AudioDevice. Calls are read back
 * from the gefchain recorder by index. DriverFixture resets the recorder, creates and initialises
 * one OdspDriver and keeps that driver's session. It then connects a speaker and sets a mark.
 * Tests act on the driver, read only the calls made since the mark through newCalls(), and each
 * read moves the mark past them.
 */
#include "DriverTestSupport.h"

#include <chrono>
#include <cstring>
#include <thread>

namespace driver_test {

using aidl::android::media::audio::common::AudioDeviceType;

// The connection defaults to an empty string in the header, which the speaker uses.
AudioDeviceDescription description(AudioDeviceType type, const char* connection) {
    AudioDeviceDescription description;
    description.type = type;
    description.connection = connection;
    return description;
}

AudioDevice device(const AudioDeviceDescription& description) {
    AudioDevice device;
    device.type = description;
    return device;
}

AudioDevice speakerDevice() {
    return device(description(AudioDeviceType::OUT_SPEAKER));
}
AudioDevice headsetDevice() {
    return device(
        description(AudioDeviceType::OUT_HEADSET, AudioDeviceDescription::CONNECTION_ANALOG));
}
AudioDevice headphoneDevice() {
    return device(
        description(AudioDeviceType::OUT_HEADPHONE, AudioDeviceDescription::CONNECTION_ANALOG));
}
AudioDevice hdmiDevice() {
    return device(
        description(AudioDeviceType::OUT_DEVICE, AudioDeviceDescription::CONNECTION_HDMI));
}
// Its connection string matches no known connection, and the event tests expect an event that ends
// with this device to be dropped.
AudioDevice unconvertibleDevice() {
    return device(description(AudioDeviceType::OUT_FM, "no-such-connection"));
}

// The count is read again on every pass, so calls recorded while the loop runs are taken too. The
// loop stops early at the first index gefchain_get_call refuses. If first is at or past the count,
// the result is empty.
std::vector<RecordedCall> callsFrom(int first) {
    std::vector<RecordedCall> calls;
    for (int i = first; i < gefchain_call_count(); ++i) {
        RecordedCall call;
        if (gefchain_get_call(i, &call) != 0) break;
        calls.push_back(std::move(call));
    }
    return calls;
}

std::vector<std::string> names(const std::vector<RecordedCall>& calls) {
    std::vector<std::string> out;
    for (const RecordedCall& call : calls) out.push_back(call.function);
    return out;
}

std::vector<RecordedCall> only(const std::vector<RecordedCall>& calls,
                               const std::string& function) {
    std::vector<RecordedCall> out;
    for (const RecordedCall& call : calls) {
        if (call.function == function) out.push_back(call);
    }
    return out;
}

// Channel mask 3 and 48000 Hz are fixed, so tests vary only the devices and the stream type, which
// defaults to 3.
event_value activeEvent(std::vector<AudioDevice> devices, uint32_t streamType) {
    event_value value;
    value.devices = std::move(devices);
    value.channelMask = 3;
    value.sampleRate = 48000;
    value.streamType = streamType;
    return value;
}

// The third word is the value bytes. For example, record(0x10728, {2}) gives {0x100108DB, 0x10728,
// 4, 2}.
std::vector<uint32_t> record(uint32_t id, std::vector<int32_t> values) {
    std::vector<uint32_t> words = {0x100108DB, id, static_cast<uint32_t>(4 * values.size())};
    for (int32_t value : values) words.push_back(static_cast<uint32_t>(value));
    return words;
}

namespace {
// Byte length of all the records together: four bytes per word.
uint32_t sizeOf(const std::vector<std::vector<uint32_t>>& records) {
    uint32_t sum = 0;
    for (const auto& r : records) sum += static_cast<uint32_t>(4 * r.size());
    return sum;
}
}  // namespace

// The first word counts the bytes after it (four header words plus the records), and the fourth
// counts the bytes after it. One four-word record gives sum 16 and the header {32, 0, 0x0C000033,
// 20, 0}.
std::vector<uint32_t> listSend(const std::vector<std::vector<uint32_t>>& records) {
    const uint32_t sum = sizeOf(records);
    std::vector<uint32_t> words = {sum + 16, 0, 0x0C000033, sum + 4, 0};
    for (const auto& r : records) words.insert(words.end(), r.begin(), r.end());
    return words;
}

// Differs from the send form by an extra 0 before the inner length, so the first word is sum + 20.
std::vector<uint32_t> listStored(const std::vector<std::vector<uint32_t>>& records) {
    const uint32_t sum = sizeOf(records);
    std::vector<uint32_t> words = {sum + 20, 0, 0x0C000033, 0, sum + 4, 0};
    for (const auto& r : records) words.insert(words.end(), r.begin(), r.end());
    return words;
}

// The same size rule as the list form: 20 bytes follow the first word and 8 (id and value) follow
// the fourth.
std::vector<uint32_t> singleSend(uint32_t id, int32_t value) {
    return {20, 0, 0x0C000033, 8, id, static_cast<uint32_t>(value)};
}

std::vector<uint32_t> singleStored(uint32_t id, int32_t value) {
    return {24, 0, 0x0C000033, 0, 8, id, static_cast<uint32_t>(value)};
}

// The recorder is reset before the driver is made, so the newest session is this driver's. The
// mark comes last, so the setConnectedDevices calls never show up in newCalls().
void DriverFixture::SetUp() {
    gefchain_reset();
    mDriver = std::make_unique<vexal::OdspDriver>();
    ASSERT_EQ(mDriver->init(), 0);
    mSession = gefchain_session(gefchain_session_count() - 1);
    ASSERT_NE(mSession, nullptr);
    mDriver->setConnectedDevices({speakerDevice()});
    mark();
}

// The driver goes before the recorder is cleared, so nothing it records while being destroyed
// carries into the next test.
void DriverFixture::TearDown() {
    mDriver.reset();
    gefchain_reset();
}

// The mark moves only by the number of calls returned, so a call recorded after the read is kept
// for the next newCalls().
std::vector<RecordedCall> DriverFixture::newCalls() {
    std::vector<RecordedCall> calls = callsFrom(mMark);
    mMark += static_cast<int>(calls.size());
    return calls;
}

void DriverFixture::set(audio_devices_t device, const char* text, std::vector<int> values) {
    ASSERT_EQ(mDriver->setParam(device, code(text), values.data(), static_cast<int>(values.size())),
              0)
        << text;
}

// gefchain_fire_event returns 1 only when the event reaches a live session. For a deregistered one
// it gives 0.
void DriverFixture::fire(const event_value& value, int type) {
    ASSERT_EQ(gefchain_fire_event(mSession, type, &value), 1);
}

}  // namespace driver_test
