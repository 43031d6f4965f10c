// Byte layouts of the payloads the driver hands to libobtgefar.so. All words little-endian.
//
// Single sub-parameter, send form: {len + 16, 0, module tag, len + 4, sub-id, value}.
// Persisted form:                  {len + 20, 0, module tag, 0, len + 4, sub-id, value}.
// A parameter set is the single form with sub-id 0 whose value is a run of commit records
// {0x100108DB, DSP id, u16 4 * count, u16 0, count int32}, in ascending code order.
// A read is the single form with the DSP id as sub-id and a zeroed value area.
//
// Every builder writes into the caller's buffer of kPayloadBytes and never past it: a payload
// that would not fit is refused (0 bytes) before anything is written. No allocation.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vexal::payload {

constexpr size_t kPayloadBytes = 6448;  // the driver's one payload buffer
constexpr uint32_t kModuleTag = 0x0C000033;
constexpr uint32_t kRecordWord = 0x100108DB;
constexpr uint32_t kEnableSubParam = 0x08001026;
constexpr uint32_t kParamListSubParam = 0;

constexpr size_t kSingleHeaderBytes = 20;
constexpr size_t kPersistedHeaderBytes = 24;
constexpr size_t kRecordHeaderBytes = 12;
// Values of the longest parameter whose record still fits one persisted parameter list.
constexpr size_t kMaxRecordValues =
    (kPayloadBytes - kPersistedHeaderBytes - kRecordHeaderBytes) / sizeof(int32_t);
// Values of the longest parameter that one read payload can carry.
constexpr size_t kMaxReadValues = (kPayloadBytes - kSingleHeaderBytes) / sizeof(int32_t);
static_assert(kMaxRecordValues == 1603 && kMaxReadValues == 1607);
static_assert(kMaxRecordValues * 4 <= UINT16_MAX, "the record's length field is 16 bits");

// Send form of one sub-parameter: the payload size, or 0 when it does not fit.
size_t buildSingle(uint8_t* buffer, uint32_t subId, const void* value, size_t length);
// Persisted form of one sub-parameter: the payload size, or 0 when it does not fit.
size_t buildSinglePersisted(uint8_t* buffer, uint32_t subId, const void* value, size_t length);
// Read payload for count values of DSP id: the payload size, or 0 when it does not fit.
size_t buildRead(uint8_t* buffer, uint32_t id, size_t count);
// Where a read payload's values start.
constexpr size_t kReadValueOffset = kSingleHeaderBytes;

// Builds one parameter list in place: records are appended after the send header, finish()
// writes the header, and persist() turns the send form into the persisted form in the same
// buffer (the records move four bytes on). Room is kept for the persisted form throughout.
class ParamListWriter {
  public:
    explicit ParamListWriter(uint8_t* buffer) : mBuffer(buffer) {}

    // Clears the list (not the buffer).
    void restart() {
        mRecordBytes = 0;
        mRecordCount = 0;
    }
    // Whether a record of count values still fits beside those written.
    bool fits(size_t count) const {
        return count <= kMaxRecordValues &&
               kPersistedHeaderBytes + mRecordBytes + kRecordHeaderBytes + 4 * count <=
                   kPayloadBytes;
    }
    // Appends one record; the caller has checked fits(count).
    void add(uint32_t id, const int32_t* values, size_t count);
    size_t recordCount() const { return mRecordCount; }
    // Writes the send header; returns the send payload size.
    size_t finish();
    // Rewrites the finished send form as the persisted form; returns its size.
    size_t persist();

  private:
    uint8_t* const mBuffer;
    size_t mRecordBytes = 0;
    size_t mRecordCount = 0;
};

}  // namespace vexal::payload
