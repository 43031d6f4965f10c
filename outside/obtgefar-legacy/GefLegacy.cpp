// Stand-in of the generic effect framework library, legacy flavour: records each call and answers
// with scripted results. One recorder per process; every entry point takes its lock briefly.
#include <pthread.h>
#include <string.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "obtgefar/GefRecorder.h"
#include "obtgefar/gef_legacy.h"

#define GEF_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

struct Call {
    GefRecordedCall record{};
    std::vector<uint8_t> payload;
};

struct Session {
    int id = 0;
    gef_event_callback callback = nullptr;
    void* cookie = nullptr;
};

class Recorder {
  public:
    static Recorder& get() {
        static Recorder* sRecorder = new Recorder();  // never destroyed: calls may come at exit
        return *sRecorder;
    }

    // Picks the result of this call of function: a queued one first, then the persistent one.
    int resultFor(const char* function) {
        std::lock_guard<std::mutex> lock(mLock);
        auto queued = mNext.find(function);
        if (queued != mNext.end() && !queued->second.empty()) {
            int result = queued->second.front();
            queued->second.pop_front();
            return result;
        }
        auto fixed = mFixed.find(function);
        return fixed == mFixed.end() ? 0 : fixed->second;
    }

    void record(const char* function, void* session, const void* paramInfo,
                const effect_data_in* data, int result) {
        Call call;
        strncpy(call.record.function, function, sizeof(call.record.function) - 1);
        call.record.session = session;
        call.record.thread = static_cast<uint64_t>(pthread_self());
        if (paramInfo != nullptr) {
            call.record.hasParamInfo = 1;
            memcpy(call.record.paramInfo, paramInfo, GEFREC_PARAM_INFO_SIZE);
        }
        if (data != nullptr && data->data != nullptr) {
            call.record.hadPayloadData = 1;
            const auto* bytes = static_cast<const uint8_t*>(data->data);
            call.payload.assign(bytes, bytes + data->size);
        }
        call.record.payloadSize = static_cast<uint32_t>(call.payload.size());
        call.record.result = result;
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

    int getCall(int index, GefRecordedCall* out) {
        std::lock_guard<std::mutex> lock(mLock);
        if (out == nullptr || index < 0 || static_cast<size_t>(index) >= mCalls.size()) return -1;
        *out = mCalls[index].record;
        out->payload = mCalls[index].payload.empty() ? nullptr : mCalls[index].payload.data();
        return 0;
    }

    int wait(int count, int timeoutMs) {
        std::unique_lock<std::mutex> lock(mLock);
        return mCallsChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                      [&] { return static_cast<int>(mCalls.size()) >= count; })
                   ? 1
                   : 0;
    }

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

    bool isLive(void* handle) {
        for (Session* session : mSessions) {
            if (session == handle) return true;
        }
        return false;
    }

    // Waits for a callback running on the event thread: after this returns the library never
    // calls the session's callback again.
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

    int setCallback(void* handle, gef_event_callback callback, void* cookie) {
        std::lock_guard<std::mutex> lock(mLock);
        if (!isLive(handle)) return -22;
        auto* session = static_cast<Session*>(handle);
        session->callback = callback;
        session->cookie = cookie;
        return 0;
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

    int fire(void* target, int type, const void* value, int valueSize) {
        event_value event{};
        if (value != nullptr && valueSize > 0) {
            memcpy(event.bytes, value, std::min<size_t>(valueSize, sizeof(event.bytes)));
        }
        int called = 0;
        std::thread thread([&] {
            std::lock_guard<std::mutex> events(mEventLock);
            std::vector<std::pair<gef_event_callback, void*>> targets;
            {
                std::lock_guard<std::mutex> lock(mLock);
                for (Session* session : mSessions) {
                    if ((target == nullptr || target == session) && session->callback != nullptr) {
                        targets.emplace_back(session->callback, session->cookie);
                    }
                }
            }
            for (auto& [callback, cookie] : targets) {
                callback(cookie, static_cast<event_type>(type), event);
                ++called;
            }
        });
        thread.join();
        return called;
    }

  private:
    std::mutex mLock;
    std::condition_variable mCallsChanged;
    std::deque<Call> mCalls;  // a deque keeps payload addresses stable while it grows
    std::map<std::string, std::deque<int>> mNext;
    std::map<std::string, int> mFixed;
    std::vector<Session*> mSessions;
    int mLastSessionId = 0;
    std::mutex mEventLock;  // held while callbacks run and while a session ends
};

}  // namespace

GEF_EXPORT void* gef_register_session(effect_uuid_t uuid) {
    Recorder& recorder = Recorder::get();
    int result = recorder.resultFor(__func__);
    void* handle = result == 0 ? recorder.addSession() : nullptr;
    effect_data_in data{&uuid, sizeof(uuid)};
    recorder.record(__func__, handle, nullptr, &data, result);
    return handle;
}

GEF_EXPORT void gef_deregister_session(void* handle) {
    Recorder& recorder = Recorder::get();
    recorder.removeSession(handle);
    recorder.record(__func__, handle, nullptr, nullptr, 0);
}

GEF_EXPORT int gef_enable_effect(void* handle) {
    Recorder& recorder = Recorder::get();
    int result = recorder.resultFor(__func__);
    recorder.record(__func__, handle, nullptr, nullptr, result);
    return result;
}

GEF_EXPORT int gef_disable_effect(void* handle) {
    Recorder& recorder = Recorder::get();
    int result = recorder.resultFor(__func__);
    recorder.record(__func__, handle, nullptr, nullptr, result);
    return result;
}

GEF_EXPORT int gef_query_version(int* major, int* minor) {
    Recorder& recorder = Recorder::get();
    if (major != nullptr) *major = 1;
    if (minor != nullptr) *minor = 0;
    recorder.record(__func__, nullptr, nullptr, nullptr, 0);
    return 0;
}

GEF_EXPORT int gef_register_callback(void* handle, gef_event_callback callback, void* cookie) {
    Recorder& recorder = Recorder::get();
    int result = recorder.resultFor(__func__);
    if (result == 0) result = recorder.setCallback(handle, callback, cookie);
    recorder.record(__func__, handle, nullptr, nullptr, result);
    return result;
}

GEF_EXPORT int gef_set_ar_param(void* handle, void* paramInfo, effect_data_in* data) {
    Recorder& recorder = Recorder::get();
    int result = recorder.resultFor(__func__);
    recorder.record(__func__, handle, paramInfo, data, result);
    return result;
}

GEF_EXPORT int gef_get_ar_param(void* handle, void* paramInfo, effect_data_in* data) {
    Recorder& recorder = Recorder::get();
    int result = recorder.resultFor(__func__);
    recorder.record(__func__, handle, paramInfo, data, result);
    return result;
}

GEF_EXPORT int gef_store_ar_cacheparam(void* handle, void* paramInfo, effect_data_in* data) {
    Recorder& recorder = Recorder::get();
    int result = recorder.resultFor(__func__);
    recorder.record(__func__, handle, paramInfo, data, result);
    return result;
}

GEF_EXPORT int gefrec_call_count(void) {
    return Recorder::get().count();
}
GEF_EXPORT int gefrec_get_call(int index, GefRecordedCall* out) {
    return Recorder::get().getCall(index, out);
}
GEF_EXPORT int gefrec_wait_calls(int count, int timeoutMs) {
    return Recorder::get().wait(count, timeoutMs);
}
GEF_EXPORT void gefrec_reset(void) {
    Recorder::get().reset();
}
GEF_EXPORT void gefrec_script_result(const char* function, int result) {
    if (function != nullptr) Recorder::get().scriptFixed(function, result);
}
GEF_EXPORT void gefrec_script_next_results(const char* function, const int* results, int n) {
    if (function != nullptr && results != nullptr) Recorder::get().scriptNext(function, results, n);
}
GEF_EXPORT int gefrec_session_count(void) {
    return Recorder::get().sessionCount();
}
GEF_EXPORT void* gefrec_session(int index) {
    return Recorder::get().session(index);
}
GEF_EXPORT int gefrec_fire_event(void* session, int type, const void* value, int valueSize) {
    return Recorder::get().fire(session, type, value, valueSize);
}
