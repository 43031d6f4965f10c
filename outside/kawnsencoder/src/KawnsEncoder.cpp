#include <FailPlan.h>
#include <KawnsEncoderControl.h>
#include <RiruvEncoderWrapper.h>

#include <cstring>
#include <limits>
#include <mutex>

namespace {

constexpr float kDefaultGain = 0.5f;

using outside_stub::FailPlan;

// Every field is read and written under gMutex: the encoder runs on the effect's worker thread
// while a test reads the counters on its own.
std::mutex gMutex;
kawnsencoder_control::Counters gCounters;
// Indexed by the Call value: kInit is 0, kEncode is 1.
FailPlan gPlans[2];
float gGain = kDefaultGain;
int32_t gDefaultDetectorSessionId = android::kRiruvUnsetValue;

// Callers must hold gMutex, since the plans are shared with the control functions.
bool shouldFail(kawnsencoder_control::Call call) {
    return gPlans[static_cast<size_t>(call)].consume();
}

}  // namespace

namespace kawnsencoder_control {

Counters counters() {
    std::lock_guard lock(gMutex);
    return gCounters;
}

void reset() {
    std::lock_guard lock(gMutex);
    gCounters = Counters{};
    for (auto& plan : gPlans) plan = FailPlan{};
    gGain = kDefaultGain;
    gDefaultDetectorSessionId = android::kRiruvUnsetValue;
}

void setFailPlan(Call call, size_t passFirst, size_t failCount) {
    std::lock_guard lock(gMutex);
    gPlans[static_cast<size_t>(call)] = FailPlan{passFirst, failCount};
}

void setGain(float gain) {
    std::lock_guard lock(gMutex);
    gGain = gain;
}

void setDefaultDetectorSessionId(int32_t value) {
    std::lock_guard lock(gMutex);
    gDefaultDetectorSessionId = value;
}

}  // namespace kawnsencoder_control

namespace android {

// A null record is refused before the lock, so it is not counted; the record is zero-filled first,
// so the reserved words come back 0.
int init_default_kawnsparams(RiruvEncoderParams_s* params) {
    if (params == nullptr) return -1;
    std::lock_guard lock(gMutex);
    ++gCounters.defaultParams;
    *params = RiruvEncoderParams_s{};
    params->channelCount = 2;
    params->sampleRateHz = 48000;
    params->frameCount = kRiruvEncodeBlockFrames;
    params->sampleFormat = 5;  // 32-bit float
    params->bufferChannelCount = 2;
    params->suppressionLevel = 3;
    params->detectorSessionId = gDefaultDetectorSessionId;
    return 0;
}

// mGain is replaced with the current gGain by a successful init().
RiruvEncoderWrapper::RiruvEncoderWrapper() : mInitialised(false), mGain(kDefaultGain) {
    std::lock_guard lock(gMutex);
    ++gCounters.encodersCreated;
}

RiruvEncoderWrapper::~RiruvEncoderWrapper() {
    std::lock_guard lock(gMutex);
    ++gCounters.encodersDestroyed;
}

// Counts and channel fields are recorded before the fail check, so a failed init still shows what
// it was given; on failure mInitialised keeps its earlier value.
bool RiruvEncoderWrapper::init(const RiruvEncoderParams_s& params) {
    std::lock_guard lock(gMutex);
    ++gCounters.initCalls;
    gCounters.lastInitChannelCount = params.channelCount;
    gCounters.lastInitBufferChannelCount = params.bufferChannelCount;
    if (shouldFail(kawnsencoder_control::Call::kInit)) return false;
    mGain = gGain;
    mInitialised = true;
    return true;
}

// The lock covers only the shared counters and plan; it is released before the sample loop, which
// touches only this object's fields.
bool RiruvEncoderWrapper::encode(short* in, short* out) {
    {
        std::lock_guard lock(gMutex);
        ++gCounters.encodeCalls;
        gCounters.lastEncodeIn = in;
        gCounters.lastEncodeOut = out;
        if (shouldFail(kawnsencoder_control::Call::kEncode)) return false;
    }
    // A hooked failure returns above, so the pointers are recorded even when null.
    if (!mInitialised || in == nullptr || out == nullptr) return false;
    const auto* source = reinterpret_cast<const unsigned char*>(in);
    auto* destination = reinterpret_cast<unsigned char*>(out);
    // 7680 bytes are 1920 float samples; memcpy tolerates any alignment of the short pointers, and
    // in == out works because each sample is read before its own offset is written.
    for (size_t offset = 0; offset < kRiruvEncodeBlockSizeInBytes; offset += sizeof(float)) {
        float sample;
        std::memcpy(&sample, source + offset, sizeof(float));
        sample *= mGain;
        std::memcpy(destination + offset, &sample, sizeof(float));
    }
    return true;
}

void RiruvEncoderWrapper::release() {
    std::lock_guard lock(gMutex);
    ++gCounters.releaseCalls;
    // For example, 3 created and 1 destroyed records 2.
    gCounters.liveEncodersAtRelease = gCounters.encodersCreated - gCounters.encodersDestroyed;
}

}  // namespace android
