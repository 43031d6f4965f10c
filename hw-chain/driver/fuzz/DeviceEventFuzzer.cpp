// The device-active event record as the library hands it to the callback. Bytes 0-3 the event
// type, 4-15 channel mask, sample rate and stream type, then per device: one byte of type (an
// AudioDeviceType value) and one byte that picks a connection.
#include <cstring>

#include "FuzzSupport.h"

namespace {

using aidl::android::media::audio::common::AudioDevice;
using aidl::android::media::audio::common::AudioDeviceDescription;
using aidl::android::media::audio::common::AudioDeviceType;

const char* const kConnections[] = {
    "",
    AudioDeviceDescription::CONNECTION_ANALOG,
    AudioDeviceDescription::CONNECTION_BT_A2DP,
    AudioDeviceDescription::CONNECTION_BT_LE,
    AudioDeviceDescription::CONNECTION_BT_SCO,
    AudioDeviceDescription::CONNECTION_HDMI,
    AudioDeviceDescription::CONNECTION_USB,
    AudioDeviceDescription::CONNECTION_VIRTUAL,
    "no-such-connection",
};

uint32_t word(const uint8_t* data) {
    uint32_t value;
    memcpy(&value, data, sizeof(value));
    return value;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    driver_fuzz::silenceLogs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 16) return 0;
    vexal::OdspDriver& driver = driver_fuzz::fuzzDriver();
    event_value value;
    const auto type = static_cast<event_type>(word(data));
    value.channelMask = word(data + 4);
    value.sampleRate = word(data + 8);
    value.streamType = word(data + 12);
    for (size_t i = 16; i + 2 <= size; i += 2) {
        AudioDevice device;
        device.type.type = static_cast<AudioDeviceType>(data[i]);
        device.type.connection = kConnections[data[i + 1] % std::size(kConnections)];
        value.devices.push_back(std::move(device));
    }
    vexal::eventCallback(&driver, type, value);
    return 0;
}
