// A property read of a persist.* key (one atomic load of the shared generation) and of another
// key, beside a plain lookup in a map of the same shape as the baseline.
#include <benchmark/benchmark.h>
#include <cutils/properties.h>
#include <platform/PropertyStore.h>

#include <map>
#include <string>

namespace {

void BM_MapLookupBaseline(benchmark::State& state) {
    std::map<std::string, std::string, std::less<>> map;
    for (int i = 0; i < 20; ++i) map["persist.vendor.key" + std::to_string(i)] = "3";
    map["persist.vendor.vexal.loglevel"] = "3";
    for (auto _ : state) {
        const auto it = map.find(std::string_view("persist.vendor.vexal.loglevel"));
        benchmark::DoNotOptimize(it);
    }
}
BENCHMARK(BM_MapLookupBaseline);

void BM_PropertyGetInt32(benchmark::State& state) {
    platform::resetPropertiesForTest(false);
    const std::string key = state.range(0) != 0 ? "persist.vendor.vexal.loglevel" : "vendor.level";
    for (int i = 0; i < 20; ++i) {
        property_set(("persist.vendor.key" + std::to_string(i)).c_str(), "3");
    }
    property_set(key.c_str(), "3");
    for (auto _ : state) benchmark::DoNotOptimize(property_get_int32(key.c_str(), 0));
    platform::resetPropertiesForTest(false);
}
BENCHMARK(BM_PropertyGetInt32)->ArgName("persisted")->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
