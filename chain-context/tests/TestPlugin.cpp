// A plug-in carrying the context base's objects the way libtorvane does: every other symbol
// hidden. It exports one entry of its own; the context's symbols come with the objects.
#include <vxl-context/VxlEffectContext.h>

extern "C" __attribute__((visibility("default"))) int32_t vxlTestPluginDeviceClass(
    audio_devices_t mask) {
    return ::aidl::obt::effects::VxlEffectContext::deviceClass(mask);
}
