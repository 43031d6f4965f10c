/*
 * Guards the looper reference with a mutex; setID stores the looper before publishing the id with
 * release ordering.
 */
#include <media/stagefright/foundation/AHandler.h>

namespace android {

wp<ALooper> AHandler::looper() const {
    std::lock_guard guard(mLooperLock);
    return mLooper;
}

void AHandler::setID(ALooper::handler_id id, const wp<ALooper>& looper) {
    std::lock_guard guard(mLooperLock);
    mLooper = looper;
    mID.store(id, std::memory_order_release);
}

}  // namespace android
