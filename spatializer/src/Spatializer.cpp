// The spatializer effect's factory functions, lifecycle, commands and the persisted engine choice.
#include <android-base/properties.h>
#include <android/binder_interface_utils.h>
#include <log/log.h>
#include <spatializer/Spatializer.h>

#include <mutex>

#include "SpatializerState.h"

// Exported process-wide data.
std::atomic<int> dump_spatializer_switch{0};
// Raw pointers into the newest adapter pair. newestAdapters() keeps that pair alive, so they stay
// valid until a later createEffect replaces them.
std::atomic<::aidl::obt::effects::VxlSpatializerAdapter*> mVxlSpatializerAdapter{nullptr};
std::atomic<::aidl::obt::effects::DiVorirAdapter*> mDiVorirAdapter{nullptr};

namespace aidl::obt::effects {

using ::aidl::android::media::audio::common::AudioUuid;

namespace {

// The engine choice is persisted as one of the two strings below; restoreEffectParam ignores any
// other stored value.
constexpr const char* kEngineProperty = "persist.vendor.audio.effectimplenter";
constexpr const char* kEnableProperty = "persist.vendor.audio.spatializer.enable";
constexpr const char* kDumpProperty = "audio.spatializer.dump.switch";
constexpr const char* kVarnokValue = "varnok";
constexpr const char* kVexalValue = "vexal";

// Starts as VARNOK until restoreEffectParam reads the property; every worker reads it with relaxed
// loads.
std::atomic<SpatializerType> gEffectImplenter{SpatializerType::VARNOK};

// Guards the newest adapter pair (kept alive while it is published) and the number of contexts
// alive, so that the shared state properties turn "false" only with the last context.
std::mutex gProcessMutex;
// The number of contexts made by createContext and not yet released or destroyed; the code never
// takes it below 0.
int gLiveContexts = 0;

// Never destroyed: at exit the adapters' engines would otherwise be torn down after the platform
// statics their contexts use (queues, event flags) are gone.
std::shared_ptr<EngineAdapters>& newestAdapters() {
    static auto* adapters = new std::shared_ptr<EngineAdapters>();
    return *adapters;
}

bool isImplementationUuid(const AudioUuid* uuid) {
    // Only the implementation UUID is accepted; a null pointer or any other UUID is refused.
    return uuid != nullptr && *uuid == kSpatializerImplUuid;
}

}  // namespace

namespace spatializer_state {
std::atomic<bool> gProcessFlag{false};
}  // namespace spatializer_state

SpatializerType currentSpatializerType() {
    return gEffectImplenter.load(std::memory_order_relaxed);
}

std::shared_ptr<EngineAdapters> EngineAdapters::make() {
    auto adapters = std::make_shared<EngineAdapters>();
    adapters->vxl = std::make_unique<VxlSpatializerAdapter>();
    adapters->diVorir = std::make_unique<DiVorirAdapter>();
    return adapters;
}

Spatializer::Spatializer(const AudioUuid& /*uuid*/, std::shared_ptr<EngineAdapters> adapters)
    : mAdapters(adapters ? std::move(adapters) : EngineAdapters::make()) {
    mDescriptor = &kDescriptor;
    mEffectName = &kSpatializerName;
    LOG(DEBUG) << "Spatializer";
    // Read at each construction and stored process-wide, so a new instance changes the dump switch
    // for every worker.
    dump_spatializer_switch = ::android::base::GetIntProperty<int>(kDumpProperty, 0);
}

Spatializer::~Spatializer() {
    LOG(DEBUG) << "~Spatializer";
    // The worker runs this class's loop body over mContext: end its pass and join it before
    // anything it uses goes.
    endWorker(kDataMqNotEmptyBit);
    // A context never closed goes without touching the shared state properties, but it no longer
    // counts as playing.
    if (mContext) {
        std::lock_guard lock(gProcessMutex);
        if (gLiveContexts > 0) --gLiveContexts;
    }
    mVxlContext.reset();
    mContext.reset();
}

ndk::ScopedAStatus Spatializer::getDescriptor(Descriptor* out) {
    OBT_RETURN_IF(out == nullptr, EX_ILLEGAL_ARGUMENT, "nullDescriptor");
    LOG(DEBUG) << "getDescriptor" << kDescriptor.toString();
    *out = kDescriptor;
    return ndk::ScopedAStatus::ok();
}

std::shared_ptr<EffectContext> Spatializer::createContext(const Parameter::Common& common,
                                                          bool processData) {
    // A second open returns the existing context without applying `common` to it.
    if (mContext) {
        LOG(DEBUG) << "createContext"
                   << " context already exist";
        return mContext;
    }
    // Refused here rather than rendered wrong: the output must be stereo and the input at least
    // that. open answers a refused layout with "nullContext".
    if (!KaSpatializerContext::isSupportedLayout(common)) {
        LOG(ERROR) << "createContext"
                   << " unsupported layout, input " << common.input.base.channelMask.toString()
                   << " output " << common.output.base.channelMask.toString();
        return nullptr;
    }
    // The result is not kept here; the adapter's engine holds that context, and
    // DiVorirAdapter::release drops it.
    mAdapters->diVorir->createContext(common, processData);
    auto context = std::make_shared<KaSpatializerContext>(common, processData);
    // Empty when the supplier engine gives no context; KaSpatializerContext then skips forwarding
    // configuration and devices to it.
    mVxlContext = mAdapters->vxl->createContext(common, processData);
    context->setVxlContext(mVxlContext);
    // The stored engine choice is reloaded before the context copies it, so a new context starts
    // on the persisted engine.
    restoreEffectParam();
    context->setEffectImplenter(currentSpatializerType());
    mContext = context;
    {
        std::lock_guard lock(gProcessMutex);
        // Every successful create adds one and sets the enable property to true.
        ++gLiveContexts;
        ::android::base::SetProperty(kEnableProperty, "true");
    }
    return mContext;
}

RetCode Spatializer::releaseContext() {
    if (mContext) {
        if (mContext->getState() == KaSpatializerContext::kStateActive) {
            mContext->setState(KaSpatializerContext::kStateIdle);
        }
        mContext.reset();
        mAdapters->vxl->release();
        // The sound effect's context was made for this context alone.
        mAdapters->diVorir->release();
        std::lock_guard lock(gProcessMutex);
        // Only the release that brings the count to 0 sets both properties to "false" and clears
        // the process flag; while another context is alive they stay as they are.
        if (gLiveContexts > 0 && --gLiveContexts == 0) {
            ::android::base::SetProperty(kEnableProperty, "false");
            ::android::base::SetProperty(spatializer_state::kProcessProperty, "false");
            spatializer_state::gProcessFlag = false;
        }
    }
    return RetCode::SUCCESS;
}

ndk::ScopedAStatus Spatializer::commandImpl(CommandId id) {
    // Every command needs an open context.
    OBT_RETURN_IF(!mContext, EX_NULL_POINTER, "nullContext");
    LOG(VERBOSE) << "commandImpl" << toString(id);
    // The supplier engine receives every command, including ones refused below.
    mAdapters->vxl->commandImpl(id);
    switch (id) {
        case CommandId::START:
            mContext->enable();
            break;
        case CommandId::STOP:
            mContext->disable();
            break;
        case CommandId::RESET:
            mContext->reset();
            break;
        // Other commands are refused with EX_ILLEGAL_ARGUMENT, after the supplier engine has
        // already seen them.
        default:
            LOG(ERROR) << "commandImpl"
                       << "commandId " << toString(id) << " not supported";
            return ndk::ScopedAStatus::fromExceptionCodeWithMessage(EX_ILLEGAL_ARGUMENT,
                                                                    "commandIdNotSupport");
    }
    return ndk::ScopedAStatus::ok();
}

}  // namespace aidl::obt::effects

using ::aidl::obt::effects::EngineAdapters;
using ::aidl::obt::effects::Spatializer;
using ::aidl::obt::effects::SpatializerType;

extern "C" int32_t createEffect(
    const ::aidl::android::media::audio::common::AudioUuid* uuid,
    std::shared_ptr<::aidl::android::hardware::audio::effect::IEffect>* instance) {
    using namespace ::aidl::obt::effects;
    // A null uuid fails here as well, before instance is checked.
    if (!isImplementationUuid(uuid)) {
        LOG(ERROR) << "createEffect"
                   << " uuid not support";
        return EX_ILLEGAL_ARGUMENT;
    }
    if (instance == nullptr) {
        LOG(ERROR) << "createEffect"
                   << " invalid input parameter!";
        return EX_ILLEGAL_ARGUMENT;
    }
    auto adapters = EngineAdapters::make();
    auto effect = ndk::SharedRefBase::make<Spatializer>(*uuid, adapters);
    *instance = effect;
    {
        // Publishing under gProcessMutex and holding the pair in newestAdapters() keeps the
        // exported raw pointers valid after the instance that made them has ended.
        std::lock_guard lock(gProcessMutex);
        newestAdapters() = adapters;
        mVxlSpatializerAdapter = adapters->vxl.get();
        mDiVorirAdapter = adapters->diVorir.get();
    }
    LOG(DEBUG) << "createEffect"
               << " kaSpatializer instance " << effect.get() << " mVxlSpatializerAdapter instance "
               << adapters->vxl->engine() << " mDiVorirAdapter instance "
               << adapters->diVorir->effect() << " created";
    return EX_NONE;
}

extern "C" int32_t queryEffect(const ::aidl::android::media::audio::common::AudioUuid* uuid,
                               ::aidl::android::hardware::audio::effect::Descriptor* descriptor) {
    if (!::aidl::obt::effects::isImplementationUuid(uuid) || descriptor == nullptr) {
        return EX_ILLEGAL_ARGUMENT;
    }
    *descriptor = Spatializer::kDescriptor;
    return EX_NONE;
}

extern "C" bool isUuidSupport(const ::aidl::android::media::audio::common::AudioUuid* uuid) {
    return ::aidl::obt::effects::isImplementationUuid(uuid);
}

extern "C" void restoreEffectParam() {
    using namespace ::aidl::obt::effects;
    // Defaults to VARNOK when the property is unset; an unknown string keeps the current choice.
    const std::string value = ::android::base::GetProperty(kEngineProperty, kVarnokValue);
    if (value == kVarnokValue) {
        gEffectImplenter = SpatializerType::VARNOK;
    } else if (value == kVexalValue) {
        gEffectImplenter = SpatializerType::VEXAL;
    }
    ALOGI("restoreEffectParam(), effectImplenter = %d", static_cast<int>(gEffectImplenter.load()));
}

extern "C" void saveEffectParam() {
    using namespace ::aidl::obt::effects;
    switch (gEffectImplenter.load()) {
        case SpatializerType::VARNOK:
            ::android::base::SetProperty(kEngineProperty, kVarnokValue);
            break;
        case SpatializerType::VEXAL:
            ::android::base::SetProperty(kEngineProperty, kVexalValue);
            break;
    }
}

extern "C" void updateSpatializerType(SpatializerType type) {
    using namespace ::aidl::obt::effects;
    const SpatializerType current = gEffectImplenter.load();
    ALOGD("%s() comming effectImplenter is %d ,current effectImplenter is %d",
          "updateSpatializerType", static_cast<int>(type), static_cast<int>(current));
    // Values other than the two engines are dropped, and an unchanged choice writes no property.
    if (type != SpatializerType::VARNOK && type != SpatializerType::VEXAL) return;
    if (type == current) return;
    // Workers pick up the new choice through currentSpatializerType(); the property is written
    // after it.
    gEffectImplenter = type;
    saveEffectParam();
}
