// The parameter records of EFFECT_CMD_SET_PARAM and EFFECT_CMD_GET_PARAM: a 12-byte header
// (int32 status, uint32 psize, uint32 vsize), psize bytes of parameter, then vsize bytes of value.
#pragma once

#include <sorvella/EffectDiVorirDSP.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <vector>

namespace divorir_effect {

constexpr uint32_t kParamHeaderBytes = 12;  // status, psize, vsize
constexpr uint32_t kIntRecordBytes = 20;    // header, int32 id, int32 value

// Records are byte streams with no alignment promised: every field goes through memcpy.
inline int32_t readInt(const void* base, size_t offset) {
    int32_t value;
    memcpy(&value, static_cast<const uint8_t*>(base) + offset, sizeof(value));
    return value;
}

inline void writeInt(void* base, size_t offset, int32_t value) {
    memcpy(static_cast<uint8_t*>(base) + offset, &value, sizeof(value));
}

// Carries out one set record of cmdSize bytes (at least kIntRecordBytes, command thread). The
// reply's status word (4 bytes, already 0) becomes -22 where a record of the wrong shape is
// answered that way; nothing past cmdSize is read.
void setParameter(DiVorirContext* context, uint32_t cmdSize, const uint8_t* cmd,
                  uint32_t* replySize, void* pReplyData);

// Answers one get record in reply, *replySize bytes of room (at least kIntRecordBytes); reply
// may be the command buffer itself. 0, or -22 with -22 in the reply's status.
int32_t getParameter(DiVorirContext* context, uint32_t cmdSize, const uint8_t* cmd,
                     uint32_t* replySize, uint8_t* reply);

// Model ids of the headsets the installed resource files describe, largest first. Kept once a
// read yields any; until then every call reads the files again (command thread).
std::vector<int> supportedHeadsets();

}  // namespace divorir_effect
