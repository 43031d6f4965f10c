#include <DivorirSAWrapper.h>
#include <KasoundsaControl.h>
#include <KasoundsaFiles.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <mutex>

namespace {

std::mutex gMutex;
kasoundsa_control::Counters gCounters;

constexpr float kMinus3dB = 0.70710678f;
constexpr float kMinus6dB = 0.5f;

struct Gains {
    float left;
    float right;
};

// Downmix gains of one legacy output channel position (its bit in the channel mask).
Gains gainsOf(unsigned bit) {
    switch (bit) {
        case 0x1:
            return {1.0f, 0.0f};  // front left
        case 0x2:
            return {0.0f, 1.0f};  // front right
        case 0x4:
            return {kMinus3dB, kMinus3dB};  // front centre
        case 0x8:
            return {0.0f, 0.0f};  // LFE
        case 0x10:
            return {kMinus3dB, 0.0f};  // back left
        case 0x20:
            return {0.0f, kMinus3dB};  // back right
        case 0x40:
            return {kMinus3dB, 0.0f};  // front left of centre
        case 0x80:
            return {0.0f, kMinus3dB};  // front right of centre
        case 0x100:
            return {0.5f, 0.5f};  // back centre
        case 0x200:
            return {kMinus3dB, 0.0f};  // side left
        case 0x400:
            return {0.0f, kMinus3dB};  // side right
        case 0x800:
            return {kMinus6dB * kMinus3dB, kMinus6dB * kMinus3dB};  // top centre
        case 0x1000:
            return {kMinus6dB, 0.0f};  // top front left
        case 0x2000:
            return {kMinus6dB * kMinus3dB, kMinus6dB * kMinus3dB};
        case 0x4000:
            return {0.0f, kMinus6dB};  // top front right
        case 0x8000:
            return {kMinus6dB, 0.0f};  // top back left
        case 0x10000:
            return {kMinus6dB * kMinus3dB, kMinus6dB * kMinus3dB};
        case 0x20000:
            return {0.0f, kMinus6dB};  // top back right
        default:
            return {0.0f, 0.0f};
    }
}

// The layout assumed for a channel count when no matching mask was given.
unsigned defaultMask(int channels) {
    switch (channels) {
        case 1:
            return 0x4;
        case 2:
            return 0x3;
        case 4:
            return 0x33;
        case 6:
            return 0x3f;  // 5.1
        case 8:
            return 0x63f;  // 7.1
        case 10:
            return 0x5063f;  // 7.1.2
        case 12:
            return 0x2d63f;  // 7.1.4
        default:
            return 0;
    }
}

}  // namespace

namespace kasoundsa_control {

Counters counters() {
    std::lock_guard lock(gMutex);
    return gCounters;
}

void reset() {
    std::lock_guard lock(gMutex);
    gCounters = Counters{};
}

}  // namespace kasoundsa_control

namespace DivorirSpatialAudio {

DivorirSAWrapper::DivorirSAWrapper(char* modelPath) {
    kasoundsa_files::Versions versions;
    const std::string path = modelPath != nullptr ? modelPath : "";
    if (modelPath != nullptr && kasoundsa_files::readModelFile(path, &versions) == 0) {
        mModelLoaded = true;
        std::copy_n(versions.version, 3, mVersion);
        std::copy_n(versions.buildDate, 3, mBuildDate);
    }
    std::lock_guard lock(gMutex);
    ++gCounters.enginesCreated;
    gCounters.lastModelPath = path;
}

DivorirSAWrapper::~DivorirSAWrapper() {
    std::lock_guard lock(gMutex);
    ++gCounters.enginesDestroyed;
}

int DivorirSAWrapper::LoadModelSpkConfig(char* configPath) {
    kasoundsa_files::Versions versions;
    const std::string path = configPath != nullptr ? configPath : "";
    const int status =
        configPath != nullptr ? kasoundsa_files::readConfigFile(path, &versions) : -22;
    if (status == 0) std::copy_n(versions.configVersion, 3, mConfigVersion);
    std::lock_guard lock(gMutex);
    gCounters.lastConfigPath = path;
    gCounters.lastConfigStatus = status;
    return status;
}

void DivorirSAWrapper::EnableHeadTrack(unsigned enable) {
    std::lock_guard lock(gMutex);
    gCounters.lastHeadTrack = enable;
}

void DivorirSAWrapper::EnableLoudspeakerMode(unsigned enable) {
    std::lock_guard lock(gMutex);
    gCounters.lastLoudspeakerMode = enable;
}

int* DivorirSAWrapper::GetVersion() {
    return mVersion;
}
int* DivorirSAWrapper::GetBuildDate() {
    return mBuildDate;
}
int* DivorirSAWrapper::GetConfigVersion() {
    return mConfigVersion;
}

void DivorirSAWrapper::Configure(unsigned channelMask, unsigned frameCount, unsigned sampleRate) {
    std::lock_guard lock(gMutex);
    ++gCounters.configureCalls;
    gCounters.lastConfigureMask = channelMask;
    gCounters.lastConfigureFrames = frameCount;
    gCounters.lastConfigureRate = sampleRate;
}

void DivorirSAWrapper::SetDeviceType(unsigned deviceType) {
    std::lock_guard lock(gMutex);
    gCounters.deviceTypes.push_back(deviceType);
}

void DivorirSAWrapper::SetDirection(float* values, unsigned count) {
    std::lock_guard lock(gMutex);
    ++gCounters.directionCalls;
    gCounters.lastDirectionCount = count;
    gCounters.lastDirection.clear();
    if (values != nullptr) {
        gCounters.lastDirection.assign(values, values + std::min(count, kMaxDirectionValues));
    }
}

void DivorirSAWrapper::SetChannelMask(unsigned channelMask) {
    mChannelMask = channelMask;
    std::lock_guard lock(gMutex);
    gCounters.channelMasks.push_back(channelMask);
}

void DivorirSAWrapper::SetRotation(unsigned rotation) {
    mRotation = rotation;
    std::lock_guard lock(gMutex);
    gCounters.rotations.push_back(rotation);
}

// Called on the effect's worker: no allocation.
int DivorirSAWrapper::Process(const void* in, float* out, int inputBytes, int channels) {
    {
        std::lock_guard lock(gMutex);
        ++gCounters.processCalls;
        gCounters.lastProcessBytes = inputBytes;
        gCounters.lastProcessChannels = channels;
    }
    if (in == nullptr || out == nullptr || inputBytes < 0 || channels <= 0) return -22;
    // In place, a mono frame's stereo output would run over input not yet read.
    if (channels < 2 && static_cast<const void*>(out) == in) return -22;
    const size_t frames = static_cast<size_t>(inputBytes) / sizeof(float) / channels;
    if (!mModelLoaded) {
        std::fill_n(out, frames * 2, 0.0f);
        return -19;
    }
    const unsigned mask = std::popcount(mChannelMask & 0x7fffffffu) == channels
                              ? mChannelMask
                              : defaultMask(channels);
    // Gains per input channel, in the mask's bit order (interleaving order). At most 32 channels.
    Gains gains[32] = {};
    float leftSum = 0.0f;
    const int usable = std::min(channels, 32);
    if (mask != 0) {
        unsigned rest = mask;
        for (int ch = 0; ch < usable && rest != 0; ch++) {
            const unsigned bit = rest & (~rest + 1);
            rest &= rest - 1;
            gains[ch] = gainsOf(bit);
            leftSum += gains[ch].left;
        }
    } else {
        // Unknown layout: even channels to the left, odd to the right.
        for (int ch = 0; ch < usable; ch++) {
            gains[ch] = (ch % 2 == 0) ? Gains{1.0f, 0.0f} : Gains{0.0f, 1.0f};
            if (ch % 2 == 0) leftSum += 1.0f;
        }
    }
    const float scale = leftSum > 0.0f ? 1.0f / leftSum : 0.0f;
    // Input and output may be the same buffer: a frame's output (2 floats) never lies beyond its
    // input, so reading frame f before writing it is safe when channels >= 2.
    const float* src = static_cast<const float*>(in);
    for (size_t f = 0; f < frames; f++) {
        const float* frame = src + f * channels;
        float left = 0.0f;
        float right = 0.0f;
        for (int ch = 0; ch < usable; ch++) {
            left += gains[ch].left * frame[ch];
            right += gains[ch].right * frame[ch];
        }
        left *= scale;
        right *= scale;
        if (mRotation == 1) std::swap(left, right);
        out[2 * f] = left;
        out[2 * f + 1] = right;
    }
    return 0;
}

}  // namespace DivorirSpatialAudio
