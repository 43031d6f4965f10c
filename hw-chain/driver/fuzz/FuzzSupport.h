// One initialised driver per fuzz process, over a libobtgefar.so that does nothing, with logs
// silenced: bad input is logged by design and the fuzzers must not format text on every input.
#pragma once

#include <android-base/logging.h>
#include <cutils/properties.h>

#include "FullSet.h"

namespace driver_fuzz {

inline void silenceLogs() {
    android::base::SetMinimumLogSeverity(android::base::FATAL);
    property_set("persist.vendor.vexal.loglevel", "0");
}

// Little-endian int32 values from the bytes (a trailing partial word is dropped).
inline std::vector<int> words(const uint8_t* data, size_t size) {
    std::vector<int> values(size / 4);
    if (!values.empty()) memcpy(values.data(), data, values.size() * 4);
    return values;
}

inline vexal::OdspDriver& fuzzDriver() {
    static vexal::OdspDriver* sDriver = [] {
        auto* driver = new vexal::OdspDriver();
        driver->init();
        aidl::android::media::audio::common::AudioDevice speaker;
        speaker.type.type = aidl::android::media::audio::common::AudioDeviceType::OUT_SPEAKER;
        driver->setConnectedDevices({speaker});
        driver_test::setFullSet(*driver, 0x40000000);
        driver_test::setFullSet(*driver, 2);
        driver_test::setFullSet(*driver, 8);
        return driver;
    }();
    return *sDriver;
}

}  // namespace driver_fuzz
