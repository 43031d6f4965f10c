#pragma once

#include <capture-common/Export.h>
#include <capture-common/PreProcessingEffectType.h>
#include <capture-framework/EffectContext.h>
#include <system/audio.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <ostream>
#include <vector>

#include "UvoProcessor.h"

namespace aidl::android::hardware::audio::effect {

CAPTURE_EXPORT std::ostream& operator<<(std::ostream& out, const PreProcessingEffectType& type);

// Context of the immersive-capture effect: the framework's queues and common parameters, plus
// one immersive-capture processor, the encoder session id parameter and the per-buffer gates.
//
// Threads: every call comes under the effect's instance mutex. enable, disable and process also
// take mMutex (then the processor takes its own); setParams and getParams take neither and rely
// on the instance mutex.
class CAPTURE_EXPORT UvoPreProcessingContext final : public EffectContext {
  public:
    static constexpr int32_t kParamSessionId = 111111;  // value: decimal text; reply: int32
    static constexpr size_t kSessionTextBytes = 64;     // text buffer, terminator included
    static constexpr int32_t kGateSampleRateHz = 48000;
    static constexpr int64_t kGateFrameCount = 960;

    UvoPreProcessingContext(int statusDepth, const Parameter::Common& common,
                            const PreProcessingEffectType& type);
    ~UvoPreProcessingContext() override;

    RetCode enable();
    RetCode disable();
    // Processes `bytes` of `format` samples in place. True when processed or passed through
    // untouched by the gate, false when the processor failed. Called on the worker thread.
    bool process(void* buffer, size_t bytes, audio_format_t format);
    // A vendor parameter record (legacy effect_param_t layout).
    RetCode setParams(const std::vector<uint8_t>& record);
    // Always a 20-byte reply: status, psize, vsize, id, int32 value.
    std::vector<uint8_t> getParams(std::vector<uint8_t> request) const;

    std::shared_ptr<::android::UvoProcessor> getProcessor() const { return mProcessor; }

  private:
    std::mutex mMutex;
    PreProcessingEffectType mType;
    std::shared_ptr<::android::UvoProcessor> mProcessor;
    mutable std::vector<uint8_t> mParamReply;
    bool mDebugLog = false;
};

// Reads a session id from its decimal text (`size` bytes, ending early at a NUL): optional
// leading white space, an optional '+', then digits only, at most 2147483647. False for anything
// else.
CAPTURE_EXPORT bool parseSessionIdText(const uint8_t* text, size_t size, uint32_t* id);

}  // namespace aidl::android::hardware::audio::effect
