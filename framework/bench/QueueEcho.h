// The baseline the data-path benchmarks measure against: the two thread hand-offs of a block
// client -> worker -> client with nothing else. A bare thread echoes each block from one queue to
// another, woken through one event-flag word, as the worker is.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "effect-impl/EffectContext.h"
#include "effect-impl/EffectImpl.h"

namespace obt_bench {

// Runs the echo for `floatsPerBlock` floats a block; items are floats.
inline void runQueueEcho(benchmark::State& state, size_t floatsPerBlock) {
    using ::aidl::obt::effects::EffectContext;
    using ::android::hardware::EventFlag;
    constexpr uint32_t kDataBit = ::aidl::obt::effects::EffectImpl::kDataMqNotEmptyBit;
    constexpr uint32_t kDoneBit = ::android::kFmqNotEmpty;
    constexpr uint32_t kExitBit = 0x4;
    EffectContext::DataMQ in(floatsPerBlock), out(floatsPerBlock);
    std::atomic<uint32_t> word{0};
    EventFlag* flag = nullptr;
    EventFlag::createEventFlag(&word, &flag);
    std::thread echo([&] {
        std::vector<float> buffer(floatsPerBlock);
        for (;;) {
            uint32_t bits = 0;
            flag->wait(kDataBit | kExitBit, &bits, 0, true);
            if (bits & kExitBit) return;
            const size_t floats = std::min(in.availableToRead(), out.availableToWrite());
            if (floats == 0) continue;
            in.read(buffer.data(), floats);
            out.write(buffer.data(), floats);
            flag->wake(kDoneBit);
        }
    });
    std::vector<float> block(floatsPerBlock);
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<float>(i % 1000) / 1000.0f;
    std::vector<float> result(floatsPerBlock);
    for (auto _ : state) {
        in.write(block.data(), block.size());
        flag->wake(kDataBit);
        while (!out.read(result.data(), result.size())) {
            uint32_t bits = 0;
            flag->wait(kDoneBit, &bits, 0, true);
        }
        benchmark::DoNotOptimize(result.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * floatsPerBlock));
    flag->wake(kExitBit);
    echo.join();
    EventFlag::deleteEventFlag(&flag);
}

}  // namespace obt_bench
