#pragma once

#include <RiruvEncoderWrapper.h>
#include <capture-common/Export.h>
#include <capture-common/ProcessorSteps.h>
#include <system/audio.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

namespace android {

// Hands the recorded stream, chunk by chunk and in place, to the wind-noise encoder.
//
// The encoder's encode() takes 16-bit-typed pointers and no length: it always works on one
// block of kRiruvEncodeBlockSizeInBytes. A chunk at least that long goes to the encoder at its
// own address; a shorter chunk is staged in a zero-padded block of that size and only the
// chunk's bytes are copied back, so nothing past the chunk is ever read or written.
//
// Ownership and threads: owned by one capture context through a shared pointer. enable,
// disable and process take mMutex (inside the context's mutex, inside the instance mutex). The
// encoder exists only while active.
class CAPTURE_EXPORT RiruvProcessor {
  public:
    static constexpr uint32_t kStateIdle = capture::kProcessorIdle;
    static constexpr uint32_t kStateActive = capture::kProcessorActive;
    static constexpr size_t kChannels = 2;

    RiruvProcessor();
    ~RiruvProcessor();
    RiruvProcessor(const RiruvProcessor&) = delete;
    RiruvProcessor& operator=(const RiruvProcessor&) = delete;

    void prepare();
    bool start();
    void reset();
    bool stop();
    bool enable();
    bool disable();
    // Processes `bytes` of interleaved samples of `format` in place, chunk by chunk. Called on
    // the worker thread: no allocation, no lock but mMutex.
    bool process(void* buffer, size_t bytes, audio_format_t format);
    // One chunk of `frames` frames; `in` and `out` may be the same address.
    bool process2(void* in, void* out, size_t frames, audio_format_t format);

    uint32_t getState() const;
    size_t getProcessedCount() const;
    // The record's field that the vendor parameter reports.
    int32_t getReportedValue() const;

  private:
    bool startLocked();
    void resetLocked();

    size_t mProcessedCount = 0;
    uint32_t mState = kStateIdle;
    std::unique_ptr<RiruvEncoderWrapper> mEncoder;
    std::unique_ptr<RiruvEncoderParams_s> mParams;
    bool mEncoderInitialised = false;
    mutable std::mutex mMutex;
    size_t mInChannels = kChannels;
    size_t mBufChannels = kChannels;
    std::unique_ptr<uint8_t[]> mStaging;  // one encoder block
};

}  // namespace android
