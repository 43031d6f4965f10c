// Per-instance context of an effect: common parameters and what derives from them, the last
// device, mode, source, stereo volume and offload values, and, for a context that processes data,
// the status/input/output queues, the event flag on the status queue and the work buffer.
//
// The context has no lock of its own: every call reaches it under the owning effect's instance
// mutex, the worker's passes included. The queues are single-writer/single-reader shared rings
// between this side and the client.
//
// The work buffer always holds at least every data queue that exists, so a pass that moves
// min(readable input, writable output, work buffer) floats can never overrun it. Data queues that
// come out invalid (zero floats, after refused common parameters) are never kept: a client is
// never handed them and the worker never reads them.
#pragma once

#include <aidl/android/hardware/audio/effect/IEffect.h>
#include <aidl/android/hardware/audio/effect/Parameter.h>
#include <aidl/android/media/audio/common/AudioDeviceDescription.h>
#include <aidl/android/media/audio/common/AudioMode.h>
#include <aidl/android/media/audio/common/AudioSource.h>
#include <effect-impl/EffectTypes.h>
#include <fmq/AidlMessageQueue.h>
#include <fmq/EventFlag.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace aidl::obt::effects {

class EffectContext {
  public:
    using IEffect = ::aidl::android::hardware::audio::effect::IEffect;
    using Parameter = ::aidl::android::hardware::audio::effect::Parameter;
    using AudioDeviceDescription = ::aidl::android::media::audio::common::AudioDeviceDescription;
    using AudioMode = ::aidl::android::media::audio::common::AudioMode;
    using AudioSource = ::aidl::android::media::audio::common::AudioSource;
    using StatusMQ =
        ::android::AidlMessageQueue<IEffect::Status,
                                    ::aidl::android::hardware::common::fmq::SynchronizedReadWrite>;
    using DataMQ =
        ::android::AidlMessageQueue<float,
                                    ::aidl::android::hardware::common::fmq::SynchronizedReadWrite>;

    // Event-flag bit that tells the client to call reopen() for new data queues.
    static constexpr uint32_t kDataMqUpdateBit = 0x400;

    EffectContext(const Parameter::Common& common, bool processData);
    virtual ~EffectContext();
    EffectContext(const EffectContext&) = delete;
    EffectContext& operator=(const EffectContext&) = delete;

    // Makes the data queues dropped by a frame-size or frame-count change again and fills `ret`
    // with all three descriptors. Nothing when the context does not process data.
    virtual void dupeFmqWithReopen(IEffect::OpenEffectReturn* ret);

    virtual RetCode setOutputDevice(const std::vector<AudioDeviceDescription>& device);
    virtual std::vector<AudioDeviceDescription> getOutputDevice();
    virtual RetCode setAudioMode(const AudioMode& mode);
    virtual AudioMode getAudioMode();
    virtual RetCode setAudioSource(const AudioSource& source);
    virtual AudioSource getAudioSource();
    virtual RetCode setVolumeStereo(const Parameter::VolumeStereo& volumeStereo);
    virtual Parameter::VolumeStereo getVolumeStereo();
    // Accepts only 32-bit float PCM with at least one channel each way. At interface version 2 and
    // up, a change of frame size or frame count drops the changed data queue and wakes the client
    // with kDataMqUpdateBit.
    virtual RetCode setCommon(const Parameter::Common& common);
    virtual Parameter::Common getCommon();
    virtual ::android::hardware::EventFlag* getStatusEventFlag();
    virtual RetCode setOffload(bool offload);

    // Fills `ret` with the three descriptors when all three queues exist; else leaves it alone.
    void dupeFmq(IEffect::OpenEffectReturn* ret);
    // Discards what the client has written to the input queue (at most one work buffer).
    void resetBuffer();

    float* getWorkBuffer() { return mWorkBuffer.data(); }
    size_t getWorkBufferSize() const { return mWorkBuffer.size(); }
    std::shared_ptr<StatusMQ> getStatusFmq() const { return mStatusMQ; }
    std::shared_ptr<DataMQ> getInputDataFmq() const { return mInputMQ; }
    std::shared_ptr<DataMQ> getOutputDataFmq() const { return mOutputMQ; }
    size_t getInputFrameSize() const { return mInputFrameSize; }
    size_t getOutputFrameSize() const { return mOutputFrameSize; }
    int getSessionId() const { return mCommon.session; }
    int getIoHandle() const { return mCommon.ioHandle; }

    int32_t mVersion = 0;

  protected:
    RetCode updateIOFrameSize(const Parameter::Common& common);
    RetCode notifyDataMqUpdate();

    size_t mInputFrameSize = 0;
    size_t mOutputFrameSize = 0;
    size_t mInputChannelCount = 0;
    size_t mOutputChannelCount = 0;
    Parameter::Common mCommon;
    std::vector<AudioDeviceDescription> mOutputDevice;
    AudioMode mMode = AudioMode::SYS_RESERVED_INVALID;
    AudioSource mSource = AudioSource::SYS_RESERVED_INVALID;
    Parameter::VolumeStereo mVolumeStereo = {};
    bool mOffload = false;
    bool mProcessData = false;
    std::shared_ptr<StatusMQ> mStatusMQ;
    std::shared_ptr<DataMQ> mInputMQ;
    std::shared_ptr<DataMQ> mOutputMQ;
    std::vector<float> mWorkBuffer;
    ::android::hardware::EventFlag* mEfGroup = nullptr;

  private:
    void initMessageQueues(bool processData);
    // A new data queue of `sizeInFloats`, or an empty pointer when the queue came out invalid.
    std::shared_ptr<DataMQ> makeDataMQ(size_t sizeInFloats, const char* which);
    // Grows the work buffer to hold every data queue that exists (a grow only happens outside
    // the worker's passes: at construction and in reopen).
    void fitWorkBufferToQueues();
};

}  // namespace aidl::obt::effects
