// Wraps one RiruvProcessor in the framework's effect context. enable and disable forward to the
// processor under mMutex and turn its bool into a RetCode. process forwards audio unless the
// stream runs at the pass-through rate. The vendor parameter is checked on set and, on get,
// answered from the processor's reported value. The reply buffer is sized once in the constructor
// and refilled on each get.
#define LOG_TAG "RiruvPreProcessingContext"

#include "RiruvPreProcessingContext.h"

#include <android-base/logging.h>
#include <capture-common/ContextParams.h>

namespace aidl::android::hardware::audio::effect {

namespace {
const char* typeText(PreProcessingEffectType type) {
    return type == PreProcessingEffectType::kOwnEffect ? " Riruv Audio capture"
                                                       : " Unknown effect type";
}
}  // namespace

// The processor is built here, so its parameter record and staging block exist before any audio
// arrives. The reply buffer is sized once to kParamReplyBytes.
RiruvPreProcessingContext::RiruvPreProcessingContext(int statusDepth,
                                                     const Parameter::Common& common,
                                                     const PreProcessingEffectType& type)
    : EffectContext(static_cast<size_t>(statusDepth), common),
      mType(type),
      mProcessor(std::make_shared<::android::RiruvProcessor>()),
      mParamReply(capture::kParamReplyBytes, 0) {
    LOG(DEBUG) << "RiruvPreProcessingContext" << typeText(mType);
}

RiruvPreProcessingContext::~RiruvPreProcessingContext() {
    LOG(DEBUG) << "~RiruvPreProcessingContext";
}

RetCode RiruvPreProcessingContext::enable() {
    LOG(DEBUG) << "enable";
    std::lock_guard lock(mMutex);
    return mProcessor->enable() ? RetCode::SUCCESS : RetCode::ENGINE_FAILURE;
}

RetCode RiruvPreProcessingContext::disable() {
    LOG(DEBUG) << "disable";
    std::lock_guard lock(mMutex);
    return mProcessor->disable() ? RetCode::SUCCESS : RetCode::ENGINE_FAILURE;
}

bool RiruvPreProcessingContext::process(void* buffer, size_t bytes, audio_format_t format) {
    LOG(DEBUG) << "process";
    std::lock_guard lock(mMutex);
    // A 44100 Hz stream returns true with the buffer untouched and the processor never called,
    // even while the processor is not active.
    if (mCommon.input.base.sampleRate == kPassThroughSampleRateHz) return true;
    for (const auto& device : mOutputDevice) {
        LOG(DEBUG) << "Audio device type: " << toString(device.type);
    }
    return mProcessor->process(buffer, bytes, format);
}

RetCode RiruvPreProcessingContext::setParams(const std::vector<uint8_t>& record) {
    LOG(DEBUG) << "setParams";
    capture::SetRecord parsed;
    // The result depends only on readParamRecord accepting the record against kMaxValueBytes and
    // kParamWindNoise. Per the context tests, a 64-byte value passes, while a 65-byte value, a
    // wrong id or a 15-byte record fail.
    if (!capture::readParamRecord(LOG_TAG, record, kMaxValueBytes, kParamWindNoise, &parsed)) {
        return RetCode::ILLEGAL_PARAMETER;
    }
    return RetCode::SUCCESS;
}

std::vector<uint8_t> RiruvPreProcessingContext::getParams(std::vector<uint8_t> request) const {
    LOG(DEBUG) << "getParams";
    capture::answerParamRequest(
        LOG_TAG, request, kParamWindNoise,
        [this] {
            const int32_t value = mProcessor->getReportedValue();
            // The processor's unset marker is reported as -1, which a reply carries as four 0xFF
            // bytes.
            return value == ::android::kRiruvUnsetValue ? -1 : value;
        },
        mParamReply);
    // Returns a copy of the shared reply buffer, which is why that buffer is mutable in a const
    // method.
    return mParamReply;
}

}  // namespace aidl::android::hardware::audio::effect
