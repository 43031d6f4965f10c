#pragma once

// A pass-through effect on the capture framework and a client on the queue descriptors it hands
// out, as the audio framework uses them.

#include <aidl/android/hardware/audio/effect/BnEffect.h>
#include <aidl/android/media/audio/common/AudioChannelLayout.h>
#include <android/binder_interface_utils.h>
#include <fmq/AidlMessageQueue.h>
#include <fmq/EventFlag.h>
#include <gtest/gtest.h>
#include <platform/testing/ThreadedTest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "EffectQueues.h"
#include "capture-framework/EffectContext.h"
#include "capture-framework/EffectImpl.h"

namespace capture_framework_test {

using namespace ::aidl::android::hardware::audio::effect;
using ::aidl::android::media::audio::common::AudioChannelLayout;
using ::aidl::android::media::audio::common::PcmType;

// Generous bound on every wait of a test, so that a broken build fails instead of hanging.
constexpr int64_t kTestWaitNs = 10'000'000'000;

using platform::test::eventually;

inline Parameter::Common makeCommon(int64_t inputFrameCount, int inputChannels,
                                    int64_t outputFrameCount, int outputChannels,
                                    PcmType pcm = PcmType::FLOAT_32_BIT) {
    Parameter::Common common;
    common.session = 7;
    common.ioHandle = 11;
    const auto layout = [](int channels) {
        return AudioChannelLayout::make<AudioChannelLayout::layoutMask>(
            static_cast<int32_t>((uint64_t{1} << channels) - 1));
    };
    common.input.base.sampleRate = 48000;
    common.input.base.channelMask = layout(inputChannels);
    common.input.base.format.pcm = pcm;
    common.input.frameCount = inputFrameCount;
    common.output.base.sampleRate = 48000;
    common.output.base.channelMask = layout(outputChannels);
    common.output.base.format.pcm = pcm;
    common.output.frameCount = outputFrameCount;
    return common;
}

// A context whose event flag can be hidden from the instance, to make every wake fail.
class TestContext : public EffectContext {
  public:
    TestContext(size_t statusDepth, const Parameter::Common& common, bool hideEventFlag)
        : EffectContext(statusDepth, common), mHideEventFlag(hideEventFlag) {}
    ::android::hardware::EventFlag* getStatusEventFlag() override {
        return mHideEventFlag ? nullptr : EffectContext::getStatusEventFlag();
    }

  private:
    const bool mHideEventFlag;
};

struct EffectHooks {
    std::string name = "PassThrough";
    int32_t interfaceVersion = 2;
    bool failInterfaceVersion = false;
    bool nullContext = false;
    bool hideEventFlag = false;
    bool failCommandImpl = false;
    bool failSetSpecific = false;
    // Changes what the processing step reports after it copied the block.
    int32_t stepStatus = 0;
    int32_t producedBias = 0;
};

// Copies every block through the framework's own processing step, and counts the calls that the
// framework makes into the effect. Fault hooks are set by the test before it drives the effect.
class PassThroughEffect : public EffectImpl {
  public:
    explicit PassThroughEffect(EffectHooks hooks = {}) : mHooks(std::move(hooks)) {}
    ~PassThroughEffect() override { cleanUp(); }

    ndk::ScopedAStatus getDescriptor(Descriptor* descriptor) override {
        RETURN_IF(descriptor == nullptr, EX_ILLEGAL_ARGUMENT, "Parameter:nullptr");
        *descriptor = Descriptor{};
        return ndk::ScopedAStatus::ok();
    }
    ndk::ScopedAStatus getInterfaceVersion(int32_t* version) override {
        if (mHooks.failInterfaceVersion) {
            return ndk::ScopedAStatus::fromExceptionCode(EX_UNSUPPORTED_OPERATION);
        }
        *version = mHooks.interfaceVersion;
        return ndk::ScopedAStatus::ok();
    }
    // Keeps the specific parameter, unless the hook refuses it.
    ndk::ScopedAStatus setParameterSpecific(const Parameter::Specific& specific) override {
        RETURN_IF(mHooks.failSetSpecific, EX_ILLEGAL_ARGUMENT, "paramNotSupported");
        mSpecific = specific;
        return ndk::ScopedAStatus::ok();
    }
    ndk::ScopedAStatus getParameterSpecific(const Parameter::Id& id,
                                            Parameter::Specific* specific) override {
        RETURN_IF(id.getTag() != Parameter::Id::vendorEffectTag || !mSpecific, EX_ILLEGAL_ARGUMENT,
                  "getParameterSpecific");
        *specific = *mSpecific;
        return ndk::ScopedAStatus::ok();
    }
    std::string getEffectName() override { return mHooks.name; }
    std::shared_ptr<EffectContext> createContext(const Parameter::Common& common) override {
        ++mContextsCreated;
        if (mHooks.nullContext) return nullptr;
        return std::make_shared<TestContext>(1, common, mHooks.hideEventFlag);
    }
    RetCode releaseContext() override {
        mSpecific.reset();
        return EffectImpl::releaseContext();
    }
    IEffect::Status effectProcessImpl(float* in, float* out, int samples) override {
        ++mBlocksProcessed;
        IEffect::Status status = EffectImpl::effectProcessImpl(in, out, samples);
        status.status = mHooks.stepStatus;
        status.fmqProduced += mHooks.producedBias;
        if (mOnStep) mOnStep();
        return status;
    }
    void process() override {
        EffectImpl::process();
        ++mPassesEnded;
    }
    ndk::ScopedAStatus commandImpl(CommandId id) override {
        ++mCommandImplCalls;
        if (mHooks.failCommandImpl) {
            return ndk::ScopedAStatus::fromExceptionCodeWithMessage(EX_ILLEGAL_STATE, "hook");
        }
        return EffectImpl::commandImpl(id);
    }

    // Read by tests while the instance is quiet (no pass can run).
    std::shared_ptr<EffectContext> context() {
        std::lock_guard lg(mImplMutex);
        return mImplContext;
    }

    EffectHooks mHooks;
    std::function<void()> mOnStep;  // runs on the worker inside each step
    std::optional<Parameter::Specific> mSpecific;
    std::atomic<int> mContextsCreated = 0;
    std::atomic<int> mCommandImplCalls = 0;
    std::atomic<int> mBlocksProcessed = 0;
    std::atomic<int> mPassesEnded = 0;  // passes of the loop body that have returned
};

// The client end of an open instance, driven as the audio framework drives it.
class Client : public capture_test::EffectQueues {
  public:
    using EffectQueues::EffectQueues;

    // After reopen: the data queues from the new descriptors; the status queue stays.
    void reattachData(const IEffect::OpenEffectReturn& ret) {
        mInput = std::make_unique<DataMQ>(ret.inputDataMQ, false);
        mOutput = std::make_unique<DataMQ>(ret.outputDataMQ, false);
    }

    bool write(const std::vector<float>& samples) {
        return mInput->write(samples.data(), samples.size());
    }
    void wake(uint32_t bits = EffectImpl::kEventFlagDataMqNotEmpty) { mFlag->wake(bits); }
    std::optional<IEffect::Status> readStatus(int64_t timeoutNs = kTestWaitNs) {
        IEffect::Status status;
        if (!mStatus->readBlocking(&status, 1, timeoutNs)) return std::nullopt;
        return status;
    }
    std::vector<float> readOutput() {
        std::vector<float> samples(mOutput->availableToRead());
        if (!samples.empty() && !mOutput->read(samples.data(), samples.size())) samples.clear();
        return samples;
    }
    // Bits of the shared event-flag word, without taking them.
    uint32_t flagBits() const { return mStatus->getEventFlagWord()->load(); }
};

inline std::vector<float> ramp(size_t count, float first = 1.f) {
    std::vector<float> samples(count);
    for (size_t i = 0; i < count; ++i) samples[i] = first + static_cast<float>(i);
    return samples;
}

// The worker of an open instance, the one thread of the test with its name, as the kernel and the
// status queue's event-flag word show it while no client waits on that word.
class WorkerWatch {
  public:
    WorkerWatch(PassThroughEffect& effect, const std::atomic<uint32_t>* word)
        : mName(effect.getEffectNameWithVersion().substr(0, kWorkerNameLength)), mWord(word) {}

    // How many times the worker has gone to sleep; each wake-up adds one.
    long sleeps() const { return platform::test::voluntaryContextSwitches(mName); }
    // In the futex wait on the word, past its last look at it.
    bool asleepOnWord() const { return platform::test::asleepOnWord(mWord, mName); }
    // Asleep on the word again since it had gone to sleep `sleepsBefore` times: a wake that came
    // after that has been seen, and the worker waits on the word once more.
    bool backAsleepOnWordAfter(long sleepsBefore) const {
        return sleeps() > sleepsBefore && asleepOnWord();
    }

  private:
    // The kernel keeps the first characters of a thread's name.
    static constexpr size_t kWorkerNameLength = 14;

    const std::string mName;
    const std::atomic<uint32_t>* const mWord;
};

// From a started instance: the record of a first block (10 floats) is left unread and a second
// block (20 floats) is taken by the worker, whose pass then finds the status queue full and
// waits for room.
inline void holdARecordWaitingForRoom(Client& client) {
    ASSERT_TRUE(client.write(ramp(10)));
    client.wake();
    ASSERT_TRUE(eventually([&] { return client.status().availableToRead() == 1; }));
    ASSERT_TRUE(client.write(ramp(20, 100.f)));
    client.wake();
    ASSERT_TRUE(eventually([&] { return client.input().availableToRead() == 0; }));
}

}  // namespace capture_framework_test
