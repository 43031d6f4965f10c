// A pass-through effect on the framework's defaults, and a client that drives its queues the way
// the audio framework does.
#pragma once

#include <aidl/android/media/audio/common/AudioChannelLayout.h>
#include <android/binder_interface_utils.h>
#include <effect-impl/EffectImpl.h>
#include <fmq/EventFlag.h>
#include <platform/testing/ThreadedTest.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace obt_test {

using ::aidl::android::hardware::audio::effect::CommandId;
using ::aidl::android::hardware::audio::effect::Descriptor;
using ::aidl::android::hardware::audio::effect::Flags;
using ::aidl::android::hardware::audio::effect::IEffect;
using ::aidl::android::hardware::audio::effect::Parameter;
using ::aidl::android::hardware::audio::effect::State;
using ::aidl::android::media::audio::common::AudioChannelLayout;
using ::aidl::android::media::audio::common::AudioFormatType;
using ::aidl::android::media::audio::common::PcmType;
using ::aidl::obt::effects::EffectContext;
using ::aidl::obt::effects::EffectImpl;
using ::aidl::obt::effects::RetCode;

inline constexpr int32_t kStereo =
    AudioChannelLayout::CHANNEL_FRONT_LEFT | AudioChannelLayout::CHANNEL_FRONT_RIGHT;
inline constexpr int32_t kMono = AudioChannelLayout::CHANNEL_FRONT_LEFT;
inline constexpr uint32_t kReopenBit = 0x400;
inline constexpr int64_t kClientTimeoutNs = 10'000'000'000;  // deadlock guard, not a measure
// A worker that polls wakes some 200 times a second; one that sleeps until something happens, not
// at all. A bound far from both.
inline constexpr long kFewWakeupsASecond = 10;

using platform::test::eventually;

inline AudioChannelLayout layout(int32_t mask) {
    return mask == 0 ? AudioChannelLayout::make<AudioChannelLayout::none>(0)
                     : AudioChannelLayout::make<AudioChannelLayout::layoutMask>(mask);
}

// Common parameters with the given frame counts and channel masks (0: a layout without a mask).
inline Parameter::Common makeCommon(int64_t inputFrames, int32_t inputMask, int64_t outputFrames,
                                    int32_t outputMask, PcmType inputPcm = PcmType::FLOAT_32_BIT,
                                    PcmType outputPcm = PcmType::FLOAT_32_BIT) {
    Parameter::Common common;
    common.session = 7;
    common.ioHandle = 42;
    common.input.base.sampleRate = 48000;
    common.input.base.channelMask = layout(inputMask);
    common.input.base.format.type = AudioFormatType::PCM;
    common.input.base.format.pcm = inputPcm;
    common.input.frameCount = inputFrames;
    common.output.base.sampleRate = 48000;
    common.output.base.channelMask = layout(outputMask);
    common.output.base.format.type = AudioFormatType::PCM;
    common.output.base.format.pcm = outputPcm;
    common.output.frameCount = outputFrames;
    return common;
}

inline Parameter::Common stereoCommon(int64_t frames) {
    return makeCommon(frames, kStereo, frames, kStereo);
}

struct TestEffectOptions {
    std::string name = "PassThrough";
    Flags::HardwareAccelerator hwMode = Flags::HardwareAccelerator::NONE;
    bool bypass = false;
    int32_t version = 2;
    bool versionFails = false;
    bool nullContext = false;
    // Context made without queues although the effect processes data: no event flag to wake.
    bool contextWithoutQueues = false;
    // Context whose plain setters refuse every value (a derived context's own checks).
    bool refusingSetters = false;
    binder_exception_t specificFailure = EX_NONE;
    // commandImpl fails with this code for `failingCommand` (any command when unset).
    binder_exception_t commandImplFailure = EX_NONE;
    std::optional<CommandId> failingCommand;
    // Each pass of the loop body stops at a gate, after the loop's stop test and before the
    // event-flag wait, until the test lets it through: a test can hold a pass that STOP can no
    // longer keep from running.
    bool gatedPasses = false;
};

class RefusingContext : public EffectContext {
  public:
    using EffectContext::EffectContext;
    RetCode setOutputDevice(const std::vector<AudioDeviceDescription>&) override { return kNo; }
    RetCode setAudioMode(const AudioMode&) override { return kNo; }
    RetCode setAudioSource(const AudioSource&) override { return kNo; }
    RetCode setVolumeStereo(const Parameter::VolumeStereo&) override { return kNo; }
    RetCode setOffload(bool) override { return kNo; }

  private:
    static constexpr RetCode kNo = RetCode::ILLEGAL_PARAMETER;
};

class TestEffect : public EffectImpl {
  public:
    explicit TestEffect(TestEffectOptions options = {}) : mOptions(std::move(options)) {
        mDesc.common.flags.hwAcceleratorMode = mOptions.hwMode;
        mDesc.common.flags.bypass = mOptions.bypass;
        mDescriptor = &mDesc;
        mEffectName = &mOptions.name;
    }
    ~TestEffect() override {
        // This class's process() override must not run once its members are gone: the gate lets
        // a held pass on, and the worker ends here as the framework ends it, so that a client
        // which takes the wake cannot keep it.
        {
            std::lock_guard lock(mGateMutex);
            mGateOpen = true;
        }
        mGateCv.notify_all();
        endWorker(mImplContext && mProcessData ? mDataMqNotEmptyEf : 0);
    }

    ndk::ScopedAStatus getDescriptor(Descriptor* desc) override {
        *desc = mDesc;
        return ndk::ScopedAStatus::ok();
    }
    ndk::ScopedAStatus getInterfaceVersion(int32_t* version) override {
        if (mOptions.versionFails)
            return ndk::ScopedAStatus::fromExceptionCode(EX_TRANSACTION_FAILED);
        *version = mOptions.version;
        return ndk::ScopedAStatus::ok();
    }
    ndk::ScopedAStatus setParameterSpecific(const Parameter::Specific& specific) override {
        if (mOptions.specificFailure != EX_NONE) {
            return ndk::ScopedAStatus::fromExceptionCodeWithMessage(mOptions.specificFailure,
                                                                    "refused");
        }
        mLastSpecific = specific;
        return ndk::ScopedAStatus::ok();
    }
    ndk::ScopedAStatus getParameterSpecific(const Parameter::Id&,
                                            Parameter::Specific* specific) override {
        if (!mLastSpecific) {
            return ndk::ScopedAStatus::fromExceptionCodeWithMessage(EX_UNSUPPORTED_OPERATION,
                                                                    "nothingSet");
        }
        *specific = *mLastSpecific;
        return ndk::ScopedAStatus::ok();
    }
    std::string getEffectName() override { return mOptions.name; }
    std::shared_ptr<EffectContext> createContext(const Parameter::Common& common,
                                                 bool processData) override {
        if (mOptions.nullContext) return nullptr;
        if (mOptions.contextWithoutQueues) return std::make_shared<EffectContext>(common, false);
        if (mOptions.refusingSetters) {
            return std::make_shared<RefusingContext>(common, processData);
        }
        return EffectImpl::createContext(common, processData);
    }
    RetCode releaseContext() override { return EffectImpl::releaseContext(); }
    ndk::ScopedAStatus commandImpl(CommandId id) override {
        mCommandImplCalls++;
        if (mOptions.commandImplFailure != EX_NONE &&
            (!mOptions.failingCommand || *mOptions.failingCommand == id)) {
            return ndk::ScopedAStatus::fromExceptionCodeWithMessage(mOptions.commandImplFailure,
                                                                    "engine");
        }
        return EffectImpl::commandImpl(id);
    }
    void process() override {
        if (!mNameRecorded.load(std::memory_order_relaxed)) {
            char name[32] = {};
            pthread_getname_np(pthread_self(), name, sizeof(name));
            std::lock_guard lock(mTestMutex);
            mWorkerName = name;
            mNameRecorded = true;
        }
        if (mOptions.gatedPasses) waitAtGate();
        EffectImpl::process();
        mPassesDone.fetch_add(1);
    }

    // Test access; called from the test thread while no other binder call runs.
    bool hasWorker() const { return mThread.joinable(); }
    std::thread::id workerId() const { return mThread.get_id(); }
    std::string workerName() {
        std::lock_guard lock(mTestMutex);
        return mWorkerName;
    }
    bool workerNameRecorded() const { return mNameRecorded; }
    std::shared_ptr<EffectContext> context() {
        std::lock_guard lock(mImplMutex);
        return mImplContext;
    }
    void dropContext() {
        std::lock_guard lock(mImplMutex);
        mImplContext.reset();
    }
    uint32_t dataBit() {
        std::lock_guard lock(mImplMutex);
        return mDataMqNotEmptyEf;
    }
    int commandImplCalls() const { return mCommandImplCalls; }
    // Passes of the loop body that have returned.
    int passesDone() const { return mPassesDone; }
    // With gatedPasses: the passes that have reached the gate, and letting one of them through.
    int passesAtGate() {
        std::lock_guard lock(mGateMutex);
        return mPassesAtGate;
    }
    void letOnePassThrough() {
        {
            std::lock_guard lock(mGateMutex);
            mGatePermits++;
        }
        mGateCv.notify_all();
    }

  private:
    void waitAtGate() {
        std::unique_lock lock(mGateMutex);
        mPassesAtGate++;
        // Bounded, so that a test which never lets the pass through fails instead of hanging.
        mGateCv.wait_for(lock, std::chrono::nanoseconds(kClientTimeoutNs),
                         [this] { return mGatePermits > 0 || mGateOpen; });
        if (mGatePermits > 0) mGatePermits--;
    }

    TestEffectOptions mOptions;
    Descriptor mDesc;
    std::optional<Parameter::Specific> mLastSpecific;
    std::atomic<int> mCommandImplCalls{0};
    std::mutex mTestMutex;
    std::string mWorkerName;
    std::atomic<bool> mNameRecorded{false};
    std::atomic<int> mPassesDone{0};
    std::mutex mGateMutex;
    std::condition_variable mGateCv;
    int mPassesAtGate = 0;
    int mGatePermits = 0;
    bool mGateOpen = false;
};

inline std::shared_ptr<TestEffect> makeEffect(TestEffectOptions options = {}) {
    return ndk::SharedRefBase::make<TestEffect>(std::move(options));
}

// The audio framework's side of one open instance: attaches to the descriptors it was handed.
// Nothing here but leaveAPassWaitingForRoom allocates after construction, so it can sit inside an
// allocation count.
class TestClient {
  public:
    using StatusMQ = EffectContext::StatusMQ;
    using DataMQ = EffectContext::DataMQ;

    explicit TestClient(const IEffect::OpenEffectReturn& ret)
        : mStatus(std::make_unique<StatusMQ>(ret.statusMQ, false)) {
        attachData(ret);
        if (mStatus->isValid()) {
            ::android::hardware::EventFlag::createEventFlag(mStatus->getEventFlagWord(), &mFlag);
        }
    }
    ~TestClient() {
        if (mFlag) ::android::hardware::EventFlag::deleteEventFlag(&mFlag);
    }

    // After reopen: the status queue and its event flag stay; the data queues may be new.
    void attachData(const IEffect::OpenEffectReturn& ret) {
        mInput = std::make_unique<DataMQ>(ret.inputDataMQ, false);
        mOutput = std::make_unique<DataMQ>(ret.outputDataMQ, false);
    }

    bool valid() const {
        return mStatus->isValid() && mInput->isValid() && mOutput->isValid() && mFlag;
    }
    DataMQ& input() { return *mInput; }
    DataMQ& output() { return *mOutput; }
    StatusMQ& status() { return *mStatus; }

    // Writes a block and announces it with `dataBit`.
    bool send(const float* data, size_t floats, uint32_t dataBit) {
        if (!mInput->write(data, floats)) return false;
        return mFlag->wake(dataBit) == ::android::OK;
    }
    void wake(uint32_t bits) { mFlag->wake(bits); }

    // Waits for the next status record; wakes 0x1 after taking it so the worker may post again.
    std::optional<IEffect::Status> receiveStatus(int64_t timeoutNs = kClientTimeoutNs) {
        IEffect::Status status;
        if (!mStatus->readBlocking(&status, 1, 0 /* wake 0x1 ourselves */, ::android::kFmqNotEmpty,
                                   timeoutNs)) {
            return std::nullopt;
        }
        mFlag->wake(::android::kFmqNotFull);
        return status;
    }
    bool receiveOutput(float* data, size_t floats) { return mOutput->read(data, floats); }

    // A client one block ahead: sends block a and takes its `aOut` output floats once a's status
    // record is posted, but leaves the record unread; sends block b and waits for its `bOut`
    // output floats, so that b's pass then waits for room for its record. False when the worker
    // does not get there.
    bool leaveAPassWaitingForRoom(const std::vector<float>& a, size_t aOut,
                                  const std::vector<float>& b, size_t bOut, uint32_t dataBit) {
        if (!send(a.data(), a.size(), dataBit)) return false;
        if (!eventually([&] {
                return mOutput->availableToRead() == aOut && mStatus->availableToRead() == 1;
            })) {
            return false;
        }
        std::vector<float> out(aOut);
        if (!receiveOutput(out.data(), out.size())) return false;
        if (!send(b.data(), b.size(), dataBit)) return false;
        return eventually([&] { return mOutput->availableToRead() == bOut; });
    }

    // True when any of `bits` is (or becomes) set; consumes them.
    bool waitFor(uint32_t bits, int64_t timeoutNs = kClientTimeoutNs) {
        uint32_t state = 0;
        return mFlag->wait(bits, &state, timeoutNs, true) == ::android::OK && (state & bits);
    }
    // Looks at the bits without consuming them.
    uint32_t peekBits() const { return mStatus->getEventFlagWord()->load(); }

  private:
    std::unique_ptr<StatusMQ> mStatus;
    std::unique_ptr<DataMQ> mInput;
    std::unique_ptr<DataMQ> mOutput;
    ::android::hardware::EventFlag* mFlag = nullptr;
};

inline std::vector<float> ramp(size_t floats, float start = 1.0f) {
    std::vector<float> values(floats);
    for (size_t i = 0; i < floats; i++) values[i] = start + static_cast<float>(i);
    return values;
}

}  // namespace obt_test
