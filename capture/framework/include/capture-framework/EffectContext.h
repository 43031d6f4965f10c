#pragma once

#include <aidl/android/hardware/audio/effect/IEffect.h>
#include <aidl/android/hardware/audio/effect/Parameter.h>
#include <aidl/android/media/audio/common/AudioDeviceDescription.h>
#include <aidl/android/media/audio/common/AudioMode.h>
#include <aidl/android/media/audio/common/AudioSource.h>
#include <fmq/AidlMessageQueue.h>
#include <fmq/EventFlag.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "capture-framework/EffectTypes.h"

namespace aidl::android::hardware::audio::effect {

// Per-instance context: the common parameters, the status/input/output queues with the event
// flag on the status queue's word, and the one float work buffer a block is processed in.
//
// Ownership and threads: the effect (EffectImpl) owns the context through a shared pointer and
// calls every operation under its instance mutex, from binder threads and from the worker's
// pass. The queues are handed out as shared pointers so that a pass keeps the queues it started
// with even if a parameter change drops one. A data queue is dropped when the frame size or frame
// count on its side changes (interface version 2 on); reopen recreates it.
//
// The work buffer is never smaller than either data queue: the pass and resetBuffer read up to
// a queue's capacity into it, and they also bound every read by the buffer's size.
class EffectContext {
  public:
    using StatusMQ =
        ::android::AidlMessageQueue<IEffect::Status,
                                    ::aidl::android::hardware::common::fmq::SynchronizedReadWrite>;
    using DataMQ =
        ::android::AidlMessageQueue<float,
                                    ::aidl::android::hardware::common::fmq::SynchronizedReadWrite>;

    // Event-flag bit that asks the client to call reopen and take new queue descriptors.
    static constexpr uint32_t kEventFlagDataMqUpdate = 0x400;

    // Builds the queues (status: `statusDepth` records and an event-flag word; input and output:
    // frame count x frame size / 4 floats), the event flag and the work buffer. Common parameters
    // that setCommon refuses leave a context without queues, which isValid() reports and open
    // refuses. Failing to create the event flag on a valid status queue ends the process.
    EffectContext(size_t statusDepth, const Parameter::Common& common);
    virtual ~EffectContext();

    // Recreates the data queues that a frame-size or frame-count change dropped (from the stored
    // frame counts and the current frame sizes), grows the work buffer to cover them, then
    // dupeFmq. ENGINE_FAILURE when a queue cannot be created (nothing written to `effectRet`).
    virtual RetCode dupeFmqWithReopen(IEffect::OpenEffectReturn* effectRet);

    virtual RetCode setOutputDevice(
        const std::vector<::aidl::android::media::audio::common::AudioDeviceDescription>& device);
    virtual std::vector<::aidl::android::media::audio::common::AudioDeviceDescription>
    getOutputDevice();
    virtual RetCode setAudioMode(const ::aidl::android::media::audio::common::AudioMode& mode);
    virtual ::aidl::android::media::audio::common::AudioMode getAudioMode();
    virtual RetCode setAudioSource(
        const ::aidl::android::media::audio::common::AudioSource& source);
    virtual ::aidl::android::media::audio::common::AudioSource getAudioSource();
    virtual RetCode setVolumeStereo(const Parameter::VolumeStereo& volumeStereo);
    virtual Parameter::VolumeStereo getVolumeStereo();
    // Accepts 32-bit float PCM with at least one channel and a non-zero frame count on each
    // side; anything else is ILLEGAL_PARAMETER and changes nothing. May drop data queues and wake
    // the client with kEventFlagDataMqUpdate (see updateIOFrameSize).
    virtual RetCode setCommon(const Parameter::Common& common);
    virtual Parameter::Common getCommon();
    virtual ::android::hardware::EventFlag* getStatusEventFlag();

    // Reads and drops every float waiting in the input queue (none if the queue was dropped).
    void resetBuffer();
    // Writes the descriptors of the three queues into `effectRet` when it is given and all three
    // queues exist and are valid; otherwise writes nothing and returns false.
    bool dupeFmq(IEffect::OpenEffectReturn* effectRet);
    // True when the three queues exist and are valid and the event flag exists.
    bool isValid() const;

    float* getWorkBuffer() { return mWorkBuffer.data(); }
    size_t getWorkBufferSize() const { return mWorkBuffer.size(); }  // in floats

    std::shared_ptr<StatusMQ> getStatusFmq() const { return mStatusMQ; }
    std::shared_ptr<DataMQ> getInputDataFmq() const { return mInputMQ; }  // empty when dropped
    std::shared_ptr<DataMQ> getOutputDataFmq() const { return mOutputMQ; }

    size_t getInputFrameSize() const { return mInputFrameSize; }    // bytes
    size_t getOutputFrameSize() const { return mOutputFrameSize; }  // bytes
    size_t getInputChannelCount() const { return mInputChannelCount; }
    size_t getOutputChannelCount() const { return mOutputChannelCount; }
    int getSessionId() const { return mCommon.session; }
    int getIoHandle() const { return mCommon.ioHandle; }

    // The IEffect version that open hands over; queues are dropped on a frame change only from
    // version 2 on.
    void setVersion(int32_t version) { mVersion = version; }
    int32_t getVersion() const { return mVersion; }

    // Stores the frame sizes of `common` and, when a side's frame size or frame count differs
    // from the stored common parameters, drops that side's data queue, resizes the work buffer
    // and wakes the client (notifyDataMqUpdate).
    RetCode updateIOFrameSize(const Parameter::Common& common);
    // Wakes the client with kEventFlagDataMqUpdate.
    RetCode notifyDataMqUpdate();

  protected:
    int32_t mVersion = 0;
    size_t mInputFrameSize = 0;
    size_t mOutputFrameSize = 0;
    size_t mInputChannelCount = 0;
    size_t mOutputChannelCount = 0;
    Parameter::Common mCommon;
    std::vector<::aidl::android::media::audio::common::AudioDeviceDescription> mOutputDevice;
    ::aidl::android::media::audio::common::AudioMode mMode =
        ::aidl::android::media::audio::common::AudioMode::SYS_RESERVED_INVALID;
    ::aidl::android::media::audio::common::AudioSource mSource =
        ::aidl::android::media::audio::common::AudioSource::SYS_RESERVED_INVALID;
    Parameter::VolumeStereo mVolumeStereo = {};
    std::shared_ptr<StatusMQ> mStatusMQ;
    std::shared_ptr<DataMQ> mInputMQ;
    std::shared_ptr<DataMQ> mOutputMQ;
    std::vector<float> mWorkBuffer;
    ::android::hardware::EventFlag* mEfGroup = nullptr;  // owned

  private:
    // Grows (never shrinks) the work buffer so that it covers both existing data queues.
    void coverQueuesWithWorkBuffer();
};

}  // namespace aidl::android::hardware::audio::effect
