// The spatializer effect: renders multichannel float to stereo through one of two engines, the
// maker's spatial-audio engine followed by the maker's sound effect (engine 1, VARNOK), or the
// supplier's spatializer engine (engine 0, VEXAL), and switches between them with a fade-out of
// the old engine and a fade-in of the new one when the process-wide engine choice changes.
//
// Ownership: each instance owns its pair of engine adapters (EngineAdapters), made by
// createEffect; the newest pair is also published process-wide through the exported pointers
// mVxlSpatializerAdapter and mDiVorirAdapter, and kept alive while published. An instance's
// contexts (its own and the supplier engine's) live until releaseContext or the instance's end.
//
// Threads: binder threads call the IEffect operations under mImplMutex; the instance's worker
// runs process() and holds mImplMutex for one pass after its event-flag wait, but not while it
// posts the pass's status record. The engine choice and the dump switch are process-wide atomics
// read by every worker without a lock. The worker is kept across close and reused by the next
// open; it ends with the instance.
#pragma once

#include <aidl/android/hardware/audio/effect/Descriptor.h>
#include <aidl/android/media/audio/common/AudioUuid.h>
#include <effect-impl/EffectImpl.h>
#include <spatializer/DiVorirAdapter.h>
#include <spatializer/KaSpatializerContext.h>
#include <spatializer/SpatializerTypes.h>
#include <spatializer/VxlSpatializerAdapter.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace aidl::obt::effects {

// The two engine adapters of one instance.
struct TORVANE_EXPORT EngineAdapters {
    std::unique_ptr<VxlSpatializerAdapter> vxl;
    std::unique_ptr<DiVorirAdapter> diVorir;
    static std::shared_ptr<EngineAdapters> make();
};

class TORVANE_EXPORT Spatializer final : public EffectImpl {
  public:
    using AudioUuid = ::aidl::android::media::audio::common::AudioUuid;

    static const Descriptor kDescriptor;
    static const std::string kSpatializerName;
    // Status of a GET whose value does not fit the reply (-EINVAL).
    static constexpr int32_t kStatusBadValue = -22;

    // `uuid` is not used. Without `adapters` the instance makes its own pair.
    explicit Spatializer(const AudioUuid& uuid, std::shared_ptr<EngineAdapters> adapters = nullptr);
    ~Spatializer() override;

    ndk::ScopedAStatus getDescriptor(Descriptor* out) override;
    ndk::ScopedAStatus setParameterSpecific(const Parameter::Specific& specific) override;
    ndk::ScopedAStatus getParameterSpecific(const Parameter::Id& id,
                                            Parameter::Specific* specific) override;
    std::string getEffectName() override { return kSpatializerName; }
    std::shared_ptr<EffectContext> createContext(const Parameter::Common& common,
                                                 bool processData) override;
    RetCode releaseContext() override;
    // Renders one block; the worker calls it with in == out. Called on the worker with mImplMutex
    // held: no allocation (but for the dumps while they are switched on).
    IEffect::Status effectProcessImpl(float* in, float* out, int samples) override;
    // The loop body: one pass per call, on the worker.
    void process() override;
    ndk::ScopedAStatus commandImpl(CommandId id) override;

    // The GET reply record for the request bytes (the first four are the id).
    std::vector<uint8_t> getParams(const std::vector<uint8_t>& request);
    // Writes the value of `id` into `value`, of `*size` bytes on entry; 0 and the length written
    // in `*size`, or -22 with `*size` unchanged when the value does not fit.
    int32_t getParamImpl(int id, uint32_t* size, void* value);

    // How long a pass backs off when the event flag is missing or its wait failed, so that the
    // worker never spins.
    static constexpr int64_t kEventFlagRetryNs = 10'000'000;  // 10 ms, half a block

  private:
    // Renders `frames` frames of `in` with `engine` into stereo `out` (may be `in`). A failing
    // engine leaves silence, never the input.
    void render(SpatializerType engine, float* in, float* out, size_t frames, size_t inChannels);
    // The same into the switch buffer, in chunks the buffer holds; each chunk's stereo result goes
    // through `sink(firstFrame, chunkFrames, chunk)`.
    template <typename Sink>
    void renderThroughSwitchBuffer(SpatializerType engine, float* in, size_t frames,
                                   size_t inChannels, Sink&& sink);
    void appendDump(const char* fixedPath, const float* data, size_t floats);

    std::shared_ptr<KaSpatializerContext> mContext;
    std::shared_ptr<VxlEffectContext> mVxlContext;
    std::shared_ptr<EngineAdapters> mAdapters;
    // Worker only: one error log per run of failed event-flag waits.
    bool mEventFlagFailureLogged = false;
};

// Engine choice and its persistence (process-wide).
TORVANE_EXPORT SpatializerType currentSpatializerType();

}  // namespace aidl::obt::effects

extern "C" {
__attribute__((visibility("default"))) int32_t createEffect(
    const ::aidl::android::media::audio::common::AudioUuid* uuid,
    std::shared_ptr<::aidl::android::hardware::audio::effect::IEffect>* instance);
__attribute__((visibility("default"))) int32_t queryEffect(
    const ::aidl::android::media::audio::common::AudioUuid* uuid,
    ::aidl::android::hardware::audio::effect::Descriptor* descriptor);
__attribute__((visibility("default"))) bool isUuidSupport(
    const ::aidl::android::media::audio::common::AudioUuid* uuid);
__attribute__((visibility("default"))) void updateSpatializerType(
    ::aidl::obt::effects::SpatializerType type);
__attribute__((visibility("default"))) void saveEffectParam();
__attribute__((visibility("default"))) void restoreEffectParam();
}

// Process-wide data of the library, exported under these names: the PCM dump switch and the
// newest pair of engine adapters (null until the first createEffect).
extern __attribute__((visibility("default"))) std::atomic<int> dump_spatializer_switch;
extern __attribute__((visibility("default")))
std::atomic<::aidl::obt::effects::VxlSpatializerAdapter*>
    mVxlSpatializerAdapter;
extern __attribute__((visibility("default"))) std::atomic<::aidl::obt::effects::DiVorirAdapter*>
    mDiVorirAdapter;
