/*
 * Two exported C entry points let a test module built like a plug-in return the synchroniser
 * singleton's address and register an observer through it.
 */
#include <vxlpreg/PregainSynchronizer.h>

extern "C" __attribute__((visibility("default"))) void* vxlpregTestPluginInstance() {
    return &android::Singleton<android::PregainSynchronizer>::getInstance();
}

extern "C" __attribute__((visibility("default"))) int vxlpregTestPluginAdd(
    int effectType, std::shared_ptr<android::PregainObserver>* observer) {
    return android::Singleton<android::PregainSynchronizer>::getInstance().addObserverImpl(
        effectType, *observer);
}
