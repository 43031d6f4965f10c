// A plug-in built the way libhelmsic and libtorvane are: the framework's objects linked in, every
// other symbol hidden. It exports createTestEffect; destroyEffect comes from the framework.
#include <effect-impl/EffectImpl.h>

namespace {

using ::aidl::android::hardware::audio::effect::Descriptor;
using ::aidl::android::hardware::audio::effect::IEffect;
using ::aidl::android::hardware::audio::effect::Parameter;
using ::aidl::obt::effects::EffectImpl;
using ::aidl::obt::effects::RetCode;

// These live at namespace scope, so the pointers stored in mDescriptor and mEffectName stay valid
// for as long as any instance exists.
const std::string kName = "PluginPassThrough";
const Descriptor kDescriptor;

class PluginEffect : public EffectImpl {
  public:
    PluginEffect() {
        mDescriptor = &kDescriptor;
        mEffectName = &kName;
    }
    ~PluginEffect() override { cleanUp(); }
    ndk::ScopedAStatus getDescriptor(Descriptor* desc) override {
        *desc = kDescriptor;
        return ndk::ScopedAStatus::ok();
    }
    // Both set and get of specific parameters always fail with EX_ILLEGAL_ARGUMENT.
    ndk::ScopedAStatus setParameterSpecific(const Parameter::Specific&) override {
        return ndk::ScopedAStatus::fromExceptionCode(EX_ILLEGAL_ARGUMENT);
    }
    ndk::ScopedAStatus getParameterSpecific(const Parameter::Id&, Parameter::Specific*) override {
        return ndk::ScopedAStatus::fromExceptionCode(EX_ILLEGAL_ARGUMENT);
    }
    std::string getEffectName() override { return kName; }
    RetCode releaseContext() override { return EffectImpl::releaseContext(); }
};

}  // namespace

// extern "C" and default visibility let dlsym find this by its plain name, even though every other
// symbol in the plug-in is hidden. It always returns EX_NONE and gives the caller shared ownership
// of a new PluginEffect.
extern "C" __attribute__((visibility("default"))) binder_exception_t createTestEffect(
    std::shared_ptr<IEffect>* instance) {
    *instance = ndk::SharedRefBase::make<PluginEffect>();
    return EX_NONE;
}
