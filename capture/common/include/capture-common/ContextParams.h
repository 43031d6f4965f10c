// The vendor parameter's checks that both capture contexts make alike, logged under the calling
// context's tag: the framing of a set record and its id, and the reply to a get request.
#pragma once

#include <android-base/logging.h>
#include <capture-common/ParamRecord.h>

#include <cstdint>
#include <vector>

namespace capture {

#pragma push_macro("LOG_TAG")
#undef LOG_TAG
#define LOG_TAG tag

// Reads a set record of parameter `paramId` whose value holds at most `maxValueBytes`; each byte
// is logged at debug. False (logged) for bad framing or another parameter id.
inline bool readParamRecord(const char* tag, const std::vector<uint8_t>& record,
                            size_t maxValueBytes, int32_t paramId, SetRecord* out) {
    if (::android::base::ShouldLog(::android::base::DEBUG, tag)) {
        for (size_t i = 0; i < record.size(); ++i) {
            LOG(DEBUG) << "Vendor parameter index: " << i
                       << ", value: " << static_cast<char>(record[i]);
        }
    }
    const RecordError error = readSetRecord(record, maxValueBytes, out);
    if (error != RecordError::kNone) {
        LOG(ERROR) << "parseEffectParameter"
                   << "(): " << toString(error) << ", " << record.size() << " bytes";
        return false;
    }
    LOG(DEBUG) << " Parameter: " << out->id
               << " Value: " << (out->valueSize > 0 ? static_cast<char>(out->value[0]) : ' ');
    if (out->id != paramId) {
        LOG(ERROR) << "parseEffectParameter"
                   << "(): unknown parameter: " << out->id;
        return false;
    }
    return true;
}

// Answers a get request into the 20-byte `reply`: `value()` for parameter `paramId`, the refusal
// header for a short request or another id.
template <typename ValueFn>
void answerParamRequest(const char* tag, const std::vector<uint8_t>& request, int32_t paramId,
                        ValueFn&& value, std::vector<uint8_t>& reply) {
    int32_t id = 0;
    if (readRequestId(request, &id) != RecordError::kNone) {
        LOG(ERROR) << "getEffectParameter"
                   << "(): request of " << request.size() << " bytes too short";
        writeRefusalHeader(reply);
        return;
    }
    if (id == paramId) {
        writeValueReply(reply, id, value());
    } else {
        writeRefusalHeader(reply);
        LOG(ERROR) << "getEffectParameter"
                   << "(): unknown parameter: " << id;
    }
}

#pragma pop_macro("LOG_TAG")

}  // namespace capture
