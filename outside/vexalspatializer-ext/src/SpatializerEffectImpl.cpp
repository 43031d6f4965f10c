#define LOG_TAG "VexalSpatializerExt"

#include <SpatializerEffectImpl.h>
#include <VexalSpatializerControl.h>
#include <aidl/android/hardware/audio/effect/DefaultExtension.h>
#include <vxl-context/IEffectVxl.h>
#include <vxl-context/VxlEffectContext.h>

namespace aidl::obt::effects {

using ::aidl::android::hardware::audio::effect::DefaultExtension;
using ::aidl::android::hardware::audio::effect::VendorExtension;
namespace control = ::vexal_spatializer_control;

namespace {

const std::string kName = "VexalSpatializer";
// Built once at load with only the name and implementor filled in; every other descriptor field
// keeps its default. The constructor points the base at this object and at kName, so both must
// outlive every engine, which namespace statics do.
const EffectImpl::Descriptor kDescriptor = [] {
    EffectImpl::Descriptor descriptor;
    descriptor.common.name = kName;
    descriptor.common.implementor = "Vexal";
    return descriptor;
}();

// The processing engine of the supplier's context: records what the context tells it.
class RecordingEngine : public vexal::IEffectVxl {
  public:
    // Every entry point answers 0; only setEnabled, setAudioMode, setDevice and setConfig leave a
    // trace in the counters.
    int init() override { return 0; }
    bool isOffload() const override { return false; }
    int process(audio_buffer_t*, audio_buffer_t*) override { return 0; }
    int setBypass(bool) override { return 0; }
    int setEnabled(bool enabled) override {
        control::record([enabled](control::Counters& c) { c.enabled.push_back(enabled); });
        return 0;
    }
    int setAudioMode(audio_mode_t mode) override {
        control::record(
            [mode](control::Counters& c) { c.audioModes.push_back(static_cast<int32_t>(mode)); });
        return 0;
    }
    int setDevice(audio_devices_t device) override {
        control::record(
            [device](control::Counters& c) { c.devices.push_back(static_cast<uint32_t>(device)); });
        return 0;
    }
    int setConfig(const buffer_config_t&, const buffer_config_t&) override {
        control::record([](control::Counters& c) { ++c.configCalls; });
        return 0;
    }
    int setParam(audio_devices_t, int, const int*, int) override { return 0; }
    int setHTParam(int, const void*, unsigned long) override { return 0; }
    int getParam(audio_devices_t, int, int*, int* count) override {
        if (count != nullptr) *count = 0;
        return 0;
    }
    int commitChangedParams(audio_devices_t) override { return 0; }
    int commitAllParams(audio_devices_t) override { return 0; }
    int setMonoSpeaker(bool) override { return 0; }
    int setPreferredOffType(vexal::KexOffType) override { return 0; }
};

// The supplier's context: the context base over the recording engine, without a service link.
class VexalSpatializerContext : public VxlEffectContext {
  public:
    VexalSpatializerContext(const Parameter::Common& common, bool processData)
        : VxlEffectContext(common, processData) {
        mEngine = new RecordingEngine();
        control::record([](control::Counters& c) { ++c.contextsCreated; });
    }
    ~VexalSpatializerContext() override {
        // release runs before the engine is deleted, so whatever the base release does with
        // mEngine still finds it alive; the destroy count is taken last.
        release();
        delete mEngine;
        control::record([](control::Counters& c) { ++c.contextsDestroyed; });
    }
    bool connectVexalService() override { return true; }
};

// Reads the hook on every call, so setHooks takes effect on the next command or parameter call;
// the ok status passed in is discarded when failure is asked for.
ndk::ScopedAStatus failureOr(ndk::ScopedAStatus ok) {
    if (control::hooks().failStatuses) {
        return ndk::ScopedAStatus::fromExceptionCodeWithMessage(EX_ILLEGAL_STATE, "vexalFailure");
    }
    return ok;
}

}  // namespace

SpatializerEffectImpl::SpatializerEffectImpl() {
    mDescriptor = &kDescriptor;
    mEffectName = &kName;
    control::record([](control::Counters& c) { ++c.enginesCreated; });
}

SpatializerEffectImpl::~SpatializerEffectImpl() {
    control::record([](control::Counters& c) { ++c.enginesDestroyed; });
}

ndk::ScopedAStatus SpatializerEffectImpl::getDescriptor(Descriptor* out) {
    if (out != nullptr) *out = kDescriptor;
    return ndk::ScopedAStatus::ok();
}

std::string SpatializerEffectImpl::getEffectName() {
    return kName;
}

std::shared_ptr<EffectContext> SpatializerEffectImpl::createContext(const Parameter::Common& common,
                                                                    bool processData) {
    // With noContext set nothing is built, and any context already held stays in mContext.
    if (control::hooks().noContext) return nullptr;
    auto context = std::make_shared<VexalSpatializerContext>(common, processData);
    context->init();
    // Replaces the engine's reference to any earlier context; the caller shares ownership through
    // the returned pointer.
    mContext = context;
    return mContext;
}

RetCode SpatializerEffectImpl::releaseContext() {
    // Without a context this returns SUCCESS and records nothing. contextsDestroyed is counted
    // apart, when the last owner drops the context, which is later if the caller still holds what
    // createContext returned.
    if (mContext) {
        mContext->release();
        mContext.reset();
        control::record([](control::Counters& c) { ++c.contextsReleased; });
    }
    return RetCode::SUCCESS;
}

ndk::ScopedAStatus SpatializerEffectImpl::commandImpl(CommandId id) {
    // Recorded first, whatever the id and whether or not a context exists; ids other than START,
    // STOP and RESET change nothing.
    control::record([id](control::Counters& c) { c.commands.push_back(static_cast<int32_t>(id)); });
    if (mContext && id == CommandId::START) mContext->enable();
    if (mContext && id == CommandId::STOP) mContext->disable();
    if (mContext && id == CommandId::RESET) mContext->reset();
    return failureOr(ndk::ScopedAStatus::ok());
}

ndk::ScopedAStatus SpatializerEffectImpl::setParameterSpecific(
    const Parameter::Specific& specific) {
    std::vector<uint8_t> payload;
    // The recorded payload stays empty unless the parameter is a vendor effect whose extension
    // yields a DefaultExtension, so there is one entry per call either way.
    if (specific.getTag() == Parameter::Specific::vendorEffect) {
        std::optional<DefaultExtension> extension;
        specific.get<Parameter::Specific::vendorEffect>().extension.getParcelable(&extension);
        if (extension) payload = extension->bytes;
    }
    control::record([&payload](control::Counters& c) { c.setPayloads.push_back(payload); });
    return failureOr(ndk::ScopedAStatus::ok());
}

ndk::ScopedAStatus SpatializerEffectImpl::getParameterSpecific(const Parameter::Id&,
                                                               Parameter::Specific* specific) {
    control::record([](control::Counters& c) { ++c.getCalls; });
    const control::Hooks hooks = control::hooks();
    // The parameter id is ignored; with no override, or no place to write it, the caller's value
    // is left as it was built.
    if (hooks.replyOverride && specific != nullptr) {
        DefaultExtension reply;
        reply.bytes = *hooks.replyOverride;
        VendorExtension extension;
        extension.extension.setParcelable(reply);
        *specific =
            Parameter::Specific::make<Parameter::Specific::vendorEffect>(std::move(extension));
    }
    return failureOr(ndk::ScopedAStatus::ok());
}

// Called on the spatializer's worker: no allocation.
EffectImpl::IEffect::Status SpatializerEffectImpl::effectProcessImpl(float* in, float* out,
                                                                     int samples) {
    // Counted before any check, so rejected calls also show in processCalls and
    // lastProcessSamples.
    control::recordProcess(samples);
    if (!mContext) return status(EX_NULL_POINTER, 0, 0);
    // The context follows later common-parameter changes.
    const size_t channels = mContext->getInputFrameSize() / sizeof(float);
    // A frame size of 8 bytes gives 2 channels; mono or empty frames, negative counts and null
    // buffers are refused before the output is touched.
    if (in == nullptr || out == nullptr || samples < 0 || channels < 2) {
        return status(EX_ILLEGAL_ARGUMENT, 0, 0);
    }
    const float scale = control::gain() / static_cast<float>(channels);
    // A trailing partial frame is skipped: with 6 channels and 13 samples, frames is 2 and the
    // last sample is neither read nor counted.
    const size_t frames = static_cast<size_t>(samples) / channels;
    // In place: frame f's output (2 floats at 2f) never lies beyond its input (at f * channels).
    for (size_t f = 0; f < frames; f++) {
        float sum = 0.0f;
        for (size_t ch = 0; ch < channels; ch++) sum += in[f * channels + ch];
        out[2 * f] = sum * scale;
        out[2 * f + 1] = sum * scale;
    }
    // The counts are the floats read and written: 6 channels and 12 samples give 12 and 4, each
    // output float being the frame sum times the gain over 6.
    return status(0, frames * channels, frames * 2);
}

}  // namespace aidl::obt::effects
