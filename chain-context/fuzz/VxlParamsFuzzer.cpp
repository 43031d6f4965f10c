// Vendor parameter records of any shape through setParams and getParams: neither may read or
// write outside the record, and a get reply is never longer than its request.
#include <android-base/logging.h>
#include <cutils/properties.h>
#include <vxl-context/VxlEffectContext.h>
#include <vxl-context/VxlLog.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "../tests/NullEngine.h"

namespace {

using ::aidl::obt::effects::VxlEffectContext;

class FuzzContext : public VxlEffectContext {
  public:
    FuzzContext() : VxlEffectContext(Parameter::Common{}, false) { mEngine = &mNullEngine; }
    bool connectVexalService() override { return false; }

  private:
    vxltest::NullEngine mNullEngine;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // No log on the hot path: levels below every message, and stderr closed to errors.
    property_set(aidl::obt::effects::kVxlLogLevelProperty, "0");
    android::base::SetMinimumLogSeverity(android::base::FATAL);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FuzzContext* sContext = new FuzzContext;
    // An exact-size copy, so any read past the record lands outside the allocation.
    std::vector<uint8_t> record(data, data + size);
    sContext->setParams(record);
    const std::vector<uint8_t> request(data, data + size);
    const std::vector<uint8_t> reply = sContext->getParams(request);
    if (reply.size() > request.size()) abort();
    return 0;
}
