// The pass-through effect's data path against the bare queue it is built on, in one run.
//   BM_QueueOnly:       write + read of one block through one AidlMessageQueue, one thread.
//   BM_PassThroughBlock: the same block client -> worker -> client: write, wake, the worker's
//                       pass, status record, output read (two thread hand-offs per block).
//   BM_QueueEcho:        the same two hand-offs with nothing else: a bare thread echoes the block
//                       from one queue to another, woken through one event-flag word.
#include <benchmark/benchmark.h>

#include <thread>

#include "TestEffect.h"
#include "QueueEcho.h"

namespace obt_test {
namespace {

constexpr size_t kFramesPerBlock = 960;                  // 20 ms at 48 kHz
constexpr size_t kFloatsPerBlock = kFramesPerBlock * 2;  // stereo

void BM_QueueOnly(benchmark::State& state) {
    EffectContext::DataMQ queue(kFloatsPerBlock);
    const std::vector<float> block = ramp(kFloatsPerBlock);
    std::vector<float> out(kFloatsPerBlock);
    for (auto _ : state) {
        queue.write(block.data(), block.size());
        queue.read(out.data(), out.size());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kFloatsPerBlock));
}
BENCHMARK(BM_QueueOnly)->UseRealTime();

void BM_QueueEcho(benchmark::State& state) { obt_bench::runQueueEcho(state, kFloatsPerBlock); }
BENCHMARK(BM_QueueEcho)->UseRealTime();

void BM_PassThroughBlock(benchmark::State& state) {
    auto effect = makeEffect();
    IEffect::OpenEffectReturn ret;
    if (!effect->open(stereoCommon(kFramesPerBlock), std::nullopt, &ret).isOk()) {
        state.SkipWithError("open failed");
        return;
    }
    TestClient client(ret);
    effect->command(CommandId::START);
    const std::vector<float> block = ramp(kFloatsPerBlock);
    std::vector<float> out(kFloatsPerBlock);
    for (auto _ : state) {
        client.send(block.data(), block.size(), EffectImpl::kDataMqNotEmptyBit);
        if (!client.receiveStatus()) {
            state.SkipWithError("no status record");
            break;
        }
        client.receiveOutput(out.data(), out.size());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kFloatsPerBlock));
    effect->command(CommandId::STOP);
    effect->close();
}
BENCHMARK(BM_PassThroughBlock)->UseRealTime();

}  // namespace
}  // namespace obt_test

BENCHMARK_MAIN();
