// Context of the maker's spatial-audio engine. It owns the engine wrapper and the switch buffer,
// and renders blocks through the engine on the worker. It passes the engine its configuration,
// output device, head tracking, input channel mask and rotation. The constructor makes the engine
// and buffer, then configures them for the opening input. setCommon refuses layouts without a
// stereo output and an input of at least two channels, and forwards accepted ones to this engine
// and, when set, the supplier's context. freeModule releases what createKaSpatializerModule made,
// both on failure and at destruction.
#define LOG_TAG "KaSpatializerContext"

#include <legacy-effect/EffectParamRecord.h>
#include <log/log.h>
#include <platform/DeviceRoot.h>
#include <spatializer/KaSpatializerContext.h>
#include <vxl-context/VxlEffectContext.h>

#include <bit>
#include <cstring>
#include <new>
#include <optional>

namespace aidl::obt::effects {

using ::aidl::android::media::audio::common::AudioChannelLayout;
using ::aidl::android::media::audio::common::AudioDeviceType;

namespace {

// Channels of a mask layout, bit 31 aside; 0 for a layout that is not a mask.
size_t maskChannels(const AudioChannelLayout& layout) {
    // Bit 31 is cleared before counting. For example, a mask of 0x3 counts 2 channels.
    auto bits = [](int32_t mask) {
        return static_cast<size_t>(std::popcount(static_cast<uint32_t>(mask) & 0x7fffffffu));
    };
    switch (layout.getTag()) {
        case AudioChannelLayout::indexMask:
            return bits(layout.get<AudioChannelLayout::indexMask>());
        case AudioChannelLayout::layoutMask:
            return bits(layout.get<AudioChannelLayout::layoutMask>());
        case AudioChannelLayout::voiceMask:
            return bits(layout.get<AudioChannelLayout::voiceMask>());
        // Any other layout tag counts as 0 channels, which isSupportedLayout and process both
        // refuse.
        default:
            return 0;
    }
}

// The raw mask, used only in logs; 0 when the layout holds no mask.
int32_t maskValue(const AudioChannelLayout& layout) {
    switch (layout.getTag()) {
        case AudioChannelLayout::indexMask:
            return layout.get<AudioChannelLayout::indexMask>();
        case AudioChannelLayout::layoutMask:
            return layout.get<AudioChannelLayout::layoutMask>();
        case AudioChannelLayout::voiceMask:
            return layout.get<AudioChannelLayout::voiceMask>();
        default:
            return 0;
    }
}

// Reads a T just past the 16-byte header. Callers check the payload length against
// setPayloadBytesNeeded first. memcpy avoids an unaligned read.
template <typename T>
T readValue(const std::vector<uint8_t>& payload) {
    T value;
    memcpy(&value, payload.data() + kParamHeaderBytes, sizeof(value));
    return value;
}

}  // namespace

KaSpatializerContext::KaSpatializerContext(const Parameter::Common& common, bool processData)
    : EffectContext(common, processData) {
    // A failure is only logged: the context is still built, with mDivorirSA null, and every use of
    // the engine below checks for that.
    if (const RetCode ret = createKaSpatializerModule(common); ret != RetCode::SUCCESS) {
        ALOGE("%s() Failed to create KaSpatializerModule, status: %d", "KaSpatializerContext",
              static_cast<int>(ret));
    }
    setConfig(common);
    ALOGD("KaSpatializerContext created!");
}

KaSpatializerContext::~KaSpatializerContext() {
    freeModule();
    ALOGD("~KaSpatializerContext");
}

// Each pointer is nulled after it is deleted, so a second call, after a failed creation and again
// from the destructor, deletes nothing twice.
void KaSpatializerContext::freeModule() {
    if (mSwitchBuffer != nullptr) {
        delete[] mSwitchBuffer->data;
        delete mSwitchBuffer;
        mSwitchBuffer = nullptr;
    }
    delete mDivorirSA;
    mDivorirSA = nullptr;
}

// For example, a stereo output with a 6-channel input passes; a mono input or a 4-channel output
// fails.
bool KaSpatializerContext::isSupportedLayout(const Parameter::Common& common) {
    return maskChannels(common.output.base.channelMask) == 2 &&
           maskChannels(common.input.base.channelMask) >= 2;
}

RetCode KaSpatializerContext::createKaSpatializerModule(const Parameter::Common& /*common*/) {
    std::string modelPath = platform::devicePath(kModelFile);
    std::string configPath = platform::devicePath(kSpeakerConfigFile);
    mDivorirSA = new (std::nothrow) DivorirSpatialAudio::DivorirSAWrapper(modelPath.data());
    if (mDivorirSA == nullptr) return RetCode::ENGINE_FAILURE;
    // The load status is only logged, and the engine is kept even if the speaker configuration
    // failed. The engine starts with head tracking off and loudspeaker mode on.
    const int status = mDivorirSA->LoadModelSpkConfig(configPath.data());
    mDivorirSA->EnableHeadTrack(0);
    mDivorirSA->EnableLoudspeakerMode(1);
    // Each of these is read as three ints, only for the verbose logs.
    const int* version = mDivorirSA->GetVersion();
    const int* buildDate = mDivorirSA->GetBuildDate();
    const int* configVersion = mDivorirSA->GetConfigVersion();
    ALOGV("GetVersion %d %d %d", version[0], version[1], version[2]);
    ALOGV("GetBuildDate %d %d %d", buildDate[0], buildDate[1], buildDate[2]);
    ALOGV("GetConfigVersion %d %d %d", configVersion[0], configVersion[1], configVersion[2]);
    ALOGV("loading Divorir_spk_config.bin status %d", status);

    // frameCount starts at 0. data holds 65536 bytes of zeroed floats, that is 16384 floats or
    // 8192 stereo frames.
    mSwitchBuffer = new (std::nothrow) SpatializerWorkBuffer{0, nullptr};
    if (mSwitchBuffer != nullptr) {
        mSwitchBuffer->data = new (std::nothrow) float[kSwitchBufferBytes / sizeof(float)]();
    }
    // If either allocation fails, the whole module is undone, engine included, so a context never
    // has an engine without its switch buffer.
    if (mSwitchBuffer == nullptr || mSwitchBuffer->data == nullptr) {
        freeModule();
        return RetCode::ENGINE_FAILURE;
    }
    return RetCode::SUCCESS;
}

// Only the rate, frame count and channel mask reconfigure the engine; changes to other fields do
// not.
bool KaSpatializerContext::hasProcessConfigChanged(const AudioConfig& a, const AudioConfig& b) {
    return a.base.sampleRate != b.base.sampleRate || a.frameCount != b.frameCount ||
           a.base.channelMask != b.base.channelMask;
}

RetCode KaSpatializerContext::setConfig(const Parameter::Common& common) {
    ALOGD("%s()", "setConfig");
    const AudioConfig& input = common.input;
    if (hasProcessConfigChanged(input, mInputConfig)) {
        ALOGD("%s() input configure: framecount %d, channelcount 0x%x, sampleRate %d.", "setConfig",
              static_cast<int>(input.frameCount),
              static_cast<unsigned>(maskValue(input.base.channelMask)), input.base.sampleRate);
        // The engine is always configured for the 7.1.4 layout, whatever the input's mask; the
        // input mask reaches it through SetChannelMask in setParams.
        if (mDivorirSA != nullptr) {
            mDivorirSA->Configure(kEngineChannelMask, static_cast<unsigned>(input.frameCount),
                                  static_cast<unsigned>(input.base.sampleRate));
        }
    }
    // Stored even when nothing changed or the engine is missing, so the next comparison is made
    // against this call's input.
    mInputConfig = input;
    return RetCode::SUCCESS;
}

RetCode KaSpatializerContext::setCommon(const Parameter::Common& common) {
    // Checked before the base class stores anything, so a refused layout leaves the context's
    // configuration as it was.
    if (!isSupportedLayout(common)) {
        ALOGE("%s() unsupported layout: input %zu channels, output %zu channels", "setCommon",
              maskChannels(common.input.base.channelMask),
              maskChannels(common.output.base.channelMask));
        return RetCode::ILLEGAL_PARAMETER;
    }
    if (const RetCode ret = EffectContext::setCommon(common); ret != RetCode::SUCCESS) return ret;
    // Both engines follow the new configuration.
    setConfig(common);
    if (mVxlContext) mVxlContext->setCommon(common);
    return RetCode::SUCCESS;
}

bool KaSpatializerContext::isSpeaker(const AudioDeviceDescription& device) {
    return device.type == AudioDeviceType::OUT_SPEAKER ||
           device.type == AudioDeviceType::OUT_SPEAKER_SAFE;
}

bool KaSpatializerContext::isHeadset(const AudioDeviceDescription& device) {
    return device.type == AudioDeviceType::OUT_HEADPHONE ||
           device.type == AudioDeviceType::OUT_HEADSET;
}

bool KaSpatializerContext::isBluetooth(const AudioDeviceDescription& device) {
    // Bluetooth is recognised as a generic output device with an A2DP or LE connection.
    return device.type == AudioDeviceType::OUT_DEVICE &&
           (device.connection == AudioDeviceDescription::CONNECTION_BT_A2DP ||
            device.connection == AudioDeviceDescription::CONNECTION_BT_LE);
}

RetCode KaSpatializerContext::setOutputDevice(const std::vector<AudioDeviceDescription>& devices) {
    // The supplier's context reads the first device: an empty list is not passed on.
    if (mVxlContext && !devices.empty()) mVxlContext->setOutputDevice(devices);
    for (const auto& device : devices) {
        ALOGD("%s device %d, isspeaker %d, isheadset %d, isBluetooth %d", "setOutputDevice",
              static_cast<int>(device.type), isSpeaker(device), isHeadset(device),
              isBluetooth(device));
    }
    mOutputDevices = devices;
    updateEffectForDevice();
    return RetCode::SUCCESS;
}

std::vector<KaSpatializerContext::AudioDeviceDescription> KaSpatializerContext::getOutputDevice() {
    return mOutputDevices;
}

// With no engine there is nothing to set.
RetCode KaSpatializerContext::updateEffectForDevice() {
    if (mDivorirSA == nullptr) return RetCode::SUCCESS;
    // For each device in list order, the tests run speaker, then Bluetooth, then headset, and the
    // first match wins. Devices that match nothing are skipped, and a list with no match leaves
    // the engine's device type as it was.
    for (const auto& device : mOutputDevices) {
        if (isSpeaker(device)) {
            mDivorirSA->SetDeviceType(kDeviceSpeaker);
            break;
        }
        if (isBluetooth(device)) {
            mDivorirSA->SetDeviceType(kDeviceBluetooth);
            break;
        }
        if (isHeadset(device)) {
            // A headset passes its own AudioDeviceType number as the device type.
            mDivorirSA->SetDeviceType(static_cast<unsigned>(device.type));
            break;
        }
    }
    return RetCode::SUCCESS;
}

// Called on the worker: no allocation.
KaSpatializerContext::IEffect::Status KaSpatializerContext::process(float* in, float* out,
                                                                    int samples) {
    const size_t inChannels = maskChannels(mCommon.input.base.channelMask);
    const size_t outChannels = maskChannels(mCommon.output.base.channelMask);
    // The input needs at least as many channels as the output, and the output at least two. A null
    // engine or a negative count also returns status -3 and leaves out untouched.
    if (outChannels < 2 || inChannels < outChannels || mDivorirSA == nullptr || samples < 0) {
        ALOGE("process invalid channel count, in: %zu out: %zu", inChannels, outChannels);
        return IEffect::Status{-3, 0, 0};
    }
    // The engine takes the block length in bytes (samples times 4) along with the input channel
    // count.
    mDivorirSA->Process(in, out, samples * static_cast<int>(sizeof(float)),
                        static_cast<int>(inChannels));
    // Example: 1920 samples of 12-channel input make 160 frames, so the status reports 1920 floats
    // consumed and 320 produced for a stereo output. A remainder that does not divide by the
    // channel count is left out of both counts.
    const int frames = samples / static_cast<int>(inChannels);
    return IEffect::Status{0, static_cast<int32_t>(inChannels) * frames,
                           frames * static_cast<int32_t>(outChannels)};
}

RetCode KaSpatializerContext::enable() {
    // START on an already active context fails instead of entering again; Spatializer::commandImpl
    // ignores the result.
    if (mState != kStateIdle) return RetCode::ENGINE_FAILURE;
    mState = kStateActive;
    return RetCode::SUCCESS;
}

RetCode KaSpatializerContext::disable() {
    if (mState != kStateActive) return RetCode::ENGINE_FAILURE;
    mState = kStateIdle;
    return RetCode::SUCCESS;
}

RetCode KaSpatializerContext::setParams(const std::vector<uint8_t>& payload) {
    // Read by position, as the effect reads it: vsize is not looked at, the value's length is
    // what the id needs.
    const std::optional<int32_t> paramId = platform::readEffectParamId(payload);
    if (!paramId) return RetCode::ILLEGAL_PARAMETER;
    const int32_t id = *paramId;
    // Example: head tracking needs 16 + 6 * 4 = 40 bytes, while an id outside the listed ones
    // needs only the 16-byte header.
    if (payload.size() < setPayloadBytesNeeded(id)) return RetCode::ILLEGAL_PARAMETER;
    switch (id) {
        case SPATIALIZER_PARAM_HEADTRACKING_DATA: {
            float values[kHeadTrackingValues];
            memcpy(values, payload.data() + kParamHeaderBytes, sizeof(values));
            ALOGV("Processing headtracking sensor data: %f, %f, %f, %f, %f, %f", values[0],
                  values[1], values[2], values[3], values[4], values[5]);
            if (mDivorirSA != nullptr) mDivorirSA->SetDirection(values, kHeadTrackingValues);
            break;
        }
        case SPATIALIZER_PARAM_NO_OP:
            break;
        case SPATIALIZER_PARAM_INPUT_CHANNEL_MASK: {
            const uint32_t mask = readValue<uint32_t>(payload);
            ALOGV("%s() received parameter SPATIALIZER_PARAM_INPUT_CHANNEL_MASK 0x%X", "setParams",
                  mask);
            if (mDivorirSA != nullptr) mDivorirSA->SetChannelMask(mask);
            break;
        }
        case SPATIALIZER_PARAM_SPEAKER_ROTATION: {
            const int32_t rotation = readValue<int32_t>(payload);
            ALOGV("received parameter SPATIALIZER_PARAM_SPEAKER_ROTATION is %d", rotation);
            // Only an angle of 270 selects the engine's setting 1; every other angle selects 0.
            if (mDivorirSA != nullptr) mDivorirSA->SetRotation(rotation == 270 ? 1 : 0);
            break;
        }
        // Unknown ids, the engine-type id among them, are logged and still succeed.
        default:
            ALOGW("%s() received unknown parameter %d", "setParams", id);
            break;
    }
    return RetCode::SUCCESS;
}

}  // namespace aidl::obt::effects
