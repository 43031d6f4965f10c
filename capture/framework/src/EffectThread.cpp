// Runs a worker thread that calls process() over and over while started and parks on a condition
// variable while stopped. createThread starts it in the stopped state, startThread and stopThread
// flip mStop under mThreadMutex, and destroyThread asks it to exit and joins it. awaitWorkerExit
// waits for the loop to set mExited, calling a rewake callback at each kRewakeInterval timeout.
// process() runs without mThreadMutex, so stop and exit take effect only between passes.
#define LOG_TAG "AHAL_EffectThread"

#include "capture-framework/EffectThread.h"

#include <android-base/logging.h>
#include <pthread.h>
#include <sys/resource.h>

#include <system_error>

namespace aidl::android::hardware::audio::effect {

namespace {
// Thread names are limited by the kernel; the worker keeps the first characters of its name.
constexpr size_t kMaxWorkerNameLength = 14;
}  // namespace

EffectThread::~EffectThread() {
    destroyThread();
}

RetCode EffectThread::createThread(const std::string& name, int priority) {
    if (mThread.joinable()) {
        LOG(WARNING) << mName << " thread already created, no-op";
        return RetCode::SUCCESS;
    }
    mName = name;
    mPriority = priority;
    {
        std::lock_guard lg(mThreadMutex);
        // The thread starts stopped, so nothing runs before startThread; clearing mExited makes
        // awaitWorkerExit wait for this new thread.
        mStop = true;
        mExit = false;
        mExited = false;
    }
    // If the thread cannot start, std::thread throws std::system_error; mThread then stays not
    // joinable.
    try {
        mThread = std::thread(&EffectThread::threadLoop, this);
    } catch (const std::system_error& e) {
        LOG(ERROR) << mName << " cannot start the worker thread: " << e.what();
        return RetCode::ENGINE_FAILURE;
    }
    LOG(VERBOSE) << mName << " priority " << mPriority << " done";
    return RetCode::SUCCESS;
}

RetCode EffectThread::destroyThread() {
    {
        std::lock_guard lg(mThreadMutex);
        mStop = mExit = true;
    }
    // A loop in the middle of process() sees mExit only after that pass returns, so the join waits
    // for the pass to finish.
    mCv.notify_one();
    if (mThread.joinable()) {
        mThread.join();
    }
    return RetCode::SUCCESS;
}

void EffectThread::awaitWorkerExit(const std::function<void()>& rewake) {
    if (!mThread.joinable()) return;
    std::unique_lock lock(mThreadMutex);
    mStop = mExit = true;
    mCv.notify_one();
    // The callback runs with the mutex released, so the loop can take the mutex to set mExited.
    while (!mExitedCv.wait_for(lock, kRewakeInterval, [this] { return mExited; })) {
        lock.unlock();
        rewake();
        lock.lock();
    }
}

RetCode EffectThread::startThread() {
    {
        std::lock_guard lg(mThreadMutex);
        mStop = false;
    }
    mCv.notify_one();
    return RetCode::SUCCESS;
}

RetCode EffectThread::stopThread() {
    {
        std::lock_guard lg(mThreadMutex);
        mStop = true;
    }
    mCv.notify_one();
    return RetCode::SUCCESS;
}

void EffectThread::threadLoop() {
    pthread_setname_np(pthread_self(), mName.substr(0, kMaxWorkerNameLength).c_str());
    // On Linux the process scope with id 0 sets the nice value of the calling thread only.
    if (setpriority(PRIO_PROCESS, 0, mPriority) != 0) {
        PLOG(WARNING) << mName << " cannot set priority " << mPriority;
    }
    while (true) {
        {
            std::unique_lock l(mThreadMutex);
            // Because mExit is checked first, an exit request wins over a start.
            mCv.wait(l, [this] { return mExit || !mStop; });
            if (mExit) {
                LOG(VERBOSE) << mName << " threadLoop EXIT!";
                mExited = true;
                mExitedCv.notify_all();
                return;
            }
        }
        process();
    }
}

}  // namespace aidl::android::hardware::audio::effect
