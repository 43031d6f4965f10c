#define LOG_TAG "AHAL_EffectContext"

#include "capture-framework/EffectContext.h"

#include <android-base/logging.h>

#include <algorithm>
#include <bit>

namespace aidl::android::hardware::audio::effect {

using ::aidl::android::media::audio::common::AudioChannelLayout;
using ::aidl::android::media::audio::common::AudioConfig;
using ::aidl::android::media::audio::common::AudioDeviceDescription;
using ::aidl::android::media::audio::common::AudioMode;
using ::aidl::android::media::audio::common::AudioSource;
using ::aidl::android::media::audio::common::PcmType;
using ::android::hardware::EventFlag;

namespace {

// A data queue larger than this is refused: the frame count comes from the client, and 16 Mi
// floats (64 MiB) is far beyond any capture period.
constexpr size_t kMaxDataQueueSizeInFloats = size_t{1} << 24;

size_t bytesPerSample(PcmType pcm) {
    switch (pcm) {
        case PcmType::INT_16_BIT:
            return 2;
        case PcmType::INT_32_BIT:
        case PcmType::FIXED_Q_8_24:
        case PcmType::FLOAT_32_BIT:
            return 4;
        case PcmType::INT_24_BIT:
            return 3;
        default:
            return 1;  // 8-bit
    }
}

size_t channelCount(const AudioChannelLayout& layout) {
    // The top bit of a mask is not a channel.
    constexpr int32_t kChannelBits = 0x7FFFFFFF;
    switch (layout.getTag()) {
        case AudioChannelLayout::indexMask:
            return std::popcount(
                static_cast<uint32_t>(layout.get<AudioChannelLayout::indexMask>() & kChannelBits));
        case AudioChannelLayout::layoutMask:
            return std::popcount(
                static_cast<uint32_t>(layout.get<AudioChannelLayout::layoutMask>() & kChannelBits));
        case AudioChannelLayout::voiceMask:
            return std::popcount(
                static_cast<uint32_t>(layout.get<AudioChannelLayout::voiceMask>() & kChannelBits));
        default:
            return 0;
    }
}

size_t frameSizeInBytes(const AudioConfig& config) {
    return bytesPerSample(config.base.format.pcm) * channelCount(config.base.channelMask);
}

// Floats in the data queue of one side: frame count x frame size / 4; 0 for a frame count
// below 1, and past kMaxDataQueueSizeInFloats (without overflow) for a huge one.
size_t queueSizeInFloats(const AudioConfig& config, size_t frameSizeInBytes) {
    if (config.frameCount <= 0) {
        return 0;
    }
    const auto frameCount = static_cast<uint64_t>(config.frameCount);
    if (frameCount > kMaxDataQueueSizeInFloats) {
        return kMaxDataQueueSizeInFloats + 1;
    }
    return static_cast<size_t>(frameCount) * frameSizeInBytes / sizeof(float);
}

}  // namespace

EffectContext::EffectContext(size_t statusDepth, const Parameter::Common& common) {
    if (setCommon(common) != RetCode::SUCCESS) {
        // A context without queues: isValid() is false and open refuses it.
        LOG(ERROR) << __func__ << " refused common parameters, no queues created";
        return;
    }
    mStatusMQ = std::make_shared<StatusMQ>(statusDepth, true /*configureEventFlagWord*/);
    mInputMQ = std::make_shared<DataMQ>(queueSizeInFloats(mCommon.input, mInputFrameSize));
    mOutputMQ = std::make_shared<DataMQ>(queueSizeInFloats(mCommon.output, mOutputFrameSize));
    if (!mStatusMQ->isValid() || !mInputMQ->isValid() || !mOutputMQ->isValid()) {
        LOG(ERROR) << __func__ << " created invalid FMQ, statusMQ: " << mStatusMQ->isValid()
                   << " inputMQ: " << mInputMQ->isValid() << " outputMQ: " << mOutputMQ->isValid();
    }
    // Without the event flag neither the worker nor the client can ever be woken.
    CHECK(EventFlag::createEventFlag(mStatusMQ->getEventFlagWord(), &mEfGroup) == ::android::OK &&
          mEfGroup != nullptr)
        << " create EventFlagGroup failed ";
    mWorkBuffer.resize(std::max(mInputMQ->getQuantumCount(), mOutputMQ->getQuantumCount()), 0.f);
}

EffectContext::~EffectContext() {
    if (mEfGroup != nullptr) {
        EventFlag::deleteEventFlag(&mEfGroup);
    }
}

bool EffectContext::isValid() const {
    return mStatusMQ && mStatusMQ->isValid() && mInputMQ && mInputMQ->isValid() && mOutputMQ &&
           mOutputMQ->isValid() && mEfGroup != nullptr;
}

void EffectContext::coverQueuesWithWorkBuffer() {
    size_t needed = mWorkBuffer.size();
    if (mInputMQ) needed = std::max(needed, mInputMQ->getQuantumCount());
    if (mOutputMQ) needed = std::max(needed, mOutputMQ->getQuantumCount());
    if (needed > mWorkBuffer.size()) {
        mWorkBuffer.resize(needed, 0.f);
    }
}

RetCode EffectContext::dupeFmqWithReopen(IEffect::OpenEffectReturn* effectRet) {
    if (!mInputMQ) {
        mInputMQ = std::make_shared<DataMQ>(queueSizeInFloats(mCommon.input, mInputFrameSize));
    }
    if (!mOutputMQ) {
        mOutputMQ = std::make_shared<DataMQ>(queueSizeInFloats(mCommon.output, mOutputFrameSize));
    }
    // The frame sizes may have changed again after the queue was dropped (a second change of the
    // common parameters before reopen), so the buffer sized at the drop may be too small for the
    // queue made here.
    coverQueuesWithWorkBuffer();
    if (!dupeFmq(effectRet)) {
        LOG(ERROR) << __func__
                   << " no valid FMQ to hand out, inputMQ: " << (mInputMQ && mInputMQ->isValid())
                   << " outputMQ: " << (mOutputMQ && mOutputMQ->isValid());
        // Dropped again, so that the next reopen tries once more.
        if (mInputMQ && !mInputMQ->isValid()) mInputMQ.reset();
        if (mOutputMQ && !mOutputMQ->isValid()) mOutputMQ.reset();
        return RetCode::ENGINE_FAILURE;
    }
    return RetCode::SUCCESS;
}

bool EffectContext::dupeFmq(IEffect::OpenEffectReturn* effectRet) {
    if (effectRet == nullptr || !isValid()) {
        return false;
    }
    effectRet->statusMQ = mStatusMQ->dupeDesc();
    effectRet->inputDataMQ = mInputMQ->dupeDesc();
    effectRet->outputDataMQ = mOutputMQ->dupeDesc();
    return true;
}

void EffectContext::resetBuffer() {
    const std::shared_ptr<DataMQ> input = mInputMQ;
    if (!input || !input->isValid() || mWorkBuffer.empty()) {
        return;
    }
    // Only what is there now: a client that keeps writing must not keep this loop going.
    size_t remainingInFloats = input->availableToRead();
    while (remainingInFloats > 0) {
        const size_t chunkInFloats = std::min(remainingInFloats, mWorkBuffer.size());
        if (!input->read(mWorkBuffer.data(), chunkInFloats)) {
            LOG(ERROR) << __func__ << " failed to read " << chunkInFloats << " floats";
            return;
        }
        remainingInFloats -= chunkInFloats;
    }
}

RetCode EffectContext::setOutputDevice(const std::vector<AudioDeviceDescription>& device) {
    mOutputDevice = device;
    return RetCode::SUCCESS;
}

std::vector<AudioDeviceDescription> EffectContext::getOutputDevice() {
    return mOutputDevice;
}

RetCode EffectContext::setAudioMode(const AudioMode& mode) {
    mMode = mode;
    return RetCode::SUCCESS;
}

AudioMode EffectContext::getAudioMode() {
    return mMode;
}

RetCode EffectContext::setAudioSource(const AudioSource& source) {
    mSource = source;
    return RetCode::SUCCESS;
}

AudioSource EffectContext::getAudioSource() {
    return mSource;
}

RetCode EffectContext::setVolumeStereo(const Parameter::VolumeStereo& volumeStereo) {
    mVolumeStereo = volumeStereo;
    return RetCode::SUCCESS;
}

Parameter::VolumeStereo EffectContext::getVolumeStereo() {
    return mVolumeStereo;
}

RetCode EffectContext::setCommon(const Parameter::Common& common) {
    const AudioConfig& input = common.input;
    const AudioConfig& output = common.output;
    if (input.base.format.pcm != PcmType::FLOAT_32_BIT ||
        output.base.format.pcm != PcmType::FLOAT_32_BIT) {
        LOG(ERROR) << __func__ << " illegal IO, input " << input.base.format.toString()
                   << ", output " << output.base.format.toString();
        return RetCode::ILLEGAL_PARAMETER;
    }
    const size_t inputChannelCount = channelCount(input.base.channelMask);
    const size_t outputChannelCount = channelCount(output.base.channelMask);
    if (inputChannelCount == 0 || outputChannelCount == 0) {
        LOG(ERROR) << __func__ << " illegal channel count input " << inputChannelCount
                   << ", output " << outputChannelCount;
        return RetCode::ILLEGAL_PARAMETER;
    }
    // A queue of 0 floats cannot be made, and the client's frame count must not make a queue
    // without bound.
    const size_t inputSizeInFloats = queueSizeInFloats(input, frameSizeInBytes(input));
    const size_t outputSizeInFloats = queueSizeInFloats(output, frameSizeInBytes(output));
    if (inputSizeInFloats == 0 || outputSizeInFloats == 0 ||
        inputSizeInFloats > kMaxDataQueueSizeInFloats ||
        outputSizeInFloats > kMaxDataQueueSizeInFloats) {
        LOG(ERROR) << __func__ << " illegal frame count input " << input.frameCount << ", output "
                   << output.frameCount;
        return RetCode::ILLEGAL_PARAMETER;
    }
    if (const RetCode ret = updateIOFrameSize(common); ret != RetCode::SUCCESS) {
        return ret;
    }
    mInputChannelCount = inputChannelCount;
    mOutputChannelCount = outputChannelCount;
    mCommon = common;
    return RetCode::SUCCESS;
}

Parameter::Common EffectContext::getCommon() {
    return mCommon;
}

EventFlag* EffectContext::getStatusEventFlag() {
    return mEfGroup;
}

RetCode EffectContext::updateIOFrameSize(const Parameter::Common& common) {
    const size_t previousInputFrameSize = mInputFrameSize;
    const size_t previousOutputFrameSize = mOutputFrameSize;
    mInputFrameSize = frameSizeInBytes(common.input);
    mOutputFrameSize = frameSizeInBytes(common.output);

    // During construction the queues do not exist yet; while a dropped queue waits for reopen,
    // reopen makes it from the newest values anyway.
    if (mWorkBuffer.empty() || !mInputMQ || !mOutputMQ) {
        return RetCode::SUCCESS;
    }
    if (mVersion <= 1) {
        LOG(WARNING) << __func__ << " skipped for HAL version " << mVersion;
        return RetCode::SUCCESS;
    }

    bool dropped = false;
    if (previousInputFrameSize != mInputFrameSize ||
        mCommon.input.frameCount != common.input.frameCount) {
        mInputMQ.reset();
        dropped = true;
    }
    if (previousOutputFrameSize != mOutputFrameSize ||
        mCommon.output.frameCount != common.output.frameCount) {
        mOutputMQ.reset();
        dropped = true;
    }
    if (!dropped) {
        return RetCode::SUCCESS;
    }
    mWorkBuffer.resize(std::max(queueSizeInFloats(common.output, mOutputFrameSize),
                                queueSizeInFloats(common.input, mInputFrameSize)),
                       0.f);
    // The queue that stays keeps its size; the buffer must still cover it.
    coverQueuesWithWorkBuffer();
    return notifyDataMqUpdate();
}

RetCode EffectContext::notifyDataMqUpdate() {
    if (mEfGroup == nullptr) {
        LOG(ERROR) << __func__ << ": invalid EventFlag group";
        return RetCode::EVENT_FLAG_FAILURE;
    }
    if (const ::android::status_t ret = mEfGroup->wake(kEventFlagDataMqUpdate);
        ret != ::android::OK) {
        LOG(ERROR) << __func__ << ": wake failure with ret " << ret;
        return RetCode::EVENT_FLAG_FAILURE;
    }
    LOG(VERBOSE) << __func__ << " : signal client for reopen";
    return RetCode::SUCCESS;
}

}  // namespace aidl::android::hardware::audio::effect
