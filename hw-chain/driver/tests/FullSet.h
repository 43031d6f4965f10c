// A full parameter set: every code the DSP takes, in the global set, as the context sends it
// after a device change. Shared by the allocation test, the benchmark and the fuzz targets.
#pragma once

#include <vector>

#include "vexal/OdspDriver.h"

namespace driver_test {

// Sets every code with a DSP id in device's cache: 'dom' as {1, 0, 0}, the rest two values.
inline void setFullSet(vexal::OdspDriver& driver, audio_devices_t device) {
    for (int id = 0x10700; id < 0x10900; ++id) {
        const int code = vexal::paramIdForOdspId(id);
        if (code == -1) continue;
        const int dom[] = {1, 0, 0};
        const int two[] = {id, -id};
        if (vexal::odspParamIdForParam(code) == 0x108DE) {
            driver.setParam(device, code, dom, 3);
        } else {
            driver.setParam(device, code, two, 2);
        }
    }
}

}  // namespace driver_test
