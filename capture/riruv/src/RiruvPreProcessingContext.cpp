#define LOG_TAG "RiruvPreProcessingContext"

#include "RiruvPreProcessingContext.h"

#include <android-base/logging.h>
#include <capture-common/ParamRecord.h>

namespace aidl::android::hardware::audio::effect {

namespace {
const char* typeText(PreProcessingEffectType type) {
    return type == PreProcessingEffectType::kOwnEffect ? " Riruv Audio capture"
                                                       : " Unknown effect type";
}
}  // namespace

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
    if (mCommon.input.base.sampleRate == kPassThroughSampleRateHz) return true;
    for (const auto& device : mOutputDevice) {
        LOG(DEBUG) << "Audio device type: " << toString(device.type);
    }
    return mProcessor->process(buffer, bytes, format);
}

RetCode RiruvPreProcessingContext::setParams(const std::vector<uint8_t>& record) {
    LOG(DEBUG) << "setParams";
    if (::android::base::ShouldLog(::android::base::DEBUG, LOG_TAG)) {
        for (size_t i = 0; i < record.size(); ++i) {
            LOG(DEBUG) << "Vendor parameter index: " << i
                       << ", value: " << static_cast<char>(record[i]);
        }
    }
    capture::SetRecord parsed;
    const capture::RecordError error = capture::readSetRecord(record, kMaxValueBytes, &parsed);
    if (error != capture::RecordError::kNone) {
        LOG(ERROR) << "parseEffectParameter"
                   << "(): " << capture::toString(error) << ", " << record.size() << " bytes";
        return RetCode::ILLEGAL_PARAMETER;
    }
    LOG(DEBUG) << " Parameter: " << parsed.id
               << " Value: " << (parsed.valueSize > 0 ? static_cast<char>(parsed.value[0]) : ' ');
    if (parsed.id != kParamWindNoise) {
        LOG(ERROR) << "parseEffectParameter"
                   << "(): unknown parameter: " << parsed.id;
        return RetCode::ILLEGAL_PARAMETER;
    }
    return RetCode::SUCCESS;
}

std::vector<uint8_t> RiruvPreProcessingContext::getParams(std::vector<uint8_t> request) const {
    LOG(DEBUG) << "getParams";
    int32_t id = 0;
    if (capture::readRequestId(request, &id) != capture::RecordError::kNone) {
        LOG(ERROR) << "getEffectParameter"
                   << "(): request of " << request.size() << " bytes too short";
        capture::writeRefusalHeader(mParamReply);
        return mParamReply;
    }
    if (id == kParamWindNoise) {
        const int32_t value = mProcessor->getReportedValue();
        capture::writeValueReply(mParamReply, id,
                                 value == ::android::kRiruvUnsetValue ? -1 : value);
    } else {
        capture::writeRefusalHeader(mParamReply);
        LOG(ERROR) << "getEffectParameter"
                   << "(): unknown parameter: " << id;
    }
    return mParamReply;
}

}  // namespace aidl::android::hardware::audio::effect
