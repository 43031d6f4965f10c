#pragma once

#include <aidl/android/hardware/audio/effect/Descriptor.h>
#include <aidl/android/hardware/audio/effect/IEffect.h>
#include <aidl/android/media/audio/common/AudioUuid.h>
#include <android/binder_status.h>

#include <memory>
#include <string>

#if __has_include(<hardware/audio_effect.h>)
#include <hardware/audio_effect.h>
#define EFFECT_HOST_HAS_LEGACY_EFFECTS 1
#else
#define EFFECT_HOST_HAS_LEGACY_EFFECTS 0
#endif

namespace effect_host {

using ::aidl::android::hardware::audio::effect::Descriptor;
using ::aidl::android::hardware::audio::effect::IEffect;
using ::aidl::android::media::audio::common::AudioUuid;

// A plug-in library loaded by path, as the platform's effect factory loads one: the AIDL entry
// points (createEffect, queryEffect, destroyEffect) or the legacy library record (AELI),
// resolved once at load. The library stays loaded for the life of the process, as the factory
// keeps its libraries: an effect's threads or statics may outlive the last instance.
class PluginLibrary {
  public:
    using CreateEffectFunction = binder_exception_t (*)(const AudioUuid* in_impl_uuid,
                                                        std::shared_ptr<IEffect>* instanceSpp);
    using QueryEffectFunction = binder_exception_t (*)(const AudioUuid* in_impl_uuid,
                                                       Descriptor* _aidl_return);
    using DestroyEffectFunction =
        binder_exception_t (*)(const std::shared_ptr<IEffect>& instanceSp);

    // Loads `path` and resolves its entry points. Null, with a message for a person in *error,
    // when the file is missing, cannot be loaded, or exports neither the three AIDL entry
    // points nor a legacy record with the right tag.
    static std::unique_ptr<PluginLibrary> open(const std::string& path, std::string* error);

    const std::string& path() const { return mPath; }
    // The file name without its folder ("libsorvella.so").
    std::string fileName() const;

    // The address of `name` in the library or in one it loaded; null when none defines it.
    void* symbol(const char* name) const;

    bool hasAidlEntryPoints() const { return mCreateEffect != nullptr; }
    CreateEffectFunction createEffect() const { return mCreateEffect; }
    QueryEffectFunction queryEffect() const { return mQueryEffect; }
    DestroyEffectFunction destroyEffect() const { return mDestroyEffect; }

    bool hasLegacyRecord() const { return mLegacyRecord != nullptr; }
#if EFFECT_HOST_HAS_LEGACY_EFFECTS
    const audio_effect_library_t* legacyRecord() const {
        return static_cast<const audio_effect_library_t*>(mLegacyRecord);
    }
#endif

  private:
    PluginLibrary() = default;

    std::string mPath;
    void* mHandle = nullptr;  // never closed (see above)
    CreateEffectFunction mCreateEffect = nullptr;
    QueryEffectFunction mQueryEffect = nullptr;
    DestroyEffectFunction mDestroyEffect = nullptr;
    const void* mLegacyRecord = nullptr;
};

}  // namespace effect_host
