// Identity of the hardware chain effect: the implementation UUID (what the platform's factory and
// the DSP framework know it by) and the effect type UUID.
#pragma once

#include <aidl/android/media/audio/common/AudioUuid.h>

#include "helmsic/Export.h"

namespace aidl::obt::effects {

// 9d4921da-8225-4f29-aefa-39537a04bcaa
HELMSIC_EXPORT const ::aidl::android::media::audio::common::AudioUuid& korHwImplementationUuid();
// fa81dbde-588b-11ed-9b6a-0242ac120002
HELMSIC_EXPORT const ::aidl::android::media::audio::common::AudioUuid& korHwTypeUuid();

}  // namespace aidl::obt::effects
