#pragma once

#include <aidl/android/hardware/audio/effect/BnEffect.h>
#include <aidl/android/hardware/audio/effect/CommandId.h>
#include <aidl/android/hardware/audio/effect/Descriptor.h>
#include <aidl/android/hardware/audio/effect/IEffect.h>
#include <aidl/android/hardware/audio/effect/Parameter.h>
#include <aidl/android/hardware/audio/effect/State.h>
#include <android/binder_auto_utils.h>
#include <android/binder_status.h>
#include <fmq/EventFlag.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "capture-framework/EffectContext.h"
#include "capture-framework/EffectThread.h"
#include "capture-framework/EffectTypes.h"

// Accepts an instance for destruction only in INIT (returns EX_NONE); otherwise EX_ILLEGAL_STATE,
// and EX_ILLEGAL_ARGUMENT for an empty pointer. Frees nothing: the instance lives as long as a
// reference to it is held. Exported by each plug-in that links the framework.
extern "C" __attribute__((visibility("default"))) binder_exception_t destroyEffect(
    const std::shared_ptr<aidl::android::hardware::audio::effect::IEffect>& instanceSp);

namespace aidl::android::hardware::audio::effect {

// The IEffect service object of one capture effect instance: the state machine, open/close/
// reopen/command, parameter dispatch and the worker's loop body. An effect derives from it and
// supplies its descriptor, name, context and processing step.
//
// Locks, outermost first: mOpenCloseMutex (open and close only, so that a close that has let
// go of the instance mutex to join the worker cannot interleave with an open), mImplMutex (every
// IEffect operation that reads or changes the instance, and one pass of the worker), then the
// worker's own mutex. The worker waits on the event flag without a lock and never takes
// mOpenCloseMutex, so close can join it. mState is atomic so that getState and destroyEffect
// read it without a lock; it is written only under mImplMutex.
class EffectImpl : public BnEffect, public EffectThread {
  public:
    EffectImpl() = default;
    virtual ~EffectImpl() = default;

    // Bits of the status queue's event-flag word that tell the worker input is waiting.
    static constexpr uint32_t kEventFlagNotEmpty = 0x1;          // interface version 1
    static constexpr uint32_t kEventFlagDataMqNotEmpty = 0x800;  // interface version 2 on
    // Nice value of the worker thread.
    static constexpr int kWorkerPriority = -19;

    ndk::ScopedAStatus open(const Parameter::Common& common,
                            const std::optional<Parameter::Specific>& specific,
                            OpenEffectReturn* ret) override;
    ndk::ScopedAStatus close() override;
    ndk::ScopedAStatus command(CommandId id) override;
    ndk::ScopedAStatus getState(State* state) override;
    ndk::ScopedAStatus setParameter(const Parameter& param) override;
    ndk::ScopedAStatus getParameter(const Parameter::Id& id, Parameter* param) override;
    ndk::ScopedAStatus reopen(OpenEffectReturn* ret) override;

    // Called under mImplMutex by setParameter / getParameter.
    virtual ndk::ScopedAStatus setParameterCommon(const Parameter& param);
    virtual ndk::ScopedAStatus getParameterCommon(const Parameter::Tag& tag, Parameter* param);

    // The effect's part, all called under mImplMutex.
    virtual ndk::ScopedAStatus setParameterSpecific(const Parameter::Specific& specific) = 0;
    virtual ndk::ScopedAStatus getParameterSpecific(const Parameter::Id& id,
                                                    Parameter::Specific* specific) = 0;
    virtual std::string getEffectName() = 0;
    // Default: a plain EffectContext with a status-queue depth of 1.
    virtual std::shared_ptr<EffectContext> createContext(const Parameter::Common& common);
    // Pure; the framework's body drops mImplContext and returns SUCCESS.
    virtual RetCode releaseContext() = 0;
    // The processing step, run on the worker under mImplMutex with `in` and `out` the same work
    // buffer and `samples` floats in it. Pure; the framework's body copies the samples and
    // returns {0, samples, samples}. The pass writes at most `samples` produced floats.
    virtual IEffect::Status effectProcessImpl(float* in, float* out, int samples) = 0;

    // One pass of the worker's loop body.
    void process() override;

    // Default: nullContext without a context; RESET empties the input queue; OK otherwise.
    virtual ndk::ScopedAStatus commandImpl(CommandId id);

    RetCode notifyEventFlag(uint32_t flag);
    // getEffectName(), "V", then the interface version in decimal.
    std::string getEffectNameWithVersion();
    // STOP, then close; both results dropped. The effect's destructor calls it first.
    void cleanUp();

    static IEffect::Status status(binder_status_t status, size_t consumed, size_t produced);

  protected:
    int32_t mVersion = 0;
    uint32_t mDataMqNotEmptyEf = kEventFlagDataMqNotEmpty;
    std::atomic<State> mState = State::INIT;
    std::mutex mImplMutex;
    std::shared_ptr<EffectContext> mImplContext;
    ::android::hardware::EventFlag* mEventFlag = nullptr;  // the context's, not owned

  private:
    // What a waiting pass is woken with to look at the state again: the data bit ends its wait
    // for input, the client's read bit its wait for room for a status record.
    uint32_t passWakeBits() const { return mDataMqNotEmptyEf | ::android::kFmqNotFull; }

    // Undoes a failed open: the instance goes back to INIT without a context or a worker.
    void abandonOpenLocked();

    std::mutex mOpenCloseMutex;
};

}  // namespace aidl::android::hardware::audio::effect
