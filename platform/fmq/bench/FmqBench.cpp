// Costs of the queue and the event flag against what they are built on, measured in one run:
// a block through write + read against memcpy of the same bytes, and a wake -> wait round trip
// between two threads against a bare futex ping-pong.

#include <benchmark/benchmark.h>
#include <fmq/AidlMessageQueue.h>
#include <fmq/EventFlag.h>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

namespace {

using aidl::android::hardware::common::fmq::SynchronizedReadWrite;
using android::AidlMessageQueue;
using android::hardware::EventFlag;

constexpr size_t kFramesPerBlock = 960;  // 20 ms at 48 kHz
constexpr size_t kChannelCount = 2;
constexpr size_t kFloatsPerBlock = kFramesPerBlock * kChannelCount;

void setBlockCounters(benchmark::State& state) {
    const auto floats = static_cast<int64_t>(state.iterations() * kFloatsPerBlock);
    state.SetItemsProcessed(floats);  // items are floats
    state.SetBytesProcessed(floats * static_cast<int64_t>(sizeof(float)));
}

// Baseline: one copy of the block.
void BM_MemcpyBlock(benchmark::State& state) {
    std::vector<float> source(kFloatsPerBlock, 0.25f);
    std::vector<float> destination(kFloatsPerBlock);
    for (auto _ : state) {
        std::memcpy(destination.data(), source.data(), kFloatsPerBlock * sizeof(float));
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
    setBlockCounters(state);
}
BENCHMARK(BM_MemcpyBlock);

// Baseline: the two copies a queue makes (into the ring, out of it), with no ring logic.
void BM_MemcpyBlockInAndOut(benchmark::State& state) {
    std::vector<float> source(kFloatsPerBlock, 0.25f);
    std::vector<float> middle(kFloatsPerBlock);
    std::vector<float> destination(kFloatsPerBlock);
    for (auto _ : state) {
        std::memcpy(middle.data(), source.data(), kFloatsPerBlock * sizeof(float));
        benchmark::ClobberMemory();
        std::memcpy(destination.data(), middle.data(), kFloatsPerBlock * sizeof(float));
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
    setBlockCounters(state);
}
BENCHMARK(BM_MemcpyBlockInAndOut);

// The queue: one block written and read back per iteration. A ring of 1.5 blocks, so the
// transfers fall at every position and half of them wrap.
void BM_QueueWriteReadBlock(benchmark::State& state) {
    AidlMessageQueue<float, SynchronizedReadWrite> queue(kFloatsPerBlock * 3 / 2);
    std::vector<float> source(kFloatsPerBlock, 0.25f);
    std::vector<float> destination(kFloatsPerBlock);
    for (auto _ : state) {
        if (!queue.write(source.data(), kFloatsPerBlock) ||
            !queue.read(destination.data(), kFloatsPerBlock)) {
            state.SkipWithError("queue refused a block");
            break;
        }
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
    setBlockCounters(state);
}
BENCHMARK(BM_QueueWriteReadBlock);

long futex(std::atomic<uint32_t>* word, int op, uint32_t value) {
    return syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), op, value, nullptr, nullptr, 0);
}

// Baseline: two threads hand a turn back and forth on one word with the plain futex calls
// (shared, like the event flag's), waking on every hand-over.
void BM_BareFutexRoundTrip(benchmark::State& state) {
    constexpr uint32_t kPing = 1;
    constexpr uint32_t kPong = 2;
    constexpr uint32_t kQuit = 3;
    std::atomic<uint32_t> turn{kPong};
    std::thread responder([&] {
        for (;;) {
            uint32_t seen = turn.load(std::memory_order_acquire);
            while (seen == kPong) {
                futex(&turn, FUTEX_WAIT, seen);
                seen = turn.load(std::memory_order_acquire);
            }
            if (seen == kQuit) return;
            turn.store(kPong, std::memory_order_release);
            futex(&turn, FUTEX_WAKE, INT_MAX);
        }
    });
    for (auto _ : state) {
        turn.store(kPing, std::memory_order_release);
        futex(&turn, FUTEX_WAKE, INT_MAX);
        uint32_t seen = turn.load(std::memory_order_acquire);
        while (seen == kPing) {
            futex(&turn, FUTEX_WAIT, seen);
            seen = turn.load(std::memory_order_acquire);
        }
    }
    turn.store(kQuit, std::memory_order_release);
    futex(&turn, FUTEX_WAKE, INT_MAX);
    responder.join();
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));  // round trips
}
BENCHMARK(BM_BareFutexRoundTrip)->UseRealTime();

using ByteQueue = AidlMessageQueue<uint8_t, SynchronizedReadWrite>;

// The event flag: the same hand-over as wake(request) -> wait(request) and wake(answer) ->
// wait(answer) on a queue's word, as an effect and its client use it (each on its own mapping).
void BM_EventFlagRoundTrip(benchmark::State& state) {
    constexpr uint32_t kRequest = 0x1;
    constexpr uint32_t kAnswer = 0x2;
    constexpr uint32_t kQuit = 0x4;
    ByteQueue owner(1, true);
    ByteQueue client(owner.dupeDesc());
    EventFlag* caller = nullptr;
    EventFlag* responderFlag = nullptr;
    if (EventFlag::createEventFlag(client.getEventFlagWord(), &caller) != android::OK ||
        EventFlag::createEventFlag(owner.getEventFlagWord(), &responderFlag) != android::OK) {
        state.SkipWithError("no event flag");
        return;
    }
    std::thread responder([&] {
        for (;;) {
            uint32_t efState = 0;
            if (responderFlag->wait(kRequest | kQuit, &efState, 0, true) != android::OK ||
                (efState & kQuit) != 0) {
                return;
            }
            responderFlag->wake(kAnswer);
        }
    });
    for (auto _ : state) {
        caller->wake(kRequest);
        uint32_t efState = 0;
        if (caller->wait(kAnswer, &efState, 0, true) != android::OK) {
            state.SkipWithError("wait failed");
            break;
        }
    }
    caller->wake(kQuit);
    responder.join();
    EventFlag::deleteEventFlag(&caller);
    EventFlag::deleteEventFlag(&responderFlag);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));  // round trips
}
BENCHMARK(BM_EventFlagRoundTrip)->UseRealTime();

// A wake that nobody waits for, then a wait that finds its bit at once: on a plain word every
// such wake enters the kernel; on a queue's word the sleeper count lets it stay out.
void BM_EventFlagWakeNobodySleeps(benchmark::State& state) {
    const bool onQueueWord = state.range(0) != 0;
    std::atomic<uint32_t> plainWord{0};
    ByteQueue queue(1, true);
    EventFlag* flag = nullptr;
    if (EventFlag::createEventFlag(onQueueWord ? queue.getEventFlagWord() : &plainWord, &flag) !=
        android::OK) {
        state.SkipWithError("no event flag");
        return;
    }
    for (auto _ : state) {
        flag->wake(0x1);
        uint32_t efState = 0;
        flag->wait(0x1, &efState);
        benchmark::DoNotOptimize(efState);
    }
    EventFlag::deleteEventFlag(&flag);
    state.SetLabel(onQueueWord ? "queue word" : "plain word");
}
BENCHMARK(BM_EventFlagWakeNobodySleeps)->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
