// A libobtgefar.so with only the first four entry points: gef_query_version is missing.
#include <obtgefar/gef_chain.h>

#define GEF_EXPORT extern "C" __attribute__((visibility("default")))

GEF_EXPORT void* gef_register_session(const aidl::android::media::audio::common::AudioUuid*) {
    static int session;
    return &session;
}
GEF_EXPORT void gef_deregister_session(void*) {}
GEF_EXPORT int gef_enable_effect(void*) {
    return 0;
}
GEF_EXPORT int gef_disable_effect(void*) {
    return 0;
}
