// Log tag of the DSP driver; its formatted logs follow the processing chain's log level.
#pragma once

#undef LOG_TAG
#define LOG_TAG "VxlOdspGefDriver"

#include <log/log.h>
#include <vxl-context/VxlLog.h>

namespace vexal::driverlog {
// The whole text a broken invariant ends the process with.
[[noreturn]] inline void fatal(const char* condition, const char* message, const char* function) {
    __android_log_assert(condition, LOG_TAG, message, function);
}
}  // namespace vexal::driverlog
