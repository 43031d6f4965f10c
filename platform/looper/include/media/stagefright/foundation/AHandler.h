// Receiver of messages on a looper's thread. Register it with ALooper::registerHandler before
// addressing messages to it; messages reach it by id, through a weak reference, so a handler
// that is gone or unregistered by delivery time simply gets nothing.
#pragma once

#include <media/stagefright/foundation/ALooper.h>
#include <utils/RefBase.h>

#include <atomic>
#include <mutex>

namespace android {

struct AMessage;

struct AHandler : public RefBase {
    AHandler() = default;

    // 0 while not registered.
    ALooper::handler_id id() const { return mID.load(std::memory_order_acquire); }
    wp<ALooper> looper() const;
    wp<ALooper> getLooper() const { return looper(); }
    wp<AHandler> getHandler() const { return const_cast<AHandler*>(this); }

  protected:
    // Called on the looper's thread, one message at a time, in delivery order.
    virtual void onMessageReceived(const sp<AMessage>& msg) = 0;

  private:
    friend struct AMessage;
    friend struct ALooper;

    void setID(ALooper::handler_id id, const wp<ALooper>& looper);
    void deliverMessage(const sp<AMessage>& msg) { onMessageReceived(msg); }

    std::atomic<ALooper::handler_id> mID{0};
    mutable std::mutex mLooperLock;
    wp<ALooper> mLooper;
};

}  // namespace android
