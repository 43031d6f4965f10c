/*
 * Exercises the QvsHal client API against the process-wide qvshal_control, which sets the
 * service's answers, records each call with its name, integer arguments, bytes and object, and
 * drives updates and service death. Each test resets the control both before and after it runs, so
 * answers, registrations and the call record never carry over. Client stores each update's bytes
 * and the thread that delivered it under a mutex, then runs an optional hook. Tests use that hook
 * to unregister clients from inside a delivery or to count updates. Recipient counts death notices
 * atomically.
 */
#include <gtest/gtest.h>
#include <korparamstorage/KorParamStorageControl.h>
#include <qvshal/QvsHal.h>
#include <qvshal/QvsHalControl.h>

#include <atomic>
#include <cerrno>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using vexal::IQvsHalClient;
using vexal::IQvsHalDeathRecipient;
using vexal::KorParamCache;
using vexal::KorParamCaches;
using vexal::QvsHal;
namespace control = vexal::qvshal_control;

class Client : public IQvsHalClient {
  public:
    void onKorParamUpdate(const std::vector<uint8_t>& bytes) override {
        {
            std::lock_guard guard(mLock);
            mUpdates.push_back(bytes);
            mThreads.push_back(std::this_thread::get_id());
        }
        // The hook runs after the guard's scope has closed, so a hook that reads updates() or
        // threads() can take the non-recursive mLock without deadlocking.
        if (hook) hook();
    }
    std::vector<std::vector<uint8_t>> updates() {
        std::lock_guard guard(mLock);
        // Returns a copy, so the caller can inspect it while a service thread keeps appending.
        return mUpdates;
    }
    std::vector<std::thread::id> threads() {
        std::lock_guard guard(mLock);
        return mThreads;
    }
    // Every test sets this before registering the client, because the delivering thread reads it
    // without a lock.
    std::function<void()> hook;

  private:
    std::mutex mLock;
    std::vector<std::vector<uint8_t>> mUpdates;
    std::vector<std::thread::id> mThreads;
};

class Recipient : public IQvsHalDeathRecipient {
  public:
    void onBinderDied() override { ++deaths; }
    // Atomic so the test thread can read the count while another thread delivers the death.
    std::atomic<int> deaths{0};
};

class QvsHalTest : public ::testing::Test {
  protected:
    // Resetting in both SetUp and TearDown also clears state that a failed test leaves behind.
    void SetUp() override { control::reset(); }
    void TearDown() override { control::reset(); }
};

TEST_F(QvsHalTest, CreateFollowsReachability) {
    EXPECT_NE(QvsHal::create(), nullptr);
    control::setReachable(false);
    EXPECT_EQ(QvsHal::create(), nullptr);
    control::setReachable(true);
    EXPECT_NE(QvsHal::create(), nullptr);
    // The create that returned null while the service was unreachable is recorded too, so the
    // count is 3.
    EXPECT_EQ(control::callsNamed("create").size(), 3u);
}

// Answers set by the control come back; an answer not set leaves the caller's value alone.
TEST_F(QvsHalTest, AnswersAndUntouchedOutValues) {
    auto qvs = QvsHal::create();
    ASSERT_NE(qvs, nullptr);
    control::setTuningList(1, {'a', 'b'});
    control::setTuningListLen(1, 2);
    control::setSelectedTuning(1, {'x'});
    control::setValue(control::valueId("SPKM"), 1);
    control::setProfileName(0, "Music");
    control::setIeqPresetName(2, "Warm");
    // The reply bytes and status -5 come back through getKorParameter's out-parameters while the
    // call itself returns 0. The -32 below is both setKorParameter's return value and its out
    // status.
    control::setKorParameterReply({9, 8, 7}, -5);
    control::setKorParameterStatus(-32);

    std::vector<uint8_t> bytes{0xFF};
    EXPECT_EQ(qvs->getTuningList(1, &bytes), 0);
    EXPECT_EQ(bytes, (std::vector<uint8_t>{'a', 'b'}));
    // An index with no tuning list still returns 0 and empties the vector. The getters below
    // instead return -ENOENT and leave the out value as it was, for example length stays -1.
    EXPECT_EQ(qvs->getTuningList(4, &bytes), 0);
    EXPECT_TRUE(bytes.empty());
    int length = -1;
    EXPECT_EQ(qvs->getTuningListLen(4, &length), -ENOENT);
    EXPECT_EQ(length, -1);
    EXPECT_EQ(qvs->getTuningListLen(1, &length), 0);
    EXPECT_EQ(length, 2);
    int64_t value = -1;
    EXPECT_EQ(qvs->getValue(control::valueId("VTFV"), &value), -ENOENT);
    EXPECT_EQ(value, -1);
    EXPECT_EQ(qvs->getValue(control::valueId("SPKM"), &value), 0);
    EXPECT_EQ(value, 1);
    std::string name = "kept";
    EXPECT_EQ(qvs->getProfileName(1, &name), -ENOENT);
    EXPECT_EQ(name, "kept");
    EXPECT_EQ(qvs->getProfileName(0, &name), 0);
    EXPECT_EQ(name, "Music");
    EXPECT_EQ(qvs->getIeqPresetName(2, &name), 0);
    EXPECT_EQ(name, "Warm");
    std::vector<uint8_t> reply;
    int status = 0;
    EXPECT_EQ(qvs->getKorParameter({1, 2, 3}, &reply, &status), 0);
    EXPECT_EQ(reply, (std::vector<uint8_t>{9, 8, 7}));
    EXPECT_EQ(status, -5);
    EXPECT_EQ(qvs->setKorParameter({4}, &status), -32);
    EXPECT_EQ(status, -32);
    // No control setter is used here: the service keeps the selected tuning for device 3 and
    // returns it on the next get.
    EXPECT_EQ(qvs->setSelectedTuningDevice(3, {'y', 'z'}), 0);
    EXPECT_EQ(qvs->getSelectedTuningDevice(3, &bytes), 0);
    EXPECT_EQ(bytes, (std::vector<uint8_t>{'y', 'z'}));
    EXPECT_EQ(qvs->setDevice(0x80), 0);
    // A null out-pointer gives -EINVAL, and the call is still recorded, which is why the record
    // ends with getValue.
    EXPECT_EQ(qvs->getValue(1, nullptr), -EINVAL);

    // The record keeps order and arguments.
    auto calls = control::calls();
    ASSERT_GE(calls.size(), 3u);
    // Entry 0 is the create that opened this test, because SetUp cleared the record.
    EXPECT_EQ(calls[0].name, "create");
    EXPECT_EQ(calls[1].name, "getTuningList");
    // ints holds the integer arguments in call order; for getTuningList that is just the index 1.
    EXPECT_EQ(calls[1].ints, (std::vector<int64_t>{1}));
    auto kor = control::callsNamed("getKorParameter");
    ASSERT_EQ(kor.size(), 1u);
    EXPECT_EQ(kor[0].bytes, (std::vector<uint8_t>{1, 2, 3}));
    auto device = control::callsNamed("setDevice");
    ASSERT_EQ(device.size(), 1u);
    EXPECT_EQ(device[0].ints, (std::vector<int64_t>{0x80}));
    EXPECT_EQ(calls.back().name, "getValue");
}

TEST_F(QvsHalTest, StoredParamsAreCopiedIntoTheCallersStore) {
    const int32_t dom = vexal::korParamCode("dom");
    auto global = std::make_shared<KorParamCache>();
    const int values[] = {1, 2, 3};
    ASSERT_EQ(global->set(dom, values, 3), 0);
    KorParamCaches stored;
    // The stored set has two keys: 0x40000000 with three dom values, and 0x2 with an empty cache.
    stored.add(0x40000000, global);
    stored.add(0x2, std::make_shared<KorParamCache>());
    // The control hands back tokens {77, 78} and the status -1 from getStoredParams.
    control::setStoredParams(stored, {77, 78}, -1);
    // Clearing the original afterwards leaves the dom values in what the service returns, which
    // shows the control kept a deep copy.
    global->clear();  // the service keeps its own copy

    auto qvs = QvsHal::create();
    KorParamCaches store;
    store.add(0x8, std::make_shared<KorParamCache>());  // replaced, not merged
    std::vector<int32_t> tokens{1};
    bool changed = false;
    // The status -1 set on the control comes back as the return value, and changed is set to true.
    EXPECT_EQ(qvs->getStoredParams(true, 0, &tokens, &store, &changed), -1);
    EXPECT_TRUE(changed);
    EXPECT_EQ(tokens, (std::vector<int32_t>{77, 78}));
    ASSERT_EQ(store.size(), 2u);
    // Keys come back in ascending order (0x2 before 0x40000000) even though they were added in the
    // opposite order. The caller's 0x8 entry is gone.
    EXPECT_EQ(store.keyAt(0), 0x2u);
    EXPECT_EQ(store.keyAt(1), 0x40000000u);
    ASSERT_NE(store.valueAt(1), nullptr);
    ASSERT_NE(store.valueAt(1)->get(dom), nullptr);
    EXPECT_EQ(store.valueAt(1)->get(dom)->values, (std::vector<int32_t>{1, 2, 3}));

    // Clearing this copy does not affect the next fetch, which still finds one parameter under
    // 0x40000000.
    store.valueAt(1)->clear();  // the caller's copy is its own
    KorParamCaches again;
    // The changed pointer may be null.
    EXPECT_EQ(qvs->getStoredParams(false, 0, &tokens, &again, nullptr), -1);
    ASSERT_EQ(again.size(), 2u);
    EXPECT_EQ(again.valueAt(1)->size(), 1u);
    auto calls = control::callsNamed("getStoredParams");
    ASSERT_EQ(calls.size(), 2u);
    // The bool argument is recorded as 1 or 0, followed by the integer argument.
    EXPECT_EQ(calls[0].ints, (std::vector<int64_t>{1, 0}));
    EXPECT_EQ(calls[1].ints, (std::vector<int64_t>{0, 0}));
}

TEST_F(QvsHalTest, UpdatesReachRegisteredClientsOnAServiceThread) {
    auto qvs = QvsHal::create();
    auto first = std::make_shared<Client>();
    auto second = std::make_shared<Client>();
    std::shared_ptr<IQvsHalClient> a = first;
    std::shared_ptr<IQvsHalClient> b = second;
    EXPECT_EQ(qvs->registerClient(a, 7, 100), 0);
    // Registering the same client with the same arguments again returns 0 but adds no entry, so
    // the count stays at 2.
    EXPECT_EQ(qvs->registerClient(a, 7, 100), 0);  // once
    EXPECT_EQ(qvs->registerClient(b, 7, 200), 0);
    EXPECT_EQ(control::clientCount(), 2u);

    auto delivery = control::announceParamUpdate({1, 2});
    EXPECT_TRUE(delivery.completed);
    EXPECT_EQ(delivery.delivered, 2u);
    ASSERT_EQ(first->updates().size(), 1u);
    EXPECT_EQ(first->updates()[0], (std::vector<uint8_t>{1, 2}));
    // Delivery happens on a thread other than the one that announced the update.
    EXPECT_NE(first->threads()[0], std::this_thread::get_id());

    EXPECT_EQ(qvs->unregisterClient(a, 7, 100), 0);
    // A second unregister finds nothing and returns -ENOENT.
    EXPECT_EQ(qvs->unregisterClient(a, 7, 100), -ENOENT);
    EXPECT_EQ(control::announceParamUpdate().delivered, 1u);
    EXPECT_EQ(first->updates().size(), 1u);
    // Only the remaining client gets the second update, so second has two updates and first keeps
    // one.
    EXPECT_EQ(second->updates().size(), 2u);

    auto registrations = control::callsNamed("registerClient");
    // The duplicate registration is recorded too. object holds the raw pointer of the client
    // passed in.
    ASSERT_EQ(registrations.size(), 3u);
    EXPECT_EQ(registrations[2].ints, (std::vector<int64_t>{7, 200}));
    EXPECT_EQ(registrations[2].object, second.get());
}

TEST_F(QvsHalTest, DeathReachesLinkedRecipientsAndTheServiceIsGone) {
    auto qvs = QvsHal::create();
    auto linked = std::make_shared<Recipient>();
    auto unlinked = std::make_shared<Recipient>();
    EXPECT_EQ(qvs->linkDeathRecipient(linked), 0);
    EXPECT_EQ(qvs->linkDeathRecipient(unlinked), 0);
    // Unlinking removes the recipient, so killService reaches only the one still linked.
    EXPECT_EQ(qvs->unlinkDeathRecipient(unlinked), 0);
    EXPECT_EQ(control::deathRecipientCount(), 1u);

    auto delivery = control::killService();
    EXPECT_TRUE(delivery.completed);
    EXPECT_EQ(delivery.delivered, 1u);
    EXPECT_EQ(linked->deaths, 1);
    EXPECT_EQ(unlinked->deaths, 0);
    // Once the service has died, create returns null.
    EXPECT_EQ(QvsHal::create(), nullptr);
}

// Unregistering a client waits for the update in flight to it, which goes on to its client
// (kept alive by the service) after the client was taken out; no update starts after that.
TEST_F(QvsHalTest, UnregisterWaitsForTheUpdateInFlightToItsClient) {
    auto qvs = QvsHal::create();
    auto client = std::make_shared<Client>();
    std::weak_ptr<Client> watch = client;
    std::shared_ptr<IQvsHalClient> registered = client;
    ASSERT_EQ(qvs->registerClient(registered, 7, 1), 0);

    // The next delivery is parked before it reaches the client, and waitUpdateHeld confirms that
    // it is parked.
    control::holdNextUpdate();
    std::thread announcer([] { EXPECT_EQ(control::announceParamUpdate().delivered, 1u); });
    EXPECT_TRUE(control::waitUpdateHeld());
    // Unregistering runs on its own thread because it blocks until the parked update finishes.
    // waitUnregisterWaiting confirms that it is blocked.
    std::thread unregisterer([&qvs, c = std::move(registered)]() mutable {
        EXPECT_EQ(qvs->unregisterClient(c, 7, 1), 0);
    });
    EXPECT_TRUE(control::waitUnregisterWaiting());
    // The client is already out of the list while the unregister waits, yet the held update will
    // still reach it.
    EXPECT_EQ(control::clientCount(), 0u);
    EXPECT_TRUE(client->updates().empty());
    client.reset();
    // Both the test's pointer and the moved registration pointer are gone, so only the service's
    // reference for the in-flight update keeps the client alive.
    EXPECT_FALSE(watch.expired());  // the service still holds it for the update in flight
    // Releasing lets the held update reach the client. Only then does unregisterClient return and
    // the service drop its last reference.
    control::releaseHeldUpdate();
    unregisterer.join();
    announcer.join();
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(control::announceParamUpdate().delivered, 0u);
}

// An update that unregisters its own client does not wait for itself.
TEST_F(QvsHalTest, AnUpdateMayUnregisterItsOwnClient) {
    auto qvs = QvsHal::create();
    auto client = std::make_shared<Client>();
    std::shared_ptr<IQvsHalClient> registered = client;
    // The hook unregisters its own client from inside the delivery. The update must finish within
    // ten seconds, or completed is false.
    client->hook = [&] { EXPECT_EQ(qvs->unregisterClient(registered, 7, 1), 0); };
    ASSERT_EQ(qvs->registerClient(registered, 7, 1), 0);
    const auto delivery = control::announceParamUpdate({}, std::chrono::seconds(10));
    EXPECT_TRUE(delivery.completed);
    EXPECT_EQ(control::clientCount(), 0u);
}

// A pass that meets a client unregistered since it began skips that one and goes on to the
// clients after it.
TEST_F(QvsHalTest, APassGoesOnPastAClientUnregisteredSinceItBegan) {
    auto qvs = QvsHal::create();
    auto first = std::make_shared<Client>();
    auto gone = std::make_shared<Client>();
    auto last = std::make_shared<Client>();
    std::shared_ptr<IQvsHalClient> a = first;
    std::shared_ptr<IQvsHalClient> b = gone;
    std::shared_ptr<IQvsHalClient> c = last;
    // first's hook removes b during the same pass, before b's turn comes.
    first->hook = [&] { EXPECT_EQ(qvs->unregisterClient(b, 7, 2), 0); };
    ASSERT_EQ(qvs->registerClient(a, 7, 1), 0);
    ASSERT_EQ(qvs->registerClient(b, 7, 2), 0);
    ASSERT_EQ(qvs->registerClient(c, 7, 3), 0);
    const auto delivery = control::announceParamUpdate({5});
    EXPECT_TRUE(delivery.completed);
    // The two deliveries are first and last. The pass skips gone instead of stopping at it.
    EXPECT_EQ(delivery.delivered, 2u);
    EXPECT_EQ(first->updates().size(), 1u);
    EXPECT_TRUE(gone->updates().empty());
    EXPECT_EQ(last->updates(), (std::vector<std::vector<uint8_t>>{{5}}));
}

// Clients come and go while updates run. Every update a client counted was announced to it, and
// the service never calls a client that is gone (ASan/TSan watch the calls).
TEST_F(QvsHalTest, StressRegisterUnregisterWhileAnnouncing) {
    constexpr int kThreads = 4;
    constexpr int kRounds = 200;
    std::atomic<long> received{0};
    std::atomic<bool> stop{false};
    // Only the announcer thread writes this, and it is read after join, so it needs no atomic.
    long delivered = 0;
    std::thread announcer([&] {
        while (!stop) {
            auto d = control::announceParamUpdate({1});
            // A failing ASSERT inside the thread lambda only returns from that lambda.
            ASSERT_TRUE(d.completed);
            delivered += static_cast<long>(d.delivered);
        }
    });
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t) {
        workers.emplace_back([&, t] {
            auto qvs = QvsHal::create();
            for (int round = 0; round < kRounds; ++round) {
                auto client = std::make_shared<Client>();
                client->hook = [&] { ++received; };
                std::shared_ptr<IQvsHalClient> c = client;
                // Each worker uses its own id t. Return values are ignored, since only the
                // delivery accounting is checked.
                qvs->registerClient(c, 7, t);
                std::this_thread::yield();
                qvs->unregisterClient(c, 7, t);
            }
        });
    }
    for (auto& w : workers) w.join();
    stop = true;
    announcer.join();
    // Each delivery the service counts runs the hook exactly once. The totals can match only if
    // every counted update reached a client that had not yet been unregistered away.
    EXPECT_EQ(received.load(), delivered);
    EXPECT_EQ(control::clientCount(), 0u);
}

}  // namespace
