#pragma once

// Test helpers for the capture plug-ins: the plug-in loaded by path with its entry points, common
// parameters, vendor parameter records, and a client on the queue descriptors that an open
// instance hands out, driven the way the audio framework drives it.

#include <aidl/android/hardware/audio/effect/DefaultExtension.h>
#include <aidl/android/hardware/audio/effect/Descriptor.h>
#include <aidl/android/hardware/audio/effect/IEffect.h>
#include <aidl/android/hardware/audio/effect/Parameter.h>
#include <aidl/android/media/audio/common/AudioChannelLayout.h>
#include <aidl/android/media/audio/common/AudioUuid.h>
#include <android/binder_auto_utils.h>
#include <dlfcn.h>
#include <fmq/AidlMessageQueue.h>
#include <fmq/EventFlag.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "EffectQueues.h"

namespace capture_test {

using ::aidl::android::hardware::audio::effect::DefaultExtension;
using ::aidl::android::hardware::audio::effect::Descriptor;
using ::aidl::android::hardware::audio::effect::IEffect;
using ::aidl::android::hardware::audio::effect::Parameter;
using ::aidl::android::hardware::audio::effect::VendorExtension;
using ::aidl::android::media::audio::common::AudioChannelLayout;
using ::aidl::android::media::audio::common::AudioUuid;
using ::aidl::android::media::audio::common::PcmType;

constexpr uint32_t kDataMqNotEmpty = 0x800;
constexpr uint32_t kDataMqUpdate = 0x400;
constexpr int64_t kTestWaitNs = 10'000'000'000;  // bounds every wait so a fault fails, not hangs

using CreateEffectFn = binder_exception_t (*)(const AudioUuid*, std::shared_ptr<IEffect>*);
using QueryEffectFn = binder_exception_t (*)(const AudioUuid*, Descriptor*);
using DestroyEffectFn = binder_exception_t (*)(const std::shared_ptr<IEffect>&);
using UuidSupportedFn = bool (*)(const AudioUuid&);

// A plug-in loaded by path, as the platform's effect factory loads it.
class Plugin {
  public:
    explicit Plugin(const char* path) : mHandle(dlopen(path, RTLD_NOW | RTLD_LOCAL)) {
        if (mHandle == nullptr) {
            mError = dlerror();
            return;
        }
        createEffect = reinterpret_cast<CreateEffectFn>(dlsym(mHandle, "createEffect"));
        queryEffect = reinterpret_cast<QueryEffectFn>(dlsym(mHandle, "queryEffect"));
        destroyEffect = reinterpret_cast<DestroyEffectFn>(dlsym(mHandle, "destroyEffect"));
        isUuidSupported =
            reinterpret_cast<UuidSupportedFn>(dlsym(mHandle, "isPreProcessingUuidSupported"));
    }
    ~Plugin() {
        if (mHandle != nullptr) dlclose(mHandle);
    }
    Plugin(const Plugin&) = delete;
    Plugin& operator=(const Plugin&) = delete;

    bool loaded() const {
        return mHandle != nullptr && createEffect && queryEffect && destroyEffect &&
               isUuidSupported;
    }
    const std::string& error() const { return mError; }
    void* handle() const { return mHandle; }

    CreateEffectFn createEffect = nullptr;
    QueryEffectFn queryEffect = nullptr;
    DestroyEffectFn destroyEffect = nullptr;
    UuidSupportedFn isUuidSupported = nullptr;

  private:
    void* mHandle;
    std::string mError;
};

inline AudioUuid uuidOf(int32_t timeLow, int32_t timeMid, int32_t timeHi, int32_t clockSeq,
                        std::vector<uint8_t> node) {
    AudioUuid uuid;
    uuid.timeLow = timeLow;
    uuid.timeMid = timeMid;
    uuid.timeHiAndVersion = timeHi;
    uuid.clockSeq = clockSeq;
    uuid.node = std::move(node);
    return uuid;
}

inline AudioChannelLayout layoutOf(int channels) {
    return AudioChannelLayout::make<AudioChannelLayout::layoutMask>(
        static_cast<int32_t>((uint64_t{1} << channels) - 1));
}

inline Parameter::Common makeCommon(int channels, int32_t sampleRate = 48000,
                                    int64_t frameCount = 960, PcmType pcm = PcmType::FLOAT_32_BIT) {
    Parameter::Common common;
    common.session = 3;
    common.ioHandle = 5;
    for (auto* config : {&common.input, &common.output}) {
        config->base.sampleRate = sampleRate;
        config->base.channelMask = layoutOf(channels);
        config->base.format.pcm = pcm;
        config->frameCount = frameCount;
    }
    return common;
}

// An effect_param_t record: status, psize, vsize (given, or the value's size), id, value.
// Not inlined: inlined into a call with a constant empty value, g++ 12 warns about a copy it
// never makes.
[[gnu::noinline]] inline std::vector<uint8_t> paramRecord(
    int32_t id, const std::vector<uint8_t>& value, std::optional<uint32_t> vsize = std::nullopt,
    uint32_t psize = 4) {
    std::vector<uint8_t> bytes(16 + value.size());
    const int32_t status = 0;
    const uint32_t valueSize = vsize.value_or(static_cast<uint32_t>(value.size()));
    std::memcpy(bytes.data(), &status, 4);
    std::memcpy(bytes.data() + 4, &psize, 4);
    std::memcpy(bytes.data() + 8, &valueSize, 4);
    std::memcpy(bytes.data() + 12, &id, 4);
    if (!value.empty()) std::memcpy(bytes.data() + 16, value.data(), value.size());
    return bytes;
}

inline std::vector<uint8_t> textValue(const std::string& text) {
    return {text.begin(), text.end()};
}

inline int32_t int32At(const std::vector<uint8_t>& bytes, size_t offset) {
    int32_t value = 0;
    if (offset + 4 <= bytes.size()) std::memcpy(&value, bytes.data() + offset, 4);
    return value;
}

inline VendorExtension vendorExtensionOf(const std::vector<uint8_t>& bytes) {
    DefaultExtension extension;
    extension.bytes = bytes;
    VendorExtension vendor;
    vendor.extension.setParcelable(extension);
    return vendor;
}

inline Parameter vendorParameter(const std::vector<uint8_t>& bytes) {
    return Parameter::make<Parameter::specific>(
        Parameter::Specific::make<Parameter::Specific::vendorEffect>(vendorExtensionOf(bytes)));
}

inline Parameter::Id vendorId(const std::vector<uint8_t>& request) {
    return Parameter::Id::make<Parameter::Id::vendorEffectTag>(vendorExtensionOf(request));
}

// The reply bytes of a vendor parameter read, or nothing when the reply is not one.
inline std::optional<std::vector<uint8_t>> replyBytes(const Parameter& parameter) {
    if (parameter.getTag() != Parameter::specific) return std::nullopt;
    const auto& specific = parameter.get<Parameter::specific>();
    if (specific.getTag() != Parameter::Specific::vendorEffect) return std::nullopt;
    std::optional<DefaultExtension> extension;
    if (specific.get<Parameter::Specific::vendorEffect>().extension.getParcelable(&extension) !=
            STATUS_OK ||
        !extension) {
        return std::nullopt;
    }
    return extension->bytes;
}

// The client end of an open instance.
class Client : public EffectQueues {
  public:
    using EffectQueues::EffectQueues;

    size_t inputCapacity() const { return mInput->getQuantumCount(); }

    // Writes one block, wakes the worker and waits for its status record; the produced floats
    // are then read into `output`.
    std::optional<IEffect::Status> runBlock(const std::vector<float>& input,
                                            std::vector<float>* output) {
        if (!mInput->write(input.data(), input.size())) return std::nullopt;
        mFlag->wake(kDataMqNotEmpty);
        IEffect::Status status;
        if (!mStatus->readBlocking(&status, 1, kTestWaitNs)) return std::nullopt;
        if (output != nullptr) {
            output->assign(mOutput->availableToRead(), 0.0f);
            if (!output->empty() && !mOutput->read(output->data(), output->size())) {
                output->clear();
            }
        }
        return status;
    }

    size_t inputWaiting() const { return mInput->availableToRead(); }
};

}  // namespace capture_test
