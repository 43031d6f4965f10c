// A library of the older interface: the AELI record with one effect, for the host's tests.

#include <hardware/audio_effect.h>

#include <cstring>

namespace {

constexpr effect_uuid_t kImplementationUuid = {
    0x0a0b0c0d, 0x0e0f, 0x1011, 0x1213, {0x14, 0x15, 0x16, 0x17, 0x18, 0x19}};
constexpr effect_uuid_t kTypeUuid = {
    0xf46b26a0, 0xdddd, 0x11db, 0x8afd, {0x00, 0x02, 0xa5, 0xd5, 0xc5, 0x1b}};

int32_t create(const effect_uuid_t*, int32_t, int32_t, effect_handle_t*) {
    return -19;
}
int32_t release(effect_handle_t) {
    return -19;
}

int32_t getDescriptor(const effect_uuid_t* uuid, effect_descriptor_t* out) {
    if (uuid == nullptr || out == nullptr ||
        std::memcmp(uuid, &kImplementationUuid, sizeof(effect_uuid_t)) != 0) {
        return -22;
    }
    effect_descriptor_t descriptor{};
    descriptor.type = kTypeUuid;
    descriptor.uuid = kImplementationUuid;
    descriptor.apiVersion = 0x00020000;
    descriptor.flags = EFFECT_FLAG_INSERT_FIRST | EFFECT_FLAG_DEVICE_IND |
                       EFFECT_FLAG_HW_ACC_TUNNEL | EFFECT_FLAG_OFFLOAD_SUPPORTED | 0x07000000u;
    descriptor.memoryUsage = 1;
    // A name that fills its field to the last byte, with no terminating zero.
    std::memset(descriptor.name, 'N', sizeof(descriptor.name));
    std::strcpy(descriptor.implementor, "Effect Host Tests");
    *out = descriptor;
    return 0;
}

}  // namespace

extern "C" {
__attribute__((visibility("default"))) audio_effect_library_t AELI = {
    AUDIO_EFFECT_LIBRARY_TAG,
    EFFECT_LIBRARY_API_VERSION,
    "Fake Legacy Library",
    "Effect Host Tests",
    create,
    release,
    getDescriptor,
    nullptr,
};
}
