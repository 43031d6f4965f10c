// The driver's steady path in ns, with its baseline in the same run: memcpy of as many bytes as
// the commit hands to the library (three sends and one store of the full set).
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "FullSet.h"

namespace {

using aidl::android::media::audio::common::AudioDeviceType;

constexpr audio_devices_t kGlobal = 0x40000000;

struct Bench {
    vexal::OdspDriver driver;
    Bench() {
        driver.init();
        aidl::android::media::audio::common::AudioDevice speaker;
        speaker.type.type = AudioDeviceType::OUT_SPEAKER;
        driver.setConnectedDevices({speaker});
        driver_test::setFullSet(driver, kGlobal);
    }
};

Bench& bench() {
    static Bench* sBench = new Bench();
    return *sBench;
}

// Bytes of the full set's send payload: 20 header bytes, then one record per code.
size_t fullSetPayloadBytes() {
    size_t bytes = 20;
    for (int id = 0x10700; id < 0x10900; ++id) {
        if (vexal::paramIdForOdspId(id) == -1) continue;
        bytes += 12 + 4 * (id == 0x108DE ? 26 : 2);
    }
    return bytes;
}

void BM_CommitFullSet(benchmark::State& state) {
    Bench& b = bench();
    for (auto _ : state) benchmark::DoNotOptimize(b.driver.commitAllParams(kGlobal));
    state.counters["payload_bytes"] = static_cast<double>(fullSetPayloadBytes());
}
BENCHMARK(BM_CommitFullSet);

void BM_SetParamSingle(benchmark::State& state) {
    Bench& b = bench();
    int value[] = {0};
    for (auto _ : state) {
        ++value[0];
        benchmark::DoNotOptimize(b.driver.setParam(kGlobal, 0x6C6F76 /* vol */, value, 1));
    }
}
BENCHMARK(BM_SetParamSingle);

// The baseline: the same payload bytes copied as often as one commit hands them over (four
// times: three sends and one store).
void BM_MemcpyPayloadFourTimes(benchmark::State& state) {
    const size_t bytes = fullSetPayloadBytes();
    std::vector<uint8_t> from(bytes, 0x5A);
    std::vector<uint8_t> to(bytes + 4);
    for (auto _ : state) {
        for (int i = 0; i < 4; ++i) {
            std::memcpy(to.data(), from.data(), bytes);
            benchmark::ClobberMemory();
        }
    }
    state.counters["payload_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_MemcpyPayloadFourTimes);

void BM_MemcpyPayloadOnce(benchmark::State& state) {
    const size_t bytes = fullSetPayloadBytes();
    std::vector<uint8_t> from(bytes, 0x5A);
    std::vector<uint8_t> to(bytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MemcpyPayloadOnce);

}  // namespace

BENCHMARK_MAIN();
