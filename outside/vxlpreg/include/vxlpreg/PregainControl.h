// Test and host control of the pregain synchroniser stand-in. Thread-safe.
#pragma once

#include <vxlpreg/PregainSynchronizer.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

namespace android::pregain_control {

struct Registered {
    int effectType;
    int32_t io;
    const PregainObserver* observer;
    const PregainHandler* handler;
};

struct Delivery {
    std::vector<int> results;  // each called handler's result, in call order
    bool completed = false;    // false when the wait timed out
};

constexpr std::chrono::seconds kDefaultTimeout{30};

// Calls handlePregainChange(4, &gain) of every observer registered now (of io `io` only, when
// given), in registration order, on the synchroniser's thread; returns when all have returned.
// An observer removed before its turn is skipped.
VXLPREG_EXPORT Delivery deliverPregain(int32_t gain, std::optional<int32_t> io = std::nullopt,
                                       std::chrono::milliseconds timeout = kDefaultTimeout);
// The same with raw bytes (for records of the wrong size).
VXLPREG_EXPORT Delivery deliverRaw(std::vector<uint8_t> bytes,
                                   std::optional<int32_t> io = std::nullopt,
                                   std::chrono::milliseconds timeout = kDefaultTimeout);

// The observers registered now, in registration order.
VXLPREG_EXPORT std::vector<Registered> observers();

// One entry per add and remove call: {"add"|"remove"|"removeOne", effectType, io of the observer}.
struct Call {
    const char* name;
    int effectType;
    int32_t io;
};
VXLPREG_EXPORT std::vector<Call> calls();

// Removes every observer and forgets the calls.
VXLPREG_EXPORT void reset();

}  // namespace android::pregain_control
