// Costs of the queue and the event flag against what they are built on and against two
// well-known peers, measured in one run:
//   - a block through write + read against memcpy of the same bytes;
//   - a wake -> wait round trip between two threads: the event flag, a bare futex ping-pong
//     and moodycamel's LightweightSemaphore;
//   - a blocking stream of single items from one thread to another: the queue's writeBlocking /
//     readBlocking and moodycamel's BlockingReaderWriterCircularBuffer.
// The framework's benchmark links these cases too, so its run shows its block round trip beside
// them.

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
#include <ctime>
#include <thread>
#include <vector>

#if __has_include(<readerwriterqueue/readerwritercircularbuffer.h>)
#include <readerwriterqueue/atomicops.h>
#include <readerwriterqueue/readerwritercircularbuffer.h>
#define FMQ_BENCH_HAS_PEERS 1
#endif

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

// ---- Round trips: the caller signals a request and waits for the answer; a responder thread
// waits for the request and signals the answer. Each Signals type offers request(),
// waitRequest() (false once quit() was called), answer() and waitAnswer() (false on failure).

int64_t processCpuNanos() {
    timespec used{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &used);
    return static_cast<int64_t>(used.tv_sec) * 1'000'000'000 + used.tv_nsec;
}

// The CPU column shows the benchmark thread alone; cpu_per_trip counts both sides, so that a
// responder that spins instead of sleeping shows up in the figures.
template <typename Signals>
void roundTrips(benchmark::State& state, Signals& signals) {
    std::thread responder([&] {
        while (signals.waitRequest()) signals.answer();
    });
    const int64_t cpuBefore = processCpuNanos();
    for (auto _ : state) {
        signals.request();
        if (!signals.waitAnswer()) {
            state.SkipWithError("wait failed");
            break;
        }
    }
    const int64_t cpuUsed = processCpuNanos() - cpuBefore;
    signals.quit();
    responder.join();
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));  // round trips
    if (state.iterations() > 0) {
        state.counters["cpu_per_trip"] = benchmark::Counter(
            static_cast<double>(cpuUsed) * 1e-9 / static_cast<double>(state.iterations()));
    }
}

long futex(std::atomic<uint32_t>* word, int op, uint32_t value) {
    return syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), op, value, nullptr, nullptr, 0);
}

// Baseline: a turn handed back and forth on one word with the plain futex calls (shared, like
// the event flag's), sleeping whenever the turn is not there and waking on every hand-over.
class BareFutexSignals {
  public:
    void request() { handTo(kPing); }
    bool waitRequest() { return waitWhile(kPong) != kQuit; }
    void answer() { handTo(kPong); }
    bool waitAnswer() { return waitWhile(kPing) == kPong; }
    void quit() { handTo(kQuit); }

  private:
    static constexpr uint32_t kPing = 1;
    static constexpr uint32_t kPong = 2;
    static constexpr uint32_t kQuit = 3;
    void handTo(uint32_t turn) {
        mTurn.store(turn, std::memory_order_release);
        futex(&mTurn, FUTEX_WAKE, INT_MAX);
    }
    uint32_t waitWhile(uint32_t turn) {
        uint32_t seen = mTurn.load(std::memory_order_acquire);
        while (seen == turn) {
            futex(&mTurn, FUTEX_WAIT, seen);
            seen = mTurn.load(std::memory_order_acquire);
        }
        return seen;
    }
    std::atomic<uint32_t> mTurn{kPong};
};

void BM_BareFutexRoundTrip(benchmark::State& state) {
    BareFutexSignals signals;
    roundTrips(state, signals);
}
BENCHMARK(BM_BareFutexRoundTrip)->UseRealTime();

using ByteQueue = AidlMessageQueue<uint8_t, SynchronizedReadWrite>;

// The event flag on a queue's word, as an effect and its client use it: each side has its own
// mapping of the word and its own EventFlag.
class EventFlagSignals {
  public:
    EventFlagSignals() {
        EventFlag::createEventFlag(mClient.getEventFlagWord(), &mCaller);
        EventFlag::createEventFlag(mOwner.getEventFlagWord(), &mResponder);
    }
    ~EventFlagSignals() {
        EventFlag::deleteEventFlag(&mCaller);
        EventFlag::deleteEventFlag(&mResponder);
    }
    bool valid() const { return mCaller != nullptr && mResponder != nullptr; }
    void request() { mCaller->wake(kRequest); }
    bool waitRequest() {
        uint32_t efState = 0;
        return mResponder->wait(kRequest | kQuit, &efState, 0, true) == android::OK &&
               (efState & kQuit) == 0;
    }
    void answer() { mResponder->wake(kAnswer); }
    bool waitAnswer() {
        uint32_t efState = 0;
        return mCaller->wait(kAnswer, &efState, 0, true) == android::OK;
    }
    void quit() { mCaller->wake(kQuit); }

  private:
    static constexpr uint32_t kRequest = 0x1;
    static constexpr uint32_t kAnswer = 0x2;
    static constexpr uint32_t kQuit = 0x4;
    ByteQueue mOwner{1, true};
    ByteQueue mClient{mOwner.dupeDesc()};
    EventFlag* mCaller = nullptr;
    EventFlag* mResponder = nullptr;
};

void BM_EventFlagRoundTrip(benchmark::State& state) {
    EventFlagSignals signals;
    if (!signals.valid()) {
        state.SkipWithError("no event flag");
        return;
    }
    roundTrips(state, signals);
}
BENCHMARK(BM_EventFlagRoundTrip)->UseRealTime();

#ifdef FMQ_BENCH_HAS_PEERS
// Peer: two of moodycamel's spinning semaphores, one per direction.
class SemaphoreSignals {
  public:
    void request() { mRequests.signal(); }
    bool waitRequest() { return mRequests.wait() && !mQuit.load(std::memory_order_acquire); }
    void answer() { mAnswers.signal(); }
    bool waitAnswer() { return mAnswers.wait(); }
    void quit() {
        mQuit.store(true, std::memory_order_release);
        mRequests.signal();
    }

  private:
    moodycamel::spsc_sema::LightweightSemaphore mRequests;
    moodycamel::spsc_sema::LightweightSemaphore mAnswers;
    std::atomic<bool> mQuit{false};
};

void BM_PeerSemaphoreRoundTrip(benchmark::State& state) {
    SemaphoreSignals signals;
    roundTrips(state, signals);
}
BENCHMARK(BM_PeerSemaphoreRoundTrip)->UseRealTime();
#endif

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

// ---- Blocking streams: a producer thread puts consecutive numbers one at a time into a ring of
// kStreamCapacity, waiting while it is full; the benchmark thread takes them one at a time,
// waiting while it is empty, and checks the order. Each Stream type offers put(value) and
// take(value) (both block), and drain(value) (takes one if it comes within a millisecond).

constexpr size_t kStreamCapacity = 256;
constexpr int64_t kDrainNanos = 1'000'000;

template <typename Stream>
void streamItems(benchmark::State& state, Stream& stream) {
    std::atomic<bool> stop{false};
    std::atomic<bool> producerDone{false};
    std::thread producer([&] {
        for (uint64_t value = 0; !stop.load(std::memory_order_relaxed); ++value) {
            if (!stream.put(value)) break;
        }
        producerDone.store(true, std::memory_order_release);
    });
    uint64_t expected = 0;
    for (auto _ : state) {
        uint64_t value = 0;
        if (!stream.take(value) || value != expected) {
            state.SkipWithError("stream lost or reordered an item");
            break;
        }
        ++expected;
    }
    // The producer may be waiting for room: keep taking until it has seen the stop.
    stop.store(true, std::memory_order_relaxed);
    while (!producerDone.load(std::memory_order_acquire)) {
        uint64_t value = 0;
        stream.drain(value);
    }
    producer.join();
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));  // items
}

class QueueStream {
  public:
    bool valid() const { return mQueue.isValid() && mQueue.getEventFlagWord() != nullptr; }
    bool put(uint64_t value) { return mQueue.writeBlocking(&value, 1); }
    bool take(uint64_t& value) { return mQueue.readBlocking(&value, 1); }
    bool drain(uint64_t& value) { return mQueue.readBlocking(&value, 1, kDrainNanos); }

  private:
    AidlMessageQueue<uint64_t, SynchronizedReadWrite> mQueue{kStreamCapacity, true};
};

void BM_QueueBlockingStream(benchmark::State& state) {
    QueueStream stream;
    if (!stream.valid()) {
        state.SkipWithError("no queue");
        return;
    }
    streamItems(state, stream);
}
BENCHMARK(BM_QueueBlockingStream)->UseRealTime();

#ifdef FMQ_BENCH_HAS_PEERS
// Peer: moodycamel's blocking circular buffer, two spinning semaphores around a ring.
class PeerStream {
  public:
    bool put(uint64_t value) {
        mBuffer.wait_enqueue(value);
        return true;
    }
    bool take(uint64_t& value) {
        mBuffer.wait_dequeue(value);
        return true;
    }
    bool drain(uint64_t& value) { return mBuffer.wait_dequeue_timed(value, kDrainNanos / 1000); }

  private:
    moodycamel::BlockingReaderWriterCircularBuffer<uint64_t> mBuffer{kStreamCapacity};
};

void BM_PeerBlockingStream(benchmark::State& state) {
    PeerStream stream;
    streamItems(state, stream);
}
BENCHMARK(BM_PeerBlockingStream)->UseRealTime();
#endif

}  // namespace
