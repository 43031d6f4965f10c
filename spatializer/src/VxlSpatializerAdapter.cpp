// Wraps one SpatializerEffectImpl engine, created in the constructor, and hands context creation,
// commands, parameters, processing and release to it. Each forward checks for the engine first.
// The parameter calls drop the engine's status and always report ok. effectProcess reports status
// -4 with nothing consumed when no engine exists, so the spatializer's render fills silence for
// that block.
#define LOG_TAG "VxlSpatializerAdapter"

#include <SpatializerEffectImpl.h>
#include <android-base/logging.h>
#include <android/binder_interface_utils.h>
#include <spatializer/VxlSpatializerAdapter.h>
#include <vxl-context/VxlEffectContext.h>

namespace aidl::obt::effects {

VxlSpatializerAdapter::VxlSpatializerAdapter()
    : mEngine(ndk::SharedRefBase::make<SpatializerEffectImpl>()) {}

VxlSpatializerAdapter::~VxlSpatializerAdapter() = default;

std::shared_ptr<VxlEffectContext> VxlSpatializerAdapter::createContext(
    const Parameter::Common& common, bool processData) {
    if (!mEngine) {
        LOG(ERROR) << "createContext is nnullptr";
        return nullptr;
    }
    // A context that is not a VxlEffectContext also comes back null, so callers cannot tell it
    // from the missing-engine case.
    return std::dynamic_pointer_cast<VxlEffectContext>(mEngine->createContext(common, processData));
}

void VxlSpatializerAdapter::commandImpl(CommandId id) {
    if (mEngine) (void)mEngine->commandImpl(id);
}

ndk::ScopedAStatus VxlSpatializerAdapter::setParameterSpecific(
    const Parameter::Specific& specific) {
    // Whatever the engine returns, the caller sees ok.
    if (mEngine) (void)mEngine->setParameterSpecific(specific);
    return ndk::ScopedAStatus::ok();
}

ndk::ScopedAStatus VxlSpatializerAdapter::getParameterSpecific(const Parameter::Id& id,
                                                               Parameter::Specific* specific) {
    if (mEngine) (void)mEngine->getParameterSpecific(id, specific);
    return ndk::ScopedAStatus::ok();
}

// Called on the worker.
VxlSpatializerAdapter::Status VxlSpatializerAdapter::effectProcess(float* in, float* out,
                                                                   int samples) {
    if (!mEngine) return Status{-4, 0, 0};
    return mEngine->effectProcessImpl(in, out, samples);
}

void VxlSpatializerAdapter::release() {
    // Without an engine this does nothing.
    if (mEngine) mEngine->releaseContext();
}

}  // namespace aidl::obt::effects
