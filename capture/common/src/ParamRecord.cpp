/*
 * Implements the record checks and replies on the platform's effect_param_t helpers and turns
 * their errors into RecordError. The reader only points into the caller's bytes, so a SetRecord is
 * usable only while its record vector lives unchanged; both writers resize the reply to 20 bytes
 * before writing.
 */
#include "capture-common/ParamRecord.h"

#include <legacy-effect/EffectParamRecord.h>

#include <cstring>

namespace capture {

const char* toString(RecordError error) {
    switch (error) {
        case RecordError::kNone:
            return "ok";
        case RecordError::kTooShort:
            return "record shorter than 16 bytes";
        case RecordError::kValuePastRecord:
            return "value size past the record";
        case RecordError::kValueTooLarge:
            return "value size too large";
    }
    return "unknown";
}

RecordError readSetRecord(const std::vector<uint8_t>& record, size_t maxValueBytes,
                          SetRecord* out) {
    // Read by position: the value follows the 4-byte id whatever psize says.
    platform::EffectParamView<const uint8_t> parsed;
    switch (platform::parseEffectParamById(record, &parsed)) {
        case platform::EffectParamError::kNone:
            break;
        case platform::EffectParamError::kValuePastRecord:
            return RecordError::kValuePastRecord;
        default:  // no header, or no id behind it
            return RecordError::kTooShort;
    }
    // The limit is checked after the framing, so only a well-framed record can give
    // kValueTooLarge; `out` is written only after every check passes and is left untouched on any
    // error.
    if (parsed.value.size() > maxValueBytes) return RecordError::kValueTooLarge;
    out->id = parsed.id;
    out->valueSize = static_cast<uint32_t>(parsed.value.size());
    out->value = parsed.value.data();
    return RecordError::kNone;
}

RecordError readRequestId(const std::vector<uint8_t>& request, int32_t* id) {
    // On failure `*id` is left unchanged.
    const std::optional<int32_t> requested = platform::readEffectParamId(request);
    if (!requested) return RecordError::kTooShort;
    *id = *requested;
    return RecordError::kNone;
}

// The reply is exactly one record with a 4-byte value, so writing it into the resized reply
// cannot fail.
static_assert(kParamReplyBytes == platform::kEffectParamValueOffset + sizeof(int32_t));

void writeValueReply(std::vector<uint8_t>& reply, int32_t id, int32_t value) {
    // Resizing first gives writeEffectParam room for the whole record; a longer reply is cut to 20
    // bytes.
    reply.resize(kParamReplyBytes);
    // The value goes through memcpy as raw bytes, in host byte order.
    uint8_t bytes[sizeof(value)];
    std::memcpy(bytes, &value, sizeof(value));
    platform::writeEffectParam(reply, 0, id, bytes);
}

void writeRefusalHeader(std::vector<uint8_t>& reply) {
    reply.resize(kParamReplyBytes);
    // After the resize only the first 12 bytes are written, so bytes 12 to 19 keep earlier
    // contents, or are zero when the reply has just grown.
    platform::writeEffectParamHeader(reply, {kParamStatusInvalid, 0, 0});
}

}  // namespace capture
