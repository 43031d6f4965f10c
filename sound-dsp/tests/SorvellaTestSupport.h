// Drives libsorvella.so the way the effect factory does, and reads what reached the DSP stand-in.
#pragma once

#include <gtest/gtest.h>
#include <hardware/audio_effect.h>
#include <obtgefar/GefRecorder.h>

#include <cstdint>
#include <string>
#include <vector>

namespace sorvella_test {

extern const effect_uuid_t kImplUuid;
extern const effect_uuid_t kTypeUuid;
constexpr int kWaitMs = 20000;      // safety net only: every wait ends on a recorded call
constexpr int kCallsPerSend = 6;    // four live sets and two stores
constexpr int kCallsAtCreate = 10;  // session, version, callback, enable and one send

// The library record (the library is loaded once per process, like the factory does).
audio_effect_library_t* aeli();
void* librarySymbol(const char* name);

struct Call {
    std::string function;
    void* session = nullptr;
    uint64_t thread = 0;
    std::vector<uint8_t> paramInfo;
    std::vector<uint8_t> payload;
    std::vector<uint32_t> words() const;
    uint32_t infoWord(int index) const;
};

std::vector<Call> callsFrom(int first);
void waitCalls(int count);

struct Reply {
    int32_t result = 0;
    uint32_t size = 0;
    std::vector<uint8_t> bytes;
    int32_t word(size_t index) const;
};

// Runs a command with a reply buffer of exactly replyRoom bytes (filled with 0xAB first).
Reply command(effect_handle_t handle, uint32_t code, const std::vector<uint8_t>& cmd,
              uint32_t replyRoom);
std::vector<uint8_t> intRecord(int32_t id, int32_t value);
std::vector<uint8_t> bandRecord(int32_t id, int32_t band, const std::string& text);
std::vector<uint8_t> getRecord(int32_t id, uint32_t psize = 4, int32_t band = 0);
std::vector<uint8_t> le32(std::initializer_list<uint32_t> words);

class SorvellaTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
    effect_handle_t create();
    void release(effect_handle_t handle);
    // Sets an int parameter and expects reply word 0.
    void setInt(effect_handle_t handle, int32_t id, int32_t value);
    // Queues a send that always goes out (sound-id gains, band 8) and waits for it, so every set
    // queued before it has been carried out. Returns the call count after it.
    int barrier(effect_handle_t handle);

    std::vector<effect_handle_t> mHandles;
};

}  // namespace sorvella_test
