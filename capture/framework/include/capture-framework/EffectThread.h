#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "capture-framework/EffectTypes.h"

namespace aidl::android::hardware::audio::effect {

// The per-instance worker thread. While started it runs process() again and again; while
// stopped it waits on mCv. mThreadMutex guards mStop, mExit and the wait only: the worker never
// holds it while it runs process(), so process() may take the instance mutex. Callers hold the
// instance mutex (or the open/close mutex) around create/start/stop/destroy; lock order is
// instance mutex, then mThreadMutex.
class EffectThread {
  public:
    EffectThread() = default;
    virtual ~EffectThread();  // destroyThread()

    // Starts a parked worker named by the first 14 characters of `name` with nice value
    // `priority`. A second call while a worker exists is a no-op. ENGINE_FAILURE when the
    // system cannot start a thread.
    RetCode createThread(const std::string& name, int priority);
    // Sets the stop and exit flags, wakes the worker and joins it. A later createThread starts
    // a new worker.
    RetCode destroyThread();
    RetCode startThread();  // clears the stop flag
    RetCode stopThread();   // sets the stop flag; a pass that has begun finishes first

    // One pass of the loop body; runs on the worker thread.
    virtual void process() = 0;

  protected:
    // The name the worker was created with (whole, before the 14-character cut). Set before
    // the worker starts and not changed while it runs, so the worker may read it.
    const std::string& workerName() const { return mName; }
    // Sets the stop and exit flags and waits until the worker has returned from its loop, so
    // that destroyThread then joins at once. The caller must already have woken whatever
    // process() may be blocked on; while the worker has not returned, `rewake` is called every
    // kRewakeInterval, since a client that shares the woken word can take a wake back before the
    // pass sees it. Not with a lock that process() takes.
    void awaitWorkerExit(const std::function<void()>& rewake);

    static constexpr std::chrono::milliseconds kRewakeInterval{10};

  private:
    void threadLoop();

    std::mutex mThreadMutex;
    std::condition_variable mCv;
    bool mStop = true;   // guarded by mThreadMutex
    bool mExit = false;  // guarded by mThreadMutex
    // Set by the worker as it returns from its loop; guarded by mThreadMutex.
    bool mExited = false;
    std::condition_variable mExitedCv;
    std::thread mThread;
    int mPriority = 0;
    std::string mName;
};

}  // namespace aidl::android::hardware::audio::effect
