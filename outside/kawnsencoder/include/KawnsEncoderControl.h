// Test control of the wind-noise encoder stand-in: call counters and hooks that make a call
// fail. Process-wide; thread-safe (the encoder runs on a worker thread).
#pragma once

#include <cstddef>
#include <cstdint>

namespace kawnsencoder_control {

enum class Call { kInit, kEncode };

struct Counters {
    int64_t defaultParams = 0;
    int64_t encodersCreated = 0;
    int64_t encodersDestroyed = 0;
    int64_t initCalls = 0;
    uint32_t lastInitChannelCount = 0;
    uint32_t lastInitBufferChannelCount = 0;
    int64_t encodeCalls = 0;
    const void* lastEncodeIn = nullptr;
    const void* lastEncodeOut = nullptr;
    int64_t releaseCalls = 0;
    int64_t liveEncodersAtRelease = 0;  // encoders still alive at the last release()
};

Counters counters();

// Clears the counters and every hook.
void reset();

// The call succeeds `passFirst` more times and then fails `failCount` times (SIZE_MAX: forever).
void setFailPlan(Call call, size_t passFirst, size_t failCount);

// Gain that later encoders apply (default 0.5).
void setGain(float gain);

// Value that init_default_kawnsparams gives the record's field at byte 36 (default 0x1000000).
void setDefaultDetectorSessionId(int32_t value);

}  // namespace kawnsencoder_control
