// A libobtgefar.so that takes every call and does nothing: for the allocation test, the
// benchmark and the fuzz targets, where the recording stand-in's own copies would be in the way.
// Built with NULL_GEF_SESSION_ONLY it has only the session and switch entry points, for the
// test of a missing symbol (gef_query_version is the first one missing).
#include <obtgefar/gef_chain.h>

#define GEF_EXPORT extern "C" __attribute__((visibility("default")))

using aidl::android::media::audio::common::AudioUuid;

GEF_EXPORT void* gef_register_session(const AudioUuid*) {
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
#ifndef NULL_GEF_SESSION_ONLY
GEF_EXPORT int gef_query_version(int* major, int* minor) {
    *major = 1;
    *minor = 0;
    return 0;
}
GEF_EXPORT int gef_register_callback(void*, gef_event_callback, void*) {
    return 0;
}
GEF_EXPORT int gef_set_ar_param(void*, GefParamInfo*, effect_data_in*) {
    return 0;
}
GEF_EXPORT int gef_get_ar_param(void*, GefParamInfo*, effect_data_in*) {
    return 0;
}
GEF_EXPORT int gef_store_ar_cacheparam(void*, GefParamInfo*, effect_data_in*) {
    return 0;
}
#endif
