// The end of the process when the supplier's media service dies.
//
// The message's tag belongs to the plug-in that carries this file: each plug-in compiles it with
// its own VXL_SERVICE_DEATH_LOG_TAG (see chain-context/CMakeLists.txt).
#ifndef VXL_SERVICE_DEATH_LOG_TAG
#error "VXL_SERVICE_DEATH_LOG_TAG must name the log tag of the service-death message"
#endif
#define LOG_TAG VXL_SERVICE_DEATH_LOG_TAG

#include <unistd.h>
#include <vxl-context/VxlEffectContext.h>
#include <vxl-context/VxlLog.h>

namespace aidl::obt::effects {

void VxlEffectContext::handleServiceDeath() {
    endProcessOnServiceDeath();
}

void VxlEffectContext::endProcessOnServiceDeath() {
    VXL_LOGE("Qvs service died, try to reconnect later !");
    // At once, without destructors or exit handlers: the other threads may hold any lock.
    _exit(1);
}

}  // namespace aidl::obt::effects
