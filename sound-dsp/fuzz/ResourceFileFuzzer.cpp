// The input is one resource file, read once as a headphone file and once as a main file.
#include <android-base/logging.h>
#include <platform/DeviceRoot.h>
#include <sorvella/Divorir4HeadsetList.h>
#include <stdint.h>
#include <stdio.h>
#include <unistd.h>

#include <string>

// Bad input is logged by design; a run of a million inputs keeps stderr and stdout quiet.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    android::base::SetMinimumLogSeverity(android::base::FATAL);
    if (freopen("/dev/null", "w", stdout) == nullptr) return 0;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = [] {
        // "" without a device root, which no file is opened at.
        std::string p = platform::devicePath("/fuzz-resource-" + std::to_string(getpid()));
        platform::ensureParentDirectory(p);
        return p;
    }();
    FILE* file = fopen(path.c_str(), "wb");
    if (file == nullptr) return 0;
    if (size > 0) fwrite(data, 1, size, file);
    fclose(file);
    std::string name = path;
    Divorir4_HeadsetListHelper helper;
    helper.getSupportedHeadsetList(name, true);
    helper.getSupportedHeadsetList(name, false);
    return 0;
}
