// The loop thread and its queue.
//
// The queue lives in a block shared by the looper and its thread, so a loop thread that outlives
// its looper (stop() called from the loop thread itself, or the last reference dropped there)
// never touches freed memory. Each start() begins a new generation; a loop thread ends as soon as
// the generation it was started for is over.
#define LOG_TAG "ALooper"

#include <log/log.h>
#include <media/stagefright/foundation/AHandler.h>
#include <media/stagefright/foundation/ALooper.h>
#include <media/stagefright/foundation/AMessage.h>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <utility>

namespace android {

namespace {
std::atomic<ALooper::handler_id> gNextHandlerId{1};
}

struct ALooper::Queue {
    std::mutex lock;
    std::condition_variable changed;
    // Due time in us, then posting sequence: equal due times keep posting order.
    std::map<std::pair<int64_t, uint64_t>, sp<AMessage>> events;
    uint64_t nextSequence = 0;
    uint64_t generation = 0;
    std::thread::id threadId;

    // Runs until `myGeneration` is over.
    void loop(uint64_t myGeneration) {
        std::unique_lock guard(lock);
        while (generation == myGeneration) {
            if (events.empty()) {
                changed.wait(guard);
                continue;
            }
            auto first = events.begin();
            const int64_t nowUs = ALooper::GetNowUs();
            if (first->first.first > nowUs) {
                changed.wait_for(guard, std::chrono::microseconds(first->first.first - nowUs));
                continue;
            }
            sp<AMessage> msg = std::move(first->second);
            events.erase(first);
            guard.unlock();
            // Delivered without the lock, so a handler may post, register or stop.
            msg->deliver();
            msg.clear();
            guard.lock();
        }
    }
};

ALooper::ALooper() : mQueue(std::make_shared<Queue>()) {}

ALooper::~ALooper() {
    stop();
}

void ALooper::setName(const char* name) {
    mName = name != nullptr ? name : "";
}

int64_t ALooper::GetNowUs() {
    struct timespec t = {};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<int64_t>(t.tv_sec) * 1000000LL + t.tv_nsec / 1000;
}

ALooper::handler_id ALooper::registerHandler(const sp<AHandler>& handler) {
    if (handler == nullptr) return INVALID_OPERATION;
    std::lock_guard guard(mHandlersLock);
    if (handler->id() != 0) {
        ALOGW("handler %p is already registered (id %d)", handler.get(), handler->id());
        return INVALID_OPERATION;
    }
    const handler_id id = gNextHandlerId.fetch_add(1);
    handler->setID(id, this);
    mHandlers[id] = handler;
    return id;
}

void ALooper::unregisterHandler(handler_id handlerID) {
    std::lock_guard guard(mHandlersLock);
    auto it = mHandlers.find(handlerID);
    if (it == mHandlers.end()) {
        ALOGW("unregisterHandler: no handler with id %d", handlerID);
        return;
    }
    // A cleared id is what makes delivery drop the messages still queued for the handler.
    if (sp<AHandler> handler = it->second.promote()) handler->setID(0, nullptr);
    mHandlers.erase(it);
}

status_t ALooper::start(bool runOnCallingThread, bool /*canCallJava*/, int32_t priority) {
    std::shared_ptr<Queue> queue = mQueue;
    uint64_t generation = 0;
    {
        std::lock_guard guard(mThreadLock);
        if (mRunning) return INVALID_OPERATION;
        mRunning = true;
        std::lock_guard queueGuard(queue->lock);
        generation = ++queue->generation;
    }
    std::string name = mName.substr(0, 15);
    auto body = [queue, generation, name, priority] {
        {
            // Set here, not by start(): a message delivered first may already call stop().
            std::lock_guard queueGuard(queue->lock);
            queue->threadId = std::this_thread::get_id();
        }
        pthread_setname_np(pthread_self(), name.c_str());
        if (priority != 0 &&
            setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), priority) != 0) {
            // Raising priority needs privileges the host may not have; the loop works without.
            ALOGV("%s: cannot set priority %d", name.c_str(), priority);
        }
        queue->loop(generation);
    };
    if (runOnCallingThread) {
        {
            std::lock_guard guard(mThreadLock);
            mRunningOnCallingThread = true;
        }
        {
            std::lock_guard queueGuard(queue->lock);
            queue->threadId = std::this_thread::get_id();
        }
        queue->loop(generation);
        return OK;
    }
    std::lock_guard guard(mThreadLock);
    mThread = std::thread(body);
    return OK;
}

status_t ALooper::stop() {
    std::shared_ptr<Queue> queue = mQueue;
    std::thread thread;
    std::map<std::pair<int64_t, uint64_t>, sp<AMessage>> dropped;
    bool onLoopThread = false;
    {
        std::lock_guard guard(mThreadLock);
        if (!mRunning) return INVALID_OPERATION;
        mRunning = false;
        mRunningOnCallingThread = false;
        thread = std::move(mThread);
        std::lock_guard queueGuard(queue->lock);
        ++queue->generation;
        dropped.swap(queue->events);
        onLoopThread = queue->threadId == std::this_thread::get_id();
        queue->changed.notify_all();
    }
    // Messages die outside the locks: their entries may hold the last reference to anything.
    dropped.clear();
    if (thread.joinable()) {
        if (onLoopThread) {
            thread.detach();  // ends after the message it is delivering
        } else {
            thread.join();
        }
    }
    return OK;
}

void ALooper::post(const sp<AMessage>& msg, int64_t delayUs) {
    const int64_t whenUs = GetNowUs() + (delayUs > 0 ? delayUs : 0);
    std::lock_guard guard(mQueue->lock);
    mQueue->events.emplace(std::make_pair(whenUs, mQueue->nextSequence++), msg);
    // Only a new earliest message changes how long the loop should sleep.
    if (mQueue->events.begin()->second == msg) mQueue->changed.notify_one();
}

}  // namespace android
