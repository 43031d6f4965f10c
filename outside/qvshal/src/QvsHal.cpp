// The media-service stand-in: one in-process service model per process, shared by every
// QvsHal object that create() hands out. Answers come from the control functions; every call is
// recorded. Callbacks run on the service's callback thread, started on the first announcement
// and joined when the library goes away.

#include <qvshal/QvsHal.h>
#include <qvshal/QvsHalControl.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

namespace vexal {

// Defining the virtual destructors here rather than inline gives each class a key function in this
// library, so their vtables are emitted here.
IQvsHalClient::~IQvsHalClient() = default;
IQvsHalDeathRecipient::~IQvsHalDeathRecipient() = default;
QvsHal::~QvsHal() = default;

namespace {

using qvshal_control::Call;
using qvshal_control::Delivery;

// A registered client. The `shared_ptr` keeps the client alive while it is registered. `type` and
// `id` are only stored and updated; they never select which clients are called.
struct ClientRegistration {
    std::shared_ptr<IQvsHalClient> client;
    int type;
    int id;
};

// A callback pass posted to the callback thread. Shared, so a poster that gave up waiting leaves
// nothing dangling.
struct Announcement {
    // `run` receives the poster's lock already held, may unlock it around callbacks, and must
    // return with it locked again, because `threadLoop` updates state under it afterwards.
    std::function<size_t(std::unique_lock<std::mutex>&)> run;  // returns callbacks made
    size_t delivered = 0;
    bool done = false;
};

// Every field is guarded by `lock`. The single condition variable `changed` is notified on each
// state change, and every waiter rechecks its own predicate.
class Service {
  public:
    static Service& get() {
        static Service* service = new Service();  // never destroyed: clients may outlive statics
        return *service;
    }

    std::mutex lock;
    std::condition_variable changed;

    // Answers.
    bool reachable = true;
    // A missing key means the service has no answer for that port, index or id.
    std::map<int, std::vector<uint8_t>> tuningLists;
    std::map<int, int> tuningListLens;
    std::map<int, std::vector<uint8_t>> selectedTunings;
    std::map<int32_t, int64_t> values;
    std::map<int, std::string> profileNames;
    std::map<int, std::string> presetNames;
    std::vector<uint8_t> korReply;
    int korReplyStatus = 0;
    int setKorStatus = 0;
    KorParamCaches storedParams;
    std::vector<int32_t> storedTokens;
    int storedStatus = 0;

    std::vector<Call> calls;
    std::vector<ClientRegistration> clients;
    std::vector<std::shared_ptr<IQvsHalDeathRecipient>> recipients;

    // The client whose update runs now, on the callback thread.
    const IQvsHalClient* updateInFlight = nullptr;
    // Holding: the next update is held in flight before its call until updateHeld is cleared.
    bool holdNextUpdate = false;
    // True while the callback thread waits, inside an announcement, before calling the held
    // client.
    bool updateHeld = false;
    // Counts `waitForUpdateLocked` calls that are blocked waiting on the update in flight.
    size_t unregistersWaiting = 0;  // unregisterClient calls waiting for an update in flight

    // The caller must hold `lock`. The stub methods record before validating arguments, so an
    // `-EINVAL` call is still listed.
    void record(Call call) { calls.push_back(std::move(call)); }

    // Runs `run` on the callback thread and waits for it, at most `timeout`.
    Delivery post(std::function<size_t(std::unique_lock<std::mutex>&)> run,
                  std::chrono::milliseconds timeout) {
        // The job is shared between the poster and the queue. If the poster's wait times out, the
        // callback thread still owns the job and runs it to the end.
        auto job = std::make_shared<Announcement>();
        job->run = std::move(run);
        std::unique_lock guard(lock);
        // The thread is started lazily on the first post, and started again after `stop()` has
        // moved it out. `mExit` is cleared so the new loop does not quit at once.
        if (!mThread.joinable()) {
            mExit = false;
            mThread = std::thread([this] { threadLoop(); });
        }
        mJobs.push_back(job);
        changed.notify_all();
        // `wait_for` releases the lock while waiting, which lets the callback thread take it to
        // run the job.
        const bool done = changed.wait_for(guard, timeout, [&] { return job->done; });
        return Delivery{job->delivered, done};
    }

    // Returns once no update to `client` is in flight, as the real service does before it counts
    // a client as gone; at once on the callback thread, where the update in flight may be the
    // caller itself.
    void waitForUpdateLocked(std::unique_lock<std::mutex>& guard, const IQvsHalClient* client) {
        // On the callback thread the update in flight may be the caller's own `onKorParamUpdate`;
        // waiting there would never end, because the update finishes only when the caller returns.
        if (std::this_thread::get_id() == mThreadId || updateInFlight != client) return;
        // Counted and announced so `waitUnregisterWaiting`, which waits on the same condition
        // variable, can see the wait begin.
        ++unregistersWaiting;
        changed.notify_all();
        // Wakes when the announcement pass clears `updateInFlight` after the callback returns, or
        // moves on to another client.
        changed.wait(guard, [&] { return updateInFlight != client; });
        --unregistersWaiting;
    }

    // Lets a held update go and holds no further one.
    void releaseHoldLocked() {
        // Clearing `updateHeld` wakes the callback thread's wait. Clearing `holdNextUpdate` drops
        // a hold that was requested but not yet reached.
        holdNextUpdate = false;
        updateHeld = false;
        changed.notify_all();
    }

    // Waits until no announcement is queued or running, at most `timeout`.
    bool waitIdle(std::unique_lock<std::mutex>& guard, std::chrono::milliseconds timeout) {
        // An empty queue alone is not enough, because `threadLoop` pops a job before running it;
        // `mRunning` covers that gap.
        return changed.wait_for(guard, timeout, [&] { return mJobs.empty() && !mRunning; });
    }

    // Joins the callback thread (library unload at exit).
    void stop() {
        std::unique_lock guard(lock);
        if (!mThread.joinable()) return;
        // `threadLoop` quits only once the queue is empty, so jobs already posted still run first.
        mExit = true;
        // Releases any hold so a held update cannot keep the idle wait busy for the full five
        // seconds.
        releaseHoldLocked();
        const bool idle = waitIdle(guard, std::chrono::seconds(5));
        // Moved out under the lock, so a later post sees `mThread` as not joinable and starts a
        // fresh thread.
        std::thread thread = std::move(mThread);
        // Unlocked before joining, because `threadLoop` needs the lock to see `mExit` and return;
        // joining while holding it would deadlock.
        guard.unlock();
        if (idle) {
            thread.join();
        } else {
            thread.detach();  // a callback that never returned: do not hang the exit
        }
    }

  private:
    void threadLoop() {
        std::unique_lock guard(lock);
        // Set under the lock before any job runs, so every `waitForUpdateLocked` that could meet
        // an update in flight sees the real id.
        mThreadId = std::this_thread::get_id();
        for (;;) {
            changed.wait(guard, [&] { return mExit || !mJobs.empty(); });
            // Returns only when the queue is empty; with `mExit` set and jobs still pending, it
            // keeps running them.
            if (mJobs.empty()) return;
            std::shared_ptr<Announcement> job = mJobs.front();
            // Jobs are taken from the front, so announcements run one at a time in the order they
            // were posted.
            mJobs.erase(mJobs.begin());
            mRunning = true;
            // The lock may be released inside `run`, so other threads can register, unregister or
            // post while callbacks run.
            job->delivered = job->run(guard);
            mRunning = false;
            job->done = true;
            changed.notify_all();
        }
    }

    std::vector<std::shared_ptr<Announcement>> mJobs;
    std::thread mThread;
    std::thread::id mThreadId;
    bool mRunning = false;
    bool mExit = false;
};

// The destructor runs during static destruction when the library goes away, joining the callback
// thread first.
struct StopAtExit {
    ~StopAtExit() { Service::get().stop(); }
} gStopAtExit;

// The integer arguments are widened to `int64_t`, so a bool, port or id all fit in `Call::ints`.
Call makeCall(const char* name, std::vector<int64_t> ints = {}, std::vector<uint8_t> bytes = {},
              const void* object = nullptr) {
    return Call{name, std::move(ints), std::move(bytes), object};
}

class QvsHalStub : public QvsHal {
  public:
    // An unknown port yields an empty list and 0, unlike `getTuningListLen`, which gives `-ENOENT`
    // and leaves `*length` untouched.
    int getTuningList(int port, std::vector<uint8_t>* list) override {
        return lookupOrEmpty("getTuningList", mService.tuningLists, port, list);
    }

    int getTuningListLen(int port, int* length) override {
        return lookup("getTuningListLen", mService.tuningListLens, port, length);
    }

    int getKorParameter(const std::vector<uint8_t>& request, std::vector<uint8_t>* reply,
                        int* status) override {
        std::lock_guard guard(mService.lock);
        mService.record(makeCall("getKorParameter", {}, request));
        // The request is already recorded, so a call with null out-pointers still appears in
        // `calls()`.
        if (reply == nullptr || status == nullptr) return -EINVAL;
        *reply = mService.korReply;
        *status = mService.korReplyStatus;
        return 0;
    }

    int getIeqPresetName(int index, std::string* name) override {
        return lookup("getIeqPresetName", mService.presetNames, index, name);
    }

    int getValue(int valueId, int64_t* value) override {
        return lookup("getValue", mService.values, valueId, value);
    }

    int getProfileName(int index, std::string* name) override {
        return lookup("getProfileName", mService.profileNames, index, name);
    }

    int getSelectedTuningDevice(int port, std::vector<uint8_t>* tuning) override {
        return lookupOrEmpty("getSelectedTuningDevice", mService.selectedTunings, port, tuning);
    }

    int getStoredParams(bool updatedOnly, int flags, std::vector<int32_t>* tokens,
                        KorParamCaches* store, bool* changed) override {
        std::lock_guard guard(mService.lock);
        // `updatedOnly` is recorded as 1 or 0 followed by `flags`. Neither value changes the
        // answer.
        mService.record(makeCall("getStoredParams", {updatedOnly ? 1 : 0, flags}));
        if (tokens == nullptr || store == nullptr) return -EINVAL;
        *tokens = mService.storedTokens;
        // Copies, so the caller owns its caches and the next answer is unaffected by its changes.
        store->clear();
        for (size_t i = 0; i < mService.storedParams.size(); ++i) {
            const auto& cache = mService.storedParams.valueAt(i);
            // A null cache is kept as a null entry under the same key; every other cache is
            // deep-copied.
            store->add(mService.storedParams.keyAt(i),
                       cache ? std::make_shared<KorParamCache>(*cache) : nullptr);
        }
        // Reports whether the copied store holds any entry, not whether anything changed since an
        // earlier call.
        if (changed != nullptr) *changed = !store->isEmpty();
        // The scripted status is returned even though the out-values were filled, so a non-zero
        // status arrives together with data.
        return mService.storedStatus;
    }

    int setDevice(int device) override {
        std::lock_guard guard(mService.lock);
        // The device is only recorded; no answer depends on it.
        mService.record(makeCall("setDevice", {device}));
        return 0;
    }

    int setKorParameter(const std::vector<uint8_t>& values, int* status) override {
        std::lock_guard guard(mService.lock);
        mService.record(makeCall("setKorParameter", {}, values));
        if (status != nullptr) *status = mService.setKorStatus;
        return mService.setKorStatus;
    }

    int setSelectedTuningDevice(int port, std::vector<uint8_t> tuning) override {
        std::lock_guard guard(mService.lock);
        mService.record(makeCall("setSelectedTuningDevice", {port}, tuning));
        // Stored after recording, so a later `getSelectedTuningDevice` for the same port returns
        // this tuning. An empty tuning then reads back as empty with 0, the same as having no
        // answer.
        mService.selectedTunings[port] = std::move(tuning);
        return 0;
    }

    int registerClient(std::shared_ptr<IQvsHalClient>& client, int type, int id) override {
        std::lock_guard guard(mService.lock);
        // `client.get()` is recorded even when null, before the `-EINVAL` check.
        mService.record(makeCall("registerClient", {type, id}, {}, client.get()));
        if (!client) return -EINVAL;
        auto& clients = mService.clients;
        // `shared_ptr` equality compares the object pointer. Registering the same object again
        // updates it in place and keeps its place in the call order.
        auto it = std::find_if(clients.begin(), clients.end(),
                               [&](const ClientRegistration& r) { return r.client == client; });
        if (it != clients.end()) {
            it->type = type;
            it->id = id;
        } else {
            clients.push_back(ClientRegistration{client, type, id});
        }
        return 0;
    }

    int unregisterClient(std::shared_ptr<IQvsHalClient>& client, int type, int id) override {
        std::unique_lock guard(mService.lock);
        mService.record(makeCall("unregisterClient", {type, id}, {}, client.get()));
        // Removal matches by object alone; the `type` and `id` passed here are only recorded.
        const auto removed = std::erase_if(
            mService.clients, [&](const ClientRegistration& r) { return r.client == client; });
        // The client is erased before waiting, so a pass already running skips it from then on.
        // The wait releases the lock, letting the update in flight finish and relock.
        mService.waitForUpdateLocked(guard, client.get());
        return removed > 0 ? 0 : -ENOENT;
    }

    int linkDeathRecipient(std::shared_ptr<IQvsHalDeathRecipient> recipient) override {
        std::lock_guard guard(mService.lock);
        mService.record(makeCall("linkDeathRecipient", {}, {}, recipient.get()));
        if (!recipient) return -EINVAL;
        auto& recipients = mService.recipients;
        // Linking the same recipient twice keeps one entry.
        if (std::find(recipients.begin(), recipients.end(), recipient) == recipients.end()) {
            recipients.push_back(std::move(recipient));
        }
        return 0;
    }

    int unlinkDeathRecipient(std::shared_ptr<IQvsHalDeathRecipient> recipient) override {
        std::lock_guard guard(mService.lock);
        mService.record(makeCall("unlinkDeathRecipient", {}, {}, recipient.get()));
        // Removes every entry equal to `recipient`. The lock is not released and nothing in flight
        // is waited for, so an `onBinderDied` already running can still complete.
        const auto removed = std::erase(mService.recipients, recipient);
        return removed > 0 ? 0 : -ENOENT;
    }

  private:
    // The answer for `key`; -ENOENT with *out untouched when the service has none.
    template <typename Key, typename Value>
    int lookup(const char* call, const std::map<Key, Value>& answers, Key key, Value* out) {
        std::lock_guard guard(mService.lock);
        mService.record(makeCall(call, {key}));
        // Recorded before this check, so a null `out` still shows in the calls.
        if (out == nullptr) return -EINVAL;
        auto it = answers.find(key);
        if (it == answers.end()) return -ENOENT;
        *out = it->second;
        return 0;
    }

    // The answer for `key`, or an empty list when the service has none.
    int lookupOrEmpty(const char* call, const std::map<int, std::vector<uint8_t>>& answers, int key,
                      std::vector<uint8_t>* out) {
        // Cleared first so the `-ENOENT` case leaves an empty list. A null `out` still returns
        // `-EINVAL`.
        if (out != nullptr) out->clear();
        const int status = lookup(call, answers, key, out);
        return status == -ENOENT ? 0 : status;
    }

    // Every stub refers to the one process-wide service, so answers set through the control
    // functions reach all of them.
    Service& mService = Service::get();
};

}  // namespace

// Records `"create"` even when unreachable. Each reachable call hands out a new stub over the same
// service.
std::shared_ptr<QvsHal> QvsHal::create() {
    Service& service = Service::get();
    std::lock_guard guard(service.lock);
    service.record(makeCall("create"));
    if (!service.reachable) return nullptr;
    return std::make_shared<QvsHalStub>();
}

namespace qvshal_control {

namespace {

template <typename Fn>
void withService(Fn&& fn) {
    Service& service = Service::get();
    std::lock_guard guard(service.lock);
    fn(service);
}

}  // namespace

// Releases any hold first so a held announcement can finish, then waits up to the default timeout.
// The fields are cleared whether or not idle was reached.
void reset() {
    Service& service = Service::get();
    std::unique_lock guard(service.lock);
    service.releaseHoldLocked();
    service.waitIdle(guard, kDefaultTimeout);
    service.reachable = true;
    service.tuningLists.clear();
    service.tuningListLens.clear();
    service.selectedTunings.clear();
    service.values.clear();
    service.profileNames.clear();
    service.presetNames.clear();
    service.korReply.clear();
    service.korReplyStatus = 0;
    service.setKorStatus = 0;
    service.storedParams.clear();
    service.storedTokens.clear();
    service.storedStatus = 0;
    service.calls.clear();
    // Drops the service's references to clients. A pass in flight still keeps its own copies
    // alive.
    service.clients.clear();
    service.recipients.clear();
}

void setReachable(bool reachable) {
    withService([&](Service& s) { s.reachable = reachable; });
}
void setTuningList(int port, std::vector<uint8_t> list) {
    withService([&](Service& s) { s.tuningLists[port] = std::move(list); });
}
void setTuningListLen(int port, int length) {
    withService([&](Service& s) { s.tuningListLens[port] = length; });
}
void setSelectedTuning(int port, std::vector<uint8_t> tuning) {
    withService([&](Service& s) { s.selectedTunings[port] = std::move(tuning); });
}
// Keys are value ids such as `valueId("SPKM")`.
void setValue(int32_t id, int64_t value) {
    withService([&](Service& s) { s.values[id] = value; });
}
void clearValue(int32_t id) {
    withService([&](Service& s) { s.values.erase(id); });
}
void setProfileName(int index, std::string name) {
    withService([&](Service& s) { s.profileNames[index] = std::move(name); });
}
void setIeqPresetName(int index, std::string name) {
    withService([&](Service& s) { s.presetNames[index] = std::move(name); });
}
void setKorParameterReply(std::vector<uint8_t> reply, int status) {
    withService([&](Service& s) {
        s.korReply = std::move(reply);
        s.korReplyStatus = status;
    });
}
void setKorParameterStatus(int status) {
    withService([&](Service& s) { s.setKorStatus = status; });
}
void setStoredParams(const KorParamCaches& store, std::vector<int32_t> tokens, int status) {
    // The deep copy is made before the lock is taken, so later changes to the caller's caches do
    // not reach the answers.
    KorParamCaches copy;
    for (size_t i = 0; i < store.size(); ++i) {
        const auto& cache = store.valueAt(i);
        copy.add(store.keyAt(i), cache ? std::make_shared<KorParamCache>(*cache) : nullptr);
    }
    withService([&](Service& s) {
        s.storedParams = std::move(copy);
        s.storedTokens = std::move(tokens);
        s.storedStatus = status;
    });
}

Delivery announceParamUpdate(std::vector<uint8_t> bytes, std::chrono::milliseconds timeout) {
    Service& service = Service::get();
    return service.post(
        [&service, bytes = std::move(bytes)](std::unique_lock<std::mutex>& guard) {
            // A snapshot, because the lock is released around each callback. Clients registered
            // during a pass are not called in that pass.
            const std::vector<ClientRegistration> targets = service.clients;
            size_t delivered = 0;
            for (const auto& target : targets) {
                // Skip a client unregistered since the pass began; the copy in `targets` keeps
                // each client alive through its call.
                const bool registered = std::any_of(
                    service.clients.begin(), service.clients.end(),
                    [&](const ClientRegistration& r) { return r.client == target.client; });
                if (!registered) continue;
                // Set before any hold, so an `unregisterClient` of a held client waits for it.
                service.updateInFlight = target.client.get();
                if (service.holdNextUpdate) {
                    service.holdNextUpdate = false;
                    service.updateHeld = true;
                    service.changed.notify_all();
                    // Ended by `releaseHeldUpdate`, `reset` or `stop`, each of which clears
                    // `updateHeld`.
                    service.changed.wait(guard, [&] { return !service.updateHeld; });
                }
                // The callback runs without the lock, so it can call back into the service, for
                // example `unregisterClient`, without deadlock.
                guard.unlock();
                target.client->onKorParamUpdate(bytes);
                guard.lock();
                // Cleared after relocking; the notify wakes any `unregisterClient` waiting for
                // this client.
                service.updateInFlight = nullptr;
                service.changed.notify_all();
                ++delivered;
            }
            return delivered;
        },
        timeout);
}

Delivery killService(std::chrono::milliseconds timeout) {
    Service& service = Service::get();
    // Marked unreachable before posting, so `create()` gives null even before any recipient has
    // run.
    withService([](Service& s) { s.reachable = false; });
    return service.post(
        [&service](std::unique_lock<std::mutex>& guard) {
            // A snapshot. Recipients unlinked during the pass are skipped, and the copies keep
            // each remaining one alive through its call.
            const auto targets = service.recipients;
            size_t delivered = 0;
            for (const auto& target : targets) {
                const bool linked = std::find(service.recipients.begin(), service.recipients.end(),
                                              target) != service.recipients.end();
                if (!linked) continue;
                guard.unlock();
                target->onBinderDied();
                guard.lock();
                ++delivered;
            }
            return delivered;
        },
        timeout);
}

void holdNextUpdate() {
    withService([](Service& s) { s.holdNextUpdate = true; });
}

bool waitUpdateHeld(std::chrono::milliseconds timeout) {
    Service& service = Service::get();
    std::unique_lock guard(service.lock);
    // True as soon as an update is held. It stays held until `releaseHeldUpdate`.
    return service.changed.wait_for(guard, timeout, [&] { return service.updateHeld; });
}

bool waitUnregisterWaiting(std::chrono::milliseconds timeout) {
    Service& service = Service::get();
    std::unique_lock guard(service.lock);
    return service.changed.wait_for(guard, timeout, [&] { return service.unregistersWaiting > 0; });
}

void releaseHeldUpdate() {
    withService([](Service& s) { s.releaseHoldLocked(); });
}

std::vector<Call> calls() {
    std::vector<Call> out;
    // Copied under the lock, so the caller gets a stable list while calls keep arriving.
    withService([&](Service& s) { out = s.calls; });
    return out;
}

std::vector<Call> callsNamed(const std::string& name) {
    std::vector<Call> out;
    withService([&](Service& s) {
        std::copy_if(s.calls.begin(), s.calls.end(), std::back_inserter(out),
                     [&](const Call& c) { return c.name == name; });
    });
    return out;
}

void clearCalls() {
    // Clears only the record of calls; answers, clients and recipients stay.
    withService([](Service& s) { s.calls.clear(); });
}

size_t clientCount() {
    size_t n = 0;
    withService([&](Service& s) { n = s.clients.size(); });
    return n;
}

size_t deathRecipientCount() {
    size_t n = 0;
    withService([&](Service& s) { n = s.recipients.size(); });
    return n;
}

}  // namespace qvshal_control

}  // namespace vexal
