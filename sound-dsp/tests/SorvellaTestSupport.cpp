/*
 * Loads libsorvella.so once per process from the test's install tree and exposes its effect
 * library record and symbols. Recorded DSP calls are copied out of the recorder into Call values,
 * and commands go through the effect's command entry with a reply buffer of fixed size. Parameter
 * records are built as 32-bit words: status, parameter size, value size, id, then a value or a
 * band, with text appended for band records. The SorvellaTest fixture resets properties and the
 * recorder before each test and tracks the handles it creates so that TearDown can release
 * leftovers. barrier sends a uniquely marked record and waits for it, which shows that every
 * earlier set has been carried out.
 */
#include "SorvellaTestSupport.h"

#include <dlfcn.h>
#include <platform/PropertyStore.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>

namespace sorvella_test {

// The implementation UUID that create passes to create_effect.
const effect_uuid_t kImplUuid = {
    0x5b8e36a5, 0x144a, 0x4c38, 0xb1d7, {0, 0x02, 0xa5, 0xd5, 0xc5, 0x1b}};
const effect_uuid_t kTypeUuid = {
    0xf46b26a0, 0xdddd, 0x11db, 0x8afd, {0, 0x02, 0xa5, 0xd5, 0xc5, 0x1b}};

namespace {
void* library() {
    // The lambda runs once per process. A failed load is reported in the test that first asks for
    // the library, and the handle then stays null with no retry.
    static void* handle = [] {
        // By path, like the factory: a sanitizer's dlopen wrapper would not search our run path.
        char exe[4096] = {};
        // readlink does not terminate the text, so only length bytes are used. If it fails, the
        // path becomes "/../lib/libsorvella.so".
        const ssize_t length = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
        std::string path = length > 0 ? std::string(exe, length) : std::string();
        // The library is looked for in ../lib, relative to the directory of the test executable.
        path = path.substr(0, path.rfind('/')) + "/../lib/libsorvella.so";
        void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (h == nullptr) ADD_FAILURE() << dlerror();
        return h;
    }();
    return handle;
}
}  // namespace

void* librarySymbol(const char* name) {
    // Null when the library did not load, so callers can check before use.
    return library() ? dlsym(library(), name) : nullptr;
}

audio_effect_library_t* aeli() {
    return static_cast<audio_effect_library_t*>(
        librarySymbol(AUDIO_EFFECT_LIBRARY_INFO_SYM_AS_STR));
}

// Only whole 32-bit words are taken, in host order, and trailing bytes are dropped: a 60-byte
// payload gives 15 words. memcpy avoids any alignment assumption.
std::vector<uint32_t> Call::words() const {
    std::vector<uint32_t> out(payload.size() / 4);
    if (!out.empty()) memcpy(out.data(), payload.data(), out.size() * 4);
    return out;
}

uint32_t Call::infoWord(int index) const {
    uint32_t value = 0;
    // An index out of range returns 0. With the 16 bytes copied in callsFrom, indices 0 to 3 are
    // readable.
    if (paramInfo.size() >= static_cast<size_t>(index * 4 + 4)) {
        memcpy(&value, paramInfo.data() + index * 4, 4);
    }
    return value;
}

// Copies each recorded call from index first up to the current count into owned vectors. It stops
// early at the first index the recorder cannot return.
std::vector<Call> callsFrom(int first) {
    std::vector<Call> calls;
    for (int i = first; i < gefrec_call_count(); ++i) {
        GefRecordedCall raw;
        if (gefrec_get_call(i, &raw) != 0) break;
        Call call;
        call.function = raw.function;
        call.session = raw.session;
        call.thread = raw.thread;
        if (raw.hasParamInfo) call.paramInfo.assign(raw.paramInfo, raw.paramInfo + 16);
        if (raw.payload != nullptr) call.payload.assign(raw.payload, raw.payload + raw.payloadSize);
        calls.push_back(std::move(call));
    }
    return calls;
}

void waitCalls(int count) {
    // A failed ASSERT returns from this helper only; the calling test goes on.
    ASSERT_EQ(1, gefrec_wait_calls(count, kWaitMs)) << "only " << gefrec_call_count() << " calls";
}

int32_t Reply::word(size_t index) const {
    int32_t value = 0;
    // Same rule as infoWord: 0 when the reply is too short for the word.
    if (bytes.size() >= index * 4 + 4) memcpy(&value, bytes.data() + index * 4, 4);
    return value;
}

Reply command(effect_handle_t handle, uint32_t code, const std::vector<uint8_t>& cmd,
              uint32_t replyRoom) {
    Reply reply;
    // Filling with 0xAB first shows which bytes the effect left untouched. size goes in as the
    // room and comes back as the length written.
    reply.bytes.assign(replyRoom, 0xAB);
    reply.size = replyRoom;
    // The command takes a non-const pointer, so a copy is passed. An empty command and zero room
    // both become null pointers.
    std::vector<uint8_t> cmdCopy = cmd;
    reply.result = (*handle)->command(handle, code, static_cast<uint32_t>(cmdCopy.size()),
                                      cmdCopy.empty() ? nullptr : cmdCopy.data(), &reply.size,
                                      replyRoom == 0 ? nullptr : reply.bytes.data());
    return reply;
}

std::vector<uint8_t> le32(std::initializer_list<uint32_t> words) {
    std::vector<uint8_t> bytes(words.size() * 4);
    size_t i = 0;
    // Words are copied in host byte order.
    for (uint32_t w : words) memcpy(bytes.data() + 4 * i++, &w, 4);
    return bytes;
}

std::vector<uint8_t> intRecord(int32_t id, int32_t value) {
    // The header of an effect_param_t (status 0, parameter size 4, value size 4), then the id and
    // the value.
    return le32({0, 4, 4, static_cast<uint32_t>(id), static_cast<uint32_t>(value)});
}

std::vector<uint8_t> bandRecord(int32_t id, int32_t band, const std::string& text) {
    // Parameter size 8 covers id and band. The value size is the text length, with no terminator
    // or padding.
    std::vector<uint8_t> bytes = le32({0, 8, static_cast<uint32_t>(text.size()),
                                       static_cast<uint32_t>(id), static_cast<uint32_t>(band)});
    bytes.insert(bytes.end(), text.begin(), text.end());
    return bytes;
}

std::vector<uint8_t> getRecord(int32_t id, uint32_t psize, int32_t band) {
    // Only a parameter size of 8 adds the band word; any other psize still carries the id alone.
    // The value size is 0 in both cases.
    if (psize == 8) return le32({0, 8, 0, static_cast<uint32_t>(id), static_cast<uint32_t>(band)});
    return le32({0, psize, 0, static_cast<uint32_t>(id)});
}

void SorvellaTest::SetUp() {
    // A missing library fails the test here, before any call into it.
    ASSERT_NE(nullptr, aeli());
    platform::resetPropertiesForTest(false);
    // Clears recorded calls so that call indices in each test start at 0.
    gefrec_reset();
}

void SorvellaTest::TearDown() {
    // Leftover handles are released without checking the result.
    for (effect_handle_t handle : mHandles) aeli()->release_effect(handle);
    mHandles.clear();
    gefrec_reset();
}

effect_handle_t SorvellaTest::create() {
    effect_handle_t handle = nullptr;
    // Every effect is created with session 1 and io handle 2. A handle is tracked only when one
    // was returned.
    EXPECT_EQ(0, aeli()->create_effect(&kImplUuid, 1, 2, &handle));
    if (handle != nullptr) mHandles.push_back(handle);
    return handle;
}

void SorvellaTest::release(effect_handle_t handle) {
    // The handle is removed from the list first, so TearDown never releases it a second time, even
    // if this release fails.
    mHandles.erase(std::remove(mHandles.begin(), mHandles.end(), handle), mHandles.end());
    EXPECT_EQ(0, aeli()->release_effect(handle));
}

void SorvellaTest::setInt(effect_handle_t handle, int32_t id, int32_t value) {
    // Room for one reply word, the status of the set.
    Reply reply = command(handle, EFFECT_CMD_SET_PARAM, intRecord(id, value), 4);
    EXPECT_EQ(0, reply.result);
    EXPECT_EQ(0, reply.word(0)) << "set id " << id;
}

int SorvellaTest::barrier(effect_handle_t handle) {
    // Static, so each barrier in the process gets a new mark (1001, 1002 and so on). The mark is
    // sent as decimal text and matched as float bits.
    static int sBarrierValue = 1000;
    const float mark = static_cast<float>(++sBarrierValue);
    uint32_t markBits;
    memcpy(&markBits, &mark, 4);
    const int before = gefrec_call_count();
    Reply reply =
        command(handle, EFFECT_CMD_SET_PARAM, bandRecord(23, 8, std::to_string(sBarrierValue)), 4);
    EXPECT_EQ(0, reply.result);
    // Sets are carried out in order, so the barrier's stores come last.
    for (;;) {
        // The count is read before the scan, so a call recorded during the scan still ends the
        // wait below.
        int now = gefrec_call_count();
        std::vector<Call> calls = callsFrom(before);
        for (size_t i = 0; i < calls.size(); ++i) {
            // The marked store carries 0x1000A124 in word 5 and the mark in word 14. It must be
            // followed by a second 60-byte store.
            if (calls[i].function == "gef_store_ar_cacheparam" && calls[i].payload.size() == 60 &&
                calls[i].words()[5] == 0x1000A124 && calls[i].words()[14] == markBits &&
                i + 1 < calls.size() && calls[i + 1].function == "gef_store_ar_cacheparam" &&
                calls[i + 1].payload.size() == 60) {
                // The count just past the pair: with before 40 and the marked store at i 4, the
                // result is 46.
                return before + static_cast<int>(i) + 2;
            }
        }
        // A timeout with no new call fails the test and returns the current count.
        if (gefrec_wait_calls(now + 1, kWaitMs) == 0) {
            ADD_FAILURE() << "barrier never reached the DSP";
            return gefrec_call_count();
        }
    }
}

}  // namespace sorvella_test
