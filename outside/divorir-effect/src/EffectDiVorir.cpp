#include <DiVorirEffectControl.h>
#include <EffectDiVorir.h>

#include <atomic>
#include <mutex>

namespace {

constexpr float kDefaultGain = 0.5f;

std::mutex gMutex;
divorir_effect_control::Counters gCounters;
// These are atomics so the setters and getters need not take gMutex; reset still sets them under
// it along with the counters.
std::atomic<float> gGain{kDefaultGain};
std::atomic<bool> gNoInstance{false};

using ::aidl::android::media::audio::common::AudioChannelLayout;

// Any tag other than layoutMask gives -1.
int32_t layoutMaskOf(const AudioChannelLayout& layout) {
    return layout.getTag() == AudioChannelLayout::layoutMask
               ? layout.get<AudioChannelLayout::layoutMask>()
               : -1;
}

}  // namespace

namespace divorir_effect_control {

Counters counters() {
    std::lock_guard lock(gMutex);
    return gCounters;
}

void reset() {
    std::lock_guard lock(gMutex);
    gCounters = Counters{};
    gGain = kDefaultGain;
    gNoInstance = false;
}

void setGain(float value) {
    gGain = value;
}
float gain() {
    return gGain;
}
void setNoInstance(bool none) {
    gNoInstance = none;
}

}  // namespace divorir_effect_control

namespace aidl::obt::effects {

std::shared_ptr<EffectDiVorir> EffectDiVorir::getInstance(bool shared) {
    {
        std::lock_guard lock(gMutex);
        ++gCounters.getInstanceCalls;
    }
    // The call is counted even when no object is handed out.
    if (gNoInstance) return nullptr;
    if (!shared) return std::make_shared<EffectDiVorir>();
    // Its own mutex keeps two first callers from each making a shared object.
    static std::mutex sharedMutex;
    static std::shared_ptr<EffectDiVorir> sShared;
    std::lock_guard lock(sharedMutex);
    if (!sShared) sShared = std::make_shared<EffectDiVorir>();
    return sShared;
}

EffectDiVorir::EffectDiVorir() {
    std::lock_guard lock(gMutex);
    ++gCounters.instancesCreated;
}

EffectDiVorir::~EffectDiVorir() {
    std::lock_guard lock(gMutex);
    ++gCounters.instancesDestroyed;
    if (mContext) --gCounters.liveContexts;
}

std::shared_ptr<DiVorirEffectContext> EffectDiVorir::createContext(const Parameter::Common& common,
                                                                   bool processData) {
    std::lock_guard lock(gMutex);
    ++gCounters.createContextCalls;
    gCounters.lastInputLayoutMask = layoutMaskOf(common.input.base.channelMask);
    gCounters.lastOutputLayoutMask = layoutMaskOf(common.output.base.channelMask);
    gCounters.lastFrameCount = common.input.frameCount;
    // The layouts and frame count are recorded before this check, and a refused call keeps
    // whatever context the object had.
    if (gCounters.lastInputLayoutMask != AudioChannelLayout::LAYOUT_STEREO) return nullptr;
    // Only an object that had no context adds to liveContexts, so replacing a context leaves the
    // count unchanged.
    if (!mContext) ++gCounters.liveContexts;
    mContext = std::make_shared<DiVorirEffectContext>(DiVorirEffectContext{common, processData});
    return mContext;
}

void EffectDiVorir::releaseContext() {
    std::lock_guard lock(gMutex);
    ++gCounters.releaseContextCalls;
    if (mContext) --gCounters.liveContexts;
    mContext.reset();
}

// Called on the effect's worker: no allocation.
EffectDiVorir::Status EffectDiVorir::effectProcessImpl(float* in, float* out, int samples) {
    {
        std::lock_guard lock(gMutex);
        ++gCounters.processCalls;
        gCounters.lastProcessSamples = samples;
    }
    // The context is checked before the arguments, so a call without a context reports -4 even
    // with null buffers.
    if (!mContext) return Status{-4, 0, 0};
    if (in == nullptr || out == nullptr || samples < 0) return Status{-22, 0, 0};
    const float gain = gGain.load(std::memory_order_relaxed);
    for (int i = 0; i < samples; i++) out[i] = gain * in[i];
    return Status{0, samples, samples};
}

}  // namespace aidl::obt::effects
