// The per-instance worker thread of an effect that processes data.
//
// Binder threads create, start, stop and destroy the worker (through EffectImpl's open, command,
// close and destructor, always holding the instance mutex except in close and the destructor); the
// worker runs threadLoop, which calls process() again and again while started. mThreadMutex guards
// mStop, mExit and mInPass only; the worker never holds it while it runs process(). Lock order:
// the instance mutex before mThreadMutex.
//
// A derived class whose process() uses its own members must stop the worker (destroyThread) in its
// own destructor: the base destructor joins too late for that.
#pragma once

#include <effect-impl/EffectTypes.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace aidl::obt::effects {

class EffectThread {
  public:
    // Nice value of the workers of the audio path.
    static constexpr int kWorkerPriority = -19;

    EffectThread();
    virtual ~EffectThread();
    EffectThread(const EffectThread&) = delete;
    EffectThread& operator=(const EffectThread&) = delete;

    // One pass of the loop body; runs on the worker while the thread is started.
    virtual void process() = 0;

    // Starts a stopped worker named after `name` (cut to 14 characters). A no-op while a worker
    // exists. ENGINE_FAILURE when the system refuses a new thread.
    RetCode createThread(const std::string& name, int priority = kWorkerPriority);
    RetCode startThread();
    RetCode stopThread();
    // Stops and joins the worker. It does not wake a process() that is blocked: the caller wakes
    // whatever the loop body waits on first.
    RetCode destroyThread();

  protected:
    // Stops the worker and waits until it is outside process(), without joining it. Used before
    // what process() touches goes away (close and destruction). The caller must already have woken
    // whatever process() may be blocked on, and must not hold a lock that process() takes. While
    // the worker is still in its pass, `rewake` is called every kRewakeInterval: a client that
    // shares the woken word can take a wake back before the pass sees it.
    void parkThread(const std::function<void()>& rewake);

    static constexpr std::chrono::milliseconds kRewakeInterval{10};

    void threadLoop();

    std::mutex mThreadMutex;
    std::condition_variable mCv;
    bool mStop = true;
    bool mExit = false;
    std::thread mThread;
    int mPriority = 0;
    std::string mName;
    // Set once a worker has been started; never cleared. Atomic because close and the destructor
    // read it without the instance mutex.
    std::atomic<bool> mCreated{false};

  private:
    // True while the worker is between leaving mCv and coming back to it (running process()).
    bool mInPass = false;
    std::condition_variable mParkedCv;
};

}  // namespace aidl::obt::effects
