// A vexal::IEffectVxl that records every call in a journal which outlives it, so a test can look
// at what an engine received after the context has deleted it. Thread-safe: the context calls it
// from binder, synchroniser and service threads.
#pragma once

#include <vxl-context/IEffectVxl.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace vxltest {

// One kind per recorded engine call; DESTROYED is written by the destructor, so a test can see in
// the journal when the context deleted its engine.
enum class Op {
    INIT,
    PROCESS,
    SET_BYPASS,
    SET_ENABLED,
    SET_AUDIO_MODE,
    SET_DEVICE,
    SET_CONFIG,
    SET_PARAM,
    GET_PARAM,
    COMMIT_CHANGED,
    CLEAR,
    DESTROYED,
};

// One journal entry; which fields carry data depends on op, and unused fields keep their zero or
// empty defaults.
struct EngineCall {
    Op op;
    int64_t arg = 0;          // bypass/enabled flag, mode, device, or the set's device key
    int32_t code = 0;         // parameter code (SET_PARAM, GET_PARAM)
    std::vector<int> values;  // SET_PARAM values; GET_PARAM: the room in words
};

// What the engine answers, and what it received.
struct EngineJournal {
    // Statuses the engine returns, read at each call, so a test may change them between calls;
    // atomic because the engine is called from other threads.
    std::atomic<int> initStatus{0};
    std::atomic<int> setEnabledStatus{0};
    std::atomic<int> setConfigStatus{0};
    std::atomic<int> processStatus{0};
    std::atomic<bool> offload{true};

    void add(EngineCall call) {
        std::lock_guard lock(mLock);
        mCalls.push_back(std::move(call));
    }
    // Returns a copy taken under the lock, so callers iterate without holding mLock while the
    // engine keeps recording.
    std::vector<EngineCall> calls() const {
        std::lock_guard lock(mLock);
        return mCalls;
    }
    // Filters a snapshot from calls(), so entries added meanwhile are not seen.
    std::vector<EngineCall> callsOf(Op op) const {
        std::vector<EngineCall> out;
        for (const EngineCall& call : calls()) {
            if (call.op == op) out.push_back(call);
        }
        return out;
    }
    size_t count(Op op) const { return callsOf(op).size(); }
    void clear() {
        std::lock_guard lock(mLock);
        mCalls.clear();
    }

  private:
    mutable std::mutex mLock;
    std::vector<EngineCall> mCalls;
};

// The version text the engine writes for "ver".
inline constexpr char kEngineVersion[] = "TESTENGINE v1";

class RecordingEngine : public vexal::IEffectVxl {
  public:
    explicit RecordingEngine(std::shared_ptr<EngineJournal> journal)
        : mJournal(std::move(journal)) {}
    ~RecordingEngine() override { record(Op::DESTROYED); }

    int init() override {
        record(Op::INIT);
        return mJournal->initStatus;
    }
    bool isOffload() const override { return mJournal->offload; }
    // Records the input frame count before the check, so a mismatched pass still shows in the
    // journal; mismatched frame counts give -1 whatever processStatus holds.
    int process(audio_buffer_t* in, audio_buffer_t* out) override {
        record(Op::PROCESS, static_cast<int64_t>(in->frameCount));
        if (out->frameCount != in->frameCount) return -1;
        return mJournal->processStatus;
    }
    int setBypass(bool bypass) override {
        record(Op::SET_BYPASS, bypass);
        return 0;
    }
    int setEnabled(bool enabled) override {
        record(Op::SET_ENABLED, enabled);
        return mJournal->setEnabledStatus;
    }
    int setAudioMode(audio_mode_t mode) override {
        record(Op::SET_AUDIO_MODE, mode);
        return 0;
    }
    int setDevice(audio_devices_t device) override {
        record(Op::SET_DEVICE, device);
        return 0;
    }
    int setConfig(const buffer_config_t& in, const buffer_config_t& /*out*/) override {
        record(Op::SET_CONFIG, static_cast<int64_t>(in.buffer.frameCount));
        return mJournal->setConfigStatus;
    }
    int setParam(audio_devices_t device, int code, const int* values, int count) override {
        record(Op::SET_PARAM, device, code, std::vector<int>(values, values + count));
        return 0;
    }
    int setHTParam(int, const void*, unsigned long) override { return 0; }
    // The room offered is recorded before the code is checked, and any code other than "ver" gives
    // -2 with nothing written.
    int getParam(audio_devices_t device, int code, int* values, int* count) override {
        record(Op::GET_PARAM, device, code, {*count});
        if (code != vexal::paramCode("ver")) return -2;
        const size_t room = static_cast<size_t>(*count) * sizeof(int);
        // Copies at most the room offered: with *count 4 the room is 16 bytes and all 14 bytes of
        // kEngineVersion, terminator included, are written; with *count 2 only 8 bytes are written
        // and there is no terminator.
        const size_t length = std::min(room, sizeof(kEngineVersion));
        memcpy(values, kEngineVersion, length);
        *count = static_cast<int>((length + sizeof(int) - 1) / sizeof(int));
        return 0;
    }
    int commitChangedParams(audio_devices_t device) override {
        record(Op::COMMIT_CHANGED, device);
        return 0;
    }
    int commitAllParams(audio_devices_t) override { return 0; }
    int clear() override {
        record(Op::CLEAR);
        return 0;
    }
    int setMonoSpeaker(bool) override { return 0; }
    int setPreferredOffType(vexal::KexOffType) override { return 0; }

  private:
    // Default arguments let the argument-free calls record just the op.
    void record(Op op, int64_t arg = 0, int32_t code = 0, std::vector<int> values = {}) {
        mJournal->add(EngineCall{op, arg, code, std::move(values)});
    }

    // Shared with the test, so the journal stays readable after the context deletes the engine.
    const std::shared_ptr<EngineJournal> mJournal;
};

}  // namespace vxltest
