// The steady path allocates nothing beyond the device-list copy each delivery carries.
#include <gtest/gtest.h>
#include <platform/testing/AllocationCounter.h>

#include "FullSet.h"

namespace {

using aidl::android::media::audio::common::AudioDeviceType;

// Builds a speaker device list of two entries and commits the full set once, so every later commit
// in the loop repeats a state that already has its cache entries.
TEST(DriverAllocations, CommitsAndSetsAllocateOnlyTheDeviceListCopy) {
    vexal::OdspDriver driver;
    ASSERT_EQ(driver.init(), 0);
    aidl::android::media::audio::common::AudioDevice speaker;
    speaker.type.type = AudioDeviceType::OUT_SPEAKER;
    driver.setConnectedDevices({speaker, speaker});
    driver_test::setFullSet(driver, 0x40000000);
    ASSERT_EQ(driver.commitAllParams(0x40000000), 0);

    // perCopy is the allocation count of one copy of the connected-device list, measured alone so
    // the loop's budget can be stated in copies.
    size_t perCopy;
    {
        platform::test::ScopedAllocationCount count;
        auto copy = vexal::DspDriver::connectedDevices();
        perCopy = count.count();
    }
    ASSERT_GT(perCopy, 0u);

    constexpr int kPasses = 100;
    const int value[] = {7};
    const size_t before = platform::test::threadAllocationCount();
    for (int i = 0; i < kPasses; ++i) {
        ASSERT_EQ(driver.commitAllParams(0x40000000), 0);  // one list: one copy
        ASSERT_EQ(driver.setParam(0x40000000, 0x6C6F76 /* vol */, value, 1), 0);
    }
    // Each pass commits one list and sets a cached value again; only the commit's device-list copy
    // may allocate, so 100 passes allow exactly 100 copies.
    EXPECT_EQ(platform::test::threadAllocationCount() - before, kPasses * perCopy);
}

}  // namespace
