/*
 * Lays out DSP parameter payloads in a caller's buffer as 32-bit words in host byte order. The
 * header holds the total size, 0, kModuleTag, the value length plus 4 and a sub-id, followed by
 * the values. The persisted form puts an extra 0 word before the length word. The single and read
 * builders return 0 when the data won't fit. ParamListWriter appends records after the header, and
 * finish must run before persist, which moves the sub-id finish wrote.
 */
#include "OdspPayload.h"

#include <cstring>
#include <initializer_list>

namespace vexal::payload {
namespace {

// N is taken from the braced list, so exactly N words are written.
template <size_t N>
void putWords(uint8_t* at, const uint32_t (&words)[N]) {
    std::memcpy(at, words, sizeof(words));
}

}  // namespace

size_t buildSingle(uint8_t* buffer, uint32_t subId, const void* value, size_t length) {
    if (length > kPayloadBytes - kSingleHeaderBytes) return 0;
    const auto len = static_cast<uint32_t>(length);
    // For example, a 4-byte value gives the words {20, 0, tag, 8, subId}.
    putWords(buffer, {len + 16, 0, kModuleTag, len + 4, subId});
    if (length > 0) std::memcpy(buffer + kSingleHeaderBytes, value, length);
    return kSingleHeaderBytes + length;
}

size_t buildSinglePersisted(uint8_t* buffer, uint32_t subId, const void* value, size_t length) {
    if (length > kPayloadBytes - kPersistedHeaderBytes) return 0;
    const auto len = static_cast<uint32_t>(length);
    // The zero fourth word pushes the length and sub-id one slot later, and the total rises by 4.
    putWords(buffer, {len + 20, 0, kModuleTag, 0, len + 4, subId});
    if (length > 0) std::memcpy(buffer + kPersistedHeaderBytes, value, length);
    return kPersistedHeaderBytes + length;
}

size_t buildRead(uint8_t* buffer, uint32_t id, size_t count) {
    // Each value takes 4 bytes and its area is zeroed. For example, count 3 gives {28, 0, tag, 16,
    // id} followed by 12 zero bytes.
    if (count > kMaxReadValues) return 0;
    const auto len = static_cast<uint32_t>(4 * count);
    putWords(buffer, {len + 16, 0, kModuleTag, len + 4, id});
    std::memset(buffer + kSingleHeaderBytes, 0, len);
    return kSingleHeaderBytes + len;
}

void ParamListWriter::add(uint32_t id, const int32_t* values, size_t count) {
    // Records are packed one after another, starting right after the five header words.
    uint8_t* at = mBuffer + kSingleHeaderBytes + mRecordBytes;
    const auto bytes = static_cast<uint32_t>(4 * count);
    putWords(at, {kRecordWord, id, bytes});  // the u16 pair {4 * count, 0} as one word
    if (count > 0) std::memcpy(at + kRecordHeaderBytes, values, bytes);
    mRecordBytes += kRecordHeaderBytes + bytes;
    ++mRecordCount;
}

size_t ParamListWriter::finish() {
    const auto sum = static_cast<uint32_t>(mRecordBytes);
    // Written last because the total is known only after every record.
    putWords(mBuffer, {sum + 16, 0, kModuleTag, sum + 4, kParamListSubParam});
    return kSingleHeaderBytes + mRecordBytes;
}

// This relies on finish having put the sub-id at offset 16.
size_t ParamListWriter::persist() {
    const auto sum = static_cast<uint32_t>(mRecordBytes);
    // The sub-id and records (sum + 4 bytes from offset 16) move to offset 20.
    std::memmove(mBuffer + 20, mBuffer + 16, mRecordBytes + 4);
    putWords(mBuffer, {sum + 20, 0, kModuleTag, 0, sum + 4});
    return kPersistedHeaderBytes + mRecordBytes;
}

}  // namespace vexal::payload
