// Costs on the context's steady paths, each measured beside a baseline in the same run:
//  - a log line filtered by "persist.vendor.vexal.loglevel" (the level read included) against
//    the level read alone;
//  - a vendor parameter (EFFECT_PARAM_SET_BYPASS) through setParams to the engine against the
//    same engine call made directly under a mutex.
// Each reports "allocs" per call: both must stay at 0.
#define LOG_TAG "AHAL_VxlEffectContext"

#include <benchmark/benchmark.h>
#include <cutils/properties.h>
#include <platform/testing/AllocationCounter.h>
#include <vxl-context/VxlEffectContext.h>
#include <vxl-context/VxlLog.h>

#include <cstring>
#include <mutex>

#include "../tests/NullEngine.h"

namespace {

using ::aidl::obt::effects::RetCode;
using ::aidl::obt::effects::VxlEffectContext;
using ::vxltest::NullEngine;

class BenchContext : public VxlEffectContext {
  public:
    BenchContext() : VxlEffectContext(common(), false) { mEngine = &mNullEngine; }
    bool connectVexalService() override { return false; }

  private:
    static Parameter::Common common() {
        Parameter::Common common;
        common.session = 1;
        common.ioHandle = 2;
        return common;
    }
    NullEngine mNullEngine;
};

void setLogLevel(int level) {
    property_set(aidl::obt::effects::kVxlLogLevelProperty, std::to_string(level).c_str());
}

void reportAllocations(benchmark::State& state, size_t allocations) {
    state.counters["allocs"] =
        benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
}

void BM_LevelReadAlone(benchmark::State& state) {
    setLogLevel(0);
    platform::test::ScopedAllocationCount allocations;
    for (auto _ : state) benchmark::DoNotOptimize(aidl::obt::effects::vxlLogLevel());
    reportAllocations(state, allocations.count());
}
BENCHMARK(BM_LevelReadAlone);

void BM_FilteredLogLine(benchmark::State& state) {
    setLogLevel(0);  // debug is filtered below 2
    const char* name = "setOutputDevice";
    int value = 7;
    platform::test::ScopedAllocationCount allocations;
    for (auto _ : state) {
        VXL_LOGD("%s(): active device=%d, name %s", __func__, value, name);
        benchmark::DoNotOptimize(value);
    }
    reportAllocations(state, allocations.count());
}
BENCHMARK(BM_FilteredLogLine);

void BM_EngineCallUnderMutex(benchmark::State& state) {
    NullEngine nullEngine;
    vexal::IEffectVxl* engine = &nullEngine;
    benchmark::DoNotOptimize(engine);  // keep the virtual call the context makes
    std::mutex lock;
    platform::test::ScopedAllocationCount allocations;
    for (auto _ : state) {
        std::lock_guard guard(lock);
        engine->setBypass(true);
    }
    reportAllocations(state, allocations.count());
}
BENCHMARK(BM_EngineCallUnderMutex);

void BM_SetParamsBypass(benchmark::State& state) {
    setLogLevel(2);  // the default: the traces of this path are filtered
    BenchContext context;
    std::vector<uint8_t> record(20, 0);
    const uint32_t psize = 4, vsize = 4;
    const int32_t id = aidl::obt::effects::EFFECT_PARAM_SET_BYPASS, bypass = 1;
    memcpy(record.data() + 4, &psize, 4);
    memcpy(record.data() + 8, &vsize, 4);
    memcpy(record.data() + 12, &id, 4);
    memcpy(record.data() + 16, &bypass, 4);
    platform::test::ScopedAllocationCount allocations;
    for (auto _ : state) {
        if (context.setParams(record) != RetCode::SUCCESS) state.SkipWithError("refused");
    }
    reportAllocations(state, allocations.count());
}
BENCHMARK(BM_SetParamsBypass);

}  // namespace

BENCHMARK_MAIN();
