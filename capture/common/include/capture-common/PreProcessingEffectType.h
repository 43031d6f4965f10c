#pragma once

#include <cstdint>

namespace aidl::android::hardware::audio::effect {

// Kinds of capture pre-processing effect; each library uses only its own kind, 0.
enum class PreProcessingEffectType : int32_t {
    kOwnEffect = 0,
};

}  // namespace aidl::android::hardware::audio::effect
