// Wraps the maker's sound effect engine, taken from EffectDiVorir::getInstance(false), for one
// spatializer instance. createContext fetches the engine again and makes its context with a stereo
// input. effectProcess forwards a block to it on the worker, and release drops that context. When
// the engine is missing, createContext returns null and effectProcess returns status -4 without
// calling anything.
#define LOG_TAG "DiVorirAdapter"

#include <android-base/logging.h>
#include <spatializer/DiVorirAdapter.h>

namespace aidl::obt::effects {

using ::aidl::android::media::audio::common::AudioChannelLayout;

DiVorirAdapter::DiVorirAdapter() : mEffect(EffectDiVorir::getInstance(false)) {}

DiVorirAdapter::~DiVorirAdapter() = default;

std::shared_ptr<DiVorirEffectContext> DiVorirAdapter::createContext(const Parameter::Common& common,
                                                                    bool processData) {
    // Fetched again on every createContext, so an engine that was missing at construction can
    // still be picked up here.
    mEffect = EffectDiVorir::getInstance(false);
    if (!mEffect) {
        LOG(ERROR) << "createContext is nullptr";
        return nullptr;
    }
    // The sound effect runs on the spatial-audio engine's stereo output.
    Parameter::Common stereo = common;
    stereo.input.base.channelMask =
        AudioChannelLayout::make<AudioChannelLayout::layoutMask>(AudioChannelLayout::LAYOUT_STEREO);
    return mEffect->createContext(stereo, processData);
}

// Called on the worker: no allocation.
DiVorirAdapter::Status DiVorirAdapter::effectProcess(float* in, float* out, int samples) {
    if (!mEffect) {
        LOG(ERROR) << "createContext is nullptr";
        return Status{-4, 0, 0};
    }
    // The engine's status is passed back unchanged.
    return mEffect->effectProcessImpl(in, out, samples);
}

void DiVorirAdapter::release() {
    if (mEffect) mEffect->releaseContext();
}

}  // namespace aidl::obt::effects
