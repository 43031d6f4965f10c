/*
 * Exercises the reference-counted pointers, the process-wide Singleton, the status codes and
 * KeyedVector. Tracked reports its onFirstRef, onLastStrongRef and destructor calls into an Events
 * struct owned by the test, so counts can still be checked after the object is gone. The threaded
 * tests rely on those counters being atomic, since promotion, copying and release run on several
 * threads at once. Registry counts its own constructions in a static, so the singleton test can
 * show that racing first uses build one instance.
 */
#include <gtest/gtest.h>
#include <utils/Errors.h>
#include <utils/KeyedVector.h>
#include <utils/RefBase.h>
#include <utils/Singleton.h>
#include <utils/StrongPointer.h>
#include <utils/Trace.h>
#include <utils/threads.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace {

using android::RefBase;
using android::sp;
using android::wp;

// Records its lifetime events in counters owned by the test.
struct Events {
    // Atomic because the racing tests bump these counters from the promoter and copier threads as
    // well as the main thread.
    std::atomic<int> firstRefs{0};
    std::atomic<int> lastStrongRefs{0};
    std::atomic<int> destroyed{0};
};

class Tracked : public RefBase {
  public:
    Tracked(Events& events, int value) : mEvents(events), mValue(value) {}
    ~Tracked() override { ++mEvents.destroyed; }
    int value() const { return mValue; }

  protected:
    void onFirstRef() override { ++mEvents.firstRefs; }
    void onLastStrongRef(const void*) override { ++mEvents.lastStrongRefs; }

  private:
    // Held by reference, so the Events must outlive every Tracked that writes to it, including the
    // destructor's write.
    Events& mEvents;
    const int mValue;
};

class Derived : public Tracked {
  public:
    using Tracked::Tracked;
};

TEST(RefBaseTest, StrongReferencesOwnTheObject) {
    Events events;
    {
        sp<Tracked> a = sp<Tracked>::make(events, 7);
        EXPECT_EQ(events.firstRefs, 1);
        EXPECT_EQ(a->getStrongCount(), 1);
        // The copy raises the count to 2, and moving it on into c leaves b null without changing
        // the count, so two owners remain.
        sp<Tracked> b = a;
        sp<Tracked> c = std::move(b);
        EXPECT_EQ(b, nullptr);
        EXPECT_EQ(a->getStrongCount(), 2);
        // Drops back to a single owner, so the self-assignment below is made by the last strong
        // reference.
        c.clear();
        sp<Tracked>& alias = a;
        a = alias;  // self-assignment keeps the object
        EXPECT_EQ(a->value(), 7);
        EXPECT_EQ(events.destroyed, 0);
    }
    // Copies never refire onFirstRef, and the last strong release fires exactly once before the
    // destructor.
    EXPECT_EQ(events.firstRefs, 1);
    EXPECT_EQ(events.lastStrongRefs, 1);
    EXPECT_EQ(events.destroyed, 1);

    // Conversion to a base pointer shares the same count.
    sp<Derived> derived = sp<Derived>::make(events, 1);
    sp<RefBase> base = derived;
    derived.clear();
    // base still owns the object, so clearing derived destroys nothing; the counter is cumulative,
    // so 1 is the first block's object.
    EXPECT_EQ(events.destroyed, 1);
    base = nullptr;
    EXPECT_EQ(events.destroyed, 2);
}

TEST(RefBaseTest, WeakReferencePromotesOnlyWhileTheObjectLives) {
    Events events;
    wp<Tracked> weak;
    wp<Tracked> copy;
    {
        sp<Tracked> strong = sp<Tracked>::make(events, 3);
        weak = strong;
        copy = weak;
        sp<Tracked> promoted = weak.promote();
        ASSERT_NE(promoted, nullptr);
        EXPECT_EQ(promoted->value(), 3);
        EXPECT_EQ(strong->getStrongCount(), 2);
        // A wp compares equal to the raw pointer it was made from.
        EXPECT_EQ(weak, strong.get());
    }
    EXPECT_EQ(events.destroyed, 1) << "a weak reference does not keep the object";
    EXPECT_EQ(weak.promote(), nullptr);
    EXPECT_EQ(copy.promote(), nullptr);
    // A default-made wp holds nothing and promotes to null.
    EXPECT_EQ(wp<Tracked>().promote(), nullptr);
}

TEST(RefBaseTest, PromoteRacingTheLastReleaseNeverResurrects) {
    constexpr int kRounds = 2000;
    Events events;
    std::atomic<int> promotedAlive{0};
    for (int i = 0; i < kRounds; ++i) {
        sp<Tracked> strong = sp<Tracked>::make(events, i);
        wp<Tracked> weak = strong;
        // weak is captured by reference; the thread is joined before weak leaves the loop body.
        std::thread promoter([&weak, &promotedAlive, i] {
            if (sp<Tracked> p = weak.promote()) {
                // A promoted pointer is a full owner: the object is intact while it is held.
                if (p->value() == i) ++promotedAlive;
            }
        });
        // Races the promotion: promote either wins and p becomes the last owner, or fails. Either
        // way each round ends with one destruction.
        strong.clear();
        promoter.join();
    }
    EXPECT_EQ(events.destroyed, kRounds);
    EXPECT_EQ(events.lastStrongRefs, kRounds);
    // Only an upper bound, because how many promotions win depends on timing.
    EXPECT_LE(promotedAlive, kRounds);
}

TEST(RefBaseTest, ConcurrentCopiesKeepTheCountExact) {
    Events events;
    sp<Tracked> shared = sp<Tracked>::make(events, 1);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        // Each thread holds its own copy of shared, so the object lives until the threads finish.
        threads.emplace_back([shared] {
            for (int i = 0; i < 10000; ++i) {
                sp<Tracked> copy = shared;
                wp<Tracked> weak = copy;
                sp<Tracked> again = weak.promote();
                // A failure here only returns from the lambda, not from the test.
                ASSERT_NE(again, nullptr);
            }
        });
    }
    for (auto& thread : threads) thread.join();
    // The captured copies are released when each thread finishes, so after the joins only shared
    // remains.
    EXPECT_EQ(shared->getStrongCount(), 1);
    EXPECT_EQ(events.destroyed, 0);
    shared.clear();
    EXPECT_EQ(events.destroyed, 1);
}

// The private constructor is reachable only through the friend Singleton, so getInstance is the
// only way to make one.
class Registry {
  public:
    int add() { return ++mCount; }

  private:
    friend class android::Singleton<Registry>;
    Registry() { ++sConstructed; }
    std::atomic<int> mCount{0};

  public:
    inline static std::atomic<int> sConstructed{0};
};

}  // namespace

// Defines the static storage that Singleton<Registry> needs for its single instance.
ANDROID_SINGLETON_STATIC_INSTANCE(Registry)

namespace {

TEST(SingletonTest, OneInstanceCreatedOnFirstUseFromAnyThread) {
    // The instance lives as long as the process: a repeated run (--gtest_repeat) finds it made
    // and counted on from where the last run left it.
    static int sRuns = 0;
    // First run: no instance exists yet, so before is 0, and 800 thread adds plus one more give
    // 801. Second run: add returns 802, and 800 more plus one give 1603, which is 802 + 801.
    const int before = sRuns++ == 0 ? 0 : android::Singleton<Registry>::getInstance().add();
    EXPECT_EQ(android::Singleton<Registry>::hasInstance(), before != 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([] {
            for (int i = 0; i < 100; ++i) android::Singleton<Registry>::getInstance().add();
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_TRUE(android::Singleton<Registry>::hasInstance());
    // Eight threads racing on first use still built only one Registry.
    EXPECT_EQ(Registry::sConstructed, 1);
    EXPECT_EQ(android::Singleton<Registry>::getInstance().add(), before + 801);
}

TEST(ErrorsTest, CodesAndNames) {
    struct Row {
        android::status_t status;
        int expected;
        const char* name;
    };
    // The last row is a code with no name; statusToString then gives the number in the form
    // "status <n>".
    const Row rows[] = {
        {android::OK, 0, "OK"},
        {android::NO_MEMORY, -ENOMEM, "NO_MEMORY"},
        {android::BAD_VALUE, -EINVAL, "BAD_VALUE"},
        {android::INVALID_OPERATION, -ENOSYS, "INVALID_OPERATION"},
        {android::NAME_NOT_FOUND, -ENOENT, "NAME_NOT_FOUND"},
        {android::NO_INIT, -ENODEV, "NO_INIT"},
        {android::DEAD_OBJECT, -EPIPE, "DEAD_OBJECT"},
        {android::TIMED_OUT, -ETIMEDOUT, "TIMED_OUT"},
        {android::UNKNOWN_ERROR, INT32_MIN, "UNKNOWN_ERROR"},
        {-12345, -12345, "status -12345"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(row.status, row.expected);
        EXPECT_EQ(android::statusToString(row.status), row.name);
    }
    EXPECT_EQ(ANDROID_PRIORITY_URGENT_AUDIO, -19);
    EXPECT_EQ(ANDROID_PRIORITY_AUDIO, -16);
    ATRACE_CALL();
    ATRACE_NAME("trace markers compile to nothing");
}

// Items stay sorted by key whatever the order of insertion, an existing key is replaced in place,
// and removal keeps the rest in order.
TEST(KeyedVectorTest, SortedByKeyWithReplaceAndRemove) {
    android::KeyedVector<uint32_t, int> v;
    // Each value is the key's low byte plus one: 0x80 gives 0x81, and 0x4000 gives 1.
    for (uint32_t key : {0x4000u, 0x2u, 0x40000000u, 0x0u, 0x80u}) {
        v.add(key, static_cast<int>(key & 0xFF) + 1);
    }
    const uint32_t sorted[] = {0x0u, 0x2u, 0x80u, 0x4000u, 0x40000000u};
    ASSERT_EQ(v.size(), std::size(sorted));
    for (size_t i = 0; i < v.size(); ++i) EXPECT_EQ(v.keyAt(i), sorted[i]) << i;

    // add on an existing key returns that key's index, 2 in 0, 2, 0x80, 0x4000, 0x40000000.
    EXPECT_EQ(v.add(0x80u, 99), 2);  // replaced, same index, no new item
    EXPECT_EQ(v.size(), 5u);
    EXPECT_EQ(v.valueFor(0x80u), 99);
    // 0x8 sorts between 0x2 and 0x80, taking index 2 and pushing 0x80 to index 3.
    EXPECT_EQ(v.replaceValueFor(0x8u, 7), 2);  // a new key lands in order
    EXPECT_EQ(v.keyAt(3), 0x80u);
    v.editValueFor(0x8u) += 1;
    EXPECT_EQ(v.valueAt(2), 8);

    // Returns the removed item's index; 0x2 sat at index 1 of 0, 2, 8, 0x80, ….
    EXPECT_EQ(v.removeItem(0x2u), 1);
    EXPECT_EQ(v.removeItem(0x2u), android::NAME_NOT_FOUND);
    EXPECT_EQ(v.indexOfKey(0x2u), android::NAME_NOT_FOUND);
    // Returns the first removed index; this leaves 0, 0x4000, 0x40000000.
    EXPECT_EQ(v.removeItemsAt(1, 2), 1);  // 0x8 and 0x80
    ASSERT_EQ(v.size(), 3u);
    EXPECT_EQ(v.keyAt(1), 0x4000u);
    // Index 2 plus count 2 exceeds size 3.
    EXPECT_EQ(v.removeItemsAt(2, 2), android::BAD_INDEX);  // past the end: nothing removed
    EXPECT_EQ(v.removeItemsAt(4), android::BAD_INDEX);
    EXPECT_EQ(v.size(), 3u);
    v.clear();
    EXPECT_TRUE(v.isEmpty());
}

TEST(KeyedVectorTest, MissingKeyGivesTheDefault) {
    android::KeyedVector<int, std::shared_ptr<int>> plain;
    plain.add(1, std::make_shared<int>(5));
    // A missing key yields a value-initialized shared_ptr, which is null.
    EXPECT_EQ(plain.valueFor(2), nullptr);
    ASSERT_NE(plain.valueFor(1), nullptr);
    EXPECT_EQ(*plain.valueFor(1), 5);

    android::DefaultKeyedVector<int, int> withDefault(-1);
    withDefault.add(0x10728, 1);
    EXPECT_EQ(withDefault.valueFor(0x10728), 1);
    EXPECT_EQ(withDefault.valueFor(42), -1);
    // Copies keep the default and the items.
    android::DefaultKeyedVector<int, int> copy = withDefault;
    EXPECT_EQ(copy.valueFor(42), -1);
    EXPECT_EQ(copy.size(), 1u);
}

TEST(KeyedVectorDeathTest, IndexOutOfRangeOrEditOfMissingKeyEndsTheProcess) {
    android::KeyedVector<int, int> v;
    v.add(1, 1);
    // EXPECT_DEATH matches the given text against what the dying child process writes to stderr.
    EXPECT_DEATH(v.keyAt(1), "out of range");
    EXPECT_DEATH(v.editValueFor(2), "not present");
}

}  // namespace
