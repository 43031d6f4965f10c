#include "capture-common/ParamRecord.h"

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

void putInt32(std::vector<uint8_t>& bytes, size_t offset, int32_t value) {
    std::memcpy(bytes.data() + offset, &value, sizeof(value));
}

int32_t getInt32(const std::vector<uint8_t>& bytes, size_t offset) {
    int32_t value;
    std::memcpy(&value, bytes.data() + offset, sizeof(value));
    return value;
}

RecordError readSetRecord(const std::vector<uint8_t>& record, size_t maxValueBytes,
                          SetRecord* out) {
    if (record.size() < kParamValueOffset) return RecordError::kTooShort;
    const auto valueSize = static_cast<uint32_t>(getInt32(record, kParamVsizeOffset));
    // Compared against the room behind the id, so no sum can wrap.
    if (valueSize > record.size() - kParamValueOffset) return RecordError::kValuePastRecord;
    if (valueSize > maxValueBytes) return RecordError::kValueTooLarge;
    out->id = getInt32(record, kParamIdOffset);
    out->valueSize = valueSize;
    out->value = record.data() + kParamValueOffset;
    return RecordError::kNone;
}

RecordError readRequestId(const std::vector<uint8_t>& request, int32_t* id) {
    if (request.size() < kParamValueOffset) return RecordError::kTooShort;
    *id = getInt32(request, kParamIdOffset);
    return RecordError::kNone;
}

void writeValueReply(std::vector<uint8_t>& reply, int32_t id, int32_t value) {
    reply.resize(kParamReplyBytes);
    putInt32(reply, 0, 0);
    putInt32(reply, 4, 4);
    putInt32(reply, kParamVsizeOffset, 4);
    putInt32(reply, kParamIdOffset, id);
    putInt32(reply, kParamValueOffset, value);
}

void writeRefusalHeader(std::vector<uint8_t>& reply) {
    reply.resize(kParamReplyBytes);
    putInt32(reply, 0, kParamStatusInvalid);
    putInt32(reply, 4, 0);
    putInt32(reply, kParamVsizeOffset, 0);
}

}  // namespace capture
