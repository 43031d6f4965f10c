// Drives libhelmsic.so as the platform's effect factory does (dlopen, the three entry points,
// IEffect) and reads what reached the DSP library stand-in and the media-service stand-in.
#pragma once

#include <gtest/gtest.h>
#include <korparamstorage/KorParamStorageControl.h>
#include <obtgefar/GefChainControl.h>
#include <qvshal/QvsHalControl.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "HelmsicPlugin.h"

namespace helmsic_test {

// A vendor parameter read: the binder status, and the reply record's status and value.
struct VendorReply {
    bool ok = false;
    int32_t exceptionCode = 0;
    std::vector<uint8_t> bytes;  // the whole reply record
    int32_t status() const {
        int32_t s = 0;
        if (bytes.size() >= 4) std::memcpy(&s, bytes.data(), 4);
        return s;
    }
    uint32_t vsize() const {
        uint32_t v = 0;
        if (bytes.size() >= 12) std::memcpy(&v, bytes.data() + 8, 4);
        return v;
    }
    std::vector<uint8_t> value() const {
        if (bytes.size() <= 16) return {};
        return std::vector<uint8_t>(bytes.begin() + 16, bytes.end());
    }
    int32_t word(size_t index) const {
        int32_t w = 0;
        if (bytes.size() >= 16 + 4 * (index + 1)) std::memcpy(&w, bytes.data() + 16 + 4 * index, 4);
        return w;
    }
};

// Reads `id` with `room` bytes for the value.
inline VendorReply getVendor(IEffect& effect, int32_t id, uint32_t room) {
    VendorReply reply;
    Parameter param;
    const auto status =
        effect.getParameter(Parameter::Id::make<Parameter::Id::vendorEffectTag>(
                                vendor(record(id, std::vector<uint8_t>(room, 0xEE)))),
                            &param);
    reply.ok = status.isOk();
    reply.exceptionCode = status.getExceptionCode();
    if (!reply.ok) return reply;
    std::optional<DefaultExtension> extension;
    if (param.getTag() == Parameter::specific &&
        param.get<Parameter::specific>().getTag() == Parameter::Specific::vendorEffect &&
        param.get<Parameter::specific>()
                .get<Parameter::Specific::vendorEffect>()
                .extension.getParcelable(&extension) == STATUS_OK &&
        extension) {
        reply.bytes = extension->bytes;
    }
    return reply;
}

// ---- what reached the DSP library stand-in ----------------------------------------------------

inline std::vector<gefchain::RecordedCall> gefCalls(int from = 0) {
    std::vector<gefchain::RecordedCall> calls;
    const int count = gefchain_call_count();
    for (int i = from; i < count; ++i) {
        gefchain::RecordedCall call;
        if (gefchain_get_call(i, &call) == 0) calls.push_back(std::move(call));
    }
    return calls;
}

inline uint32_t payloadWord(const std::vector<uint8_t>& payload, size_t offset) {
    uint32_t w = 0;
    if (payload.size() >= offset + 4) std::memcpy(&w, payload.data() + offset, 4);
    return w;
}

// One sub-parameter send (not persisted): its id and its value words.
struct SingleParam {
    uint32_t id = 0;
    std::vector<int32_t> values;
};

// The sends of gef_set_ar_param with stream type 0 (the last of the three per delivery) in the
// single form, in order.
inline std::vector<SingleParam> singleSends(const std::vector<gefchain::RecordedCall>& calls) {
    std::vector<SingleParam> sends;
    for (const auto& call : calls) {
        if (call.function != "gef_set_ar_param" || call.streamType != 0) continue;
        const auto& p = call.payload;
        if (p.size() < 20 || payloadWord(p, 8) != 0x0C000033) continue;
        SingleParam s;
        s.id = payloadWord(p, 16);
        if (s.id == 0) continue;  // a commit
        for (size_t off = 20; off + 4 <= p.size(); off += 4) {
            s.values.push_back(static_cast<int32_t>(payloadWord(p, off)));
        }
        sends.push_back(std::move(s));
    }
    return sends;
}

inline std::vector<SingleParam> sendsOf(const std::vector<gefchain::RecordedCall>& calls,
                                        uint32_t id) {
    std::vector<SingleParam> matching;
    for (auto& s : singleSends(calls)) {
        if (s.id == id) matching.push_back(std::move(s));
    }
    return matching;
}

// One record of a commit payload: the DSP id and the values.
struct CommitRecord {
    uint32_t dspId = 0;
    std::vector<int32_t> values;
};

// The records of every commit (the stream-type-0 send of each delivery), commit by commit.
inline std::vector<std::vector<CommitRecord>> commits(
    const std::vector<gefchain::RecordedCall>& calls) {
    std::vector<std::vector<CommitRecord>> result;
    for (const auto& call : calls) {
        if (call.function != "gef_set_ar_param" || call.streamType != 0) continue;
        const auto& p = call.payload;
        if (p.size() < 20 || payloadWord(p, 8) != 0x0C000033 || payloadWord(p, 16) != 0) continue;
        std::vector<CommitRecord> records;
        size_t off = 20;
        while (off + 12 <= p.size() && payloadWord(p, off) == 0x100108DB) {
            CommitRecord r;
            r.dspId = payloadWord(p, off + 4);
            const uint32_t bytes = payloadWord(p, off + 8) & 0xFFFF;
            for (uint32_t b = 0; b + 4 <= bytes && off + 12 + b + 4 <= p.size(); b += 4) {
                r.values.push_back(static_cast<int32_t>(payloadWord(p, off + 12 + b)));
            }
            off += 12 + bytes;
            records.push_back(std::move(r));
        }
        result.push_back(std::move(records));
    }
    return result;
}

inline size_t countCalls(const std::vector<gefchain::RecordedCall>& calls, const char* function) {
    size_t n = 0;
    for (const auto& call : calls) n += call.function == function ? 1 : 0;
    return n;
}

// Waits (bounded) until the DSP stand-in has recorded `count` calls of `function` since call
// index `from`; true when it has.
inline bool waitForGefCalls(const char* function, size_t count, int from = 0,
                            std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (countCalls(gefCalls(from), function) < count) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// A fresh instance per test, with both stand-ins back to their defaults.
class HelmsicTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const Plugin& plugin = Plugin::get();
        ASSERT_NE(plugin.handle, nullptr) << dlerror();
        ASSERT_NE(plugin.createEffect, nullptr);
        vexal::qvshal_control::reset();
        vexal::korparamstorage_control::resetContentProcCodes();
        gefchain_reset();
        const AudioUuid impl = implementationUuid();
        ASSERT_EQ(plugin.createEffect(&impl, &mEffect), EX_NONE);
        ASSERT_NE(mEffect, nullptr);
    }

    void TearDown() override {
        if (mEffect) {
            mEffect->command(CommandId::STOP);
            mEffect->close();
            EXPECT_EQ(Plugin::get().destroyEffect(mEffect), EX_NONE);
            mEffect.reset();
        }
    }

    // Closes this test's instance and starts over with a new one and reset stand-ins.
    void restart() {
        TearDown();
        SetUp();
    }

    void open(const Parameter::Common& c = common()) {
        IEffect::OpenEffectReturn ret;
        ASSERT_TRUE(mEffect->open(c, std::nullopt, &ret).isOk());
    }

    // Open, speaker connected, offload set: the state the audio framework leaves an instance in.
    void openOnSpeaker() {
        ASSERT_NO_FATAL_FAILURE(open());
        ASSERT_TRUE(setDevice(*mEffect, device(AudioDeviceType::OUT_SPEAKER)).isOk());
        ASSERT_TRUE(mEffect->setParameter(Parameter::make<Parameter::offload>(true)).isOk());
    }

    std::shared_ptr<IEffect> mEffect;
};

// A parameter code from its text, first character in the lowest byte.
constexpr int32_t code(const char* text) {
    return vexal::korParamCode(text);
}

// The DSP id the plug-in's own table gives a parameter code (-1: none).
inline int32_t dspIdOf(const char* text) {
    using Lookup = int32_t (*)(int);
    static const auto lookup =
        reinterpret_cast<Lookup>(dlsym(Plugin::get().handle, "_ZN5vexal19odspParamIdForParamEi"));
    return lookup != nullptr ? lookup(code(text)) : -1;
}

// The values of `text` in the first commit of `calls` that carries it (a global commit sends the
// global set first); nullopt when none does.
inline std::optional<std::vector<int32_t>> firstCommitted(
    const std::vector<gefchain::RecordedCall>& calls, const char* text) {
    const int32_t id = dspIdOf(text);
    for (const auto& records : commits(calls)) {
        for (const auto& r : records) {
            if (static_cast<int32_t>(r.dspId) == id) return r.values;
        }
    }
    return std::nullopt;
}

}  // namespace helmsic_test
