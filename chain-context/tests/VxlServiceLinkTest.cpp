// The media-service link, the pregain observer and the life of the callback objects.
#include <gtest/gtest.h>
#include <platform/LogCapture.h>

#include <thread>

#include "TestContext.h"

namespace vxltest {
namespace {

namespace qvs = vexal::qvshal_control;
namespace pregain = android::pregain_control;

// Each test starts from resetOutside() and ends with it again, after TearDown has released every
// context made through makeInitialised, so a test that stops early on an ASSERT still releases its
// contexts.
class VxlServiceLinkTest : public ::testing::Test {
  protected:
    void SetUp() override { resetOutside(); }
    // Some tests release a context themselves, so TearDown calls release() on it a second time;
    // these tests expect that second call to be harmless.
    void TearDown() override {
        for (auto& context : mContexts) context->release();
        mContexts.clear();
        resetOutside();
    }

    // Builds a context on the given effect type and io handle, expects init() to succeed, and
    // keeps it for TearDown; the defaults give a kEffectTypeHw context on kIoHandle.
    std::shared_ptr<TestContext> makeInitialised(std::shared_ptr<EngineJournal> journal,
                                                 int effectType = kEffectTypeHw,
                                                 int32_t io = kIoHandle) {
        Parameter::Common common = makeCommon();
        common.ioHandle = io;
        auto context = TestContext::make(journal, effectType, common);
        EXPECT_EQ(context->init(), RetCode::SUCCESS);
        // Clearing here means the tests' counts and orders cover only calls made after init().
        journal->clear();
        mContexts.push_back(context);
        return context;
    }

    // These shared pointers keep every fixture-made context alive until TearDown, so the weak
    // references held by callbacks never expire mid-test.
    std::vector<std::shared_ptr<TestContext>> mContexts;
};

// The preg writes and bypass changes the engine saw, in order: {op, value}.
std::vector<std::pair<Op, int64_t>> pregainEffects(const EngineJournal& journal) {
    std::vector<std::pair<Op, int64_t>> effects;
    for (const EngineCall& call : journal.calls()) {
        if (call.op == Op::SET_BYPASS) effects.emplace_back(call.op, call.arg);
        // Only preg writes with this exact code, arg and a single value are kept; any other
        // SET_PARAM is left out of the list.
        if (call.op == Op::SET_PARAM && call.code == kPregCode && call.arg == 0x40000000 &&
            call.values.size() == 1) {
            effects.emplace_back(call.op, call.values[0]);
        }
        if (call.op == Op::COMMIT_CHANGED) effects.emplace_back(call.op, call.arg);
    }
    return effects;
}

// The first device change fails to connect but still succeeds, reaches the engine and is recorded;
// the next change connects and registers one client with one death link, and release takes both
// back.
TEST_F(VxlServiceLinkTest, AnUnreachableServiceIsTriedAgainAtTheNextDeviceChange) {
    auto journal = std::make_shared<EngineJournal>();
    auto context = makeInitialised(journal);
    qvs::setReachable(false);
    {
        platform::ScopedLogCapture logs;
        // A failed connection does not fail the device change: the call returns SUCCESS and the
        // engine still gets its SET_DEVICE, checked below.
        EXPECT_EQ(context->setOutputDevice(hdmi()), RetCode::SUCCESS);
        EXPECT_TRUE(logs.contains("AHAL_VxlEffectContext", ANDROID_LOG_ERROR,
                                  "Failed to connect vexal service"));
    }
    EXPECT_EQ(journal->callsOf(Op::SET_DEVICE).size(), 1u);
    EXPECT_FALSE(context->isQvsConnected());
    EXPECT_EQ(context->currentDevice(), 0x2);
    EXPECT_EQ(qvs::clientCount(), 0u);

    qvs::setReachable(true);
    const std::vector<AudioDeviceDescription> a2dp = {
        device(AudioDeviceType::OUT_DEVICE, AudioDeviceDescription::CONNECTION_BT_A2DP)};
    EXPECT_EQ(context->setOutputDevice(a2dp), RetCode::SUCCESS);
    EXPECT_TRUE(context->isQvsConnected());
    EXPECT_EQ(context->currentDevice(), 0x80);
    EXPECT_EQ(qvs::clientCount(), 1u);
    EXPECT_EQ(qvs::deathRecipientCount(), 1u);
    const auto registered = qvs::callsNamed("registerClient");
    ASSERT_EQ(registered.size(), 1u);
    ASSERT_EQ(registered[0].ints.size(), 2u);
    EXPECT_EQ(registered[0].ints[0], kClientType);
    // The second registered int is the client object's address cast through uintptr_t to int32_t,
    // so it holds only its low 32 bits.
    EXPECT_EQ(registered[0].ints[1],
              static_cast<int32_t>(reinterpret_cast<uintptr_t>(registered[0].object)));

    // Connected once: later changes only tell the service the class.
    EXPECT_EQ(context->setOutputDevice(speaker()), RetCode::SUCCESS);
    EXPECT_EQ(qvs::callsNamed("create").size(), 2u);
    EXPECT_EQ(qvs::callsNamed("registerClient").size(), 1u);
    EXPECT_EQ(qvs::callsNamed("setDevice").size(), 2u);

    // Release must unregister with the same ints and the same object it registered, and drop the
    // death recipient too.
    context->release();
    EXPECT_EQ(qvs::clientCount(), 0u);
    EXPECT_EQ(qvs::deathRecipientCount(), 0u);
    const auto unregistered = qvs::callsNamed("unregisterClient");
    ASSERT_EQ(unregistered.size(), 1u);
    EXPECT_EQ(unregistered[0].ints, registered[0].ints);
    EXPECT_EQ(unregistered[0].object, registered[0].object);
}

TEST_F(VxlServiceLinkTest, AParameterUpdateRunsOnTheServicesThread) {
    auto journal = std::make_shared<EngineJournal>();
    auto context = makeInitialised(journal);
    ASSERT_EQ(context->setOutputDevice(speaker()), RetCode::SUCCESS);
    // Cleared again so the journal holds only what the update itself causes.
    journal->clear();

    const qvs::Delivery delivery = qvs::announceParamUpdate({1, 2, 3});
    ASSERT_TRUE(delivery.completed);
    EXPECT_EQ(delivery.delivered, 1u);
    EXPECT_EQ(context->updates(), 1);
    // The update handler records its thread; a different id shows the service delivered it on its
    // own thread rather than the caller's.
    EXPECT_NE(context->updateThread(), std::this_thread::get_id());
    const auto writes = journal->callsOf(Op::SET_PARAM);
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].code, kUpdateCode);
    EXPECT_EQ(journal->count(Op::COMMIT_CHANGED), 1u);

    // Released: the client is gone, nothing more arrives.
    context->release();
    // Once release has unregistered the client, the service has no one to deliver to, so updates()
    // stays at 1.
    EXPECT_EQ(qvs::announceParamUpdate().delivered, 0u);
    EXPECT_EQ(context->updates(), 1);
}

TEST_F(VxlServiceLinkTest, StoredParamsNeedTheServiceAndComeFromIt) {
    auto journal = std::make_shared<EngineJournal>();
    auto context = makeInitialised(journal);
    VxlEffectContext::ParamStore store;
    // Starting at -1 lets the later check show that the service set the token (to 11).
    int token = -1;
    // Before any device change the service is not connected, so the call returns -ENODEV without
    // asking the service.
    EXPECT_EQ(context->storedParams(true, token, store), -ENODEV);  // not connected yet
    EXPECT_TRUE(qvs::callsNamed("getStoredParams").empty());

    auto cache = std::make_shared<vexal::KorParamCache>();
    const int value = 5;
    ASSERT_EQ(cache->set(kPregCode, &value, 1), 0);
    VxlEffectContext::ParamStore served;
    served.add(0x8, cache);
    // The service is primed to answer with this store, the ints {11, 12} and status -7.
    qvs::setStoredParams(served, {11, 12}, -7);
    ASSERT_EQ(context->setOutputDevice(speaker()), RetCode::SUCCESS);

    // The service's nonzero status is passed back unchanged, yet the token and store are still
    // filled from its reply.
    EXPECT_EQ(context->storedParams(true, token, store), -7);  // the service's own status
    EXPECT_EQ(token, 11);
    ASSERT_EQ(store.size(), 1u);
    EXPECT_EQ(store.keyAt(0), 0x8u);
    ASSERT_NE(store.valueAt(0), nullptr);
    EXPECT_NE(store.valueAt(0)->get(kPregCode), nullptr);
    const auto asked = qvs::callsNamed("getStoredParams");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].ints, (std::vector<int64_t>{1, 0}));
}

TEST_F(VxlServiceLinkTest, PregainSequenceBypassesOnlyWhileTiny) {
    auto journal = std::make_shared<EngineJournal>();
    makeInitialised(journal);
    // Trace: 0 leaves everything as it is; the first -900 is tiny, so bypass goes on before the
    // write and commit; the repeated -900 changes nothing; -500 turns bypass off, then writes and
    // commits.
    for (int32_t gain : {0, -900, -900, -500}) {
        const auto delivery = pregain::deliverPregain(gain);
        ASSERT_TRUE(delivery.completed);
        // Each delivery gets one result of 0, including the initial 0 and the repeated -900 that
        // write nothing.
        ASSERT_EQ(delivery.results, std::vector<int>{0});
    }
    const std::vector<std::pair<Op, int64_t>> expected = {
        {Op::SET_BYPASS, 1}, {Op::SET_PARAM, -900}, {Op::COMMIT_CHANGED, 0x40000000},
        {Op::SET_BYPASS, 0}, {Op::SET_PARAM, -500}, {Op::COMMIT_CHANGED, 0x40000000},
    };
    EXPECT_EQ(pregainEffects(*journal), expected);
}

TEST_F(VxlServiceLinkTest, TinyStartsBelowMinus830) {
    struct Row {
        int32_t gain;
        bool bypassed;
    };
    // -830 is the last gain that is not bypassed and -831 the first that is; the gain is written
    // in both cases.
    for (const Row& row : {Row{-830, false}, Row{-831, true}}) {
        auto journal = std::make_shared<EngineJournal>();
        auto context = makeInitialised(journal);
        EXPECT_EQ(context->setPregainValue(row.gain), 0);
        EXPECT_EQ(journal->count(Op::SET_BYPASS), row.bypassed ? 1u : 0u) << row.gain;
        EXPECT_EQ(journal->count(Op::SET_PARAM), 1u) << row.gain;
        // Released inside the loop so the second row's context is the only live observer.
        context->release();
    }
}

TEST_F(VxlServiceLinkTest, APregainOfTheWrongSizeChangesNothing) {
    auto journal = std::make_shared<EngineJournal>();
    makeInitialised(journal);
    // None of these payload sizes is accepted: each gets -EINVAL, and the empty journal shows
    // nothing reached the engine.
    for (size_t size : {0u, 3u, 8u}) {
        const auto delivery = pregain::deliverRaw(std::vector<uint8_t>(size, 0x80));
        EXPECT_EQ(delivery.results, std::vector<int>{-EINVAL}) << size;
    }
    EXPECT_TRUE(journal->calls().empty());
}

TEST_F(VxlServiceLinkTest, OnlyEffectTypes023ObservePregain) {
    for (int type : {-1, 0, 1, 2, 3}) {
        // pregain calls build up across rounds, so each type starts from a reset count.
        pregain::reset();
        auto journal = std::make_shared<EngineJournal>();
        auto context = makeInitialised(journal, type);
        const bool observes = type == 0 || type == 2 || type == 3;
        EXPECT_EQ(pregain::observers().size(), observes ? 1u : 0u) << type;
        context->release();
        EXPECT_TRUE(pregain::observers().empty()) << type;
        // Each observing type makes two pregain calls across init and release; the others make
        // none.
        EXPECT_EQ(pregain::calls().size(), observes ? 2u : 0u) << type;
    }
}

// Two contexts of one type each keep their own observer until released.
TEST_F(VxlServiceLinkTest, ContextsOfOneTypeKeepTheirOwnObservers) {
    auto firstJournal = std::make_shared<EngineJournal>();
    auto secondJournal = std::make_shared<EngineJournal>();
    auto first = makeInitialised(firstJournal, kEffectTypeHw, 42);
    auto second = makeInitialised(secondJournal, kEffectTypeHw, 43);
    ASSERT_EQ(pregain::observers().size(), 2u);

    // The second argument aims the delivery at one io, so each journal gets exactly the write for
    // its own context.
    EXPECT_EQ(pregain::deliverPregain(-100, 42).results, std::vector<int>{0});
    EXPECT_EQ(pregain::deliverPregain(-200, 43).results, std::vector<int>{0});
    EXPECT_EQ(firstJournal->count(Op::SET_PARAM), 1u);
    EXPECT_EQ(secondJournal->count(Op::SET_PARAM), 1u);

    second->release();
    // With io 43 released, the io 42 context still receives its deliveries.
    EXPECT_EQ(pregain::deliverPregain(-300, 42).results, std::vector<int>{0});
    EXPECT_EQ(firstJournal->count(Op::SET_PARAM), 2u);
}

// After release the engine is deleted; no pregain or update may reach it.
TEST_F(VxlServiceLinkTest, NothingReachesTheEngineAfterRelease) {
    auto journal = std::make_shared<EngineJournal>();
    auto context = makeInitialised(journal);
    ASSERT_EQ(context->setOutputDevice(speaker()), RetCode::SUCCESS);
    context->release();
    ASSERT_EQ(journal->calls().back().op, Op::DESTROYED);

    // Pregain and updates report -ENODEV once the engine is gone.
    EXPECT_EQ(context->setPregainValue(-900), -ENODEV);
    EXPECT_EQ(context->updateEffectParams(), -ENODEV);
    auto bypass = paramRecord(aidl::obt::effects::EFFECT_PARAM_SET_BYPASS, int32Bytes(1));
    // setParams and setOutputDevice still return SUCCESS after release, but the journal's last
    // entry stays DESTROYED.
    EXPECT_EQ(context->setParams(bypass), RetCode::SUCCESS);
    EXPECT_EQ(context->setOutputDevice(hdmi()), RetCode::SUCCESS);
    EXPECT_EQ(journal->calls().back().op, Op::DESTROYED);
}

// The callbacks refer to the context weakly: dropping a context that was never released frees
// it, and its destructor takes its client, death link and observer back.
TEST_F(VxlServiceLinkTest, AContextDroppedWithoutReleaseIsFreedAndForgotten) {
    auto journal = std::make_shared<EngineJournal>();
    // Made directly rather than through makeInitialised, so no fixture reference keeps it alive
    // and release() is never called.
    auto context = TestContext::make(journal);
    ASSERT_EQ(context->init(), RetCode::SUCCESS);
    ASSERT_EQ(context->setOutputDevice(speaker()), RetCode::SUCCESS);
    ASSERT_EQ(qvs::clientCount(), 1u);
    ASSERT_EQ(pregain::observers().size(), 1u);

    std::weak_ptr<TestContext> weak = context;
    context.reset();
    // Expiry right after the reset shows no client, death link or observer held a strong
    // reference.
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(qvs::clientCount(), 0u);
    EXPECT_EQ(qvs::deathRecipientCount(), 0u);
    EXPECT_TRUE(pregain::observers().empty());
    EXPECT_EQ(qvs::announceParamUpdate().delivered, 0u);
    // With the observer gone, the delivery finds no one and returns no results.
    EXPECT_TRUE(pregain::deliverPregain(-900).results.empty());
}

// Release and then a pregain and a service update wait for the context lock. Release must
// not hold the lock while it takes the observer back (the synchroniser waits for the handler in
// flight) or unregisters the client; everyone returns, and the engine sees nothing after it went.
TEST_F(VxlServiceLinkTest, CallbacksWaitingForTheLockDoNotBlockRelease) {
    // kBound limits the whole scenario and each delivery; kSettle only gives each thread time to
    // block.
    constexpr auto kBound = std::chrono::seconds(20);
    constexpr auto kSettle = std::chrono::milliseconds(50);  // lets each party reach the lock
    auto journal = std::make_shared<EngineJournal>();
    auto context = makeInitialised(journal);
    ASSERT_EQ(context->setOutputDevice(speaker()), RetCode::SUCCESS);

    pregain::Delivery pregains;
    qvs::Delivery updates;
    runBounded("release with callbacks in flight", kBound, [&] {
        // Holding the context lock makes release block on it first, before the callbacks are
        // started.
        std::unique_lock hold = context->holdLock();
        // Release waits for the lock first, the callbacks after it, so release gets it first.
        std::thread releaseThread([&] { context->release(); });
        std::this_thread::sleep_for(kSettle);
        std::thread pregainThread(
            [&] { pregains = pregain::deliverPregain(-900, std::nullopt, kBound); });
        std::thread updateThread([&] { updates = qvs::announceParamUpdate({}, kBound); });
        std::this_thread::sleep_for(kSettle);
        // Unlocking lets release go first; the waiting callbacks must then complete, not deadlock
        // against release's unregistering.
        hold.unlock();
        releaseThread.join();
        pregainThread.join();
        updateThread.join();
    });
    // completed shows each delivery returned within kBound.
    EXPECT_TRUE(pregains.completed);
    EXPECT_TRUE(updates.completed);
    EXPECT_EQ(journal->calls().back().op, Op::DESTROYED);
    EXPECT_EQ(qvs::clientCount(), 0u);
    EXPECT_TRUE(pregain::observers().empty());
}

// The service's unregister waits for an update in flight to the client, and the update takes
// the context lock: release must unregister without holding it. The update is held in flight
// until release waits in unregister, then goes on and finds the context released.
TEST_F(VxlServiceLinkTest, ReleaseDuringAnUpdateInFlightReturns) {
    constexpr auto kWait = std::chrono::seconds(3);
    auto journal = std::make_shared<EngineJournal>();
    auto context = makeInitialised(journal);
    ASSERT_EQ(context->setOutputDevice(speaker()), RetCode::SUCCESS);
    journal->clear();

    // The next update is held inside the service until releaseHeldUpdate(), so release meets an
    // update still in flight.
    qvs::holdNextUpdate();
    qvs::Delivery updates;
    bool held = false;
    bool unregisterWaited = false;
    runBounded("release during an update in flight", std::chrono::seconds(10), [&] {
        std::thread updateThread([&] { updates = qvs::announceParamUpdate({}, kWait); });
        // These results are checked after runBounded: an ASSERT inside the lambda would return
        // while threads are still joinable, and destroying a joinable std::thread terminates the
        // process.
        held = qvs::waitUpdateHeld(kWait);
        std::thread releaseThread([&] { context->release(); });
        // Confirms release is waiting inside unregister for the held update before that update is
        // let go.
        unregisterWaited = qvs::waitUnregisterWaiting(kWait);
        // The held update now proceeds, takes the context lock and finds the context released.
        qvs::releaseHeldUpdate();
        releaseThread.join();
        updateThread.join();
    });
    EXPECT_TRUE(held);
    EXPECT_TRUE(unregisterWaited);
    // The client's handler was entered once (updates() is 1), but the check below shows no
    // kUpdateCode write reached the engine.
    EXPECT_EQ(updates.delivered, 1u);
    EXPECT_EQ(context->updates(), 1);
    const auto calls = journal->calls();
    EXPECT_TRUE(std::none_of(calls.begin(), calls.end(), [](const EngineCall& call) {
        return call.code == kUpdateCode;
    })) << "the update reached the engine of a released context";
    EXPECT_EQ(qvs::clientCount(), 0u);
}

}  // namespace
}  // namespace vxltest
