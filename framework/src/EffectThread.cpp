#define LOG_TAG "AHAL_EffectThreadObt"

#include <effect-impl/EffectThread.h>
#include <pthread.h>
#include <sys/resource.h>

#include <system_error>

namespace aidl::obt::effects {

namespace {
// Linux thread names hold 15 characters; the framework keeps 14 so every worker name fits with
// room to spare on every platform it runs on.
constexpr size_t kMaxThreadNameLength = 14;
}  // namespace

EffectThread::EffectThread() {
    LOG(VERBOSE) << "EffectThread" << this;
}

EffectThread::~EffectThread() {
    destroyThread();
    LOG(VERBOSE) << "~EffectThread"
                 << " done" << this;
}

RetCode EffectThread::createThread(const std::string& name, int priority) {
    if (mThread.joinable()) {
        LOG(WARNING) << mName << "createThread"
                     << " thread already created, no-op";
        return RetCode::SUCCESS;
    }
    mName = name;
    mPriority = priority;
    {
        std::lock_guard lock(mThreadMutex);
        mStop = true;
        mExit = false;
    }
    try {
        mThread = std::thread(&EffectThread::threadLoop, this);
    } catch (const std::system_error& e) {
        LOG(ERROR) << mName << "createThread"
                   << " failed: " << e.what();
        return RetCode::ENGINE_FAILURE;
    }
    mCreated = true;
    LOG(VERBOSE) << mName << "createThread"
                 << " priority " << mPriority << " done";
    return RetCode::SUCCESS;
}

RetCode EffectThread::startThread() {
    if (!mCreated) {
        LOG(VERBOSE) << "startThread"
                     << " no-op as thread wasn't created ";
        return RetCode::SUCCESS;
    }
    {
        std::lock_guard lock(mThreadMutex);
        mStop = false;
        mCv.notify_one();
    }
    LOG(DEBUG) << mName << "startThread";
    return RetCode::SUCCESS;
}

RetCode EffectThread::stopThread() {
    if (!mCreated) {
        LOG(VERBOSE) << "stopThread"
                     << " no-op as thread wasn't created ";
        return RetCode::SUCCESS;
    }
    {
        std::lock_guard lock(mThreadMutex);
        mStop = true;
        mCv.notify_one();
    }
    LOG(DEBUG) << mName << "stopThread";
    return RetCode::SUCCESS;
}

RetCode EffectThread::destroyThread() {
    if (!mCreated) {
        LOG(VERBOSE) << "destroyThread"
                     << " no-op as thread wasn't created ";
        return RetCode::SUCCESS;
    }
    {
        std::lock_guard lock(mThreadMutex);
        mStop = mExit = true;
    }
    mCv.notify_one();
    if (mThread.joinable()) {
        mThread.join();
    }
    LOG(DEBUG) << mName << "destroyThread";
    return RetCode::SUCCESS;
}

void EffectThread::parkThread(const std::function<void()>& rewake) {
    if (!mThread.joinable()) {
        return;
    }
    std::unique_lock lock(mThreadMutex);
    mStop = true;
    while (!mParkedCv.wait_for(lock, kRewakeInterval, [this] { return !mInPass; })) {
        lock.unlock();
        rewake();
        lock.lock();
    }
}

void EffectThread::threadLoop() {
    pthread_setname_np(pthread_self(), mName.substr(0, kMaxThreadNameLength).c_str());
    // On Linux the nice value is per thread, and PRIO_PROCESS with id 0 names the calling thread.
    // Raising priority needs a privilege a test host may lack; the worker then runs at its
    // inherited priority.
    setpriority(PRIO_PROCESS, 0, mPriority);
    LOG(VERBOSE) << mName << "threadLoop"
                 << "Enter: ";
    for (;;) {
        {
            std::unique_lock lock(mThreadMutex);
            if (mInPass) {
                mInPass = false;
                // parkThread sets mStop before it waits, so steady passes never pay for a notify.
                if (mStop) mParkedCv.notify_all();
            }
            mCv.wait(lock, [this] { return mExit || !mStop; });
            if (mExit) {
                LOG(VERBOSE) << " " << mName << "threadLoop"
                             << " EXIT!";
                return;
            }
            mInPass = true;
        }
        process();
    }
}

}  // namespace aidl::obt::effects
