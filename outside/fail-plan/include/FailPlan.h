// A stand-in's plan for one kind of call: let `passFirst` more calls succeed, then fail
// `failCount` of them (SIZE_MAX: fail forever). The caller guards it with its own lock.
#pragma once

#include <cstddef>
#include <limits>

namespace outside_stub {

struct FailPlan {
    size_t passFirst = 0;
    size_t failCount = 0;

    // Consumes one call of the plan; true when this call is to fail.
    bool consume() {
        if (passFirst > 0) {
            --passFirst;
            return false;
        }
        if (failCount == 0) return false;
        if (failCount != std::numeric_limits<size_t>::max()) --failCount;
        return true;
    }
};

}  // namespace outside_stub
