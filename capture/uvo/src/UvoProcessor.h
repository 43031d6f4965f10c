#pragma once

#include <UvoEncoderWrapper.h>
#include <capture-common/Export.h>
#include <capture-common/ProcessorSteps.h>
#include <system/audio.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

#include "UvoRingBuffer.h"

namespace android {

// Feeds the recorded stream to the spatial-capture encoder and puts its output back in place.
//
// Each chunk (512 to 1024 frames) is converted to 16-bit and appended to the input ring; every
// full 1024-frame block goes to the encoder, and exactly 1024 two-channel frames of its output
// (padded with silence when the encoder returns short or fails, cut when it returns more) go to
// the output ring, which starts with 1024 silent frames. So the input ring plus the output ring
// always hold 1024 frames after a chunk, and the stream's output is the encoder's output delayed
// by exactly 1024 frames.
//
// Ownership and threads: owned by one capture context through a shared pointer. enable, disable,
// setBypass and process take mMutex (inside the context's mutex, inside the instance mutex);
// setUvoSessionId and getUvoSessionId take no lock and rely on the instance mutex. The encoder,
// the rings and the scratch buffer exist only while active.
class CAPTURE_EXPORT UvoProcessor {
  public:
    static constexpr uint32_t kStateIdle = capture::kProcessorIdle;
    static constexpr uint32_t kStateActive = capture::kProcessorActive;
    static constexpr size_t kBlockFrames = 1024;    // frames per encode call
    static constexpr size_t kRingFrames = 2048;     // capacity of both rings
    static constexpr size_t kLatencyFrames = 1024;  // silent frames in the output ring at start
    static constexpr int32_t kOutputChannels = 2;   // channels of the encoder output
    static constexpr uint32_t kNoSessionId = kUvoNoSessionId;

    UvoProcessor();
    ~UvoProcessor();
    UvoProcessor(const UvoProcessor&) = delete;
    UvoProcessor& operator=(const UvoProcessor&) = delete;

    void prepare();
    bool start();
    void reset();
    bool stop();
    // Idle to active: a new encoder, empty input ring, output ring with 1024 silent frames.
    bool enable();
    // Active to idle: frees the encoder, the rings and the scratch buffer; forgets bypass.
    bool disable();
    bool setBypass(bool bypass);
    // Takes a session id while none is known; false (the first stays) otherwise.
    bool setUvoSessionId(uint32_t id);
    uint32_t getUvoSessionId() const;
    // Processes `bytes` of interleaved samples of `format` in place, chunk by chunk. Called on
    // the worker thread: no allocation, no lock but mMutex.
    bool process(void* buffer, size_t bytes, audio_format_t format);
    // One chunk of `frames` frames; `in` and `out` may be the same address.
    bool process2(void* in, void* out, size_t frames, audio_format_t format);

    uint32_t getState() const;
    size_t getProcessedCount() const;
    size_t getInChannels() const;
    size_t getBufChannels() const;
    bool isBypassRequested() const;
    // Frames held by the rings (0 while idle).
    size_t getInRingFrames() const;
    size_t getOutRingFrames() const;

  private:
    bool startLocked();
    void resetLocked();
    // Appends exactly one block of encoder output to the output ring; false when the encoder
    // failed (the block is silence then).
    bool encodeBlockLocked();

    size_t mProcessedCount = 0;
    uint32_t mState = kStateIdle;
    int32_t mOutChannels = kOutputChannels;
    std::unique_ptr<UvoRingBuffer> mInRing;
    std::unique_ptr<UvoRingBuffer> mOutRing;
    std::unique_ptr<uint8_t[]> mScratch;
    size_t mScratchSizeInBytes = 0;
    std::unique_ptr<UvoEncoderWrapper> mEncoder;
    std::unique_ptr<UvoEncoderParams_s> mParams;
    UvoParameterUpdater mParamUpdater;
    bool mSessionCreated = false;
    bool mBypass = false;
    mutable std::mutex mMutex;
    size_t mInChannels = 4;
    size_t mBufChannels = 2;
    bool mDebugLog = false;
};

}  // namespace android
