// The IEffect service object shared by the playback effects: instance state machine, parameter
// dispatch, the data path's event flag and the worker's loop body.
//
// Threads: binder threads call the IEffect operations; the worker (EffectThread) runs process().
// mImplMutex serialises them: held for the whole of open, reopen, command, setParameter and
// getParameter, by the worker for one pass after its event-flag wait (but for the pass's status
// write), and twice briefly by close, which wakes and joins the worker without it. getState reads
// the atomic state without it. An open that arrives while a close is under way waits for that
// close to finish, so the two never interleave. Lock order: mImplMutex before the worker's own
// mutex. The worker logs under its thread's name (mName), never through a virtual call: the
// derived part may already be gone when the base destructor ends a pass.
//
// A derived effect sets mDescriptor and mEffectName in its constructor. One that overrides the loop
// body or effectProcessImpl with code that uses its own members stops its worker in its own
// destructor (this class's destructor joins the worker too late for that).
#pragma once

#include <aidl/android/hardware/audio/effect/BnEffect.h>
#include <aidl/android/hardware/audio/effect/CommandId.h>
#include <aidl/android/hardware/audio/effect/Descriptor.h>
#include <aidl/android/hardware/audio/effect/State.h>
#include <effect-impl/EffectContext.h>
#include <effect-impl/EffectThread.h>
#include <effect-impl/EffectTypes.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace aidl::obt::effects {

class EffectImpl : public ::aidl::android::hardware::audio::effect::BnEffect, public EffectThread {
  public:
    using CommandId = ::aidl::android::hardware::audio::effect::CommandId;
    using Descriptor = ::aidl::android::hardware::audio::effect::Descriptor;
    using IEffect = ::aidl::android::hardware::audio::effect::IEffect;
    using Parameter = ::aidl::android::hardware::audio::effect::Parameter;
    using State = ::aidl::android::hardware::audio::effect::State;

    // Data bit of the status queue's event flag from interface version 2 on, and below it.
    static constexpr uint32_t kDataMqNotEmptyBit = 0x800;
    static constexpr uint32_t kDataMqNotEmptyBitV1 = 0x1;
    // Set by the client's read of a status record (the queue's default read notification): a pass
    // waiting for room for its own record sleeps on it.
    static constexpr uint32_t kStatusMqNotFullBit = ::android::kFmqNotFull;

    EffectImpl() = default;
    ~EffectImpl() override;

    ndk::ScopedAStatus open(const Parameter::Common& common,
                            const std::optional<Parameter::Specific>& specific,
                            IEffect::OpenEffectReturn* ret) override;
    ndk::ScopedAStatus close() override;
    ndk::ScopedAStatus command(CommandId id) override;
    ndk::ScopedAStatus getState(State* state) override;
    ndk::ScopedAStatus setParameter(const Parameter& param) override;
    ndk::ScopedAStatus getParameter(const Parameter::Id& id, Parameter* param) override;
    ndk::ScopedAStatus reopen(IEffect::OpenEffectReturn* ret) override;

    // Called with mImplMutex held.
    virtual ndk::ScopedAStatus setParameterCommon(const Parameter& param);
    virtual ndk::ScopedAStatus getParameterCommon(const Parameter::Tag& tag, Parameter* param);
    virtual ndk::ScopedAStatus setParameterSpecific(const Parameter::Specific& specific) = 0;
    virtual ndk::ScopedAStatus getParameterSpecific(const Parameter::Id& id,
                                                    Parameter::Specific* specific) = 0;

    virtual std::string getEffectName() = 0;
    virtual std::shared_ptr<EffectContext> createContext(const Parameter::Common& common,
                                                         bool processData);
    // Pure, with a default body that drops the context; derived effects call it from theirs.
    virtual RetCode releaseContext() = 0;
    // Processes `samples` floats; `in` and `out` may be the same buffer. Called on the worker with
    // mImplMutex held.
    virtual IEffect::Status effectProcessImpl(float* in, float* out, int samples);
    // The loop body: one pass per call, on the worker.
    void process() override;
    virtual ndk::ScopedAStatus commandImpl(CommandId id);

    // Wakes `flag` on the status queue's event flag; SUCCESS at once without a data path.
    RetCode notifyEventFlag(uint32_t flag);
    // STOP then close through the virtual table; results ignored. For derived destructors.
    void cleanUp();
    IEffect::Status status(binder_status_t status, size_t consumed, size_t produced);

  protected:
    // Posts a pass's status record; called on the worker without mImplMutex, so that a client that
    // leaves the previous record unread holds up only this pass, never STOP or the other
    // operations. While there is no room it sleeps, without a time limit, until the client's read
    // or a command, close or destruction wakes kStatusMqNotFullBit; it drops the record only once
    // close or destruction has set INIT, so a client that goes on reading loses none across STOP
    // and START. close waits for the worker to leave the pass before the queue goes.
    void writeStatus(EffectContext::StatusMQ& statusMQ, const IEffect::Status& status);
    // Ends the worker for good, for destructors: stops it, sets INIT, wakes with `dataBit` (0: no
    // wake) and kStatusMqNotFullBit the pass that may be asleep on the event flag, again and
    // again until it has left, and joins the worker. No virtual call.
    void endWorker(uint32_t dataBit);
    // What a state change wakes: the pass asleep waiting for data and the one waiting for room
    // for its record, so that either looks at the state again.
    uint32_t stateChangeBits() const { return mDataMqNotEmptyEf | kStatusMqNotFullBit; }

    int32_t mVersion = 0;
    uint32_t mDataMqNotEmptyEf = kDataMqNotEmptyBit;
    // Atomic so that getState and destroyEffect read it without mImplMutex while binder threads
    // and the worker's wake-ups change it.
    std::atomic<State> mState{State::INIT};
    const Descriptor* mDescriptor = nullptr;
    const std::string* mEffectName = nullptr;
    std::mutex mImplMutex;
    std::shared_ptr<EffectContext> mImplContext;
    // Owned by the context. Written by open only while the worker is stopped or not yet created.
    ::android::hardware::EventFlag* mEventFlag = nullptr;
    bool mProcessData = false;

  private:
    // Whether the descriptor lets this instance have queues and a worker.
    bool decideProcessData();

    // True from the moment close sets INIT until it has released the context; open waits on
    // mCloseDone meanwhile. Both guarded by mImplMutex.
    bool mClosing = false;
    std::condition_variable mCloseDone;
};

}  // namespace aidl::obt::effects

// Exported by the plug-in that carries the framework: accepts an instance only in INIT. It frees
// nothing; the caller drops its reference and the last reference destroys the object.
extern "C" __attribute__((visibility("default"))) binder_exception_t destroyEffect(
    const std::shared_ptr<::aidl::android::hardware::audio::effect::IEffect>& instanceSp);
