// The one client of a plug-in's data path that every streaming job uses: one effect instance
// driven through its queues as the audio framework drives it (createEffect, open, the status
// queue's event flag, START, then per block write, wake, status record, output; STOP, close,
// destroyEffect), with the result of every step checked.
//
// Memory is fixed at open: one input block and one output block. A job's memory therefore does not
// grow with the length of what it streams.
#pragma once

#include <aidl/android/hardware/audio/effect/Parameter.h>
#include <fmq/AidlMessageQueue.h>
#include <fmq/EventFlag.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "AudioFile.h"
#include "PluginLibrary.h"

namespace effect_host {

class StreamingClient {
  public:
    explicit StreamingClient(const PluginLibrary& plugin);
    // Ends what finish() did not (a job that returned early), results unchecked.
    ~StreamingClient();
    StreamingClient(const StreamingClient&) = delete;
    StreamingClient& operator=(const StreamingClient&) = delete;

    // createEffect and open with `common`, whose frame count is the block size; the channel
    // counts are those of its input and output layouts. False, with why in *error; openRefused()
    // then tells whether open itself refused the configuration.
    bool open(const AudioUuid& uuid,
              const ::aidl::android::hardware::audio::effect::Parameter::Common& common,
              int inputChannels, int outputChannels, std::string* error);
    bool openRefused() const { return mOpenRefused; }
    // The open instance; only between a successful open() and finish().
    IEffect& effect() { return *mEffect; }
    size_t framesPerBlock() const { return mFramesPerBlock; }
    size_t inputChannels() const { return mInputChannels; }
    size_t outputChannels() const { return mOutputChannels; }

    bool start(std::string* error);

    // One block: `frameCount` frames (1 to framesPerBlock()) of `input`, the rest of the block
    // silence, since the effect works on whole blocks. Waits for the block's status record and
    // reads what the effect produced. False, with why in *error, when the block could not be
    // sent, got no status, or the effect's output is not whole frames within one block.
    bool process(const float* input, size_t frameCount, IEffect::Status* status,
                 std::string* error);
    // The output of the last block: producedFrames() frames of the output channels.
    const float* output() const { return mOutput.data(); }
    size_t producedFrames() const { return mProducedFrames; }

    // STOP, close, destroyEffect; each is done even after a refusal. False, with the first
    // refusal in *error.
    bool finish(std::string* error);

  private:
    using StatusMQ =
        ::android::AidlMessageQueue<IEffect::Status,
                                    ::aidl::android::hardware::common::fmq::SynchronizedReadWrite>;
    using DataMQ =
        ::android::AidlMessageQueue<float,
                                    ::aidl::android::hardware::common::fmq::SynchronizedReadWrite>;

    const PluginLibrary& mPlugin;
    std::shared_ptr<IEffect> mEffect;
    bool mOpened = false;
    bool mStarted = false;
    bool mOpenRefused = false;
    std::unique_ptr<StatusMQ> mStatusMQ;
    std::unique_ptr<DataMQ> mInputMQ;
    std::unique_ptr<DataMQ> mOutputMQ;
    ::android::hardware::EventFlag* mEventFlag = nullptr;
    size_t mFramesPerBlock = 0;
    size_t mInputChannels = 0;
    size_t mOutputChannels = 0;
    std::vector<float> mInput;
    std::vector<float> mOutput;
    size_t mProducedFrames = 0;
};

// What one stream came to.
struct StreamTotals {
    size_t blocks = 0;         // blocks that got a status record
    size_t failedBlocks = 0;   // of those, the ones whose status was not 0
    size_t framesRead = 0;     // from the source
    size_t framesWritten = 0;  // to the sink
};

// One block as the job sees it after the effect ran it.
struct StreamBlock {
    size_t index = 0;
    size_t frameCount = 0;  // frames of the source in the block
    IEffect::Status status{};
    const float* output = nullptr;  // the effect's output, producedFrames frames
    size_t producedFrames = 0;
};

// Streams all of `source` through the started `client` a block at a time, and writes to `sink`
// (none for a probe) exactly as many frames as were read: the padding of the last block is not
// written. A block whose status is not 0 is counted and writes nothing; a block that succeeds
// but produces fewer frames than it was given ends the stream. `beforeBlock` runs before each
// block is sent, `afterBlock` after its status arrived. False, with why in *error, when the
// stream ended early, the source could not be read or the sink refused a write.
bool streamThrough(StreamingClient& client, AudioSource& source, WavFileSink* sink,
                   const std::function<void(size_t index)>& beforeBlock,
                   const std::function<void(const StreamBlock&)>& afterBlock, StreamTotals* totals,
                   std::string* error);

}  // namespace effect_host
