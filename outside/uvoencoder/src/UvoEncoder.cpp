/*
 * Implements the encoder, default parameter record, session configurator and test control calls
 * over one set of process-wide globals guarded by gMutex. Each library call bumps a counter in
 * gCounters and may consume the FailPlan slot for its Call value, so a test can make a chosen call
 * fail. The configurator's steps must run in the order setInitParams, setConfiguration,
 * getSessionId, because each one refuses until the step before it has succeeded. The encoder needs
 * init before encode, which maps every input frame to a two-channel output frame through
 * encodeFrame.
 */
#include <FailPlan.h>
#include <UvoAudioConfigurator.h>
#include <UvoEncoderControl.h>
#include <UvoEncoderWrapper.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>
#include <mutex>

namespace {

// This is the output capacity in frames. setEncodeOutputFrames clamps to it, and init sizes
// mOutput to twice it for the two output channels.
constexpr size_t kMaxOutputFrames = 4096;
constexpr uint32_t kFirstSessionId = 4242;

using outside_stub::FailPlan;

// Every field is read and written under gMutex: the encoder runs on the effect's worker thread
// while a test reads the counters on its own.
std::mutex gMutex;
uvoencoder_control::Counters gCounters;
// Indexed by Call's underlying value, with one slot for each of the six enumerators.
FailPlan gPlans[6];
size_t gOutputFrames = android::kUvoEncoderBlockFrames;
uint32_t gReportedChannels = 0;
uint32_t gNextSessionId = kFirstSessionId;

// Callers hold gMutex; each call consumes one step of that Call's plan.
bool shouldFail(uvoencoder_control::Call call) {
    return gPlans[static_cast<size_t>(call)].consume();
}

// Negating -32768 does not fit in int16, so that value maps to 32767.
int16_t saturatedNegate(int16_t sample) {
    return sample == std::numeric_limits<int16_t>::min() ? std::numeric_limits<int16_t>::max()
                                                         : static_cast<int16_t>(-sample);
}

}  // namespace

namespace uvoencoder_control {

Counters counters() {
    std::lock_guard lock(gMutex);
    return gCounters;
}

void reset() {
    std::lock_guard lock(gMutex);
    gCounters = Counters{};
    for (auto& plan : gPlans) plan = FailPlan{};
    gOutputFrames = android::kUvoEncoderBlockFrames;
    gReportedChannels = 0;
    gNextSessionId = kFirstSessionId;
}

void setFailPlan(Call call, size_t passFirst, size_t failCount) {
    std::lock_guard lock(gMutex);
    gPlans[static_cast<size_t>(call)] = FailPlan{passFirst, failCount};
}

void setEncodeOutputFrames(size_t frames) {
    std::lock_guard lock(gMutex);
    // A request for 5000 frames becomes 4096.
    gOutputFrames = std::min(frames, kMaxOutputFrames);
}

void setReportedChannelCount(uint32_t channels) {
    std::lock_guard lock(gMutex);
    gReportedChannels = channels;
}

void setNextSessionId(uint32_t sessionId) {
    std::lock_guard lock(gMutex);
    gNextSessionId = sessionId;
}

void encodeFrame(const int16_t* frame, uint32_t channels, bool bypass, int16_t* left,
                 int16_t* right) {
    // With zero channels both sides are 0. With one channel, second copies first, so right is
    // -first, or first in bypass mode.
    const int16_t first = channels > 0 ? frame[0] : 0;
    const int16_t second = channels > 1 ? frame[1] : first;
    *left = first;
    *right = bypass ? second : saturatedNegate(second);
}

}  // namespace uvoencoder_control

namespace android {

UvoParameterUpdater::UvoParameterUpdater() = default;
UvoParameterUpdater::~UvoParameterUpdater() = default;

void UvoParameterUpdater::clear() {
    mPendingKeys.clear();
    std::lock_guard lock(gMutex);
    ++gCounters.updaterClears;
}

void init_default_uvoparams(UvoEncoderParams_s* params) {
    if (params == nullptr) return;
    params->channelCount = 4;
    params->sampleRateHz = 48000;
    params->bitsPerSample = 16;
    params->reserved0 = 0;
    params->frameAlignment = 1;
    params->profileName = "ambisonic-foa";
    params->lowLatency = 0;
    params->headTracking = 0;
    params->reserved1 = 0;
    params->outputMode = 0;
    // This value marks that no session id is known yet.
    params->sessionId = kUvoNoSessionId;
    std::lock_guard lock(gMutex);
    ++gCounters.defaultParams;
}

UvoEncoderWrapper::UvoEncoderWrapper()
    : mHandle(0), mBlocksEncoded(0), mChannelCount(0), mInitialised(false), mBypass(false) {
    std::lock_guard lock(gMutex);
    ++gCounters.encodersCreated;
}

UvoEncoderWrapper::~UvoEncoderWrapper() {
    std::lock_guard lock(gMutex);
    ++gCounters.encodersDestroyed;
}

bool UvoEncoderWrapper::init(const UvoEncoderParams_s& params, UvoParameterUpdater& /*updater*/) {
    uint32_t reported = 0;
    {
        std::lock_guard lock(gMutex);
        ++gCounters.initCalls;
        gCounters.lastInitChannelCount = params.channelCount;
        gCounters.lastInitSessionId = params.sessionId;
        if (shouldFail(uvoencoder_control::Call::kInit)) return false;
        reported = gReportedChannels;
    }
    // A reported count of 0 means the record's count is used, which is 4 after
    // init_default_uvoparams.
    mChannelCount = reported != 0 ? reported : params.channelCount;
    // Sized once for the maximum, so any clamped output frame count fits without reallocating.
    mOutput.assign(kMaxOutputFrames * 2, 0);
    mInitialised = true;
    return true;
}

void UvoEncoderWrapper::setBypassMode(bool bypass) {
    mBypass = bypass;
    std::lock_guard lock(gMutex);
    ++gCounters.bypassCalls;
    gCounters.lastBypass = bypass;
}

bool UvoEncoderWrapper::encode(uint8_t* block, uvoaudiocodec::AudioDataContainer& output) {
    size_t outputFrames = 0;
    {
        std::lock_guard lock(gMutex);
        ++gCounters.encodeCalls;
        // The call is counted and its plan consumed before the initialised check, so an encode
        // before init still counts.
        if (shouldFail(uvoencoder_control::Call::kEncode)) return false;
        outputFrames = gOutputFrames;
    }
    if (!mInitialised || block == nullptr) return false;
    // Frames past the input block (an oversized output) repeat the block from its start.
    const size_t frameBytes = sizeof(int16_t) * mChannelCount;
    int16_t frame[64] = {};
    const uint32_t usedChannels = std::min<uint32_t>(mChannelCount, 64);
    for (size_t i = 0; i < outputFrames; ++i) {
        // With 1500 output frames, frames 1024 to 1499 reread input frames 0 to 475.
        const size_t source = i % kUvoEncoderBlockFrames;
        std::memcpy(frame, block + source * frameBytes, sizeof(int16_t) * usedChannels);
        uvoencoder_control::encodeFrame(frame, usedChannels, mBypass, &mOutput[2 * i],
                                        &mOutput[2 * i + 1]);
    }
    output.data = mOutput.data();
    // 1024 frames of two 16-bit samples give 4096 bytes.
    output.data_size = static_cast<uint32_t>(outputFrames * 2 * sizeof(int16_t));
    ++mBlocksEncoded;
    return true;
}

UvoAudioConfigurator::UvoAudioConfigurator(int clientId) : mClientId(clientId) {}

UvoAudioConfigurator::~UvoAudioConfigurator() {
    std::lock_guard lock(gMutex);
    ++gCounters.configuratorsDestroyed;
}

bool UvoAudioConfigurator::setInitParams(void* /*initParams*/, uint32_t channelCount) {
    std::lock_guard lock(gMutex);
    ++gCounters.setInitParamsCalls;
    gCounters.lastInitParamsChannels = channelCount;
    if (shouldFail(uvoencoder_control::Call::kSetInitParams)) return false;
    mInitParamsSet = true;
    return true;
}

bool UvoAudioConfigurator::setConfiguration() {
    std::lock_guard lock(gMutex);
    ++gCounters.setConfigurationCalls;
    // This fails without a prior successful setInitParams, and the call is counted either way.
    if (!mInitParamsSet || shouldFail(uvoencoder_control::Call::kSetConfiguration)) return false;
    mConfigured = true;
    return true;
}

bool UvoAudioConfigurator::getSessionId(uint32_t* sessionId) {
    std::lock_guard lock(gMutex);
    ++gCounters.getSessionIdCalls;
    if (!mConfigured || sessionId == nullptr ||
        shouldFail(uvoencoder_control::Call::kGetSessionId)) {
        return false;
    }
    *sessionId = gNextSessionId++;
    return true;
}

sp<UvoAudioConfigurator> createUvoAudioConfigurator(int clientId) {
    {
        std::lock_guard lock(gMutex);
        // A failed create returns null before the counter is bumped, so configuratorsCreated
        // counts only successes.
        if (shouldFail(uvoencoder_control::Call::kCreateConfigurator)) return nullptr;
        ++gCounters.configuratorsCreated;
    }
    return sp<UvoAudioConfigurator>(new UvoAudioConfigurator(clientId));
}

void closeUvoSession(unsigned int sessionId) {
    std::lock_guard lock(gMutex);
    ++gCounters.closeSessionCalls;
    gCounters.lastClosedSessionId = sessionId;
}

}  // namespace android
