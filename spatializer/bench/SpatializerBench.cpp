// A 20 ms block of 5.1 and of 7.1.4 float input through the spatializer, client -> worker ->
// client, against the same hand-off with nothing else in the same run:
//   BM_QueueEcho/<channels>:  a bare thread echoes the block from one queue to another, woken
//                             through one event-flag word (two thread hand-offs per block).
//   BM_Spatializer/<channels>: write, wake, the worker's pass through engine 1 (the spatial-audio
//                             engine and the sound effect), status record, stereo output read.
// Items are input floats.
#include <benchmark/benchmark.h>

#include <thread>

#include "QueueEcho.h"
#include "../tests/TorvaneTestSupport.h"

namespace torvane_test {
namespace {

constexpr size_t kFramesPerBlock = 960;  // 20 ms at 48 kHz

void BM_QueueEcho(benchmark::State& state) {
    obt_bench::runQueueEcho(state, kFramesPerBlock * static_cast<size_t>(state.range(0)));
}
BENCHMARK(BM_QueueEcho)->Arg(6)->Arg(12)->UseRealTime();

void BM_Spatializer(benchmark::State& state) {
    resetWorld();
    const size_t channels = static_cast<size_t>(state.range(0));
    Instance instance = startInstance(channels == 6 ? k5Point1 : k7Point1Point4, kFramesPerBlock);
    if (!instance.client) {
        state.SkipWithError("no instance");
        return;
    }
    const std::vector<float> block = constantBlock(kFramesPerBlock, channels, 0.25f);
    std::vector<float> out(kFramesPerBlock * 2);
    for (auto _ : state) {
        instance.client->send(block.data(), block.size(), kDataBit);
        auto status = instance.client->receiveStatus();
        if (!status || !instance.client->receiveOutput(out.data(), out.size())) {
            state.SkipWithError("pass failed");
            break;
        }
        benchmark::DoNotOptimize(out.data());
    }
    stopInstance(instance);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * block.size()));
}
BENCHMARK(BM_Spatializer)->Arg(6)->Arg(12)->UseRealTime();

}  // namespace
}  // namespace torvane_test

BENCHMARK_MAIN();
