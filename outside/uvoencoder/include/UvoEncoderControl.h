// Test control of the spatial-capture encoder stand-in: call counters and hooks that make a call
// fail or return short. Process-wide; thread-safe (the encoder runs on a worker thread).
#pragma once

#include <cstddef>
#include <cstdint>

namespace uvoencoder_control {

enum class Call {
    kCreateConfigurator,  // createUvoAudioConfigurator returns null
    kSetInitParams,
    kSetConfiguration,
    kGetSessionId,
    kInit,
    kEncode,
};

struct Counters {
    int64_t defaultParams = 0;
    int64_t updaterClears = 0;
    int64_t encodersCreated = 0;
    int64_t encodersDestroyed = 0;
    int64_t initCalls = 0;
    int64_t encodeCalls = 0;
    int64_t bypassCalls = 0;
    bool lastBypass = false;
    int64_t configuratorsCreated = 0;
    int64_t configuratorsDestroyed = 0;
    int64_t setInitParamsCalls = 0;
    uint32_t lastInitParamsChannels = 0;
    int64_t setConfigurationCalls = 0;
    int64_t getSessionIdCalls = 0;
    int64_t closeSessionCalls = 0;
    uint32_t lastClosedSessionId = 0;
    uint32_t lastInitChannelCount = 0;  // the record's channel count seen by init
    uint32_t lastInitSessionId = 0;     // the record's session id seen by init
};

Counters counters();

// Clears the counters and every hook.
void reset();

// The call succeeds `passFirst` more times and then fails `failCount` times (SIZE_MAX: forever).
void setFailPlan(Call call, size_t passFirst, size_t failCount);

// Frames written by each later successful encode (default 1024); fewer is a short block, more
// (up to 4096) an oversized one.
void setEncodeOutputFrames(size_t frames);

// Channel count the encoder reports after init; 0 (default) reports the record's channel count.
void setReportedChannelCount(uint32_t channels);

// Next session id that getSessionId hands out (default 4242, then counting up).
void setNextSessionId(uint32_t sessionId);

// The stand-in's encoding of one input frame (see UvoEncoderWrapper.h).
void encodeFrame(const int16_t* frame, uint32_t channels, bool bypass, int16_t* left,
                 int16_t* right);

}  // namespace uvoencoder_control
