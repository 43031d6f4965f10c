// The death of the media service ends the process with status 1, under the log tag of the
// plug-in that carries the context (VXL_EXPECTED_DEATH_TAG, one program per tag).
#include <android-base/logging.h>
#include <gtest/gtest.h>

#include "TestContext.h"

namespace vxltest {
namespace {

TEST(VxlServiceDeathTest, ServiceDeathEndsTheProcessWithStatusOne) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            // Errors reach stderr whatever EFFECT_LOG_LEVEL the run was given.
            android::base::SetMinimumLogSeverity(android::base::ERROR);
            resetOutside();
            auto context = TestContext::make(std::make_shared<EngineJournal>());
            context->init();
            context->setOutputDevice(speaker());
            vexal::qvshal_control::killService();
        },
        ::testing::ExitedWithCode(1),
        "E/" VXL_EXPECTED_DEATH_TAG ".*Qvs service died, try to reconnect later !");
}

// The service may deliver a death notice it began before the context went: the process still
// ends, since every context of the process depends on the service.
TEST(VxlServiceDeathTest, ANoticeAfterTheContextIsGoneStillEndsTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            android::base::SetMinimumLogSeverity(android::base::ERROR);
            VxlEffectContext::QvsDeathRecipient recipient{std::weak_ptr<VxlEffectContext>()};
            recipient.onBinderDied();
        },
        ::testing::ExitedWithCode(1),
        "E/" VXL_EXPECTED_DEATH_TAG ".*Qvs service died, try to reconnect later !");
}

}  // namespace
}  // namespace vxltest
