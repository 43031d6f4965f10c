#include <VexalSpatializerControl.h>

#include <atomic>
#include <mutex>

namespace vexal_spatializer_control {

namespace {

std::mutex gMutex;
Counters gCounters;
Hooks gHooks;
std::atomic<float> gGain{1.0f};

}  // namespace

Counters counters() {
    std::lock_guard lock(gMutex);
    return gCounters;
}

Hooks hooks() {
    std::lock_guard lock(gMutex);
    return gHooks;
}

void reset() {
    std::lock_guard lock(gMutex);
    gCounters = Counters{};
    gHooks = Hooks{};
    gGain = 1.0f;
}

void setHooks(const Hooks& hooks) {
    std::lock_guard lock(gMutex);
    gHooks = hooks;
    gGain = hooks.gain;
}

void recordCounters(void (*change)(Counters&, const void*), const void* argument) {
    std::lock_guard lock(gMutex);
    change(gCounters, argument);
}

void recordProcess(int samples) {
    std::lock_guard lock(gMutex);
    ++gCounters.processCalls;
    gCounters.lastProcessSamples = samples;
}

float gain() {
    // A relaxed load: the worker needs only the latest float, and no other data is published
    // through it.
    return gGain.load(std::memory_order_relaxed);
}

}  // namespace vexal_spatializer_control
