// Drives one wind-noise encoder through an idle and an active state. The constructor prepares the
// default parameter record and the staging block. enable builds and initialises a fresh encoder
// through startLocked, and disable destroys it. process splits an in-place buffer into chunks,
// which process2 hands to the encoder one block at a time. The library-wide release runs only in
// the destructor, and only once an encoder was initialised.
#define LOG_TAG "RiruvProcessor"

#include "RiruvProcessor.h"

#include <capture-common/Formats.h>
#include <log/log.h>

#include <cstring>
#include <new>

namespace android {

RiruvProcessor::RiruvProcessor() {
    ALOGD("%s()", "RiruvProcessor");
    prepare();
}

RiruvProcessor::~RiruvProcessor() {
    ALOGD("%s()", "~RiruvProcessor");
    ALOGV("# of frames processed: %zu", mProcessedCount);
    std::lock_guard lock(mMutex);
    // The encoder is destroyed before the release, so the release finds none alive, as the
    // processor tests check.
    resetLocked();
    // A library-wide release: no encoder is left for it to act on.
    if (mEncoderInitialised) RiruvEncoderWrapper::release();
}

void RiruvProcessor::prepare() {
    ALOGD("%s()", "prepare");
    mProcessedCount = 0;
    mState = kStateIdle;
    mParams = std::make_unique<RiruvEncoderParams_s>();
    init_default_kawnsparams(mParams.get());
    // Allocated here, never in a pass.
    mStaging = std::make_unique<uint8_t[]>(kRiruvEncodeBlockSizeInBytes);
    ALOGE("prepare success");
    mEncoderInitialised = false;
}

bool RiruvProcessor::start() {
    std::lock_guard lock(mMutex);
    return startLocked();
}

bool RiruvProcessor::startLocked() {
    ALOGD("%s()", "start");
    // Any previous encoder is destroyed before a new one is made, so a processor holds at most
    // one.
    resetLocked();
    mParams->channelCount = static_cast<uint32_t>(mInChannels);
    mParams->bufferChannelCount = static_cast<uint32_t>(mBufChannels);
    // The nothrow new turns an allocation failure into a false return instead of an exception.
    mEncoder.reset(new (std::nothrow) RiruvEncoderWrapper());
    if (!mEncoder) return false;
    if (!mEncoder->init(*mParams)) {
        ALOGE("Riruv encoder initialization failed");
        // A failed init leaves no encoder and does not set mEncoderInitialised, so a processor
        // that never initialised one never calls release.
        mEncoder.reset();
        return false;
    }
    mEncoderInitialised = true;
    return true;
}

void RiruvProcessor::reset() {
    std::lock_guard lock(mMutex);
    resetLocked();
}

void RiruvProcessor::resetLocked() {
    ALOGD("%s()", "reset");
    mEncoder.reset();
}

bool RiruvProcessor::stop() {
    ALOGD("%s()", "stop");
    reset();
    return true;
}

bool RiruvProcessor::enable() {
    ALOGD("%s()", "enable");
    std::lock_guard lock(mMutex);
    return capture::enableLocked(LOG_TAG, mState, [this] { return startLocked(); });
}

bool RiruvProcessor::disable() {
    ALOGD("%s()", "disable");
    std::lock_guard lock(mMutex);
    return capture::disableLocked(LOG_TAG, mState, [this] { resetLocked(); });
}

bool RiruvProcessor::process(void* buffer, size_t bytes, audio_format_t format) {
    ALOGD("%s(): bytes=%zu, format=%i", "process", bytes, format);
    std::lock_guard lock(mMutex);
    if (mState != kStateActive) {
        ALOGE("%s(): Not in active state", "process");
        return false;
    }
    const size_t sampleBytes = capture::bytesPerSample(format);
    if (sampleBytes == 0) {
        ALOGE("%s(): bytesPerSample is zero and formart is error", "process");
        return false;
    }
    // Checks come in order: state, format, size, then null buffer. An empty buffer therefore
    // succeeds only when the processor is active and the format has a sample size.
    if (bytes == 0) return true;
    if (buffer == nullptr) return false;
    auto* base = static_cast<uint8_t*>(buffer);
    // Each chunk is processed in place at its own offset. Per the tests, a 1000-frame stereo float
    // buffer encodes a 960-frame chunk and then fails on the 40-frame tail. A failing chunk stops
    // the rest, while earlier chunks keep their output.
    return capture::forEachChunk(bytes, sampleBytes, mInChannels,
                                 [&](size_t offset, size_t frames) {
                                     return process2(base + offset, base + offset, frames, format);
                                 });
}

bool RiruvProcessor::process2(void* in, void* out, size_t frames, audio_format_t format) {
    ALOGD("%s()", "process2");
    if (!capture::chunkFramesAccepted(LOG_TAG, frames)) return false;
    const size_t sampleBytes = capture::bytesPerSample(format);
    ALOGD("%s(): %zu %zu %zu %zu 0x%x %zu", "process2", mProcessedCount, mInChannels, mBufChannels,
          frames, format, sampleBytes);
    if (!mEncoder || in == nullptr || out == nullptr) return false;

    // Example: 600 stereo float frames are 600 × 2 × 4 = 4800 bytes, which the tests see staged.
    // 960 frames make 7680 bytes, which go to the encoder directly.
    const size_t chunkBytes = frames * mInChannels * sampleBytes;
    bool encoded;
    if (chunkBytes >= kRiruvEncodeBlockSizeInBytes) {
        encoded = mEncoder->encode(static_cast<short*>(in), static_cast<short*>(out));
    } else {
        // Copies the chunk and zeroes the rest of the block, so no stale samples from an earlier
        // chunk are encoded. Only chunkBytes are copied back, so nothing after the chunk in the
        // caller's buffer changes.
        std::memcpy(mStaging.get(), in, chunkBytes);
        std::memset(mStaging.get() + chunkBytes, 0, kRiruvEncodeBlockSizeInBytes - chunkBytes);
        auto* block = reinterpret_cast<short*>(mStaging.get());
        encoded = mEncoder->encode(block, block);
        if (encoded) std::memcpy(out, mStaging.get(), chunkBytes);
    }
    if (!encoded) {
        ALOGE("%s(): Encode failed", "process2");
        return false;
    }
    ++mProcessedCount;
    return true;
}

uint32_t RiruvProcessor::getState() const {
    std::lock_guard lock(mMutex);
    return mState;
}

size_t RiruvProcessor::getProcessedCount() const {
    std::lock_guard lock(mMutex);
    return mProcessedCount;
}

int32_t RiruvProcessor::getReportedValue() const {
    return mParams->detectorSessionId;
}

}  // namespace android
