// Test control of the spatial-audio engine stand-in: what the engines were given. Process-wide and
// thread-safe.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kasoundsa_control {

struct Counters {
    int64_t enginesCreated = 0;
    int64_t enginesDestroyed = 0;
    std::string lastModelPath;
    std::string lastConfigPath;
    int lastConfigStatus = 0;
    int64_t configureCalls = 0;
    unsigned lastConfigureMask = 0;
    unsigned lastConfigureFrames = 0;
    unsigned lastConfigureRate = 0;
    unsigned lastHeadTrack = 99;
    unsigned lastLoudspeakerMode = 99;
    std::vector<unsigned> deviceTypes;  // every SetDeviceType, in order
    int64_t directionCalls = 0;
    std::vector<float> lastDirection;
    unsigned lastDirectionCount = 0;
    std::vector<unsigned> channelMasks;  // every SetChannelMask
    std::vector<unsigned> rotations;     // every SetRotation
    int64_t processCalls = 0;
    int lastProcessBytes = 0;
    int lastProcessChannels = 0;
};

Counters counters();
void reset();

}  // namespace kasoundsa_control
