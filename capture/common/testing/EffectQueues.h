#pragma once

// The client end of an open capture instance: the three queues attached from the descriptors
// that opening it hands out, and an event flag on the status queue's word. Each test client
// builds its own way of driving the instance on top of it.

#include <aidl/android/hardware/audio/effect/IEffect.h>
#include <fmq/AidlMessageQueue.h>
#include <fmq/EventFlag.h>

#include <memory>

namespace capture_test {

using ::aidl::android::hardware::audio::effect::IEffect;
using ::aidl::android::hardware::common::fmq::SynchronizedReadWrite;

class EffectQueues {
  public:
    using StatusMQ = ::android::AidlMessageQueue<IEffect::Status, SynchronizedReadWrite>;
    using DataMQ = ::android::AidlMessageQueue<float, SynchronizedReadWrite>;

    explicit EffectQueues(const IEffect::OpenEffectReturn& ret)
        : mStatus(std::make_unique<StatusMQ>(ret.statusMQ, false)),
          mInput(std::make_unique<DataMQ>(ret.inputDataMQ, false)),
          mOutput(std::make_unique<DataMQ>(ret.outputDataMQ, false)) {
        if (mStatus->isValid()) {
            ::android::hardware::EventFlag::createEventFlag(mStatus->getEventFlagWord(), &mFlag);
        }
    }
    ~EffectQueues() {
        if (mFlag != nullptr) ::android::hardware::EventFlag::deleteEventFlag(&mFlag);
    }
    EffectQueues(const EffectQueues&) = delete;
    EffectQueues& operator=(const EffectQueues&) = delete;

    bool valid() const {
        return mStatus->isValid() && mInput->isValid() && mOutput->isValid() && mFlag != nullptr;
    }

    StatusMQ& status() { return *mStatus; }
    DataMQ& input() { return *mInput; }
    DataMQ& output() { return *mOutput; }

  protected:
    std::unique_ptr<StatusMQ> mStatus;
    // Replaced by a client that follows a reopen onto new data queues.
    std::unique_ptr<DataMQ> mInput;
    std::unique_ptr<DataMQ> mOutput;
    ::android::hardware::EventFlag* mFlag = nullptr;
};

}  // namespace capture_test
