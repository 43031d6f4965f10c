// The steps that both capture processors take alike, logged under the calling processor's tag:
// the idle/active state change of enable and disable, and the bounds of one chunk.
#pragma once

#include <capture-common/Formats.h>
#include <log/log.h>

#include <cstddef>
#include <cstdint>

namespace capture {

constexpr uint32_t kProcessorIdle = 0;
constexpr uint32_t kProcessorActive = 1;

#pragma push_macro("LOG_TAG")
#undef LOG_TAG
#define LOG_TAG tag

// Idle to active through `start()`; `state` is unchanged when the processor is not idle or
// start fails. The caller holds the processor's mutex.
template <typename StartFn>
bool enableLocked(const char* tag, uint32_t& state, StartFn&& start) {
    if (state != kProcessorIdle) {
        ALOGE("Invalid state for enable(): %i vs %i", state, kProcessorIdle);
        return false;
    }
    if (!start()) return false;
    state = kProcessorActive;
    return true;
}

// Active to idle through `stop()`. The caller holds the processor's mutex.
template <typename StopFn>
bool disableLocked(const char* tag, uint32_t& state, StopFn&& stop) {
    if (state != kProcessorActive) {
        ALOGE("Invalid state for disable(): %i vs %i", state, kProcessorIdle);
        return false;
    }
    ALOGD("%s()", "stop");
    stop();
    state = kProcessorIdle;
    return true;
}

// Whether a chunk of `frames` lies within [kMinChunkFrames, kMaxChunkFrames]; logged when not.
inline bool chunkFramesAccepted(const char* tag, size_t frames) {
    if (frames > kMaxChunkFrames) {
        ALOGE("%s(): Input buffer frame count %zu exceeds %i", "process2", frames,
              static_cast<int>(kMaxChunkFrames));
        return false;
    }
    if (frames < kMinChunkFrames) {
        ALOGE("%s(): Input buffer frame count %zu is too low", "process2", frames);
        return false;
    }
    return true;
}

#pragma pop_macro("LOG_TAG")

}  // namespace capture
