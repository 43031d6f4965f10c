// Engine state, configuration, output device, audio mode and the data path of the context base.
#define LOG_TAG "AHAL_VxlEffectContext"

#include <cutils/properties.h>
#include <media/AidlConversion.h>
#include <utils/Errors.h>
#include <vxl-context/VxlEffectContext.h>
#include <vxl-context/VxlLog.h>

namespace aidl::obt::effects {

namespace {

// Each row pairs a set of legacy device bits with the class that any mask holding one of those
// bits is reported as.
struct DeviceClassRow {
    audio_devices_t bits;
    int32_t deviceClass;
};

// Checked in this order; the first row whose bits the mask has gives the class.
constexpr DeviceClassRow kDeviceClassRows[] = {
    {0x01BF0400u, VxlEffectContext::kDeviceHdmi},            // HDMI, line, digital, bus
    {0x02008000u, VxlEffectContext::kDeviceRemoteSubmix},    // remote submix, proxy
    {0x200003F0u, VxlEffectContext::kDeviceBluetooth},       // SCO, A2DP, LE audio headset
    {0x04006000u, VxlEffectContext::kDeviceUsb},             // USB accessory, device, headset
    {0x1800180Cu, VxlEffectContext::kDeviceWiredHeadphone},  // wired, docks, hearing aid, echo c.
    {0x00400003u, VxlEffectContext::kDeviceSpeaker},         // earpiece, speaker, safe speaker
};

}  // namespace

// Read once, when the static is initialised, with a default of true; a later change to the
// property does not reach setPregain until the process starts again.
const bool VxlEffectContext::kBypassKorOnTinyVolume =
    property_get_bool("ro.vendor.vexal.kor_bypassed_on_tiny_volume", true) != 0;

// mIoId starts as the common io handle but can later be replaced through EFFECT_PARAM_IO_HANDLE,
// which also moves the pregain observer.
VxlEffectContext::VxlEffectContext(const Parameter::Common& common, bool processData)
    : EffectContext(common, processData), mSessionId(common.session), mIoId(common.ioHandle) {
    VXL_LOGD("%s(): mSessionId=%d, mIoId=%d", __func__, mSessionId, mIoId);
}

VxlEffectContext::~VxlEffectContext() {
    // A context dropped without release() must leave no client or observer behind it. Nothing
    // else can hold the context now, so no lock is needed.
    mIsReleased = true;
    releaseServiceLink();
    removePregainObserver();
}

// The first matching row wins, so a mask with bits from two rows gets the earlier row's class, and
// a mask with none of the listed bits, 0 included, falls back to kDeviceHdmi. Example: mask 0x2
// shares no bit with the first five rows, and 0x00400003 & 0x2 is nonzero, so it maps to
// kDeviceSpeaker.
int32_t VxlEffectContext::deviceClass(audio_devices_t mask) {
    for (const DeviceClassRow& row : kDeviceClassRows) {
        if ((mask & row.bits) != 0) return row.deviceClass;
    }
    return kDeviceHdmi;
}

// A missing engine fails like an engine error (-ENODEV), and setConfig runs only after the
// engine's own init succeeded. The observer is added and the state moves only on full success, so
// a failed init leaves the context uninitialised.
RetCode VxlEffectContext::init() {
    VXL_LOGD("%s()", __func__);
    int status = mEngine != nullptr ? mEngine->init() : -ENODEV;
    if (status == 0) status = setConfig(getCommon());
    if (status != 0) {
        VXL_LOGE("%s(): Fail to init and config the effect, status = %d", __func__, status);
        return RetCode::ENGINE_FAILURE;
    }
    addPregainObserver();
    mState = kStateInitialised;
    return RetCode::SUCCESS;
}

// mIsReleased is set under mLock before anything is torn down, so a later connectVexalService or
// addPregainObserver, which both check isReleased, registers nothing again. The unregistration
// itself runs outside mLock.
void VxlEffectContext::release() {
    VXL_LOGD("%s()", __func__);
    {
        std::lock_guard lock(mLock);
        mIsReleased = true;
    }
    releaseServiceLink();
    removePregainObserver();
}

bool VxlEffectContext::isReleased() {
    std::lock_guard lock(mLock);
    return mIsReleased;
}

// mState is checked before mLock is taken, and only Initialised moves to Active, so enabling an
// already active context fails.
RetCode VxlEffectContext::enable() {
    VXL_LOGD("%s(): mState=%d", __func__, mState);
    if (mState != kStateInitialised) {
        VXL_LOGE("%s(): effect is not initialized", __func__);
        return RetCode::ENGINE_FAILURE;
    }
    std::lock_guard lock(mLock);
    vexal::IEffectVxl* engine = engineLocked();
    if (engine == nullptr || engine->setEnabled(true) != 0) {
        VXL_LOGE("%s(): enable effect failed", __func__);
        return RetCode::ENGINE_FAILURE;
    }
    mState = kStateActive;
    return RetCode::SUCCESS;
}

// Only Active moves back to Initialised; if the engine refuses, the state stays Active.
RetCode VxlEffectContext::disable() {
    VXL_LOGD("%s(): mState=%d", __func__, mState);
    if (mState != kStateActive) {
        VXL_LOGE("%s(): effect is not actived yet", __func__);
        return RetCode::ENGINE_FAILURE;
    }
    std::lock_guard lock(mLock);
    vexal::IEffectVxl* engine = engineLocked();
    if (engine == nullptr || engine->setEnabled(false) != 0) {
        VXL_LOGE("%s(): disable effect failed", __func__);
        return RetCode::ENGINE_FAILURE;
    }
    mState = kStateInitialised;
    return RetCode::SUCCESS;
}

// The stored configurations are pushed to the engine again only once the context was initialised;
// the buffers are reset in every state.
RetCode VxlEffectContext::reset() {
    VXL_LOGD("%s()", __func__);
    if (mState != kStateUninitialised) {
        std::lock_guard lock(mLock);
        if (vexal::IEffectVxl* engine = engineLocked()) {
            engine->setConfig(mInputConfig, mOutputConfig);
        }
    }
    resetBuffer();
    return RetCode::SUCCESS;
}

// Rate, channels and format are compared only when next's mask marks them, while the frame count
// is always compared. Example: next lacks EFFECT_CONFIG_FORMAT and only its format differs, so the
// result is false.
bool VxlEffectContext::hasProcessConfigChanged(const buffer_config_t& stored,
                                               const buffer_config_t& next) {
    if ((next.mask & EFFECT_CONFIG_SMP_RATE) && stored.samplingRate != next.samplingRate) {
        return true;
    }
    if ((next.mask & EFFECT_CONFIG_CHANNELS) && stored.channels != next.channels) return true;
    if ((next.mask & EFFECT_CONFIG_FORMAT) && stored.format != next.format) return true;
    return stored.buffer.frameCount != next.buffer.frameCount;
}

// A conversion failure returns before mLock is taken. The engine is reconfigured only when
// something changed, and if it refuses, the stored configurations keep their old values, so the
// next call sees the change again and retries.
int VxlEffectContext::setConfig(const Parameter::Common& common) {
    VXL_LOGVV("%s()", __func__);
    auto input = ::aidl::android::aidl2legacy_AudioConfig_buffer_config_t(common.input, false);
    if (!input.ok()) {
        VXL_LOGE("Function: %s Line: %d Failed result (%s)", "setConfig", __LINE__,
                 ::android::statusToString(input.error()).c_str());
        return input.error();
    }
    auto output = ::aidl::android::aidl2legacy_AudioConfig_buffer_config_t(common.output, false);
    if (!output.ok()) {
        VXL_LOGE("Function: %s Line: %d Failed result (%s)", "setConfig", __LINE__,
                 ::android::statusToString(output.error()).c_str());
        return output.error();
    }
    std::lock_guard lock(mLock);
    if (hasProcessConfigChanged(mInputConfig, input.value()) ||
        hasProcessConfigChanged(mOutputConfig, output.value())) {
        VXL_LOGD("%s() input configure: 0x%x.", __func__, input.value().channels);
        vexal::IEffectVxl* engine = engineLocked();
        const int status =
            engine != nullptr ? engine->setConfig(input.value(), output.value()) : -ENODEV;
        if (status != 0) {
            VXL_LOGE("%s() Setting configuration failed with error %d", __func__, status);
            return status;
        }
    }
    // Under mLock: the derived contexts' callbacks read the stored configuration.
    mInputConfig = input.value();
    mOutputConfig = output.value();
    return 0;
}

// setConfig's status is ignored: the base class stores the common parameters even when the engine
// rejected the configuration.
RetCode VxlEffectContext::setCommon(const Parameter::Common& common) {
    VXL_LOGD("%s()", __func__);
    setConfig(common);
    return EffectContext::setCommon(common);
}

// A mode that fails conversion is never sent to the engine, but the base class still stores it.
RetCode VxlEffectContext::setAudioMode(const AudioMode& mode) {
    auto legacy = ::aidl::android::aidl2legacy_AudioMode_audio_mode_t(mode);
    if (legacy.ok()) {
        VXL_LOGD("%s(): legacy audio mode is %d", __func__, static_cast<int>(legacy.value()));
        std::lock_guard lock(mLock);
        if (vexal::IEffectVxl* engine = engineLocked()) engine->setAudioMode(legacy.value());
    }
    return EffectContext::setAudioMode(mode);
}

RetCode VxlEffectContext::setOutputDevice(const std::vector<AudioDeviceDescription>& devices) {
    VXL_LOGD("%s(): device.size()=%zu", __func__, devices.size());
    // An empty list carries no device to apply: only the (empty) list is stored.
    auto legacy =
        devices.empty()
            ? ::android::ConversionResult<audio_devices_t>(
                  ::android::ConversionError{::android::BAD_VALUE})
            : ::aidl::android::aidl2legacy_AudioDeviceDescription_audio_devices_t(devices.front());
    if (legacy.ok()) {
        const audio_devices_t mask = legacy.value();
        VXL_LOGD("%s(): active device=%d", __func__, static_cast<int>(mask));
        const int32_t deviceClass = VxlEffectContext::deviceClass(mask);
        {
            std::lock_guard lock(mLock);
            // The device class is tested as a bit against kBypassedDeviceClasses. The engine gets
            // the combined state from isBypassedLocked, not this flag alone.
            mIsBypassedByDevice = (deviceClass & kBypassedDeviceClasses) != 0;
            if (vexal::IEffectVxl* engine = engineLocked()) {
                engine->setBypass(isBypassedLocked());
                // The earpiece alone goes to an engine on the CPU as itself, to the DSP as the
                // speaker class.
                audio_devices_t engineDevice = static_cast<audio_devices_t>(deviceClass);
                if (mask == kLegacyEarpiece && !engine->isOffload()) engineDevice = mask;
                engine->setDevice(engineDevice);
            }
        }
        // A failed connection is only logged, and the device class then never reaches the service.
        // In that case mCurrentDevice also keeps its old value.
        if (!mIsQvsConnected && !isReleased() && !connectVexalService()) {
            VXL_LOGE("Failed to connect vexal service");
        }
        if (mQvs != nullptr && mIsQvsConnected) {
            mQvs->setDevice(deviceClass);
            std::lock_guard lock(mLock);
            mCurrentDevice = deviceClass;
        }
    }
    return EffectContext::setOutputDevice(devices);
}

// Without an engine this is false; otherwise it is true only when the engine's offload state
// equals mIsOffloaded.
bool VxlEffectContext::isEffectActive() {
    std::lock_guard lock(mLock);
    vexal::IEffectVxl* engine = engineLocked();
    return engine != nullptr && mIsOffloaded == engine->isOffload();
}

// Bad arguments return -3. A context that is not Active, or an engine failure, returns -5. Only an
// Active context processes.
VxlEffectContext::IEffect::Status VxlEffectContext::process(float* in, float* out, int samples) {
    VXL_LOGVV("%s() in: %p, out: %p, samples: %d", __func__, in, out, samples);
    const size_t inputFrameSize = getInputFrameSize();
    if (in == nullptr || out == nullptr || samples < 0 ||
        mCommon.input.frameCount != mCommon.output.frameCount || inputFrameSize == 0) {
        VXL_LOGE("%s() error", __func__);
        return {-3, 0, 0};
    }
    if (mState == kStateUninitialised) {
        VXL_LOGE("%s() Trying to use an uninitialized kor", __func__);
        return {-5, 0, 0};
    }
    if (mState == kStateInitialised) {
        VXL_LOGE("%s() Trying to use a non-configured uninitialized kor", __func__);
        return {-5, 0, 0};
    }
    // Samples are counted in floats. Example: 960 samples with a stereo float input frame of 8
    // bytes give 960*4/8 = 480 frames.
    const size_t frames = static_cast<size_t>(samples) * sizeof(float) / inputFrameSize;
    audio_buffer_t inBuffer = {};
    inBuffer.frameCount = frames;
    inBuffer.f32 = in;
    audio_buffer_t outBuffer = {};
    outBuffer.frameCount = frames;
    outBuffer.f32 = out;
    int status;
    {
        std::lock_guard lock(mLock);
        vexal::IEffectVxl* engine = engineLocked();
        status = engine != nullptr ? engine->process(&inBuffer, &outBuffer) : -ENODEV;
    }
    if (status != 0) {
        VXL_LOGE("%s() process failed with error code: %d", __func__, status);
        return {-5, 0, 0};
    }
    // The output sample count is derived back from the frames: 480 frames with an 8-byte output
    // frame give 480*8/4 = 960.
    return {0, samples, static_cast<int32_t>(frames * getOutputFrameSize() / sizeof(float))};
}

// count is in and out: it is passed straight to the engine with the caller's capacity. Null
// pointers give -EINVAL and a missing engine gives -ENODEV.
int VxlEffectContext::getVersion(int* values, int* count) {
    VXL_LOGD("%s()", __func__);
    if (values == nullptr || count == nullptr) return -EINVAL;
    std::lock_guard lock(mLock);
    vexal::IEffectVxl* engine = engineLocked();
    if (engine == nullptr) return -ENODEV;
    return engine->getParam(vexal::kGlobalParamSet, vexal::paramCode("ver"), values, count);
}

}  // namespace aidl::obt::effects
