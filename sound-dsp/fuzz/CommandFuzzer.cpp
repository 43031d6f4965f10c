// One command per input. The command and reply buffers are heap blocks of exactly the claimed
// sizes, so any read or write past them is caught by the address sanitizer.
#include <android-base/logging.h>
#include <obtgefar/GefRecorder.h>
#include <platform/PropertyStore.h>
#include <sorvella/EffectDiVorirDSP.h>
#include <sorvella/OdspDiVorirGefDriver.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <vector>

// Bad input is logged by design; a run of a million inputs keeps stderr and stdout quiet.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    android::base::SetMinimumLogSeverity(android::base::FATAL);
    if (freopen("/dev/null", "w", stdout) == nullptr) return 0;
    return 0;
}

namespace {
const effect_uuid_t kImplUuid = {
    0x5b8e36a5, 0x144a, 0x4c38, 0xb1d7, {0, 0x02, 0xa5, 0xd5, 0xc5, 0x1b}};

effect_handle_t instance() {
    static effect_handle_t handle = [] {
        effect_handle_t h = nullptr;
        AELI.create_effect(&kImplUuid, 0, 0, &h);
        return h;
    }();
    return handle;
}
}  // namespace

// Input: byte 0 flags (bit 0: any 32-bit code, else a code 0..26; bit 1: null reply size),
// bytes 1-4 the code, bytes 5-6 the reply room (0..512), then the command bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    effect_handle_t handle = instance();
    if (handle == nullptr || size < 7) return 0;
    const uint8_t flags = data[0];
    uint32_t code;
    memcpy(&code, data + 1, sizeof(code));
    if ((flags & 1) == 0) code %= 27;
    const uint32_t replyRoom = (static_cast<uint32_t>(data[5]) | (data[6] << 8)) % 513;
    const bool nullReplySize = (flags & 2) != 0;
    const size_t cmdSize = size - 7;
    // Exactly-sized heap copies: no slack for an overrun to hide in.
    uint8_t* cmd = cmdSize == 0 ? nullptr : new uint8_t[cmdSize];
    if (cmd != nullptr) memcpy(cmd, data + 7, cmdSize);
    uint8_t* reply = replyRoom == 0 ? nullptr : new uint8_t[replyRoom];
    uint32_t replySize = replyRoom;
    (*handle)->command(handle, code, static_cast<uint32_t>(cmdSize), cmd,
                       nullReplySize ? nullptr : &replySize, reply);
    if (!nullReplySize && reply != nullptr && replySize > replyRoom) __builtin_trap();
    delete[] cmd;
    delete[] reply;
    // Bound the looper queue and the recorder's memory over a long run.
    reinterpret_cast<DiVorirContext*>(handle)->driver->waitForQueuedSets();
    if (gefrec_call_count() > 10000) gefrec_reset();
    return 0;
}
