// Binder-thread calls, pregain deliveries and service updates racing release(), run under
// ThreadSanitizer in CI. At the end: no engine call after the engine was deleted, every accepted
// pregain written exactly once, every party returned within its bound, nothing left registered.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "TestContext.h"

namespace vxltest {
namespace {

namespace qvs = vexal::qvshal_control;
namespace pregain = android::pregain_control;

constexpr auto kBound = std::chrono::seconds(60);
constexpr int kRounds = 200;

TEST(VxlStressTest, CallbacksRacingRelease) {
    resetOutside();
    // Two contexts of one type, so deliveries go to a released and a live one at once.
    const std::vector<std::shared_ptr<EngineJournal>> journal = {std::make_shared<EngineJournal>(),
                                                                 std::make_shared<EngineJournal>()};
    std::vector<std::shared_ptr<TestContext>> contexts;
    for (int i = 0; i < 2; ++i) {
        Parameter::Common common = makeCommon();
        common.ioHandle = kIoHandle + i;
        contexts.push_back(TestContext::make(journal[i], kEffectTypeHw, common));
        ASSERT_EQ(contexts[i]->init(), RetCode::SUCCESS);
        ASSERT_EQ(contexts[i]->setOutputDevice(speaker()), RetCode::SUCCESS);
    }

    std::atomic<bool> stop{false};
    std::atomic<int> acceptedPregains{0};
    std::thread pregains([&] {
        // Tiny and normal in turn, and never a gain a context has just had (even after it
        // missed deliveries while re-registering), so every accepted delivery is one write.
        for (int i = 0; !stop; ++i) {
            const int32_t gain = i % 2 ? -901 - i : -100 - i % 500;
            const auto delivery = pregain::deliverPregain(gain, std::nullopt, kBound);
            EXPECT_TRUE(delivery.completed);
            for (int result : delivery.results) acceptedPregains += result == 0;
        }
    });
    std::thread updates([&] {
        while (!stop) EXPECT_TRUE(qvs::announceParamUpdate({}, kBound).completed);
    });

    // The binder side: one thread at a time per instance, as the instance mutex makes it.
    runBounded("binder calls and release", kBound, [&] {
        for (int round = 0; round < kRounds; ++round) {
            for (auto& context : contexts) {
                context->setOutputDevice(round % 3 ? speaker() : hdmi());
                auto bypass =
                    paramRecord(aidl::obt::effects::EFFECT_PARAM_SET_BYPASS, int32Bytes(round % 2));
                context->setParams(bypass);
                auto io =
                    paramRecord(aidl::obt::effects::EFFECT_PARAM_IO_HANDLE,
                                int32Bytes(round % 4 ? context->ioId() : context->ioId() + 2));
                context->setParams(io);
                context->enable();
                context->disable();
            }
            if (round == kRounds / 2) contexts[0]->release();
        }
        contexts[1]->release();
    });
    stop = true;
    pregains.join();
    updates.join();

    int writtenPregains = 0;
    for (const auto& j : journal) {
        const auto calls = j->calls();
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(calls.back().op, Op::DESTROYED);
        for (const EngineCall& call : calls) {
            writtenPregains += call.op == Op::SET_PARAM && call.code == kPregCode;
        }
    }
    EXPECT_EQ(writtenPregains, acceptedPregains.load());
    EXPECT_EQ(qvs::clientCount(), 0u);
    EXPECT_TRUE(pregain::observers().empty());
}

}  // namespace
}  // namespace vxltest
