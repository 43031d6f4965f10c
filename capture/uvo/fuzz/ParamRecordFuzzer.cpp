// Vendor parameter records come from the client as raw bytes: any record must be answered
// without a read or write outside it, and a read reply is always 20 bytes.
#include <CaptureEffectClient.h>
#include <UvoPreProcessingContext.h>
#include <android-base/logging.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

using ::aidl::android::hardware::audio::effect::PreProcessingEffectType;
using ::aidl::android::hardware::audio::effect::UvoPreProcessingContext;

// Bad records are logged by design; a run of a million inputs keeps stderr quiet.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    android::base::SetMinimumLogSeverity(android::base::FATAL);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static auto* context = new UvoPreProcessingContext(1, capture_test::makeCommon(4),
                                                       PreProcessingEffectType::kOwnEffect);
    const std::vector<uint8_t> record(data, data + size);
    context->setParams(record);
    if (context->getParams(record).size() != 20) std::abort();
    return 0;
}
