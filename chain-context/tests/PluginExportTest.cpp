// A plug-in that carries the context base exports the class's symbols, as libtorvane must.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <system/audio.h>

#include <cstdint>

namespace {

// The plug-in is loaded with RTLD_NOW so any unresolved reference makes dlopen fail here, and
// RTLD_LOCAL keeps its symbols out of the global scope, so each dlsym below finds only what the
// plug-in itself exports.
TEST(VxlPluginExportTest, TheContextBaseTravelsWithThePlugin) {
    void* handle = dlopen(VXL_TEST_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
    using DeviceClass = int32_t (*)(audio_devices_t);
    auto deviceClass = reinterpret_cast<DeviceClass>(dlsym(handle, "vxlTestPluginDeviceClass"));
    ASSERT_NE(deviceClass, nullptr);
    // The plug-in's own entry forwards to VxlEffectContext::deviceClass, so a correct result shows
    // that the context code inside the plug-in runs.
    EXPECT_EQ(deviceClass(0x8000), 0x8000);
    for (const char* symbol : {
             "_ZTIN4aidl3obt7effects16VxlEffectContextE",  // typeinfo
             "_ZTVN4aidl3obt7effects16VxlEffectContextE",  // vtable
             "_ZN4aidl3obt7effects16VxlEffectContext11deviceClassEj",
             "_ZN4aidl3obt7effects16VxlEffectContext22kBypassKorOnTinyVolumeE",
         }) {
        // Each name is looked up in the plug-in's handle; a null result names the missing symbol.
        EXPECT_NE(dlsym(handle, symbol), nullptr) << symbol;
    }
    dlclose(handle);
}

}  // namespace
