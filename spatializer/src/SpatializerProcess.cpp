// The spatializer's loop body, its block rendering with the engine switch, and the PCM dumps.
#include <android-base/properties.h>
#include <platform/DeviceRoot.h>
#include <spatializer/Spatializer.h>

#include <algorithm>
#include <cstdio>
#include <thread>

#include "SpatializerState.h"

namespace aidl::obt::effects {

namespace {

constexpr const char* kInputDumpFile = "/data/vendor/audio/dumpSpatializer_in.pcm";
constexpr const char* kOutputDumpFile = "/data/vendor/audio/dumpSpatializer_out.pcm";
constexpr size_t kOutputChannels = 2;

}  // namespace

// Called on the worker. No allocation; the locks are mImplMutex and the engines' own; blocks in
// the event-flag wait and, without mImplMutex, in the status write, each without a time limit
// until the client or a state change wakes it. Logs under the worker's name, as the framework's.
void Spatializer::process() {
    uint32_t efState = 0;
    if (!mEventFlag ||
        mEventFlag->wait(kDataMqNotEmptyBit, &efState, 0 /* no time limit */, true /* retry */) !=
            ::android::OK ||
        !(efState & kDataMqNotEmptyBit)) {
        if (!mEventFlagFailureLogged) {
            LOG(ERROR) << " " << mName << " " << __func__ << ": StatusEventFlag invalid";
            mEventFlagFailureLogged = true;
        }
        // Without a working flag there is nothing to wait on: back off instead of spinning.
        std::this_thread::sleep_for(std::chrono::nanoseconds(kEventFlagRetryNs));
        return;
    }
    mEventFlagFailureLogged = false;

    std::shared_ptr<EffectContext::StatusMQ> statusMQ;
    IEffect::Status status;
    {
        std::lock_guard lock(mImplMutex);
        // Closing (or never opened): the context and its queues are about to go. IDLE still
        // renders: the pass that STOP wakes takes what the client queued before it.
        if (mState == State::INIT) return;
        if (!mContext) {
            OBT_LOG_FAILED_EXPR(ERROR, "\"!mContext\"") << ":"
                                                        << "nullContext";
            return;
        }
        statusMQ = mContext->getStatusFmq();
        auto inputMQ = mContext->getInputDataFmq();
        auto outputMQ = mContext->getOutputDataFmq();
        if (!statusMQ || !inputMQ || !outputMQ) return;

        const size_t inputFrameFloats = mContext->getInputFrameSize() / sizeof(float);
        const size_t outputFrameFloats = mContext->getOutputFrameSize() / sizeof(float);
        if (inputFrameFloats == 0 || outputFrameFloats == 0) return;
        // Whole frames only, so a partial frame waits in the queue and channels never shift;
        // bounded by the room in the output queue and by the work buffer.
        const size_t frames = std::min({inputMQ->availableToRead() / inputFrameFloats,
                                        outputMQ->availableToWrite() / outputFrameFloats,
                                        mContext->getWorkBufferSize() / inputFrameFloats});
        if (frames == 0) return;
        const size_t floats = frames * inputFrameFloats;

        float* buffer = mContext->getWorkBuffer();
        inputMQ->read(buffer, floats);
        status = effectProcessImpl(buffer, buffer, static_cast<int>(floats));
        const size_t produced =
            status.fmqProduced > 0
                ? std::min<size_t>(status.fmqProduced, frames * outputFrameFloats)
                : 0;
        if (produced > 0) outputMQ->write(buffer, produced);
    }
    // Without mImplMutex, so that a client that leaves its status unread cannot hold STOP; kept
    // for the client until close or the instance's end gives it up.
    writeStatus(*statusMQ, status);
}

void Spatializer::appendDump(const char* fixedPath, const float* data, size_t floats) {
    const std::string path = platform::devicePath(fixedPath);
    FILE* file = fopen(path.c_str(), "ab+");
    if (file == nullptr) return;
    fwrite(data, sizeof(float), floats, file);
    fclose(file);
}

void Spatializer::render(SpatializerType engine, float* in, float* out, size_t frames,
                         size_t inChannels) {
    const int samples = static_cast<int>(frames * inChannels);
    bool rendered = false;
    if (engine == SpatializerType::VARNOK) {
        rendered = mContext->process(in, out, samples).status == 0;
        if (rendered) {
            mAdapters->diVorir->effectProcess(out, out, static_cast<int>(frames * kOutputChannels));
        }
    } else {
        rendered = mAdapters->vxl->effectProcess(in, out, samples).status == 0;
    }
    if (!rendered) std::fill_n(out, frames * kOutputChannels, 0.0f);
}

template <typename Sink>
void Spatializer::renderThroughSwitchBuffer(SpatializerType engine, float* in, size_t frames,
                                            size_t inChannels, Sink&& sink) {
    SpatializerWorkBuffer* switchBuffer = mContext->getSwitchBuffer();
    // Chunks the buffer holds. With in == out, a chunk's stereo output never reaches input not
    // yet read: the input has at least two channels.
    for (size_t first = 0; first < frames; first += kSwitchBufferFrames) {
        const size_t chunk = std::min(kSwitchBufferFrames, frames - first);
        switchBuffer->frameCount = chunk;
        std::fill_n(switchBuffer->data, chunk * kOutputChannels, 0.0f);
        render(engine, in + first * inChannels, switchBuffer->data, chunk, inChannels);
        sink(first, chunk, switchBuffer->data);
    }
}

EffectImpl::IEffect::Status Spatializer::effectProcessImpl(float* in, float* out, int samples) {
    if (!mContext) {
        LOG(ERROR) << "effectProcessImpl"
                   << "  nullContext";
        return status(EX_NULL_POINTER, 0, 0);
    }
    if (in == nullptr || out == nullptr || samples <= 0) return status(0, 0, 0);
    const bool dumping = dump_spatializer_switch.load(std::memory_order_relaxed) != 0;
    if (dumping) appendDump(kInputDumpFile, in, static_cast<size_t>(samples));
    if (!spatializer_state::gProcessFlag.exchange(true)) {
        ::android::base::SetProperty(spatializer_state::kProcessProperty, "true");
    }

    const size_t inputFrameSize = mContext->getInputFrameSize();
    const size_t outputFrameSize = mContext->getOutputFrameSize();
    const size_t inChannels = inputFrameSize / sizeof(float);
    if (inChannels < kOutputChannels || outputFrameSize != kOutputChannels * sizeof(float)) {
        return status(0, 0, 0);
    }
    const size_t frames = static_cast<size_t>(samples) * sizeof(float) / inputFrameSize;
    const size_t outSamples = frames * outputFrameSize / sizeof(float);

    const SpatializerType current = mContext->getEffectImplenter();
    const SpatializerType wanted = currentSpatializerType();
    EngineSwitch& engineSwitch = mContext->engineSwitch();
    const EngineSwitch::Pass pass = engineSwitch.plan(current, wanted);
    const float step = frames > 0 ? 1.0f / static_cast<float>(frames) : 0.0f;
    const bool haveSwitchBuffer = mContext->getSwitchBuffer() != nullptr;

    if (pass.heardIsOther() && haveSwitchBuffer) {
        renderThroughSwitchBuffer(pass.heard, in, frames, inChannels,
                                  [&](size_t first, size_t chunk, const float* rendered) {
                                      for (size_t i = 0; i < chunk; i++) {
                                          const float gain =
                                              pass.gain(static_cast<int>(first + i), step);
                                          out[2 * (first + i)] = gain * rendered[2 * i];
                                          out[2 * (first + i) + 1] = gain * rendered[2 * i + 1];
                                      }
                                  });
    } else {
        // Keeps the incoming spatial-audio engine's state running while the old engine fades out.
        if (pass.kind == EngineSwitch::Kind::kFadeOut && wanted == SpatializerType::VARNOK &&
            haveSwitchBuffer) {
            renderThroughSwitchBuffer(wanted, in, frames, inChannels,
                                      [](size_t, size_t, const float*) {});
        }
        // In place; also the incoming engine when there is no switch buffer (the spatial-audio
        // engine could not be made).
        render(pass.heard, in, out, frames, inChannels);
        if (pass.faded()) {
            for (size_t i = 0; i < frames; i++) {
                const float gain = pass.gain(static_cast<int>(i), step);
                out[2 * i] *= gain;
                out[2 * i + 1] *= gain;
            }
        }
    }
    if (engineSwitch.advance(pass)) mContext->setEffectImplenter(wanted);

    if (dumping) appendDump(kOutputDumpFile, out, outSamples);
    return status(0, frames * inChannels, outSamples);
}

}  // namespace aidl::obt::effects
