// Queues as an effect and its client use them: descriptors, a client on the same ring, the
// blocking calls and their notification bits, and no allocation on the transfer paths.

#include <aidl/android/hardware/audio/effect/IEffect.h>
#include <fmq/AidlMessageQueue.h>
#include <gtest/gtest.h>
#include <platform/testing/AllocationCounter.h>
#include <platform/testing/ThreadedTest.h>
#include <sys/mman.h>
#include <sys/shm.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <new>
#include <thread>
#include <vector>

namespace {

using aidl::android::hardware::audio::effect::IEffect;
using aidl::android::hardware::common::fmq::GrantorDescriptor;
using aidl::android::hardware::common::fmq::MQDescriptor;
using aidl::android::hardware::common::fmq::SynchronizedReadWrite;
using android::AidlMessageQueue;
using android::kFmqNotEmpty;
using android::kFmqNotFull;
using android::hardware::EventFlag;

using FloatQueue = AidlMessageQueue<float, SynchronizedReadWrite>;
using WordQueue = AidlMessageQueue<uint32_t, SynchronizedReadWrite>;
using Desc = MQDescriptor<uint32_t, SynchronizedReadWrite>;

constexpr int64_t kShortTimeoutNanos = 2'000'000;          // 2 ms: for waits that must expire
constexpr int64_t kGenerousTimeoutNanos = 10'000'000'000;  // 10 s: a wait that must not expire

TEST(QueueTest, ZeroElementsGiveAnInvalidQueueThatRefusesEverything) {
    for (bool withFlag : {false, true}) {
        WordQueue queue(0, withFlag);
        uint32_t value = 1;
        EXPECT_FALSE(queue.isValid());
        EXPECT_EQ(queue.availableToRead(), 0u);
        EXPECT_EQ(queue.availableToWrite(), 0u);
        EXPECT_EQ(queue.getQuantumCount(), 0u);
        EXPECT_FALSE(queue.write(&value));
        EXPECT_FALSE(queue.read(&value));
        EXPECT_FALSE(queue.writeBlocking(&value, 1, kShortTimeoutNanos));
        EXPECT_FALSE(queue.readBlocking(&value, 1, kShortTimeoutNanos));
        EXPECT_EQ(queue.getEventFlagWord(), nullptr);
        const Desc desc = queue.dupeDesc();
        EXPECT_TRUE(desc.grantors.empty());
        EXPECT_FALSE(WordQueue(desc).isValid());
    }
}

TEST(QueueTest, ImpossibleSizesGiveAnInvalidQueue) {
    EXPECT_FALSE((AidlMessageQueue<uint64_t, SynchronizedReadWrite>(SIZE_MAX / 4).isValid()));
    EXPECT_FALSE(FloatQueue(size_t{1} << 31).isValid());  // beyond what a descriptor describes
}

TEST(QueueTest, ClientFromDescriptorSharesTheRingBothWays) {
    WordQueue owner(8, /*configureEventFlagWord=*/true);
    ASSERT_TRUE(owner.isValid());
    WordQueue client(owner.dupeDesc());
    ASSERT_TRUE(client.isValid());
    EXPECT_EQ(client.getQuantumCount(), 8u);

    const uint32_t sent[6] = {1, 2, 3, 4, 5, 6};
    ASSERT_TRUE(owner.write(sent, 6));
    EXPECT_EQ(client.availableToRead(), 6u);
    uint32_t received[6] = {};
    ASSERT_TRUE(client.read(received, 6));
    EXPECT_EQ(std::vector<uint32_t>(received, received + 6), std::vector<uint32_t>(sent, sent + 6));

    // The other direction, across the end of the ring.
    ASSERT_TRUE(client.write(sent, 5));
    ASSERT_TRUE(owner.read(received, 5));
    EXPECT_EQ(std::vector<uint32_t>(received, received + 5), std::vector<uint32_t>(sent, sent + 5));
    EXPECT_EQ(owner.availableToRead(), 0u);

    // Its own mapping, but the same event-flag word.
    ASSERT_NE(client.getEventFlagWord(), nullptr);
    EXPECT_NE(client.getEventFlagWord(), owner.getEventFlagWord());
    owner.getEventFlagWord()->store(0x40);
    EXPECT_EQ(client.getEventFlagWord()->load(), 0x40u);
}

TEST(QueueTest, ClientOutlivesTheOwnerAndTheDescriptor) {
    auto owner = std::make_unique<WordQueue>(4);
    Desc desc = owner->dupeDesc();
    WordQueue client(desc);
    desc = Desc{};
    const uint32_t value = 99;
    ASSERT_TRUE(owner->write(&value));
    owner.reset();
    uint32_t received = 0;
    ASSERT_TRUE(client.read(&received));
    EXPECT_EQ(received, 99u);
}

// A System V segment that lands where a client's ring smaller than a page was mapped is fresh
// memory: a thread with no ordering to the ring's users may use it at once. ThreadSanitizer does
// not see shmat, so it judges the segment by what it last recorded for that page; the ring must
// leave no record of itself there once unmapped (the sanitizer build ends on any report).
TEST(QueueTest, SegmentAttachedWhereAGoneClientRingWasIsFresh) {
    const auto page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    // Where the ring was (MAP_FAILED when there was none), handed over relaxed so that the
    // sanitizer orders nothing of the ring before the segment's use.
    std::atomic<void*> freed{nullptr};
    bool landed = false;  // both read after the join
    uint32_t seen = 0;
    // Started before the ring exists, so nothing of the ring happens before its accesses.
    std::thread user([&] {
        void* where = nullptr;
        if (!platform::test::eventually(
                [&] { return (where = freed.load(std::memory_order_relaxed)) != nullptr; }) ||
            where == MAP_FAILED) {
            return;
        }
        const int id = shmget(IPC_PRIVATE, page, IPC_CREAT | 0600);
        if (id < 0) return;
        void* segment = shmat(id, where, 0);
        shmctl(id, IPC_RMID, nullptr);
        if (segment == reinterpret_cast<void*>(-1)) return;
        auto* word = static_cast<volatile uint32_t*>(segment);
        word[0] = 7;
        seen = word[0];
        landed = true;
        shmdt(segment);
    });
    void* clientBase = MAP_FAILED;
    {
        WordQueue owner(16, /*configureEventFlagWord=*/true);  // 256 bytes in all
        WordQueue client(owner.dupeDesc());
        EXPECT_TRUE(client.isValid());
        uint32_t values[3] = {1, 2, 3};
        if (client.write(values, 3) && client.read(values, 3)) {
            clientBase = reinterpret_cast<uint8_t*>(client.getEventFlagWord()) -
                         offsetof(android::fmq::QueueHeader, eventFlagWord);
        }
    }
    freed.store(clientBase, std::memory_order_relaxed);
    user.join();
    ASSERT_NE(clientBase, MAP_FAILED) << "the client could not use the ring";
    if (!landed) GTEST_SKIP() << "no segment could be attached where the ring was";
    EXPECT_EQ(seen, 7u);
}

TEST(QueueTest, ResetPointersDecidesWhetherTheClientSeesWaitingData) {
    WordQueue owner(4);
    const uint32_t values[2] = {7, 8};
    ASSERT_TRUE(owner.write(values, 2));
    WordQueue keeping(owner.dupeDesc(), /*resetPointers=*/false);
    EXPECT_EQ(keeping.availableToRead(), 2u);
    WordQueue resetting(owner.dupeDesc(), /*resetPointers=*/true);
    EXPECT_EQ(resetting.availableToRead(), 0u);
    EXPECT_EQ(owner.availableToRead(), 0u);
}

TEST(QueueTest, DescriptorsOfOneRingCompareEqualWhateverTheirNumbers) {
    WordQueue owner(4, true);
    WordQueue other(4, true);
    const Desc first = owner.dupeDesc();
    const Desc second = owner.dupeDesc();
    ASSERT_EQ(first.handle.fds.size(), 1u);
    ASSERT_EQ(second.handle.fds.size(), 1u);
    EXPECT_NE(first.handle.fds[0].get(), second.handle.fds[0].get());
    EXPECT_EQ(first, second);
    WordQueue client(first);
    EXPECT_EQ(client.dupeDesc(), first);
    EXPECT_NE(other.dupeDesc(), first);
    EXPECT_EQ(first.quantum, static_cast<int32_t>(sizeof(uint32_t)));
    EXPECT_EQ(first.grantors.size(), 4u);
    EXPECT_EQ(WordQueue(4).dupeDesc().grantors.size(), 3u) << "no event-flag word part";
}

// A descriptor a peer got wrong must give an invalid client, never a crash.
struct BadDescriptorCase {
    const char* name;
    std::function<void(Desc&)> spoil;
};

class BadDescriptorTest : public testing::TestWithParam<BadDescriptorCase> {};

TEST_P(BadDescriptorTest, ClientIsInvalid) {
    WordQueue owner(16, true);
    Desc desc = owner.dupeDesc();
    // The spoilers reach into every part and the one descriptor.
    ASSERT_EQ(desc.grantors.size(), 4u);
    ASSERT_EQ(desc.handle.fds.size(), 1u);
    GetParam().spoil(desc);
    WordQueue client(desc);
    EXPECT_FALSE(client.isValid());
    uint32_t value = 0;
    EXPECT_FALSE(client.read(&value));
    EXPECT_FALSE(client.write(&value));
}

int unsealedMemfd() {
    const int fd = memfd_create("plain", MFD_CLOEXEC);
    if (fd >= 0 && ftruncate(fd, 4096) != 0) return -1;
    return fd;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadDescriptorTest,
    testing::Values(
        BadDescriptorCase{"WrongQuantum", [](Desc& d) { d.quantum = 2; }},
        BadDescriptorCase{"NoParts", [](Desc& d) { d.grantors.clear(); }},
        BadDescriptorCase{"TooManyParts", [](Desc& d) { d.grantors.push_back(d.grantors[0]); }},
        BadDescriptorCase{"NoDescriptor", [](Desc& d) { d.handle.fds.clear(); }},
        BadDescriptorCase{"PartInAnotherDescriptor", [](Desc& d) { d.grantors[2].fdIndex = 1; }},
        BadDescriptorCase{"ClosedDescriptor", [](Desc& d) { d.handle.fds[0].reset(); }},
        BadDescriptorCase{"DataBeyondFile", [](Desc& d) { d.grantors[2].extent += 4; }},
        BadDescriptorCase{"DataOffsetNegative", [](Desc& d) { d.grantors[2].offset = -4; }},
        BadDescriptorCase{"DataHugeExtent", [](Desc& d) { d.grantors[2].extent = INT64_MAX; }},
        BadDescriptorCase{"DataNotWholeQuanta", [](Desc& d) { d.grantors[2].extent -= 2; }},
        BadDescriptorCase{"DataEmpty", [](Desc& d) { d.grantors[2].extent = 0; }},
        BadDescriptorCase{"CounterMisaligned", [](Desc& d) { d.grantors[0].offset += 4; }},
        BadDescriptorCase{"CounterWrongSize", [](Desc& d) { d.grantors[1].extent = 4; }},
        BadDescriptorCase{"FlagWordWrongSize", [](Desc& d) { d.grantors[3].extent = 4; }},
        BadDescriptorCase{"FileThatCanShrink",
                          [](Desc& d) { d.handle.fds[0].reset(unsealedMemfd()); }}),
    [](const testing::TestParamInfo<BadDescriptorCase>& info) {
        return std::string(info.param.name);
    });

TEST(QueueTest, StatusRecordsCrossTheRing) {
    using StatusQueue = AidlMessageQueue<IEffect::Status, SynchronizedReadWrite>;
    StatusQueue owner(1, true);
    StatusQueue client(owner.dupeDesc());
    IEffect::Status sent;
    sent.status = -22;
    sent.fmqConsumed = 480;
    sent.fmqProduced = 240;
    ASSERT_TRUE(owner.writeBlocking(&sent, 1, kShortTimeoutNanos));
    IEffect::Status received;
    ASSERT_TRUE(client.readBlocking(&received, 1, kShortTimeoutNanos));
    EXPECT_EQ(received, sent);
}

TEST(QueueTest, BlockingCallsTimeOutWithoutMovingData) {
    WordQueue queue(2, true);
    uint32_t values[2] = {1, 2};
    EXPECT_FALSE(queue.readBlocking(values, 1, kShortTimeoutNanos));
    ASSERT_TRUE(queue.write(values, 2));
    EXPECT_FALSE(queue.writeBlocking(values, 1, kShortTimeoutNanos));
    EXPECT_EQ(queue.availableToRead(), 2u);
    // More than the ring holds can never succeed: refused at once, not after the time-out.
    EXPECT_FALSE(queue.readBlocking(values, 3, 0));
    EXPECT_FALSE(queue.writeBlocking(values, 3, 0));
}

TEST(QueueTest, BlockingCallsNeedAnEventFlag) {
    WordQueue queue(2);  // no event-flag word
    uint32_t value = 1;
    EXPECT_FALSE(queue.writeBlocking(&value, 1, kShortTimeoutNanos));
    EXPECT_EQ(queue.availableToRead(), 0u);
    // ... unless the caller brings one.
    std::atomic<uint32_t> word{0};
    EventFlag* flag = nullptr;
    ASSERT_EQ(EventFlag::createEventFlag(&word, &flag), android::OK);
    EXPECT_TRUE(queue.writeBlocking(&value, 1, 0x10, 0x20, kShortTimeoutNanos, flag));
    EXPECT_EQ(word.load(), 0x20u);
    EXPECT_TRUE(queue.readBlocking(&value, 1, 0x10, 0x20, kShortTimeoutNanos, flag));
    EXPECT_EQ(word.load(), 0x30u) << "the read found data without waiting, so took no bit";
    EventFlag::deleteEventFlag(&flag);
}

TEST(QueueTest, ShortFormsUseTheDefaultNotificationBits) {
    WordQueue queue(2, true);
    std::atomic<uint32_t>* word = queue.getEventFlagWord();
    ASSERT_NE(word, nullptr);
    uint32_t value = 5;
    ASSERT_TRUE(queue.writeBlocking(&value, 1));
    EXPECT_EQ(word->load(), kFmqNotEmpty);
    word->store(0);
    ASSERT_TRUE(queue.readBlocking(&value, 1));
    EXPECT_EQ(word->load(), kFmqNotFull);
    EXPECT_EQ(kFmqNotFull, 0x1u);
    EXPECT_EQ(kFmqNotEmpty, 0x2u);
}

TEST(QueueTest, WriterBlockedOnAFullRingIsWokenByTheReader) {
    WordQueue owner(1, true);
    WordQueue client(owner.dupeDesc());
    const uint32_t first = 1;
    const uint32_t second = 2;
    ASSERT_TRUE(owner.write(&first));
    std::thread writer(
        [&] { EXPECT_TRUE(owner.writeBlocking(&second, 1, kGenerousTimeoutNanos)); });
    uint32_t received = 0;
    ASSERT_TRUE(client.readBlocking(&received, 1, kGenerousTimeoutNanos));
    EXPECT_EQ(received, first);
    ASSERT_TRUE(client.readBlocking(&received, 1, kGenerousTimeoutNanos));
    EXPECT_EQ(received, second);
    writer.join();
}

// A producer and a consumer on two mappings of one ring, both blocking, with blocks of varying
// size on both sides through a ring smaller than several blocks together (a write and a read
// together never exceed the ring by more than one element, else both could wait for each other
// by design): everything sent
// arrives once and in order, and nobody sleeps through a wake (a lost wake-up would show as a
// failed 10 s wait).
TEST(QueueStressTest, BlockingTransfersBetweenOwnerAndClientLoseNothing) {
    constexpr size_t kCapacity = 64;
    constexpr uint32_t kBlocks = 20000;
    WordQueue owner(kCapacity, true);
    WordQueue client(owner.dupeDesc());
    ASSERT_TRUE(client.isValid());

    auto writeSize = [](uint32_t i) { return size_t{1} + (i * 7919u) % (kCapacity / 2 + 1); };
    size_t total = 0;
    for (uint32_t i = 0; i < kBlocks; ++i) total += writeSize(i);

    uint64_t sentSum = 0;
    bool writesOk = true;
    std::thread producer([&] {
        std::vector<uint32_t> block(kCapacity);
        uint32_t next = 1;
        for (uint32_t i = 0; i < kBlocks && writesOk; ++i) {
            const size_t count = writeSize(i);
            for (size_t k = 0; k < count; ++k) {
                block[k] = next++;
                sentSum += block[k];
            }
            writesOk = owner.writeBlocking(block.data(), count, kGenerousTimeoutNanos);
        }
    });

    uint64_t receivedSum = 0;
    uint32_t expectedNext = 1;
    bool inOrder = true;
    bool readsOk = true;
    std::vector<uint32_t> block(kCapacity);
    for (size_t remaining = total; remaining > 0 && readsOk;) {
        const size_t count =
            std::min<size_t>(remaining, 1 + (expectedNext * 31u) % (kCapacity / 2));
        readsOk = client.readBlocking(block.data(), count, kGenerousTimeoutNanos);
        for (size_t k = 0; readsOk && k < count; ++k) {
            inOrder = inOrder && block[k] == expectedNext;
            ++expectedNext;
            receivedSum += block[k];
        }
        remaining -= readsOk ? count : 0;
    }
    producer.join();
    EXPECT_TRUE(writesOk);
    EXPECT_TRUE(readsOk);
    EXPECT_TRUE(inOrder);
    EXPECT_EQ(receivedSum, sentSum);
    EXPECT_EQ(client.availableToRead(), 0u);
    const auto* sleepers = owner.getEventFlagWord() + 1;  // beside the word in the header
    EXPECT_EQ(sleepers->load(), 0u) << "a sleeper never left the count";
}

TEST(QueueTest, TransfersAllocateNothing) {
    FloatQueue queue(1920, true);
    FloatQueue client(queue.dupeDesc());
    std::vector<float> block(960, 0.5f);
    const size_t before = platform::test::allocationCount();
    for (int pass = 0; pass < 1000; ++pass) {
        ASSERT_TRUE(queue.write(block.data(), block.size()));
        ASSERT_TRUE(queue.writeBlocking(block.data(), block.size(), kShortTimeoutNanos));
        ASSERT_TRUE(client.read(block.data(), block.size()));
        ASSERT_TRUE(client.readBlocking(block.data(), block.size(), kShortTimeoutNanos));
        ASSERT_EQ(client.availableToRead(), 0u);
    }
    EXPECT_EQ(platform::test::allocationCount(), before);
}

}  // namespace
