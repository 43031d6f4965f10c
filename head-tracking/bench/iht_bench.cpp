// Nanoseconds per iht_process call at the caller's rate (50) and the highest rate (208), against
// a baseline of the three sine/cosine pairs every call evaluates. Any allocation during the timed
// loop fails the benchmark.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <random>
#include <vector>

#include "iht.h"

namespace {

std::atomic<long> gAllocations{0};

// A head that wanders, rests and turns, in Q7.
std::vector<int16_t> headPath(int samples) {
    std::mt19937 rng(42);
    std::normal_distribution<double> noise(0.0, 1.0);
    std::vector<int16_t> path;
    double pos[3] = {0, 0, 0};
    for (int i = 0; i < samples; ++i) {
        const bool resting = (i / 400) % 2 == 0;
        for (double& p : pos) {
            if (!resting) p += noise(rng) * 0.5;
            if (p > 170) p -= 340;
            if (p < -170) p += 340;
            path.push_back(static_cast<int16_t>(p * 128));
        }
    }
    return path;
}

void BM_IhtProcess(benchmark::State& state) {
    const iht_config config{static_cast<uint64_t>(state.range(0)), 1};
    std::vector<uint8_t> memory(iht_query_memory(&config));
    iht_handle* h = iht_init(&config, memory.data());
    iht_reset(h);
    iht_time_constant_param_set(h, 8);
    iht_time_constant_smoothing_enable_set(h, 1);
    iht_stability_detection_threshold_degree_param_set(h, 384);
    iht_stability_time_constant_param_set(h, 5);
    const std::vector<int16_t> path = headPath(8192);
    const size_t samples = path.size() / 3;
    int32_t matrix[9];
    int16_t degrees[2];
    size_t i = 0;
    const long allocationsBefore = gAllocations.load();
    for (auto _ : state) {
        iht_process(h, &path[3 * i], matrix, degrees);
        benchmark::DoNotOptimize(matrix);
        benchmark::DoNotOptimize(degrees);
        if (++i == samples) i = 0;
    }
    if (gAllocations.load() != allocationsBefore) state.SkipWithError("iht_process allocated");
    iht_close(h);
}
BENCHMARK(BM_IhtProcess)->Arg(50)->Arg(208);

void BM_SincosBaseline(benchmark::State& state) {
    float angle = 0.1f;
    for (auto _ : state) {
        float s[3], c[3];
        for (int a = 0; a < 3; ++a) sincosf(angle + static_cast<float>(a), &s[a], &c[a]);
        benchmark::DoNotOptimize(s);
        benchmark::DoNotOptimize(c);
        angle += 1e-4f;
    }
}
BENCHMARK(BM_SincosBaseline);

}  // namespace

// Counts every C++ allocation in the process; the filter is C++ inside.
void* operator new(size_t size) {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, size_t) noexcept {
    std::free(p);
}

BENCHMARK_MAIN();
