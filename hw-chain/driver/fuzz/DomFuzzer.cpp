// The 'dom' value list. Byte 0 picks the device and the switches set before the list (mono
// speaker, 'svm' 3 or 2), the rest is the list as int32 values; then a commit and a read of the
// cached layout. The list is a heap block of exactly its length, so a walk past it is caught.
#include <cstring>
#include <memory>

#include "FuzzSupport.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    driver_fuzz::silenceLogs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    vexal::OdspDriver& driver = driver_fuzz::fuzzDriver();
    const uint8_t flags = data[0];
    const audio_devices_t device = (flags & 1) ? 2 : ((flags & 2) ? 8 : 0x40000000);
    driver.setMonoSpeaker(flags & 4);
    const int svm[] = {(flags & 8) ? 3 : 2};
    driver.setParam(2, 0x6D7673 /* svm */, svm, 1);

    const std::vector<int> values = driver_fuzz::words(data + 1, size - 1);
    std::unique_ptr<int[]> list(new int[values.size()]);
    if (!values.empty()) memcpy(list.get(), values.data(), values.size() * sizeof(int));
    driver.setParam(device, 0x6D6F64 /* dom */, list.get(), static_cast<int>(values.size()));
    driver.setDevice(2);
    driver.commitChangedParams(device);

    int room = 1610;
    std::unique_ptr<int[]> read(new int[room]);
    driver.getParam(device, 0x6D6F64, read.get(), &room);
    return 0;
}
