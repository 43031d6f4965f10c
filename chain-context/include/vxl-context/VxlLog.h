// Logging of the processing-chain contexts.
//
// Before every message that is not an error the level is read again from
// "persist.vendor.vexal.loglevel" (default 2): information above 0, debug above 1, verbose above 2,
// the most detailed traces (setter entry, ids received, results returned) above 3. Errors always go
// out. A filtered message formats nothing and allocates nothing: the level is read through the
// C property call, which builds no key string, and the arguments are evaluated only when it passes.
// Messages use the LOG_TAG of the translation unit.
#pragma once

#include <cutils/properties.h>
#include <log/log.h>

#include <cstdint>

namespace aidl::obt::effects {

inline constexpr const char* kVxlLogLevelProperty = "persist.vendor.vexal.loglevel";
inline constexpr int32_t kVxlDefaultLogLevel = 2;

// The current level; any thread.
inline int32_t vxlLogLevel() {
    return property_get_int32(kVxlLogLevelProperty, kVxlDefaultLogLevel);
}

}  // namespace aidl::obt::effects

#define VXL_LOG_ABOVE(level, priority, ...)                  \
    do {                                                     \
        if (::aidl::obt::effects::vxlLogLevel() > (level)) { \
            ALOG(priority, LOG_TAG, __VA_ARGS__);            \
        }                                                    \
    } while (0)

#define VXL_LOGI(...) VXL_LOG_ABOVE(0, LOG_INFO, __VA_ARGS__)
#define VXL_LOGD(...) VXL_LOG_ABOVE(1, LOG_DEBUG, __VA_ARGS__)
#define VXL_LOGV(...) VXL_LOG_ABOVE(2, LOG_VERBOSE, __VA_ARGS__)
// The most detailed traces: setter entry, ids received, results returned.
#define VXL_LOGVV(...) VXL_LOG_ABOVE(3, LOG_VERBOSE, __VA_ARGS__)
#define VXL_LOGE(...) ALOGE(__VA_ARGS__)
