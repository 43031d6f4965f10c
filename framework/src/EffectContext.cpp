// Validates and stores an effect's common parameters and builds the shared queues a
// data-processing context needs. The constructor runs setCommon before initMessageQueues, so the
// first setCommon sees mProcessData false and only derives frame sizes. Later setCommon calls go
// through updateIOFrameSize: from interface version 2, it drops any data queue whose frame size or
// frame count changed and wakes the client with kDataMqUpdateBit. The client then calls reopen,
// which reaches dupeFmqWithReopen to rebuild the missing queues from mCommon. Each path that makes
// or drops a queue refits the work buffer so that it holds every queue that exists.
#define LOG_TAG "AHAL_EffectContextObt"

#include <Utils.h>
#include <effect-impl/EffectContext.h>
#include <utils/Errors.h>

#include <algorithm>
#include <limits>

namespace aidl::obt::effects {

using ::aidl::android::hardware::audio::common::getChannelCount;
using ::aidl::android::hardware::audio::common::getFrameSizeInBytes;
using ::aidl::android::media::audio::common::AudioConfig;
using ::aidl::android::media::audio::common::PcmType;
using ::android::hardware::EventFlag;

namespace {

// Bytes of one data queue. The status records carry float counts as int32 and the loop hands the
// sample count to effectProcessImpl as int, so no queue may hold more than that.
constexpr int64_t kMaxDataQueueSizeInBytes = std::numeric_limits<int32_t>::max();

// Floats in one queue: frames times bytes per frame, over four. For example, 960 stereo float
// frames at 8 bytes each give 7680 bytes, which is 1920 floats.
size_t queueSizeInFloats(const AudioConfig& config, size_t frameSizeInBytes) {
    return static_cast<size_t>(config.frameCount) * frameSizeInBytes / sizeof(float);
}

// The byte limit is checked by division so the product cannot overflow. At 8 bytes a frame the
// largest count allowed is 2147483647 / 8 = 268435455 frames. A zero frame size passes with any
// non-negative count, since its queue has zero bytes.
bool isFrameCountSane(const AudioConfig& config) {
    const size_t frameSize = getFrameSizeInBytes(config.base.format, config.base.channelMask);
    if (config.frameCount < 0) return false;
    return frameSize == 0 ||
           config.frameCount <= kMaxDataQueueSizeInBytes / static_cast<int64_t>(frameSize);
}

}  // namespace

// A refused setCommon is only logged: the context is still built, and its queues are sized from
// whatever mCommon and the frame sizes then hold.
EffectContext::EffectContext(const Parameter::Common& common, bool processData) {
    if (RetCode ret = setCommon(common); ret != RetCode::SUCCESS) {
        LOG(ERROR) << "EffectContext"
                   << " illegal common parameters";
    }
    initMessageQueues(processData);
}

// Deletes the event flag group that initMessageQueues built on the status queue's word.
EffectContext::~EffectContext() {
    if (mEfGroup) {
        EventFlag::deleteEventFlag(&mEfGroup);
    }
}

// Without data processing, no queues, event flag or work buffer are ever made, and dupeFmq and
// resetBuffer do nothing.
void EffectContext::initMessageQueues(bool processData) {
    if (!processData) {
        mProcessData = false;
        return;
    }
    const size_t inputSizeInFloats = queueSizeInFloats(mCommon.input, mInputFrameSize);
    const size_t outputSizeInFloats = queueSizeInFloats(mCommon.output, mOutputFrameSize);
    // The status queue holds one record and carries its own event-flag word, which both the data
    // bits and kDataMqUpdateBit use.
    mStatusMQ = std::make_shared<StatusMQ>(1, true /* configureEventFlagWord */);
    mInputMQ = std::make_shared<DataMQ>(inputSizeInFloats);
    mOutputMQ = std::make_shared<DataMQ>(outputSizeInFloats);
    if (!mStatusMQ->isValid() || !mInputMQ->isValid() || !mOutputMQ->isValid()) {
        LOG(ERROR) << __func__ << " created invalid FMQ, statusMQ: " << mStatusMQ->isValid()
                   << " inputMQ: " << mInputMQ->isValid() << " outputMQ: " << mOutputMQ->isValid();
    }
    // An invalid data queue counts as missing: dupeFmq hands out nothing and the worker skips its
    // passes until reopen() makes a valid one from accepted common parameters.
    if (!mInputMQ->isValid()) mInputMQ.reset();
    if (!mOutputMQ->isValid()) mOutputMQ.reset();

    // When the event flag cannot be made, the context returns with mProcessData false and an empty
    // work buffer, so no descriptors are handed out even though the queues exist.
    if (EventFlag::createEventFlag(mStatusMQ->getEventFlagWord(), &mEfGroup) != ::android::OK ||
        !mEfGroup) {
        LOG(ERROR) << __func__ << " create EventFlagGroup failed ";
        return;
    }
    // The work buffer takes the larger computed size first; the fit step then covers any queue
    // whose quantum count is larger still.
    mWorkBuffer.resize(std::max(inputSizeInFloats, outputSizeInFloats));
    fitWorkBufferToQueues();
    mProcessData = true;
}

// Unlike initMessageQueues, this never keeps an invalid queue even briefly: the caller sees a null
// pointer and leaves the slot missing.
std::shared_ptr<EffectContext::DataMQ> EffectContext::makeDataMQ(size_t sizeInFloats,
                                                                 const char* which) {
    auto mq = std::make_shared<DataMQ>(sizeInFloats);
    if (!mq->isValid()) {
        LOG(ERROR) << __func__ << " created invalid FMQ, " << which << " of " << sizeInFloats
                   << " floats not handed out";
        return nullptr;
    }
    return mq;
}

// Only ever grows the buffer; shrinking happens only in updateIOFrameSize's resize.
void EffectContext::fitWorkBufferToQueues() {
    size_t needed = mWorkBuffer.size();
    if (mInputMQ) needed = std::max(needed, mInputMQ->getQuantumCount());
    if (mOutputMQ) needed = std::max(needed, mOutputMQ->getQuantumCount());
    if (needed > mWorkBuffer.size()) mWorkBuffer.resize(needed);
}

// All-or-nothing: a single missing queue leaves `ret` untouched, so a client never gets a partial
// set.
void EffectContext::dupeFmq(IEffect::OpenEffectReturn* ret) {
    if (ret && mProcessData && mStatusMQ && mInputMQ && mOutputMQ) {
        ret->statusMQ = mStatusMQ->dupeDesc();
        ret->inputDataMQ = mInputMQ->dupeDesc();
        ret->outputDataMQ = mOutputMQ->dupeDesc();
    }
}

// Only missing queues are remade, so a queue that survived a parameter change keeps its contents
// and its descriptor. A queue that comes out invalid again stays missing, and dupeFmq then hands
// out nothing.
void EffectContext::dupeFmqWithReopen(IEffect::OpenEffectReturn* ret) {
    if (!mProcessData) return;
    if (!mInputMQ) {
        mInputMQ = makeDataMQ(queueSizeInFloats(mCommon.input, mInputFrameSize), "inputMQ");
    }
    if (!mOutputMQ) {
        mOutputMQ = makeDataMQ(queueSizeInFloats(mCommon.output, mOutputFrameSize), "outputMQ");
    }
    // The frame counts may have grown again after the shrink that resized the work buffer.
    fitWorkBufferToQueues();
    dupeFmq(ret);
}

// Because the work buffer holds at least the input queue, one read of min(readable, buffer) floats
// empties the whole queue.
void EffectContext::resetBuffer() {
    if (!mProcessData || !mInputMQ) return;
    const size_t floats = std::min(mInputMQ->availableToRead(), mWorkBuffer.size());
    if (floats > 0) mInputMQ->read(mWorkBuffer.data(), floats);
}

RetCode EffectContext::setOutputDevice(const std::vector<AudioDeviceDescription>& device) {
    mOutputDevice = device;
    return RetCode::SUCCESS;
}

std::vector<EffectContext::AudioDeviceDescription> EffectContext::getOutputDevice() {
    return mOutputDevice;
}

RetCode EffectContext::setAudioMode(const AudioMode& mode) {
    mMode = mode;
    return RetCode::SUCCESS;
}

EffectContext::AudioMode EffectContext::getAudioMode() {
    return mMode;
}

RetCode EffectContext::setAudioSource(const AudioSource& source) {
    mSource = source;
    return RetCode::SUCCESS;
}

EffectContext::AudioSource EffectContext::getAudioSource() {
    return mSource;
}

RetCode EffectContext::setVolumeStereo(const Parameter::VolumeStereo& volumeStereo) {
    mVolumeStereo = volumeStereo;
    return RetCode::SUCCESS;
}

EffectContext::Parameter::VolumeStereo EffectContext::getVolumeStereo() {
    return mVolumeStereo;
}

RetCode EffectContext::setOffload(bool offload) {
    mOffload = offload;
    return RetCode::SUCCESS;
}

EffectContext::Parameter::Common EffectContext::getCommon() {
    LOG(VERBOSE) << __func__ << mCommon.toString();
    return mCommon;
}

::android::hardware::EventFlag* EffectContext::getStatusEventFlag() {
    return mEfGroup;
}

// mCommon is replaced only once every check has passed, so updateIOFrameSize compares the new
// frame counts against the last accepted ones.
RetCode EffectContext::setCommon(const Parameter::Common& common) {
    if (common.session != mCommon.session || common.ioHandle != mCommon.ioHandle ||
        common.input != mCommon.input || common.output != mCommon.output) {
        LOG(VERBOSE) << __func__ << " Param Change from " << mCommon.toString();
        LOG(VERBOSE) << __func__ << " to " << common.toString();
    }
    LOG(VERBOSE) << __func__ << common.toString();

    if (common.input.base.format.pcm != PcmType::FLOAT_32_BIT ||
        common.output.base.format.pcm != PcmType::FLOAT_32_BIT) {
        LOG(ERROR) << __func__ << " illegal IO, input " << common.input.base.format.toString()
                   << ", output " << common.output.base.format.toString();
        return RetCode::ILLEGAL_PARAMETER;
    }
    // Frame counts come from the client: a negative one or one whose queue would not fit an int32
    // byte count would make a queue size the loop cannot report, or wrap around.
    if (!isFrameCountSane(common.input) || !isFrameCountSane(common.output)) {
        LOG(ERROR) << __func__ << " illegal frame count input " << common.input.frameCount
                   << ", output " << common.output.frameCount;
        return RetCode::ILLEGAL_PARAMETER;
    }
    // This runs before the channel-count check, so the frame sizes and any dropped queues stay in
    // place even when that later check refuses the parameters.
    if (RetCode ret = updateIOFrameSize(common); ret != RetCode::SUCCESS) {
        return ret;
    }
    mInputChannelCount = getChannelCount(common.input.base.channelMask);
    mOutputChannelCount = getChannelCount(common.output.base.channelMask);
    // A channel mask that yields zero channels on either side is refused, even after the format
    // and frame counts passed.
    if (mInputChannelCount != 0 && mOutputChannelCount != 0) {
        mCommon = common;
        return RetCode::SUCCESS;
    }
    LOG(ERROR) << __func__ << " illegal channel count input " << mInputChannelCount << ", output "
               << mOutputChannelCount;
    return RetCode::ILLEGAL_PARAMETER;
}

RetCode EffectContext::updateIOFrameSize(const Parameter::Common& common) {
    const size_t oldInputFrameSize = mInputFrameSize;
    const size_t oldOutputFrameSize = mOutputFrameSize;
    mInputFrameSize = getFrameSizeInBytes(common.input.base.format, common.input.base.channelMask);
    mOutputFrameSize =
        getFrameSizeInBytes(common.output.base.format, common.output.base.channelMask);

    if (!mProcessData) {
        LOG(VERBOSE) << __func__ << " effect does not process data";
        return RetCode::SUCCESS;
    }
    // A queue already missing means the client has been told to reopen, and reopen makes it from
    // the last accepted parameters: nothing more to drop or announce.
    if (mWorkBuffer.empty() || !mInputMQ || !mOutputMQ) {
        return RetCode::SUCCESS;
    }
    // Below version 2 the client cannot take new queues, so the old queues stay in use even if
    // their sizes no longer match.
    if (mVersion < kReopenSupportedVersion) {
        LOG(WARNING) << __func__ << " skipped for HAL version " << mVersion;
        return RetCode::SUCCESS;
    }

    // For example, an output change from mono to stereo moves its frame size from 4 to 8 bytes and
    // drops only the output queue; the input queue is kept.
    bool dropped = false;
    if (mInputFrameSize != oldInputFrameSize ||
        common.input.frameCount != mCommon.input.frameCount) {
        mInputMQ.reset();
        dropped = true;
    }
    if (mOutputFrameSize != oldOutputFrameSize ||
        common.output.frameCount != mCommon.output.frameCount) {
        mOutputMQ.reset();
        dropped = true;
    }
    if (!dropped) {
        return RetCode::SUCCESS;
    }
    // The buffer may shrink here. New 960-frame stereo float input and output give max(1920, 1920)
    // = 1920 floats.
    mWorkBuffer.resize(std::max(queueSizeInFloats(common.input, mInputFrameSize),
                                queueSizeInFloats(common.output, mOutputFrameSize)));
    // The queue that stays may be larger than its new size when earlier parameters were refused
    // half-way; the buffer must still hold it.
    fitWorkBufferToQueues();
    return notifyDataMqUpdate();
}

// The wake on the status queue's event flag is what tells the client to call reopen; a failed wake
// is reported as EVENT_FLAG_FAILURE from setCommon.
RetCode EffectContext::notifyDataMqUpdate() {
    if (!mEfGroup) {
        LOG(ERROR) << __func__ << ": invalid EventFlag group";
        return RetCode::EVENT_FLAG_FAILURE;
    }
    if (const ::android::status_t ret = mEfGroup->wake(kDataMqUpdateBit); ret != ::android::OK) {
        LOG(ERROR) << __func__ << ": wake failure with ret " << ret;
        return RetCode::EVENT_FLAG_FAILURE;
    }
    LOG(DEBUG) << __func__ << " : signal client for reopen";
    return RetCode::SUCCESS;
}

}  // namespace aidl::obt::effects
