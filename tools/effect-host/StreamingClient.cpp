/*
 * Drives one effect instance of a plug-in through its fast message queues. open() creates and
 * opens the instance, then maps the status, input and output queues and the status queue's event
 * flag; start() sends START; process() sends one block and collects its status and output;
 * finish() undoes what was done, also from the destructor. mOpened and mStarted record which
 * teardown steps are still owed, and mEventFlag is set only when open() completed, which start()
 * checks. streamThrough feeds a source through process() block by block and writes the output to a
 * sink.
 */
#include "StreamingClient.h"

#include <aidl/android/hardware/audio/effect/CommandId.h>

#include <algorithm>

namespace effect_host {

namespace {

using ::aidl::android::hardware::audio::effect::CommandId;
using ::aidl::android::hardware::audio::effect::Parameter;

constexpr uint32_t kDataMqNotEmpty = 0x800;  // wakes the effect's worker
// Five seconds: a block whose status never arrives fails instead of blocking the job forever.
constexpr int64_t kStatusWaitNs = 5'000'000'000;

}  // namespace

// Only a reference is kept: the plug-in must outlive the client, since finish() calls its
// destroyEffect.
StreamingClient::StreamingClient(const PluginLibrary& plugin) : mPlugin(plugin) {}

// Any error from finish() here is discarded.
StreamingClient::~StreamingClient() {
    std::string ignored;
    finish(&ignored);
}

bool StreamingClient::open(const AudioUuid& uuid, const Parameter::Common& common,
                           int inputChannels, int outputChannels, std::string* error) {
    // After finish() mEffect is empty again, so a client can open a new instance.
    if (mEffect) {
        *error = "the client already has an effect";
        return false;
    }
    // These sizes set the block buffers; zero would make blocks with no samples.
    if (common.input.frameCount <= 0 || inputChannels <= 0 || outputChannels <= 0) {
        *error = "a block needs frames and channels";
        return false;
    }
    // Success with no instance counts as failure too.
    if (mPlugin.createEffect()(&uuid, &mEffect) != EX_NONE || !mEffect) {
        mEffect.reset();
        *error = "createEffect failed";
        return false;
    }
    IEffect::OpenEffectReturn ret;
    // mEffect stays set, so finish() still destroys the instance; mOpened stays false, so no close
    // is sent.
    if (const auto status = mEffect->open(common, std::nullopt, &ret); !status.isOk()) {
        mOpenRefused = true;
        *error = "open: " + status.getDescription();
        return false;
    }
    // Set before the queue checks so that finish() closes the instance even when its queues turn
    // out unusable.
    mOpened = true;
    mStatusMQ = std::make_unique<StatusMQ>(ret.statusMQ, false);
    mInputMQ = std::make_unique<DataMQ>(ret.inputDataMQ, false);
    mOutputMQ = std::make_unique<DataMQ>(ret.outputDataMQ, false);
    // On any failure here mEventFlag stays null, and start() refuses.
    if (!mStatusMQ->isValid() || !mInputMQ->isValid() || !mOutputMQ->isValid() ||
        ::android::hardware::EventFlag::createEventFlag(mStatusMQ->getEventFlagWord(),
                                                        &mEventFlag) != ::android::OK) {
        *error = "the queues handed out are not usable";
        return false;
    }
    mFramesPerBlock = static_cast<size_t>(common.input.frameCount);
    mInputChannels = static_cast<size_t>(inputChannels);
    mOutputChannels = static_cast<size_t>(outputChannels);
    // The only sizing of the buffers: 960 frames of 4 input channels give 3840 floats, reused for
    // every block.
    mInput.assign(mFramesPerBlock * mInputChannels, 0.0f);
    mOutput.assign(mFramesPerBlock * mOutputChannels, 0.0f);
    return true;
}

bool StreamingClient::start(std::string* error) {
    if (mEventFlag == nullptr) {
        *error = "START: the effect is not open";
        return false;
    }
    if (const auto status = mEffect->command(CommandId::START); !status.isOk()) {
        *error = "START: " + status.getDescription();
        return false;
    }
    mStarted = true;
    return true;
}

// The output queue may hold no more than one block: anything beyond that would not be this
// block's output, and reading it would need memory that grows with the stream.
bool StreamingClient::process(const float* input, size_t frameCount, IEffect::Status* status,
                              std::string* error) {
    // Reset first, so a failed call reports no output.
    mProducedFrames = 0;
    if (!mStarted) {
        *error = "the effect is not started";
        return false;
    }
    if (input == nullptr || status == nullptr || frameCount == 0 || frameCount > mFramesPerBlock) {
        *error = "a block takes 1 to " + std::to_string(mFramesPerBlock) + " frames";
        return false;
    }
    const size_t samples = frameCount * mInputChannels;
    // A short last block of 100 frames in 2 channels copies 200 samples and zeroes the remaining
    // 1720 of a 960-frame block.
    std::copy_n(input, samples, mInput.begin());
    std::fill(mInput.begin() + static_cast<ptrdiff_t>(samples), mInput.end(), 0.0f);
    // The whole block, padding included, is written in one piece.
    if (!mInputMQ->write(mInput.data(), mInput.size())) {
        *error = "the input queue has no room for a block of " + std::to_string(mInput.size()) +
                 " samples";
        return false;
    }
    if (mEventFlag->wake(kDataMqNotEmpty) != ::android::OK) {
        *error = "the effect could not be woken";
        return false;
    }
    // Exactly one status record per block is awaited.
    if (!mStatusMQ->readBlocking(status, 1, kStatusWaitNs)) {
        *error = "no status record";
        return false;
    }
    const size_t available = mOutputMQ->availableToRead();
    // With a 1920-sample output block in 2 channels, 1921 is refused as too much, 1001 as not
    // whole frames, and 0 is accepted.
    if (available > mOutput.size() || available % mOutputChannels != 0) {
        *error = "the effect produced " + std::to_string(available) + " samples for a block of " +
                 std::to_string(mOutput.size());
        return false;
    }
    if (available > 0 && !mOutputMQ->read(mOutput.data(), available)) {
        *error = "the output could not be read";
        return false;
    }
    mProducedFrames = available / mOutputChannels;
    return true;
}

bool StreamingClient::finish(std::string* error) {
    // With no instance there is nothing to undo, so finish() after finish() and the destructor
    // after finish() are no-ops.
    if (!mEffect) return true;
    std::string first;
    // Steps run in reverse of setup; each runs even after an earlier one failed, and only the
    // first error is kept.
    if (mStarted) {
        if (const auto status = mEffect->command(CommandId::STOP); !status.isOk()) {
            first = "STOP: " + status.getDescription();
        }
        mStarted = false;
    }
    if (mOpened) {
        if (const auto status = mEffect->close(); !status.isOk() && first.empty()) {
            first = "close: " + status.getDescription();
        }
        mOpened = false;
    }
    if (mEventFlag != nullptr) ::android::hardware::EventFlag::deleteEventFlag(&mEventFlag);
    mStatusMQ.reset();
    mInputMQ.reset();
    mOutputMQ.reset();
    // destroyEffect runs even when open was refused, since createEffect had made the instance; its
    // code is reported as a number.
    const binder_exception_t destroyed = mPlugin.destroyEffect()(mEffect);
    mEffect.reset();
    if (destroyed != EX_NONE && first.empty()) {
        first = "destroyEffect: " + std::to_string(destroyed);
    }
    if (first.empty()) return true;
    *error = first;
    return false;
}

bool streamThrough(StreamingClient& client, AudioSource& source, WavFileSink* sink,
                   const std::function<void(size_t index)>& beforeBlock,
                   const std::function<void(const StreamBlock&)>& afterBlock, StreamTotals* totals,
                   std::string* error) {
    // The client copies whole frames of its own channel counts out of the block and into the
    // sink: a source or sink of another shape would be read or written past its end.
    if (client.framesPerBlock() == 0 ||
        static_cast<size_t>(source.channels()) != client.inputChannels() ||
        (sink != nullptr && static_cast<size_t>(sink->channels()) != client.outputChannels())) {
        *error = "the stream's channels do not match the effect's";
        return false;
    }
    // One block of the source's shape, reused for the whole stream.
    std::vector<float> block(client.framesPerBlock() * static_cast<size_t>(source.channels()));
    *totals = {};
    for (size_t index = 0;; ++index) {
        // Zero ends the loop both at the end of the source and on a read error; source.error()
        // tells them apart afterwards.
        const size_t frameCount = source.read(block.data(), client.framesPerBlock());
        if (frameCount == 0) break;
        if (frameCount > client.framesPerBlock()) {
            *error = "the source gave more frames than asked for";
            return false;
        }
        totals->framesRead += frameCount;
        if (beforeBlock) beforeBlock(index);
        StreamBlock done;
        done.index = index;
        done.frameCount = frameCount;
        if (!client.process(block.data(), frameCount, &done.status, error)) {
            *error = "block " + std::to_string(index) + ": " + *error;
            return false;
        }
        ++totals->blocks;
        done.output = client.output();
        done.producedFrames = client.producedFrames();
        if (afterBlock) afterBlock(done);
        // A refused block is counted and its output is not written; the stream goes on.
        if (done.status.status != 0) {
            ++totals->failedBlocks;
            continue;
        }
        // More output than input is accepted, but only frameCount frames are written, so the last
        // block's padding never reaches the sink.
        if (done.producedFrames < frameCount) {
            *error = "block " + std::to_string(index) + " produced " +
                     std::to_string(done.producedFrames) + " of its " + std::to_string(frameCount) +
                     " frames";
            return false;
        }
        if (sink != nullptr) {
            if (!sink->write(done.output, frameCount, error)) return false;
            totals->framesWritten += frameCount;
        }
    }
    if (!source.error().empty()) {
        *error = source.error();
        return false;
    }
    return true;
}

}  // namespace effect_host
