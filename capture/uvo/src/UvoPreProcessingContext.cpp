// Implements the capture context. enable and disable forward to the processor under mMutex.
// process first applies a sample-rate and frame-count gate and picks bypass from the first routed
// device before handing the buffer to the processor. setParams and getParams translate vendor
// parameter records into the processor's encoder session id, with parseSessionIdText checking the
// decimal text.
#define LOG_TAG "UvoPreProcessingContext"

#include "UvoPreProcessingContext.h"

#include <android-base/logging.h>
#include <capture-common/ContextParams.h>
#include <cutils/properties.h>

#include <cctype>
#include <cstring>
#include <limits>

namespace aidl::android::hardware::audio::effect {

using ::aidl::android::media::audio::common::AudioDeviceType;

// The leading space lets the constructor log read "UvoPreProcessingContext UVO Audio capture".
std::ostream& operator<<(std::ostream& out, const PreProcessingEffectType& type) {
    if (type == PreProcessingEffectType::kOwnEffect)
        return out << " "
                   << "UVO Audio capture";
    return out << " Unknown effect type " << static_cast<int32_t>(type);
}

// For example, "  +42" followed by NULs, with size 64, gives length 5; two spaces and the '+' are
// skipped, and 4 and 2 give 42. "", "+", "-5", " 12 " and "12a" are false, because only digits may
// follow.
bool parseSessionIdText(const uint8_t* text, size_t size, uint32_t* id) {
    size_t length = 0;
    while (length < size && text[length] != '\0') ++length;
    size_t i = 0;
    while (i < length && std::isspace(text[i])) ++i;
    if (i < length && text[i] == '+') ++i;
    if (i == length) return false;
    uint64_t value = 0;
    for (; i < length; ++i) {
        if (!std::isdigit(text[i])) return false;
        value = value * 10 + (text[i] - '0');
        // The check runs after each digit, so the value never exceeds 2147483647 before the next
        // multiply, and uint64_t cannot overflow. "2147483648" fails on its last digit.
        if (value > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) return false;
    }
    *id = static_cast<uint32_t>(value);
    return true;
}

// The reply buffer is allocated once with kParamReplyBytes zero bytes, and the debug property is
// read only at construction.
UvoPreProcessingContext::UvoPreProcessingContext(int statusDepth, const Parameter::Common& common,
                                                 const PreProcessingEffectType& type)
    : EffectContext(static_cast<size_t>(statusDepth), common),
      mType(type),
      mProcessor(std::make_shared<::android::UvoProcessor>()),
      mParamReply(capture::kParamReplyBytes, 0),
      mDebugLog(property_get_bool("persist.audio.audiologlevel.debug", false)) {
    LOG(DEBUG) << "UvoPreProcessingContext" << mType;
}

UvoPreProcessingContext::~UvoPreProcessingContext() {
    LOG(DEBUG) << "~UvoPreProcessingContext";
}

RetCode UvoPreProcessingContext::enable() {
    LOG(DEBUG) << "enable";
    std::lock_guard lock(mMutex);
    // A false from the processor, such as a failed encoder start, becomes ENGINE_FAILURE.
    return mProcessor->enable() ? RetCode::SUCCESS : RetCode::ENGINE_FAILURE;
}

RetCode UvoPreProcessingContext::disable() {
    LOG(DEBUG) << "disable";
    std::lock_guard lock(mMutex);
    return mProcessor->disable() ? RetCode::SUCCESS : RetCode::ENGINE_FAILURE;
}

bool UvoPreProcessingContext::process(void* buffer, size_t bytes, audio_format_t format) {
    LOG(VERBOSE) << "process";
    std::lock_guard lock(mMutex);
    const int32_t sampleRate = mCommon.input.base.sampleRate;
    const int64_t frameCount = mCommon.input.frameCount;
    // Any other rate or frame count returns true without touching the buffer, so the stream passes
    // through unchanged and the processor never sees it.
    if (sampleRate != kGateSampleRateHz || frameCount != kGateFrameCount) {
        LOG(ERROR) << "Skip processing, unsupported sample rate or frame size: " << sampleRate
                   << ", " << frameCount;
        return true;
    }
    if (mDebugLog) {
        for (const auto& device : mOutputDevice) {
            LOG(DEBUG) << "Audio device type: " << toString(device.type);
        }
    }
    // Only the first device counts: the encoder runs only for the back microphone.
    const bool bypass =
        !mOutputDevice.empty() && mOutputDevice.front().type != AudioDeviceType::IN_MICROPHONE_BACK;
    // The flag is set again before every buffer. An empty device list gives false, so the encoder
    // runs; for example, a first device of IN_MICROPHONE_BACK runs it and any other first device
    // bypasses it.
    mProcessor->setBypass(bypass);
    return mProcessor->process(buffer, bytes, format);
}

RetCode UvoPreProcessingContext::setParams(const std::vector<uint8_t>& record) {
    LOG(DEBUG) << "setParams";
    capture::SetRecord parsed;
    // The value limit is 63 bytes, one less than the text buffer, so a value within it leaves at
    // least one zero byte after the copy.
    if (!capture::readParamRecord(LOG_TAG, record, kSessionTextBytes - 1, kParamSessionId,
                                  &parsed)) {
        return RetCode::ILLEGAL_PARAMETER;
    }
    // Zero filling gives the text its terminator for the log line below.
    char text[kSessionTextBytes] = {};
    std::memcpy(text, parsed.value, parsed.valueSize);
    uint32_t sessionId = 0;
    // Parsing stops at the first NUL inside the value, so "42\0junk" reads as 42.
    if (!parseSessionIdText(reinterpret_cast<const uint8_t*>(text), parsed.valueSize, &sessionId)) {
        LOG(ERROR) << "parseEffectParameter"
                   << "(): session id is not a number in range: \"" << text << "\"";
        return RetCode::ILLEGAL_PARAMETER;
    }
    // A second set is refused by the processor once a session id is known, and that refusal comes
    // back as ENGINE_FAILURE and not ILLEGAL_PARAMETER.
    return mProcessor->setUvoSessionId(sessionId) ? RetCode::SUCCESS : RetCode::ENGINE_FAILURE;
}

std::vector<uint8_t> UvoPreProcessingContext::getParams(std::vector<uint8_t> request) const {
    LOG(DEBUG) << "getParams";
    // answerParamRequest writes into mParamReply, which is mutable for this const method. The
    // lambda maps kNoSessionId to -1 and casts every other id to int32.
    capture::answerParamRequest(
        LOG_TAG, request, kParamSessionId,
        [this] {
            const uint32_t sessionId = mProcessor->getUvoSessionId();
            return sessionId == ::android::UvoProcessor::kNoSessionId
                       ? -1
                       : static_cast<int32_t>(sessionId);
        },
        mParamReply);
    // The member is returned by value, so each caller gets its own copy of the reply.
    return mParamReply;
}

}  // namespace aidl::android::hardware::audio::effect
