// The part of a libobtgefar.so stand-in that does not depend on the caller's records: the call
// log, scripted results, live sessions with their callbacks, and firing events from a thread of
// the stand-in's own. Each flavour instantiates it with its own call record and callback type.
//
// Threads: every entry point of the flavour may run on any thread; one mutex guards the log,
// the scripts and the sessions. A second mutex is held while callbacks run and while a session
// ends, so that once gef_deregister_session returns no callback of that session is running or
// will run.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace obtgefar {

template <typename Call, typename Callback>
class GefRecorderCore {
  public:
    struct Session {
        int id = 0;
        Callback callback = nullptr;
        void* cookie = nullptr;
    };

    // The result of this call of function: a queued one first, then the persistent one, else 0.
    int resultFor(const char* function) {
        std::lock_guard<std::mutex> lock(mLock);
        auto queued = mNext.find(function);
        if (queued != mNext.end() && !queued->second.empty()) {
            const int result = queued->second.front();
            queued->second.pop_front();
            return result;
        }
        auto fixed = mFixed.find(function);
        return fixed == mFixed.end() ? 0 : fixed->second;
    }

    void append(Call call) {
        {
            std::lock_guard<std::mutex> lock(mLock);
            mCalls.push_back(std::move(call));
        }
        mCallsChanged.notify_all();
    }

    int count() {
        std::lock_guard<std::mutex> lock(mLock);
        return static_cast<int>(mCalls.size());
    }

    // Hands call index (0 = oldest) to read while the log is locked; false when there is none.
    template <typename Reader>
    bool readCall(int index, Reader&& read) {
        std::lock_guard<std::mutex> lock(mLock);
        if (index < 0 || static_cast<size_t>(index) >= mCalls.size()) return false;
        read(mCalls[index]);
        return true;
    }

    // 1 once at least count calls are logged, 0 after timeoutMs.
    int wait(int count, int timeoutMs) {
        std::unique_lock<std::mutex> lock(mLock);
        return mCallsChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                      [&] { return static_cast<int>(mCalls.size()) >= count; })
                   ? 1
                   : 0;
    }

    // Forgets calls and scripts; live sessions and their callbacks stay.
    void reset() {
        std::lock_guard<std::mutex> lock(mLock);
        mCalls.clear();
        mNext.clear();
        mFixed.clear();
    }

    void scriptFixed(const char* function, int result) {
        std::lock_guard<std::mutex> lock(mLock);
        mFixed[function] = result;
    }

    void scriptNext(const char* function, const int* results, int n) {
        std::lock_guard<std::mutex> lock(mLock);
        for (int i = 0; i < n; ++i) mNext[function].push_back(results[i]);
    }

    void* addSession() {
        std::lock_guard<std::mutex> lock(mLock);
        auto* session = new Session();
        session->id = ++mLastSessionId;
        mSessions.push_back(session);
        return session;
    }

    // Waits for a callback running on the event thread; afterwards the session is never called.
    void removeSession(void* handle) {
        std::lock_guard<std::mutex> events(mEventLock);
        std::lock_guard<std::mutex> lock(mLock);
        for (auto it = mSessions.begin(); it != mSessions.end(); ++it) {
            if (*it == handle) {
                delete *it;
                mSessions.erase(it);
                return;
            }
        }
    }

    // 0, or -22 for a handle that is not a live session.
    int setCallback(void* handle, Callback callback, void* cookie) {
        std::lock_guard<std::mutex> lock(mLock);
        for (Session* session : mSessions) {
            if (session == handle) {
                session->callback = callback;
                session->cookie = cookie;
                return 0;
            }
        }
        return -22;
    }

    int sessionCount() {
        std::lock_guard<std::mutex> lock(mLock);
        return static_cast<int>(mSessions.size());
    }

    void* session(int index) {
        std::lock_guard<std::mutex> lock(mLock);
        if (index < 0 || static_cast<size_t>(index) >= mSessions.size()) return nullptr;
        return mSessions[index];
    }

    // Calls invoke(callback, cookie) for the callback of target (null: of every live session)
    // on a new thread, and returns the number of callbacks called once they have run.
    int fire(void* target, const std::function<void(Callback, void*)>& invoke) {
        int called = 0;
        std::thread thread([&] {
            std::lock_guard<std::mutex> events(mEventLock);
            std::vector<std::pair<Callback, void*>> targets;
            {
                std::lock_guard<std::mutex> lock(mLock);
                for (Session* session : mSessions) {
                    if ((target == nullptr || target == session) && session->callback != nullptr) {
                        targets.emplace_back(session->callback, session->cookie);
                    }
                }
            }
            for (auto& [callback, cookie] : targets) {
                invoke(callback, cookie);
                ++called;
            }
        });
        thread.join();
        return called;
    }

  private:
    std::mutex mLock;
    std::condition_variable mCallsChanged;
    std::deque<Call> mCalls;  // a deque keeps the addresses of logged payloads stable
    std::map<std::string, std::deque<int>, std::less<>> mNext;
    std::map<std::string, int, std::less<>> mFixed;
    std::vector<Session*> mSessions;
    int mLastSessionId = 0;
    std::mutex mEventLock;
};

// The two calls whose records are the same in every flavour. `Recorder` is the flavour's recorder:
// a GefRecorderCore with record(function, handle, paramInfo, data, result).
template <typename Recorder>
int recordQueryVersion(Recorder& recorder, int* major, int* minor) {
    if (major != nullptr) *major = 1;
    if (minor != nullptr) *minor = 0;
    recorder.record("gef_query_version", nullptr, nullptr, nullptr, 0);
    return 0;
}

template <typename Recorder, typename Callback>
int recordRegisterCallback(Recorder& recorder, void* handle, Callback callback, void* cookie) {
    int result = recorder.resultFor("gef_register_callback");
    if (result == 0) result = recorder.setCallback(handle, callback, cookie);
    recorder.record("gef_register_callback", handle, nullptr, nullptr, result);
    return result;
}

}  // namespace obtgefar
