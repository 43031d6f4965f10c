// The spatializer plug-in as a host meets it when another host on the same device asks for the
// other engine: that host's choice lands in the store after this host stored its own and before
// this host's effect opens. Everything is libtorvane's, which this library loads; only
// createEffect stores the other engine first, as the other host would at that moment.

#include <aidl/android/hardware/audio/effect/IEffect.h>
#include <android-base/properties.h>
#include <android/binder_status.h>
#include <dlfcn.h>

#include <memory>
#include <string>

using ::aidl::android::hardware::audio::effect::IEffect;
using ::aidl::android::media::audio::common::AudioUuid;

extern "C" __attribute__((visibility("default"))) binder_exception_t createEffect(
    const AudioUuid* uuid, std::shared_ptr<IEffect>* instance) {
    using CreateEffect = binder_exception_t (*)(const AudioUuid*, std::shared_ptr<IEffect>*);
    static const auto create = reinterpret_cast<CreateEffect>(dlsym(RTLD_NEXT, "createEffect"));
    if (create == nullptr) return EX_UNSUPPORTED_OPERATION;
    constexpr const char* kEngineProperty = "persist.vendor.audio.effectimplenter";
    const std::string stored = android::base::GetProperty(kEngineProperty, "varnok");
    android::base::SetProperty(kEngineProperty, stored == "vexal" ? "varnok" : "vexal");
    return create(uuid, instance);
}
