// Process-wide state shared by the spatializer's source files.
#pragma once

#include <atomic>

namespace aidl::obt::effects::spatializer_state {

inline constexpr const char* kProcessProperty = "persist.vendor.audio.spatializer.process";

// True once a pass has written kProcessProperty "true"; cleared with the last context.
extern std::atomic<bool> gProcessFlag;

}  // namespace aidl::obt::effects::spatializer_state
