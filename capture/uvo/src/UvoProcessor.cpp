// Runs the spatial-capture encoder on the recorded stream. The constructor calls prepare for
// default encoder parameters. enable calls startLocked, which builds the encoder, gets a session
// id from the configurator when none is known, initialises the encoder with it and allocates the
// rings and scratch buffer. disable frees them again through resetLocked. process cuts a buffer
// into chunks for process2, which converts each chunk, queues it, encodes whole blocks and writes
// the delayed output back in place.
#define LOG_TAG "UvoProcessor"

#include "UvoProcessor.h"

#include <UvoAudioConfigurator.h>
#include <audio_utils/primitives.h>
#include <capture-common/Formats.h>
#include <cutils/properties.h>
#include <log/log.h>

#include <cstring>
#include <new>

namespace android {

namespace {
// Both rings and the scratch buffer hold 16-bit samples, whatever the stream format is.
constexpr size_t kSampleBytes = sizeof(int16_t);
// For 4 channels this gives 16384 bytes, enough for one 1024-frame encoder block (2048 bytes per
// channel) and for a widened output chunk of at most 1024 frames.
constexpr size_t kScratchBytesPerChannel = 4096;  // 2048 frames of 16-bit samples
// The widening loop in process2 computes mBufChannels minus the two output channels, so an encoder
// with fewer channels is refused at start.
constexpr size_t kMinEncoderChannels = UvoProcessor::kOutputChannels;
}  // namespace

UvoProcessor::UvoProcessor() {
    ALOGD("%s()", "UvoProcessor");
    prepare();
}

// The session is closed only when this processor created it through the configurator; an id given
// through setUvoSessionId is left open.
UvoProcessor::~UvoProcessor() {
    ALOGD("%s()", "~UvoProcessor");
    ALOGV("# of frames processed: %zu", mProcessedCount);
    std::lock_guard lock(mMutex);
    resetLocked();
    if (mSessionCreated) closeUvoSession(mParams->sessionId);
}

// Takes no lock and sets every field back to its idle value. A fresh parameter block replaces the
// old one before the defaults and the three fixed settings are applied.
void UvoProcessor::prepare() {
    ALOGD("%s()", "prepare");
    mProcessedCount = 0;
    mState = kStateIdle;
    mParams = std::make_unique<UvoEncoderParams_s>();
    mInRing.reset();
    mOutRing.reset();
    mScratch.reset();
    mScratchSizeInBytes = 0;
    mEncoder.reset();
    mParamUpdater.clear();
    init_default_uvoparams(mParams.get());
    mParams->frameAlignment = 16;
    mParams->headTracking = 1;
    mParams->outputMode = 1;
    mSessionCreated = false;
    mBypass = false;
    mDebugLog = property_get_bool("persist.audio.audiologlevel.debug", false);
}

bool UvoProcessor::start() {
    std::lock_guard lock(mMutex);
    return startLocked();
}

// resetLocked runs first, so a second start frees the previous encoder, rings and scratch buffer
// before allocating new ones.
bool UvoProcessor::startLocked() {
    ALOGD("%s()", "start");
    resetLocked();
    mProcessedCount = 0;
    mOutChannels = kOutputChannels;
    // On the first start mInChannels is 4; after that it is the channel count the encoder last
    // reported.
    mParams->channelCount = static_cast<uint32_t>(mInChannels);
    mEncoder.reset(new (std::nothrow) UvoEncoderWrapper());
    if (!mEncoder) return false;

    // This path runs only while no session id is known; mSessionCreated marks that this processor
    // owns the session and must close it.
    if (mParams->sessionId == kNoSessionId) {
        ALOGD("No Uvo session ID available, create initial configuration");
        sp<UvoAudioConfigurator> configurator = createUvoAudioConfigurator(-1);
        const char* failure = nullptr;
        if (configurator == nullptr) {
            failure = "Unable to create Uvo audio configurator";
        } else if (!configurator->setInitParams(nullptr, mParams->channelCount)) {
            failure = "Unable to set configuration init parameters to Uvo service";
        } else if (!configurator->setConfiguration()) {
            failure = "Unable to set configuration to Uvo service";
        } else if (!configurator->getSessionId(&mParams->sessionId)) {
            failure = "Unable to query Uvo session ID";
        }
        if (failure != nullptr) {
            ALOGD("%s", failure);
            // Nothing of a failed start may stay behind for a later call to touch.
            resetLocked();
            return false;
        }
        mSessionCreated = true;
    }

    // The encoder is initialised with the session id, whether it came from the configurator or
    // from setUvoSessionId.
    if (!mEncoder->init(*mParams, mParamUpdater)) {
        ALOGE("Uvo encoder initialization failed");
        resetLocked();
        return false;
    }
    const uint32_t encoderChannels = mEncoder->mChannelCount;
    if (encoderChannels < kMinEncoderChannels) {
        // The output frames carry the encoder's two channels at their end.
        ALOGE("%s(): Uvo encoder channel count %u below %zu", "start", encoderChannels,
              kMinEncoderChannels);
        resetLocked();
        return false;
    }
    // From here on, the encoder's own channel count sets the input conversion, the ring and
    // scratch sizes and the width of each output frame.
    mParams->channelCount = encoderChannels;
    mInChannels = encoderChannels;
    mBufChannels = encoderChannels;
    // A bypass requested while idle reaches the new encoder here.
    if (mBypass) mEncoder->setBypassMode(true);

    const size_t outChannels = static_cast<size_t>(mOutChannels);
    // Capacities are in samples: for 4 input channels the input ring holds 8192 and the output
    // ring 4096.
    mInRing = UvoRingBuffer::create(mInChannels * kRingFrames, kSampleBytes);
    mOutRing = UvoRingBuffer::create(outChannels * kRingFrames, kSampleBytes);
    mScratchSizeInBytes = mInChannels * kScratchBytesPerChannel;
    mScratch.reset(new (std::nothrow) uint8_t[mScratchSizeInBytes]);
    // The 2048 silent samples are the output ring's 1024-frame head start, which sets the stream
    // delay.
    if (!mInRing || !mOutRing || !mScratch ||
        !mOutRing->writeSilence(outChannels * kLatencyFrames)) {
        resetLocked();
        return false;
    }
    return true;
}

void UvoProcessor::reset() {
    std::lock_guard lock(mMutex);
    resetLocked();
}

void UvoProcessor::resetLocked() {
    ALOGD("%s()", "reset");
    mInRing.reset();
    mOutRing.reset();
    mEncoder.reset();
    mScratch.reset();
    mScratchSizeInBytes = 0;
}

bool UvoProcessor::stop() {
    ALOGD("%s()", "stop");
    // mState is not changed here and the result is always true, so stop only frees resources.
    reset();
    return true;
}

bool UvoProcessor::enable() {
    ALOGD("%s()", "enable");
    std::lock_guard lock(mMutex);
    // capture::enableLocked gets the state and startLocked as its start step, and the whole call
    // stays under mMutex.
    return capture::enableLocked(LOG_TAG, mState, [this] { return startLocked(); });
}

bool UvoProcessor::disable() {
    ALOGD("%s()", "disable");
    std::lock_guard lock(mMutex);
    // The bypass request is cleared only when the disable step succeeded.
    if (!capture::disableLocked(LOG_TAG, mState, [this] { resetLocked(); })) return false;
    mBypass = false;
    return true;
}

bool UvoProcessor::setBypass(bool bypass) {
    if (mDebugLog) ALOGD("%s() status: %d", "setBypass", bypass);
    std::lock_guard lock(mMutex);
    mBypass = bypass;
    // While idle or without an encoder the request is only stored, and startLocked applies it
    // later.
    if (mEncoder && mState == kStateActive) mEncoder->setBypassMode(bypass);
    return true;
}

bool UvoProcessor::setUvoSessionId(uint32_t id) {
    ALOGD("%s()", "setUvoSessionId");
    // Takes no lock. Once an id is known, whether set here or received from the configurator,
    // every later call is refused and the first id stays.
    if (mParams->sessionId != kNoSessionId) {
        ALOGE("Uvo session ID already set: %u", mParams->sessionId);
        return false;
    }
    mParams->sessionId = id;
    ALOGD("Uvo session ID to be used: %u", id);
    return true;
}

uint32_t UvoProcessor::getUvoSessionId() const {
    return mParams->sessionId;
}

bool UvoProcessor::process(void* buffer, size_t bytes, audio_format_t format) {
    if (mDebugLog) ALOGD("%s(): bytes=%zu, format=%i", "process", bytes, format);
    std::lock_guard lock(mMutex);
    if (mState != kStateActive) {
        ALOGE("%s(): Not in active state", "process");
        return false;
    }
    // The state check comes first, so an idle processor fails even for an empty buffer.
    if (bytes == 0) return true;
    if (buffer == nullptr) return false;
    auto* base = static_cast<uint8_t*>(buffer);
    // Each chunk is processed in place at its own offset, with the chunk size worked out from the
    // format's sample size and mInChannels.
    return capture::forEachChunk(bytes, capture::bytesPerSample(format), mInChannels,
                                 [&](size_t offset, size_t frames) {
                                     return process2(base + offset, base + offset, frames, format);
                                 });
}

bool UvoProcessor::encodeBlockLocked() {
    const size_t outChannels = static_cast<size_t>(mOutChannels);
    const size_t blockSamples = outChannels * kBlockFrames;
    // Exactly one block, mInChannels times 1024 samples, is taken from the input ring into the
    // scratch buffer.
    mInRing->read(mScratch.get(), mInChannels * kBlockFrames);
    uvoaudiocodec::AudioDataContainer output;
    std::memset(&output, 0, sizeof(output));
    if (!mEncoder->encode(mScratch.get(), output)) {
        ALOGE("%s(): Encode failed", "process2");
        // Silence keeps the output ring 1024 frames behind the input.
        mOutRing->writeSilence(blockSamples);
        return false;
    }
    if (mDebugLog) ALOGD("output.audio.data_size = %i %zu", output.data_size, kSampleBytes);
    // Null data counts as zero samples, so the whole block becomes silence.
    size_t samples = output.data == nullptr ? 0 : output.data_size / kSampleBytes;
    // For example, 4098 bytes give 2049 samples, cut to 2048 (1024 frames); 3000 bytes give 1500
    // samples, 750 frames, which are followed by 548 silent samples.
    samples -= samples % outChannels;
    if (samples > blockSamples) {
        ALOGE("%s(): Encoder output of %zu frames cut to %zu", "process2", samples / outChannels,
              kBlockFrames);
        samples = blockSamples;
    } else if (samples < blockSamples) {
        ALOGE("%s(): Encoder output of %zu frames padded to %zu", "process2", samples / outChannels,
              kBlockFrames);
    }
    mOutRing->write(static_cast<const uint8_t*>(output.data), samples);
    mOutRing->writeSilence(blockSamples - samples);
    return true;
}

bool UvoProcessor::process2(void* in, void* out, size_t frames, audio_format_t format) {
    ALOGV("%s()", "process2");
    // A chunk that fails the frame-count check is refused before anything is queued.
    if (!capture::chunkFramesAccepted(LOG_TAG, frames)) return false;
    const size_t sampleBytes = capture::bytesPerSample(format);
    if (mDebugLog) {
        ALOGD("%s(): %zu %zu %zu %zu 0x%x %zu", "process2", mProcessedCount, mInChannels,
              mBufChannels, frames, format, sampleBytes);
    }
    if (mState != kStateActive || !mInRing || !mOutRing || !mEncoder || in == nullptr ||
        out == nullptr) {
        return false;
    }
    const size_t inSamples = mInChannels * frames;
    // The input is converted to 16-bit in scratch and then appended; for 4 channels and 1024
    // frames this takes 8192 of the 16384 bytes.
    memcpy_by_audio_format(mScratch.get(), AUDIO_FORMAT_PCM_16_BIT, in, format, inSamples);
    mInRing->write(mScratch.get(), inSamples);

    bool encoded = true;
    // One encode per chunk suffices: with 960-frame chunks the first leaves 960 frames queued and
    // 64 in the output ring, and the second encodes, leaving 896 queued and 128 in the output
    // ring.
    if (mInRing->count() >= mInChannels * kBlockFrames) encoded = encodeBlockLocked();

    const size_t outChannels = static_cast<size_t>(mOutChannels);
    const size_t outSamples = outChannels * frames;
    if (mOutRing->count() < outSamples) {
        ALOGV("No output data available");
        // The whole chunk is zeroed in the stream's own format and width, using mInChannels, which
        // equals mBufChannels after start.
        std::memset(out, 0, sampleBytes * mInChannels * frames);
        return false;
    }
    if (!encoded) {
        // The chunk's share of the delay line leaves with it; `out` keeps its input.
        mOutRing->read(nullptr, outSamples);
        return false;
    }
    mOutRing->read(mScratch.get(), outSamples);
    // For example, with 4 buffer channels the lead is 2, so frame k's samples at 2k and 2k+1 move
    // to 4k+2 and 4k+3, after zeros at 4k and 4k+1.
    if (mBufChannels != outChannels) {
        // Widen each frame to mBufChannels in place, last frame first so that no frame is
        // overwritten before it is read: leading zeros, then the encoder's channels.
        auto* samples = reinterpret_cast<int16_t*>(mScratch.get());
        const size_t lead = mBufChannels - outChannels;
        for (size_t frame = frames; frame-- > 0;) {
            int16_t encoded2[kOutputChannels];
            std::memcpy(encoded2, samples + frame * outChannels, sizeof(encoded2));
            int16_t* target = samples + frame * mBufChannels;
            std::memset(target, 0, lead * kSampleBytes);
            std::memcpy(target + lead, encoded2, sizeof(encoded2));
        }
    }
    // The result is converted back to the stream format at mBufChannels per frame, so each output
    // frame is as wide as the input frame it replaces.
    memcpy_by_audio_format(out, format, mScratch.get(), AUDIO_FORMAT_PCM_16_BIT,
                           mBufChannels * frames);
    // The count rises once per chunk that produced output, not once per frame.
    ++mProcessedCount;
    return true;
}

uint32_t UvoProcessor::getState() const {
    std::lock_guard lock(mMutex);
    return mState;
}

size_t UvoProcessor::getProcessedCount() const {
    std::lock_guard lock(mMutex);
    return mProcessedCount;
}

size_t UvoProcessor::getInChannels() const {
    std::lock_guard lock(mMutex);
    return mInChannels;
}

size_t UvoProcessor::getBufChannels() const {
    std::lock_guard lock(mMutex);
    return mBufChannels;
}

bool UvoProcessor::isBypassRequested() const {
    std::lock_guard lock(mMutex);
    return mBypass;
}

size_t UvoProcessor::getInRingFrames() const {
    std::lock_guard lock(mMutex);
    // Ring counts are in samples and are divided by the channel count to give frames.
    return mInRing ? mInRing->count() / mInChannels : 0;
}

size_t UvoProcessor::getOutRingFrames() const {
    std::lock_guard lock(mMutex);
    return mOutRing ? mOutRing->count() / static_cast<size_t>(mOutChannels) : 0;
}

}  // namespace android
