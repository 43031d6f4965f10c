#pragma once

#include <capture-common/Export.h>
#include <capture-common/PreProcessingEffectType.h>
#include <capture-framework/EffectContext.h>
#include <system/audio.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "RiruvProcessor.h"

namespace aidl::android::hardware::audio::effect {

// Context of the wind-noise-suppression effect: the framework's queues and common parameters,
// plus one wind-noise processor and the effect's vendor parameter.
//
// Threads: every call comes under the effect's instance mutex. enable, disable and process also
// take mMutex (then the processor takes its own); setParams and getParams take neither and rely
// on the instance mutex.
class CAPTURE_EXPORT RiruvPreProcessingContext final : public EffectContext {
  public:
    static constexpr int32_t kParamWindNoise = 111112;  // set: any value; get: int32
    static constexpr size_t kMaxValueBytes = 64;
    static constexpr int32_t kPassThroughSampleRateHz = 44100;

    RiruvPreProcessingContext(int statusDepth, const Parameter::Common& common,
                              const PreProcessingEffectType& type);
    ~RiruvPreProcessingContext() override;

    RetCode enable();
    RetCode disable();
    // Processes `bytes` of `format` samples in place. True when processed or passed through
    // (44100 Hz streams), false when the processor failed. Called on the worker thread.
    bool process(void* buffer, size_t bytes, audio_format_t format);
    RetCode setParams(const std::vector<uint8_t>& record);
    // Always a 20-byte reply: status, psize, vsize, id, int32 value.
    std::vector<uint8_t> getParams(std::vector<uint8_t> request) const;

    std::shared_ptr<::android::RiruvProcessor> getProcessor() const { return mProcessor; }

  private:
    std::mutex mMutex;
    PreProcessingEffectType mType;
    std::shared_ptr<::android::RiruvProcessor> mProcessor;
    mutable std::vector<uint8_t> mParamReply;
};

}  // namespace aidl::android::hardware::audio::effect
