// Vendor parameter records of the capture effects: the legacy effect_param_t layout, read by
// position (int32 status, uint32 psize, uint32 vsize, int32 parameter id, then the value), and
// the fixed 20-byte reply of a parameter read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace capture {

constexpr size_t kParamReplyBytes = 20;       // header, id, one int32 value
constexpr int32_t kParamStatusInvalid = -22;  // EINVAL in the reply's status field

enum class RecordError {
    kNone,
    kTooShort,         // fewer than 16 bytes
    kValuePastRecord,  // vsize larger than the bytes behind the id
    kValueTooLarge,    // vsize larger than the caller's limit
};

const char* toString(RecordError error);

// A set record, checked: `value` points at `valueSize` bytes inside the record.
struct SetRecord {
    int32_t id = 0;
    uint32_t valueSize = 0;
    const uint8_t* value = nullptr;
};

// Checks the framing of a set record and reads it; `maxValueBytes` bounds vsize. The psize field
// is not examined (the parameter is always one int32).
RecordError readSetRecord(const std::vector<uint8_t>& record, size_t maxValueBytes, SetRecord* out);

// Reads the parameter id of a get request; kTooShort when the request holds fewer than 16 bytes.
RecordError readRequestId(const std::vector<uint8_t>& request, int32_t* id);

// Fills a 20-byte reply with status 0, psize 4, vsize 4, the id and the value.
void writeValueReply(std::vector<uint8_t>& reply, int32_t id, int32_t value);
// Refusal: status -22, psize 0, vsize 0 into the first 12 bytes; bytes 12 to 19 are left as they
// are.
void writeRefusalHeader(std::vector<uint8_t>& reply);

}  // namespace capture
