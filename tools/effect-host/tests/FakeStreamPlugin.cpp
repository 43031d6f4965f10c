// A plug-in whose one effect hands out queues of the sizes a test asks for and answers the first
// block as the test says: more samples than a block, part of a frame, a refused close. It has no
// worker: the answer is on the queues when START returns, so each effect serves one block.

#include <aidl/android/hardware/audio/effect/BnEffect.h>
#include <android/binder_status.h>
#include <fmq/AidlMessageQueue.h>

#include <memory>
#include <vector>

#include "FakeStreamScript.h"

using ::aidl::android::hardware::audio::effect::BnEffect;
using ::aidl::android::hardware::audio::effect::CommandId;
using ::aidl::android::hardware::audio::effect::Descriptor;
using ::aidl::android::hardware::audio::effect::IEffect;
using ::aidl::android::hardware::audio::effect::Parameter;
using ::aidl::android::hardware::audio::effect::State;
using ::aidl::android::hardware::common::fmq::SynchronizedReadWrite;
using ::aidl::android::media::audio::common::AudioUuid;

namespace {

using StatusMQ = ::android::AidlMessageQueue<IEffect::Status, SynchronizedReadWrite>;
using DataMQ = ::android::AidlMessageQueue<float, SynchronizedReadWrite>;

// Read by createEffect at each creation and by destroyEffect at each destruction; effects copy it
// when made, so a later fakeStreamScript call changes only destroyEffect's answer for them.
FakeStreamScript gScript;

// EX_NONE, which is 0, maps to ok and any other code to a status carrying it, so the script's zero
// defaults mean success.
ndk::ScopedAStatus result(int32_t exception) {
    return exception == EX_NONE ? ndk::ScopedAStatus::ok()
                                : ndk::ScopedAStatus::fromExceptionCode(exception);
}

class FakeStreamEffect : public BnEffect {
  public:
    explicit FakeStreamEffect(const FakeStreamScript& script) : mScript(script) {}

    // The parameters are ignored; each call makes fresh queues sized from the script, replacing
    // the ones an earlier open made, and the status queue holds one record with an event flag
    // word.
    ndk::ScopedAStatus open(const Parameter::Common&, const std::optional<Parameter::Specific>&,
                            OpenEffectReturn* ret) override {
        mStatusMQ = std::make_unique<StatusMQ>(1, true);
        mInputMQ = std::make_unique<DataMQ>(mScript.inputQueueSamples);
        mOutputMQ = std::make_unique<DataMQ>(mScript.outputQueueSamples);
        // When the script says unusable, ret->statusMQ stays default-constructed while the status
        // queue itself still exists for command to write into.
        if (mScript.statusQueueUsable) ret->statusMQ = mStatusMQ->dupeDesc();
        ret->inputDataMQ = mInputMQ->dupeDesc();
        ret->outputDataMQ = mOutputMQ->dupeDesc();
        return ndk::ScopedAStatus::ok();
    }
    // Returns the scripted code but keeps the queues, so a refused close leaves the effect as it
    // was.
    ndk::ScopedAStatus close() override { return result(mScript.closeException); }
    ndk::ScopedAStatus getDescriptor(Descriptor*) override {
        return result(EX_UNSUPPORTED_OPERATION);
    }
    // Only START does anything: the samples, each 0.5, go on the output queue before the status
    // record, so a reader woken by the status finds them already there. Zero samples skip the data
    // write. The record reports 0 samples consumed and outputSamples produced, whatever the
    // script's queue sizes allow.
    ndk::ScopedAStatus command(CommandId id) override {
        if (id == CommandId::START) {
            const std::vector<float> output(mScript.outputSamples, 0.5f);
            const IEffect::Status status{mScript.blockStatus, 0, mScript.outputSamples};
            if (!output.empty()) mOutputMQ->write(output.data(), output.size());
            mStatusMQ->write(&status);
        }
        return ndk::ScopedAStatus::ok();
    }
    ndk::ScopedAStatus getState(State*) override { return result(EX_UNSUPPORTED_OPERATION); }
    ndk::ScopedAStatus setParameter(const Parameter&) override {
        return result(EX_UNSUPPORTED_OPERATION);
    }
    ndk::ScopedAStatus getParameter(const Parameter::Id&, Parameter*) override {
        return result(EX_UNSUPPORTED_OPERATION);
    }
    ndk::ScopedAStatus reopen(OpenEffectReturn*) override {
        return result(EX_UNSUPPORTED_OPERATION);
    }

  private:
    // A const copy, so the queues and the block answer stay fixed from creation, whatever script
    // is set afterwards.
    const FakeStreamScript mScript;
    std::unique_ptr<StatusMQ> mStatusMQ;
    std::unique_ptr<DataMQ> mInputMQ;
    std::unique_ptr<DataMQ> mOutputMQ;
};

}  // namespace

// The script is copied, so the caller's struct may go away once this returns.
extern "C" __attribute__((visibility("default"))) void fakeStreamScript(
    const FakeStreamScript* script) {
    gScript = *script;
}

extern "C" __attribute__((visibility("default"))) binder_exception_t createEffect(
    const AudioUuid*, std::shared_ptr<IEffect>* instance) {
    // The UUID is ignored: any UUID, even a default one, gets an effect built from the current
    // script.
    if (instance == nullptr) return EX_ILLEGAL_ARGUMENT;
    *instance = ndk::SharedRefBase::make<FakeStreamEffect>(gScript);
    return EX_NONE;
}

// Refuses every UUID, so the effect can be made but never described.
extern "C" __attribute__((visibility("default"))) binder_exception_t queryEffect(const AudioUuid*,
                                                                                 Descriptor*) {
    return EX_ILLEGAL_ARGUMENT;
}

// Answers with the script current at destruction, not the one the effect was made with.
extern "C" __attribute__((visibility("default"))) binder_exception_t destroyEffect(
    const std::shared_ptr<IEffect>&) {
    return gScript.destroyException;
}
