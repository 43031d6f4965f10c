/*
 * Implements the synchroniser as a registration list and a job queue under one mutex, served by a
 * worker thread that the first delivery starts. Deliveries become shared jobs; the thread fixes
 * the matching observers, then calls each still-registered handler with the lock released, marking
 * it in mInFlight. Removal erases registrations and then waits on the same condition variable
 * until the removed handler is not in flight, unless it runs on that thread. Add and remove calls
 * are also logged in a separate list, and a static object stops the thread at exit.
 */
#include <vxlpreg/PregainControl.h>
#include <vxlpreg/PregainSynchronizer.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

ANDROID_SINGLETON_STATIC_INSTANCE(android::PregainSynchronizer)

namespace android {

PregainHandler::~PregainHandler() = default;

// A delivery posted to the synchroniser's thread. The poster waits on `done`; the thread fills
// `results`. Shared, so a poster that gave up waiting leaves nothing dangling.
struct PregainSynchronizer::Job {
    std::vector<uint8_t> bytes;
    std::optional<int32_t> io;
    std::vector<int> results;
    // Set by the thread under mLock after the last target; the poster's wait predicate reads it.
    bool done = false;
};

namespace {

std::mutex gCallsLock;
std::vector<pregain_control::Call> gCalls;

// Has its own lock, so logging never takes mLock.
void record(const char* name, int effectType, int32_t io) {
    std::lock_guard guard(gCallsLock);
    gCalls.push_back(pregain_control::Call{name, effectType, io});
}

}  // namespace

// Friend access for the control functions and the exit-time stop.
struct PregainSynchronizerAccess {
    static pregain_control::Delivery post(std::vector<uint8_t> bytes, std::optional<int32_t> io,
                                          std::chrono::milliseconds timeout) {
        PregainSynchronizer& sync = Singleton<PregainSynchronizer>::getInstance();
        auto job = std::make_shared<PregainSynchronizer::Job>();
        job->bytes = std::move(bytes);
        job->io = io;
        std::unique_lock lock(sync.mLock);
        // Starts the thread on first use, and again after stop moved it out; mExit is cleared so
        // the new loop does not quit at once.
        if (!sync.mThread.joinable()) {
            sync.mExit = false;
            sync.mThread = std::thread([&sync] { sync.threadLoop(); });
        }
        sync.mJobs.push_back(job);
        sync.mChanged.notify_all();
        // On timeout the poster still returns, while holding the lock, the results gathered so
        // far; the thread keeps the job alive and finishes it.
        const bool done = sync.mChanged.wait_for(lock, timeout, [&] { return job->done; });
        return pregain_control::Delivery{job->results, done};
    }

    static std::vector<pregain_control::Registered> observers() {
        PregainSynchronizer& sync = Singleton<PregainSynchronizer>::getInstance();
        std::lock_guard guard(sync.mLock);
        std::vector<pregain_control::Registered> out;
        for (const auto& r : sync.mObservers) {
            out.push_back(
                {r.effectType, r.observer->io, r.observer.get(), r.observer->handler.get()});
        }
        return out;
    }

    static void removeAll() {
        PregainSynchronizer& sync = Singleton<PregainSynchronizer>::getInstance();
        std::unique_lock lock(sync.mLock);
        sync.mObservers.clear();
        // A null observer means waiting until no handler at all is in flight.
        sync.waitForHandlerLocked(lock, nullptr);
    }

    // Stops and joins the thread when the library goes away (process exit), so no thread of the
    // library outlives it. A handler that never returned leaves its thread detached instead.
    static void stop() {
        // Avoids creating the singleton at exit when nothing used it.
        if (!Singleton<PregainSynchronizer>::hasInstance()) return;
        PregainSynchronizer& sync = Singleton<PregainSynchronizer>::getInstance();
        std::unique_lock lock(sync.mLock);
        if (!sync.mThread.joinable()) return;
        sync.mExit = true;
        sync.mChanged.notify_all();
        // mExit only lets the loop quit once the queue is empty, so queued jobs drain first within
        // these five seconds.
        const bool idle = sync.mChanged.wait_for(lock, std::chrono::seconds(5), [&] {
            return sync.mJobs.empty() && sync.mInFlight == nullptr;
        });
        // Moved out under the lock, so a later post sees no joinable thread and starts a fresh
        // one.
        std::thread thread = std::move(sync.mThread);
        lock.unlock();
        if (idle) {
            thread.join();
        } else {
            thread.detach();
        }
    }
};

namespace {

struct StopAtExit {
    ~StopAtExit() { PregainSynchronizerAccess::stop(); }
} gStopAtExit;

}  // namespace

PregainSynchronizer::PregainSynchronizer() = default;
PregainSynchronizer::~PregainSynchronizer() = default;

int PregainSynchronizer::addObserverImpl(int effectType,
                                         std::shared_ptr<PregainObserver>& observer) {
    // A null observer is refused before logging, so it never shows in calls().
    if (!observer) return -EINVAL;
    record("add", effectType, observer->io);
    std::lock_guard guard(mLock);
    // Duplicates are matched by type and pointer identity; the same observer under another type is
    // a separate registration.
    const bool known =
        std::any_of(mObservers.begin(), mObservers.end(), [&](const Registration& r) {
            return r.effectType == effectType && r.observer == observer;
        });
    if (!known) mObservers.push_back(Registration{effectType, observer});
    return 0;
}

int PregainSynchronizer::removeObserverImpl(int effectType) {
    record("remove", effectType, 0);
    std::unique_lock lock(mLock);
    // Holding the removed pointers keeps those observers alive while waiting, so no new observer
    // can take an address that is compared with mInFlight.
    std::vector<std::shared_ptr<PregainObserver>> removed;
    std::erase_if(mObservers, [&](const Registration& r) {
        if (r.effectType != effectType) return false;
        removed.push_back(r.observer);
        return true;
    });
    for (const auto& observer : removed) waitForHandlerLocked(lock, observer.get());
    return static_cast<int>(removed.size());
}

int PregainSynchronizer::removeObserverImpl(int effectType,
                                            const std::shared_ptr<PregainObserver>& observer) {
    record("removeOne", effectType, observer ? observer->io : 0);
    std::unique_lock lock(mLock);
    const auto count = std::erase_if(mObservers, [&](const Registration& r) {
        return r.effectType == effectType && r.observer == observer;
    });
    // Nothing removed means no wait; a null observer matches nothing, since add never stores one.
    if (count > 0) waitForHandlerLocked(lock, observer.get());
    return static_cast<int>(count);
}

// Waits until the handler of `observer` (any observer when null) is not running, unless the
// caller is that handler itself on the synchroniser's thread.
void PregainSynchronizer::waitForHandlerLocked(std::unique_lock<std::mutex>& lock,
                                               const PregainObserver* observer) {
    // A handler removing itself would otherwise wait for its own call to end.
    if (std::this_thread::get_id() == mThreadId) return;
    mChanged.wait(lock, [&] {
        return mInFlight == nullptr || (observer != nullptr && mInFlight != observer);
    });
}

void PregainSynchronizer::threadLoop() {
    std::unique_lock lock(mLock);
    // Set under the lock, and waitForHandlerLocked runs under it too, so it always sees the
    // current id.
    mThreadId = std::this_thread::get_id();
    for (;;) {
        mChanged.wait(lock, [&] { return mExit || !mJobs.empty(); });
        if (mJobs.empty()) break;  // exit asked and nothing left
        std::shared_ptr<Job> job = mJobs.front();
        mJobs.erase(mJobs.begin());
        // The observers of this delivery, fixed now; each is checked again before its call so
        // one removed meanwhile is skipped.
        std::vector<Registration> targets;
        for (const auto& r : mObservers) {
            // Without an io in the job every observer is a target.
            if (!job->io || r.observer->io == *job->io) targets.push_back(r);
        }
        for (const auto& target : targets) {
            const bool stillThere =
                std::any_of(mObservers.begin(), mObservers.end(), [&](const Registration& r) {
                    return r.effectType == target.effectType && r.observer == target.observer;
                });
            // The local reference keeps the handler alive through the unlocked call even if its
            // observer is removed; it is dropped before relocking, so a handler destroyed there is
            // destroyed without mLock held.
            std::shared_ptr<PregainHandler> handler = target.observer->handler;
            if (!stillThere || !handler) continue;
            // Set before unlocking, so a remover that gets the lock during the call sees it and
            // waits.
            mInFlight = target.observer.get();
            lock.unlock();
            // A private copy: the handler may keep or change the bytes it is given.
            std::vector<uint8_t> bytes = job->bytes;
            const int result = handler->handlePregainChange(static_cast<uint32_t>(bytes.size()),
                                                            bytes.empty() ? nullptr : bytes.data());
            handler.reset();
            lock.lock();
            mInFlight = nullptr;
            job->results.push_back(result);
            mChanged.notify_all();
        }
        // results may be shorter than the targets when some were removed before their turn.
        job->done = true;
        mChanged.notify_all();
    }
    mThreadId = std::thread::id();
}

namespace pregain_control {

Delivery deliverPregain(int32_t gain, std::optional<int32_t> io,
                        std::chrono::milliseconds timeout) {
    // Four bytes in the host's byte order, as a handler reads them back.
    std::vector<uint8_t> bytes(sizeof(gain));
    std::memcpy(bytes.data(), &gain, sizeof(gain));
    return PregainSynchronizerAccess::post(std::move(bytes), io, timeout);
}

Delivery deliverRaw(std::vector<uint8_t> bytes, std::optional<int32_t> io,
                    std::chrono::milliseconds timeout) {
    return PregainSynchronizerAccess::post(std::move(bytes), io, timeout);
}

std::vector<Registered> observers() {
    return PregainSynchronizerAccess::observers();
}

std::vector<Call> calls() {
    std::lock_guard guard(gCallsLock);
    return gCalls;
}

void reset() {
    // Waits for any handler in flight before the call list is cleared; removeAll logs nothing
    // itself.
    PregainSynchronizerAccess::removeAll();
    std::lock_guard guard(gCallsLock);
    gCalls.clear();
}

}  // namespace pregain_control

}  // namespace android
