// Stand-in of the generic effect framework library, legacy flavour: records each call and answers
// with scripted results. One recorder per process; every entry point takes its lock briefly.
#include <pthread.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include "obtgefar/GefRecorder.h"
#include "obtgefar/GefRecorderCore.h"
#include "obtgefar/gef_legacy.h"

// `extern "C"` keeps the entry point names unmangled, so a `dlsym` lookup by the plain name finds
// them. Default visibility exports them even when the library is built with hidden symbols.
#define GEF_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// One recorded entry: the fixed-size record handed to tests, plus an owned copy of the payload
// bytes. `record.payload` is pointed at that copy only when the entry is read out.
struct Call {
    GefRecordedCall record{};
    std::vector<uint8_t> payload;
};

class Recorder : public obtgefar::GefRecorderCore<Call, gef_event_callback> {
  public:
    static Recorder& get() {
        // A function-local static is initialised once even when several threads make their first
        // call together, so the process has exactly one recorder.
        static Recorder* sRecorder = new Recorder();  // never destroyed: calls may come at exit
        return *sRecorder;
    }

    void record(const char* function, void* session, const void* paramInfo,
                const effect_data_in* data, int result) {
        Call call;
        // `record{}` zero-fills the record and at most 31 bytes are copied, so the last byte stays
        // zero. A name of 32 or more characters is cut short but is still terminated.
        strncpy(call.record.function, function, sizeof(call.record.function) - 1);
        call.record.session = session;
        call.record.thread = static_cast<uint64_t>(pthread_self());
        if (paramInfo != nullptr) {
            call.record.hasParamInfo = 1;
            // Copies exactly `GEFREC_PARAM_INFO_SIZE` bytes, so `paramInfo` must point at that
            // many readable bytes. The record keeps its own copy after the caller's buffer is
            // gone.
            memcpy(call.record.paramInfo, paramInfo, GEFREC_PARAM_INFO_SIZE);
        }
        // A payload is copied only when both the descriptor and its data pointer are non-null. For
        // example, `{nullptr, 8}` records `hadPayloadData` 0 and `payloadSize` 0.
        if (data != nullptr && data->data != nullptr) {
            call.record.hadPayloadData = 1;
            const auto* bytes = static_cast<const uint8_t*>(data->data);
            call.payload.assign(bytes, bytes + data->size);
        }
        // The size is taken from the copied vector, not from `data->size`, so it is 0 whenever
        // nothing was copied.
        call.record.payloadSize = static_cast<uint32_t>(call.payload.size());
        call.record.result = result;
        append(std::move(call));
    }

    // Returns 0 after filling `out`, or -1 for a null `out` or an index that `readCall` rejects.
    int getCall(int index, GefRecordedCall* out) {
        if (out == nullptr) return -1;
        return readCall(index,
                        [out](const Call& call) {
                            *out = call.record;
                            // Points into storage the recorder owns rather than copying, so
                            // `out->payload` is only as long-lived as the stored call. An empty
                            // payload gives null rather than the `data()` of an empty vector.
                            out->payload = call.payload.empty() ? nullptr : call.payload.data();
                        })
                   ? 0
                   : -1;
    }
};

}  // namespace

// A session is added, and a handle returned, only when the scripted result is 0. Otherwise no
// session exists and the call is recorded with a null session.
GEF_EXPORT void* gef_register_session(effect_uuid_t uuid) {
    Recorder& recorder = Recorder::get();
    int result = recorder.resultFor(__func__);
    void* handle = result == 0 ? recorder.addSession() : nullptr;
    // Points at the local copy of the uuid. `record` copies those bytes before returning, so the
    // pointer never outlives this call.
    effect_data_in data{&uuid, sizeof(uuid)};
    recorder.record(__func__, handle, nullptr, &data, result);
    return handle;
}

GEF_EXPORT void gef_deregister_session(void* handle) {
    Recorder& recorder = Recorder::get();
    // Deregistration takes no scripted result and always records 0. The session is removed before
    // the call is recorded.
    recorder.removeSession(handle);
    recorder.record(__func__, handle, nullptr, nullptr, 0);
}

GEF_EXPORT int gef_enable_effect(void* handle) {
    Recorder& recorder = Recorder::get();
    // The handle is recorded as given; it is not checked against live sessions.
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
    return obtgefar::recordQueryVersion(Recorder::get(), major, minor);
}

GEF_EXPORT int gef_register_callback(void* handle, gef_event_callback callback, void* cookie) {
    return obtgefar::recordRegisterCallback(Recorder::get(), handle, callback, cookie);
}

// The payload is only read for recording. The same holds for the get and store variants, which
// write nothing back into `data`.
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
// Both pointers must be non-null. `n` is passed on unchecked.
GEF_EXPORT void gefrec_script_next_results(const char* function, const int* results, int n) {
    if (function != nullptr && results != nullptr) Recorder::get().scriptNext(function, results, n);
}
GEF_EXPORT int gefrec_session_count(void) {
    return Recorder::get().sessionCount();
}
GEF_EXPORT void* gefrec_session(int index) {
    return Recorder::get().session(index);
}
// `event{}` zeroes the unused bytes, and at most 48 bytes are copied. For example, `valueSize` 60
// copies 48, while a null value or a size of 0 fires an all-zero record. `type` is cast without a
// range check.
GEF_EXPORT int gefrec_fire_event(void* session, int type, const void* value, int valueSize) {
    event_value event{};
    if (value != nullptr && valueSize > 0) {
        memcpy(event.bytes, value, std::min<size_t>(valueSize, sizeof(event.bytes)));
    }
    // The event is captured by reference but passed by value to each callback, so one callback's
    // changes never reach the next.
    return Recorder::get().fire(session, [&](gef_event_callback callback, void* cookie) {
        callback(cookie, static_cast<event_type>(type), event);
    });
}
