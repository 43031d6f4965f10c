// With "ro.vendor.vexal.kor_bypassed_on_tiny_volume" false the pregain is still written and
// committed but never bypasses the engine. The property is read once when the library loads, so
// this program sets it before any initialiser of its own runs.
#include <cutils/properties.h>
#include <gtest/gtest.h>

#include "TestContext.h"

namespace {

// Priority 101 runs before the default-priority initialisers of the program, the context's
// load-time read among them.
__attribute__((constructor(101))) void switchTinyVolumeBypassOff() {
    property_set("ro.vendor.vexal.kor_bypassed_on_tiny_volume", "false");
}

}  // namespace

namespace vxltest {
namespace {

TEST(VxlTinyVolumeOffTest, PregainIsWrittenButNeverBypasses) {
    ASSERT_FALSE(VxlEffectContext::kBypassKorOnTinyVolume);
    resetOutside();
    auto journal = std::make_shared<EngineJournal>();
    auto context = TestContext::make(journal);
    ASSERT_EQ(context->init(), RetCode::SUCCESS);
    journal->clear();
    for (int32_t gain : {0, -900, -900, -500}) {
        EXPECT_EQ(android::pregain_control::deliverPregain(gain).results, std::vector<int>{0});
    }
    EXPECT_EQ(journal->count(Op::SET_BYPASS), 0u);
    const auto writes = journal->callsOf(Op::SET_PARAM);
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[0].values, std::vector<int>{-900});
    EXPECT_EQ(writes[1].values, std::vector<int>{-500});
    EXPECT_EQ(journal->count(Op::COMMIT_CHANGED), 2u);
    context->release();
}

}  // namespace
}  // namespace vxltest
