// libhelmsic.so loaded as the factory loads it, measured through IEffect:
//  - one head-sensor sample: vendor parameter, conversion, filter, engine, DSP send (recorded by
//    the DSP stand-in), beside iht_process alone (the plug-in's own export) in the same run;
//  - one processing-parameter list of a typical size, from the specific parameter to the
//    commit, beside the same transport carrying a parameter that does nothing.
#include <android-base/logging.h>
#include <benchmark/benchmark.h>
#include <iht.h>
#include <korparamstorage/KorParamStorageControl.h>
#include <obtgefar/GefChainControl.h>

#include <cstdlib>
#include <vector>

#include "HelmsicPlugin.h"

namespace {

using namespace helmsic_test;

// The stand-in records every call; forget them before they pile up.
constexpr int kCallsKept = 1 << 14;
constexpr int kListEntries = 24;  // a tuning change: about two dozen codes of the global set

std::shared_ptr<IEffect> openOnSpeaker() {
    const Plugin& plugin = Plugin::get();
    if (plugin.handle == nullptr) {
        fprintf(stderr, "cannot load %s: %s\n", HELMSIC_PLUGIN_PATH, dlerror());
        std::abort();
    }
    const AudioUuid impl = implementationUuid();
    std::shared_ptr<IEffect> effect;
    IEffect::OpenEffectReturn ret;
    if (plugin.createEffect(&impl, &effect) != EX_NONE ||
        !effect->open(common(), std::nullopt, &ret).isOk() ||
        !setDevice(*effect, device(AudioDeviceType::OUT_SPEAKER)).isOk() ||
        !effect->setParameter(Parameter::make<Parameter::offload>(true)).isOk()) {
        std::abort();
    }
    return effect;
}

void forgetRecordedCalls(benchmark::State& state) {
    if (gefchain_call_count() < kCallsKept) return;
    state.PauseTiming();
    gefchain_reset();
    state.ResumeTiming();
}

void closeEffect(std::shared_ptr<IEffect>& effect) {
    effect->close();
    Plugin::get().destroyEffect(effect);
    effect.reset();
    gefchain_reset();
}

void BM_IhtProcessAlone(benchmark::State& state) {
    using Process = decltype(&iht_process);
    using Init = decltype(&iht_init);
    using Query = decltype(&iht_query_memory);
    void* h = Plugin::get().handle;
    const auto query = reinterpret_cast<Query>(dlsym(h, "iht_query_memory"));
    const auto init = reinterpret_cast<Init>(dlsym(h, "iht_init"));
    const auto process = reinterpret_cast<Process>(dlsym(h, "iht_process"));
    iht_config config{50, 1};
    std::vector<uint8_t> memory(query(&config));
    iht_handle* handle = init(&config, memory.data());
    int16_t in[3] = {0, 0, 0};
    int32_t matrix[9];
    int16_t degrees[2];
    int16_t step = 0;
    for (auto _ : state) {
        in[0] = static_cast<int16_t>((step++ & 0xFFF) - 2048);  // a head that keeps turning
        process(handle, in, matrix, degrees);
        benchmark::DoNotOptimize(matrix);
    }
}
BENCHMARK(BM_IhtProcessAlone);

void BM_HeadSensorSample(benchmark::State& state) {
    auto effect = openOnSpeaker();
    setVendor(*effect, 9, words({1}));
    int step = 0;
    for (auto _ : state) {
        const float yaw = 0.0005f * static_cast<float>(step++ & 0xFFF);
        benchmark::DoNotOptimize(setVendor(*effect, 515, floats({0.05f, 0.1f, yaw})));
        forgetRecordedCalls(state);
    }
    closeEffect(effect);
}
BENCHMARK(BM_HeadSensorSample);

// The transport alone: a parameter whose handler does nothing on this engine.
void BM_VendorTransportOnly(benchmark::State& state) {
    auto effect = openOnSpeaker();
    for (auto _ : state) {
        benchmark::DoNotOptimize(setVendor(*effect, 19, {}));
        forgetRecordedCalls(state);
    }
    closeEffect(effect);
}
BENCHMARK(BM_VendorTransportOnly);

void BM_ProcessingParameterList(benchmark::State& state) {
    auto effect = openOnSpeaker();
    static const char* const kCodes[kListEntries] = {
        "deon", "dea",  "ded",  "xvle", "xvli", "xvlo", "xvla", "xvme",
        "ieon", "iea",  "ngon", "geon", "aoon", "beon", "beb",  "vbon",
        "vbsf", "vbog", "msce", "miee", "mdle", "mdee", "mave", "ceon"};
    vexal::KorParamListBuilder builder;
    builder.commitDevice(0x40000000);
    for (int i = 0; i < kListEntries; ++i) {
        builder.add(0x40000000, vexal::korParamCode(kCodes[i]), std::vector<int32_t>(1 + i % 3, i));
    }
    const std::vector<uint8_t> list = builder.bytes();
    for (auto _ : state) {
        benchmark::DoNotOptimize(setVendor(*effect, 0, list));
        forgetRecordedCalls(state);
    }
    state.counters["listBytes"] = static_cast<double>(list.size());
    closeEffect(effect);
}
BENCHMARK(BM_ProcessingParameterList);

}  // namespace

int main(int argc, char** argv) {
    // Refused parameters are logged by design; the figures are about the path, not the log.
    android::base::SetMinimumLogSeverity(android::base::WARNING);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
