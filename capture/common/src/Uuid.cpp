/*
 * Converts AudioUuid to and from its text form with sscanf and snprintf, and compares two UUIDs
 * field by field; parsing fills the six-byte node only on full success.
 */
#include "capture-common/Uuid.h"

#include <cstdio>

namespace capture {

AudioUuid parseUuid(const char* text) {
    AudioUuid uuid;
    // A null text gives the same default UUID as a failed parse.
    if (text == nullptr) return uuid;
    // Fields are read as unsigned to match %x, then cast into the signed AIDL fields; for example
    // "ffffffff" stores -1 in timeLow.
    unsigned int timeLow = 0, timeMid = 0, timeHi = 0, clockSeq = 0;
    unsigned int node[6] = {};
    const int fields =
        std::sscanf(text, "%08x-%04x-%04x-%04x-%02x%02x%02x%02x%02x%02x", &timeLow, &timeMid,
                    &timeHi, &clockSeq, &node[0], &node[1], &node[2], &node[3], &node[4], &node[5]);
    // A partial match, such as a text cut after the clock sequence giving 4 fields, returns the
    // default UUID with no node bytes.
    if (fields != 10) return uuid;
    uuid.timeLow = static_cast<int32_t>(timeLow);
    uuid.timeMid = static_cast<int32_t>(timeMid);
    uuid.timeHiAndVersion = static_cast<int32_t>(timeHi);
    uuid.clockSeq = static_cast<int32_t>(clockSeq);
    // Each %02x reads at most two hex digits, so every value fits a uint8_t.
    for (unsigned int byte : node) uuid.node.push_back(static_cast<uint8_t>(byte));
    return uuid;
}

std::string uuidToString(const AudioUuid& uuid) {
    char text[64];
    // Masking to 16 bits keeps a negative timeMid, timeHiAndVersion or clockSeq to four hex
    // digits; timeLow needs no mask, since its unsigned form is at most eight digits.
    int length = std::snprintf(text, sizeof(text), "%08x-%04x-%04x-%04x-",
                               static_cast<unsigned int>(uuid.timeLow),
                               static_cast<unsigned int>(uuid.timeMid) & 0xFFFFu,
                               static_cast<unsigned int>(uuid.timeHiAndVersion) & 0xFFFFu,
                               static_cast<unsigned int>(uuid.clockSeq) & 0xFFFFu);
    // The prefix is at most 24 characters, so `length` stays inside the 64-byte buffer.
    std::string result(text, static_cast<size_t>(length));
    for (size_t i = 0; i < 6; ++i) {
        if (i < uuid.node.size()) {
            std::snprintf(text, sizeof(text), "%02x", static_cast<unsigned int>(uuid.node[i]));
            result += text;
        } else {
            result += "--";
        }
    }
    return result;
}

// Nodes compare as vectors, so an empty node differs from any non-empty one.
bool uuidEquals(const AudioUuid& a, const AudioUuid& b) {
    return a.timeLow == b.timeLow && a.timeMid == b.timeMid &&
           a.timeHiAndVersion == b.timeHiAndVersion && a.clockSeq == b.clockSeq && a.node == b.node;
}

}  // namespace capture
