// android::PregainSynchronizer: the process-wide pregain synchroniser, reached through
// android::Singleton<android::PregainSynchronizer>. Effects register an observer per effect
// type; when the pregain of an audio io changes, the synchroniser calls the handler of each
// observer that applies on its own thread with the gain as one int32 (size 4).
//
// Several observers may be registered for one type (one per effect instance). Removal by type
// removes all of them; removal of one identified observer leaves the others.
// After a removal returns, the removed handlers are not running and are not called again, so an
// effect may free what its handler uses. Removal waits for a handler call in flight: do not
// remove while holding a lock that the handler takes (removal from inside a handler is fine).
#pragma once

#include <utils/Singleton.h>

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#define VXLPREG_EXPORT __attribute__((visibility("default")))

namespace android {

// What an effect implements to hear about pregain changes.
class VXLPREG_EXPORT PregainHandler {
  public:
    virtual ~PregainHandler();
    // The new pregain in `data` (one int32, size 4); the result is the effect's status.
    virtual int handlePregainChange(uint32_t size, void* data) = 0;
};

// An observer record: the handler, and the audio io whose pregain it follows.
struct PregainObserver {
    std::shared_ptr<PregainHandler> handler;
    int32_t io = 0;
};

class VXLPREG_EXPORT PregainSynchronizer : public Singleton<PregainSynchronizer> {
  public:
    // Registers `observer` for `effectType`. The same observer registered again for the type is
    // kept once. 0; -EINVAL for an empty pointer.
    int addObserverImpl(int effectType, std::shared_ptr<PregainObserver>& observer);
    // Removes every observer registered for `effectType`; the number removed.
    int removeObserverImpl(int effectType);
    // Removes `observer` from `effectType` only; 1 when it was registered, else 0.
    int removeObserverImpl(int effectType, const std::shared_ptr<PregainObserver>& observer);

  private:
    friend class Singleton<PregainSynchronizer>;
    friend struct PregainSynchronizerAccess;
    PregainSynchronizer();
    ~PregainSynchronizer();

    struct Registration {
        int effectType;
        std::shared_ptr<PregainObserver> observer;
    };
    struct Job;

    void waitForHandlerLocked(std::unique_lock<std::mutex>& lock, const PregainObserver* observer);
    void threadLoop();

    std::mutex mLock;
    std::condition_variable mChanged;
    std::vector<Registration> mObservers;
    const PregainObserver* mInFlight = nullptr;  // observer whose handler runs now
    std::vector<std::shared_ptr<Job>> mJobs;
    std::thread mThread;
    std::thread::id mThreadId;
    bool mExit = false;
};

}  // namespace android

ANDROID_SINGLETON_DECLARE_INSTANCE(android::PregainSynchronizer)
