// A libobtgefar.so that cannot be opened, or that lacks an entry point, ends the process at
// init with a logged assertion. Built twice: without any libobtgefar.so on the program's paths,
// and with one that has only the session and switch entry points.
#include <gtest/gtest.h>

#include "vexal/OdspDriver.h"

TEST(MissingGef, InitEndsTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            vexal::OdspDriver driver;
            driver.init();
        },
        EXPECTED_DEATH);
}
