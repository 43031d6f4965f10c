// Test control of the supplier's spatializer engine stand-in: what its engine objects, contexts
// and processing engines received, and hooks that make it fail. Process-wide and thread-safe.
#pragma once

#include <cstdint>
#include <optional>
#include <type_traits>
#include <vector>

namespace vexal_spatializer_control {

struct Counters {
    int64_t enginesCreated = 0;
    int64_t enginesDestroyed = 0;
    int64_t contextsCreated = 0;
    int64_t contextsReleased = 0;
    int64_t contextsDestroyed = 0;
    std::vector<int32_t> commands;                  // commandImpl ids, in order
    std::vector<std::vector<uint8_t>> setPayloads;  // setParameterSpecific payloads
    int64_t getCalls = 0;
    int64_t processCalls = 0;
    int lastProcessSamples = 0;
    // Calls on the context's processing engine.
    std::vector<uint32_t> devices;    // setDevice
    std::vector<int32_t> audioModes;  // setAudioMode
    std::vector<bool> enabled;        // setEnabled
    int64_t configCalls = 0;          // setConfig
};

struct Hooks {
    bool noContext = false;     // createContext gives none
    bool failStatuses = false;  // commands and parameters answer EX_ILLEGAL_STATE
    // Replaces the reply of getParameterSpecific with these bytes.
    std::optional<std::vector<uint8_t>> replyOverride;
    float gain = 1.0f;  // of the rendering rule
};

Counters counters();
Hooks hooks();
void reset();
void setHooks(const Hooks& hooks);

// For the stand-in itself.
template <typename Change>
void record(Change&& change);
void recordCounters(void (*change)(Counters&, const void*), const void* argument);
// Worker path: no allocation.
void recordProcess(int samples);
float gain();

template <typename Change>
void record(Change&& change) {
    recordCounters(
        [](Counters& counters, const void* argument) {
            (*static_cast<const std::remove_reference_t<Change>*>(argument))(counters);
        },
        &change);
}

}  // namespace vexal_spatializer_control
