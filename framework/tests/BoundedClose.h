// close of an instance, bounded: close waits for the worker to leave the pass it is in, and a
// lost notify there would otherwise hang the test to the runner's timeout.
#pragma once

#include <platform/testing/Bounded.h>

#include "TestEffect.h"

namespace obt_test {

// The pass that STOP woke may still be running when close is called.
inline ndk::ScopedAStatus closeInTime(IEffect& effect) {
    ndk::ScopedAStatus closed;
    platform::test::returnsWithin("close to see the worker's pass end",
                                  [&] { closed = effect.close(); });
    return closed;
}

}  // namespace obt_test
