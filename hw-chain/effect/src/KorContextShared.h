// What the context's handler files share: the service's value ids, reading a caller's int32 and
// the dispatchers' names that some handlers log under.
#pragma once

#include <cstdint>
#include <cstring>

namespace aidl::obt::effects::kor_context {

// Service value ids: four characters, the first in the most significant byte.
constexpr int32_t valueId(const char (&text)[5]) {
    return static_cast<int32_t>((static_cast<uint32_t>(static_cast<uint8_t>(text[0])) << 24) |
                                (static_cast<uint32_t>(static_cast<uint8_t>(text[1])) << 16) |
                                (static_cast<uint32_t>(static_cast<uint8_t>(text[2])) << 8) |
                                static_cast<uint32_t>(static_cast<uint8_t>(text[3])));
}

// What getValue leaves in place when the service does not know the id.
constexpr int64_t kValueUnanswered = -1;

// The caller has checked that four bytes are there.
inline int32_t readInt32(const void* value) {
    int32_t word;
    std::memcpy(&word, value, sizeof(word));
    return word;
}

// The handlers of EFFECT_PARAM_SKIP_HARD_BYPASS and of the head-tracking ids belong to the
// dispatchers: they log under the dispatchers' names.
constexpr const char* kSetDispatcher = "setParamImpl";
constexpr const char* kGetDispatcher = "getParamImpl";

}  // namespace aidl::obt::effects::kor_context
