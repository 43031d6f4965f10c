// A message loop on a thread of its own.
//
// Messages posted to a looper are delivered on its thread in the order of their due time, and in
// posting order among messages due at the same time. Handlers register with one looper and get an
// id; messages address a handler by that id. stop() drops what is still queued and, from any other
// thread, returns only after the loop thread has ended.
#pragma once

#include <utils/Errors.h>
#include <utils/RefBase.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace android {

struct AHandler;
struct AMessage;

struct ALooper : public RefBase {
    typedef int32_t event_id;
    typedef int32_t handler_id;

    ALooper();

    // Name of the loop thread (the first 15 characters reach the kernel).
    void setName(const char* name);
    const char* getName() const { return mName.c_str(); }

    // Returns the new handler's id (> 0), or INVALID_OPERATION when the handler is null or
    // already registered with a looper.
    handler_id registerHandler(const sp<AHandler>& handler);
    // Messages still queued for the handler are dropped at delivery.
    void unregisterHandler(handler_id handlerID);

    // Starts the loop: on a new thread, or on the calling thread (returning when the looper is
    // stopped). `priority` is a nice value (ANDROID_PRIORITY_*) applied to the loop thread;
    // canCallJava has no meaning here. INVALID_OPERATION when already running.
    status_t start(bool runOnCallingThread = false, bool canCallJava = false, int32_t priority = 0);
    // Stops the loop and drops queued messages. From another thread it waits until a message
    // being delivered is done and the thread has ended; from the loop thread itself it returns at
    // once and the loop ends after the current message. INVALID_OPERATION when not running.
    status_t stop();

    static int64_t GetNowUs();

    struct Queue;

  protected:
    ~ALooper() override;

  private:
    friend struct AMessage;

    void post(const sp<AMessage>& msg, int64_t delayUs);

    std::string mName = "ALooper";
    std::mutex mHandlersLock;
    std::map<handler_id, wp<AHandler>> mHandlers;
    std::shared_ptr<Queue> mQueue;
    std::mutex mThreadLock;  // start/stop
    std::thread mThread;
    bool mRunning = false;
    bool mRunningOnCallingThread = false;
};

}  // namespace android
