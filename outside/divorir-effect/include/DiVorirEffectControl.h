// Test control of the sound-effect stand-in. Process-wide and thread-safe.
#pragma once

#include <cstdint>

namespace divorir_effect_control {

struct Counters {
    int64_t instancesCreated = 0;
    int64_t instancesDestroyed = 0;
    int64_t getInstanceCalls = 0;
    int64_t createContextCalls = 0;
    int32_t lastInputLayoutMask = -1;  // -1: not a layout mask
    int32_t lastOutputLayoutMask = -1;
    int64_t lastFrameCount = 0;
    int64_t releaseContextCalls = 0;
    int64_t liveContexts = 0;
    int64_t processCalls = 0;
    int lastProcessSamples = 0;
};

Counters counters();
// Clears the counters and the hooks (gain back to 0.5, instances handed out).
void reset();
void setGain(float gain);
float gain();
// While set, getInstance gives none.
void setNoInstance(bool none);

}  // namespace divorir_effect_control
