// A small context on the base, the way the hardware chain derives its own: it owns a recording
// engine, connects to the service with a VxlEffectCallback of client type 7, deletes the engine
// after release(), and its updateEffectParams writes one parameter group under mLock.
#pragma once

#include <aidl/android/media/audio/common/AudioChannelLayout.h>
#include <platform/testing/Bounded.h>
#include <qvshal/QvsHalControl.h>
#include <vxl-context/VxlEffectContext.h>
#include <vxlpreg/PregainControl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "RecordingEngine.h"

namespace vxltest {

using ::aidl::android::hardware::audio::effect::IEffect;
using ::aidl::android::hardware::audio::effect::Parameter;
using ::aidl::android::media::audio::common::AudioChannelLayout;
using ::aidl::android::media::audio::common::AudioDeviceDescription;
using ::aidl::android::media::audio::common::AudioDeviceType;
using ::aidl::android::media::audio::common::AudioFormatType;
using ::aidl::android::media::audio::common::AudioMode;
using ::aidl::android::media::audio::common::PcmType;
using ::aidl::obt::effects::RetCode;
using ::aidl::obt::effects::VxlEffectContext;

inline constexpr int32_t kStereo =
    AudioChannelLayout::CHANNEL_FRONT_LEFT | AudioChannelLayout::CHANNEL_FRONT_RIGHT;
inline constexpr int kClientType = 7;
inline constexpr int kEffectTypeHw = 3;
inline constexpr int32_t kIoHandle = 42;
// The update pass of TestContext writes this code to the global set.
inline constexpr int32_t kUpdateCode = vexal::paramCode("upd");
inline constexpr int32_t kPregCode = vexal::paramCode("preg");

inline Parameter::Common makeCommon(int64_t frames = 480, int32_t sampleRate = 48000,
                                    int32_t mask = kStereo, int64_t outputFrames = -1) {
    Parameter::Common common;
    common.session = 7;
    common.ioHandle = kIoHandle;
    for (auto* config : {&common.input, &common.output}) {
        config->base.sampleRate = sampleRate;
        config->base.channelMask = AudioChannelLayout::make<AudioChannelLayout::layoutMask>(mask);
        config->base.format.type = AudioFormatType::PCM;
        config->base.format.pcm = PcmType::FLOAT_32_BIT;
        config->frameCount = frames;
    }
    if (outputFrames >= 0) common.output.frameCount = outputFrames;
    return common;
}

inline AudioDeviceDescription device(AudioDeviceType type, const char* connection = "") {
    AudioDeviceDescription description;
    description.type = type;
    description.connection = connection;
    return description;
}

inline std::vector<AudioDeviceDescription> speaker() {
    return {device(AudioDeviceType::OUT_SPEAKER)};
}
inline std::vector<AudioDeviceDescription> hdmi() {
    return {device(AudioDeviceType::OUT_DEVICE, AudioDeviceDescription::CONNECTION_HDMI)};
}
inline std::vector<AudioDeviceDescription> earpiece() {
    return {device(AudioDeviceType::OUT_SPEAKER_EARPIECE)};
}

class TestContext : public VxlEffectContext {
  public:
    TestContext(const Parameter::Common& common, std::shared_ptr<EngineJournal> journal,
                int effectType)
        : VxlEffectContext(common, false) {
        mEffectType = effectType;
        mEngine = new RecordingEngine(std::move(journal));
    }
    ~TestContext() override { delete mEngine; }

    static std::shared_ptr<TestContext> make(std::shared_ptr<EngineJournal> journal,
                                             int effectType = kEffectTypeHw,
                                             const Parameter::Common& common = makeCommon()) {
        return std::make_shared<TestContext>(common, std::move(journal), effectType);
    }

    bool connectVexalService() override {
        std::shared_ptr<vexal::IQvsHalClient> client =
            std::make_shared<VxlEffectCallback>(weak_from_this());
        return VxlEffectContext::connectVexalService(client, kClientType);
    }

    // The derived class deletes the engine after release.
    void release() override {
        VxlEffectContext::release();
        delete mEngine;
        mEngine = nullptr;
    }

    int updateEffectParams() override {
        std::lock_guard lock(mLock);
        ++mUpdates;
        mUpdateThread = std::this_thread::get_id();
        vexal::IEffectVxl* engine = engineLocked();
        if (engine == nullptr || mQvs == nullptr) return -ENODEV;
        const int value = mUpdates;
        engine->setParam(vexal::kGlobalParamSet, kUpdateCode, &value, 1);
        return engine->commitChangedParams(vexal::kGlobalParamSet);
    }

    // The stored parameter sets, read as a derived update pass reads them: under mLock.
    int storedParams(bool flag, int& token, ParamStore& store) {
        std::lock_guard lock(mLock);
        return getStoredParams(flag, token, store);
    }

    // Holds the context lock as a callback or binder call would.
    std::unique_lock<std::mutex> holdLock() { return std::unique_lock(mLock); }
    int setPregainValue(int32_t gain) { return setPregain(sizeof(gain), &gain); }
    void setOffloadFlag(bool offloaded) { mIsOffloaded = offloaded; }

    int32_t currentDevice() {
        std::lock_guard lock(mLock);
        return mCurrentDevice;
    }
    int32_t state() const { return mState; }
    int32_t ioId() const { return mIoId; }
    bool isQvsConnected() const { return mIsQvsConnected; }
    int updates() {
        std::lock_guard lock(mLock);
        return mUpdates;
    }
    std::thread::id updateThread() {
        std::lock_guard lock(mLock);
        return mUpdateThread;
    }
    buffer_config_t inputConfig() {
        std::lock_guard lock(mLock);
        return mInputConfig;
    }

  private:
    int mUpdates = 0;  // guarded by mLock
    std::thread::id mUpdateThread;
};

// A vendor parameter record: status 0, psize, vsize, id, then the value bytes.
// Not inlined: GCC 12 warns about the copy of an empty value once it is.
[[gnu::noinline]] inline std::vector<uint8_t> paramRecord(int32_t id, std::vector<uint8_t> value,
                                                          uint32_t psize = 4,
                                                          int64_t vsizeOverride = -1) {
    const uint32_t vsize = vsizeOverride >= 0 ? static_cast<uint32_t>(vsizeOverride)
                                              : static_cast<uint32_t>(value.size());
    const uint32_t header[4] = {0, psize, vsize, static_cast<uint32_t>(id)};
    std::vector<uint8_t> record(sizeof(header) + value.size());
    memcpy(record.data(), header, sizeof(header));
    for (size_t i = 0; i < value.size(); ++i) record[sizeof(header) + i] = value[i];
    return record;
}

inline std::vector<uint8_t> int32Bytes(int32_t value) {
    std::vector<uint8_t> bytes(4);
    memcpy(bytes.data(), &value, 4);
    return bytes;
}

template <typename T>
T fieldAt(const std::vector<uint8_t>& bytes, size_t offset) {
    T value{};
    if (offset + sizeof(T) <= bytes.size()) memcpy(&value, bytes.data() + offset, sizeof(T));
    return value;
}

// A call that deadlocks ends the test program with a message instead of hanging it.
template <typename Fn>
void runBounded(const char* what, std::chrono::seconds bound, Fn fn) {
    platform::test::returnsWithin(what, fn, bound);
}

// Back to a reachable service and an empty synchroniser, with nothing recorded.
inline void resetOutside() {
    vexal::qvshal_control::reset();
    android::pregain_control::reset();
}

}  // namespace vxltest
