// Bounded reader and writer of the effect_param_t record that vendor parameters travel in:
// int32 status, uint32 psize, uint32 vsize, then psize parameter bytes (the first int32 is the
// parameter id), then vsize value bytes. Fields are in the host's byte order (little-endian on
// every device these plug-ins run on).
//
// Every size in a record comes from a client, so nothing here reads or writes a byte before
// checking it lies inside the span it was given, and sizes are compared against the room left
// rather than summed, so no 32-bit sum can wrap. The effects differ in what they demand of a
// record (one insists on psize 4, another never looks at it, a third reads the id only); each
// keeps its own rules and builds them from these pieces.
#pragma once

#include <system/audio_effect.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <vector>

namespace platform {

inline constexpr size_t kEffectParamStatusOffset = offsetof(effect_param_t, status);
inline constexpr size_t kEffectParamPsizeOffset = offsetof(effect_param_t, psize);
inline constexpr size_t kEffectParamVsizeOffset = offsetof(effect_param_t, vsize);
inline constexpr size_t kEffectParamHeaderBytes = sizeof(effect_param_t);
inline constexpr size_t kEffectParamIdOffset = offsetof(effect_param_t, data);
inline constexpr size_t kEffectParamIdBytes = sizeof(int32_t);
// Where the value starts when the parameter is the id alone (psize 4), as in every vendor record.
inline constexpr size_t kEffectParamValueOffset = kEffectParamIdOffset + kEffectParamIdBytes;

static_assert(kEffectParamStatusOffset == 0 && kEffectParamPsizeOffset == 4 &&
                  kEffectParamVsizeOffset == 8 && kEffectParamIdOffset == 12 &&
                  kEffectParamValueOffset == 16,
              "offsets the clients of every effect rely on");

struct EffectParamHeader {
    int32_t status = 0;
    uint32_t psize = 0;
    uint32_t vsize = 0;
};

// A checked record: `param` and `value` lie inside the parsed bytes; `id` is the first int32 of
// `param`. Byte is uint8_t for a record the caller may write to, const uint8_t otherwise.
template <typename Byte>
struct EffectParamView {
    EffectParamHeader header;
    int32_t id = 0;
    std::span<Byte> param;
    std::span<Byte> value;
};

enum class EffectParamError {
    kNone,
    kNoOutput,         // no view to fill (a null `out`)
    kNoHeader,         // fewer than the 12 header bytes
    kNoParamId,        // the parameter is shorter than the int32 id (psize < 4)
    kParamPastRecord,  // psize larger than the bytes behind the header
    kValuePastRecord,  // vsize larger than the bytes behind the parameter
};

namespace detail {

inline uint32_t loadU32(const uint8_t* at) {
    uint32_t value;
    std::memcpy(&value, at, sizeof(value));
    return value;
}

inline void storeU32(uint8_t* at, uint32_t value) {
    std::memcpy(at, &value, sizeof(value));
}

inline EffectParamHeader loadHeader(const uint8_t* record) {
    return {static_cast<int32_t>(loadU32(record + kEffectParamStatusOffset)),
            loadU32(record + kEffectParamPsizeOffset), loadU32(record + kEffectParamVsizeOffset)};
}

// `paramBytes` is the parameter's length as the caller reads the layout: the psize field, or 4
// for a record read by position.
template <typename Byte>
EffectParamError parse(std::span<Byte> bytes, bool psizeFromField, EffectParamView<Byte>* out) {
    if (out == nullptr) return EffectParamError::kNoOutput;
    if (bytes.size() < kEffectParamHeaderBytes) return EffectParamError::kNoHeader;
    const EffectParamHeader header = loadHeader(bytes.data());
    const size_t paramBytes = psizeFromField ? size_t{header.psize} : kEffectParamIdBytes;
    if (paramBytes < kEffectParamIdBytes) return EffectParamError::kNoParamId;
    const size_t behindHeader = bytes.size() - kEffectParamHeaderBytes;
    if (paramBytes > behindHeader) return EffectParamError::kParamPastRecord;
    if (header.vsize > behindHeader - paramBytes) return EffectParamError::kValuePastRecord;
    out->header = header;
    out->id = static_cast<int32_t>(loadU32(bytes.data() + kEffectParamIdOffset));
    out->param = bytes.subspan(kEffectParamIdOffset, paramBytes);
    out->value = bytes.subspan(kEffectParamIdOffset + paramBytes, header.vsize);
    return EffectParamError::kNone;
}

}  // namespace detail

// The three header fields; nullopt when fewer than 12 bytes are present. Nothing else is checked.
inline std::optional<EffectParamHeader> readEffectParamHeader(std::span<const uint8_t> bytes) {
    if (bytes.size() < kEffectParamHeaderBytes) return std::nullopt;
    return detail::loadHeader(bytes.data());
}

// The parameter id at byte 12, read by position (psize and vsize not examined); nullopt when
// fewer than 16 bytes are present.
inline std::optional<int32_t> readEffectParamId(std::span<const uint8_t> bytes) {
    if (bytes.size() < kEffectParamValueOffset) return std::nullopt;
    return static_cast<int32_t>(detail::loadU32(bytes.data() + kEffectParamIdOffset));
}

// Parses a record as its psize field lays it out; `out` is written only on kNone. Bytes past the
// value are allowed and ignored.
inline EffectParamError parseEffectParam(std::span<const uint8_t> bytes,
                                         EffectParamView<const uint8_t>* out) {
    return detail::parse(bytes, true, out);
}
inline EffectParamError parseEffectParam(std::span<uint8_t> bytes, EffectParamView<uint8_t>* out) {
    return detail::parse(bytes, true, out);
}

// Parses a record read by position: the parameter is the int32 id whatever psize says, the value
// starts at byte 16 and must hold vsize bytes. `out` is written only on kNone.
inline EffectParamError parseEffectParamById(std::span<const uint8_t> bytes,
                                             EffectParamView<const uint8_t>* out) {
    return detail::parse(bytes, false, out);
}
inline EffectParamError parseEffectParamById(std::span<uint8_t> bytes,
                                             EffectParamView<uint8_t>* out) {
    return detail::parse(bytes, false, out);
}

// Overwrites the 12 header bytes of `record`; false (nothing written) when it is shorter.
inline bool writeEffectParamHeader(std::span<uint8_t> record, const EffectParamHeader& header) {
    if (record.size() < kEffectParamHeaderBytes) return false;
    detail::storeU32(record.data() + kEffectParamStatusOffset,
                     static_cast<uint32_t>(header.status));
    detail::storeU32(record.data() + kEffectParamPsizeOffset, header.psize);
    detail::storeU32(record.data() + kEffectParamVsizeOffset, header.vsize);
    return true;
}

// Writes a whole record with a 4-byte parameter (the id) into the first 16 + value.size() bytes
// of `record`; bytes past it are left as they are. False (nothing written) when it does not fit
// or the value's size does not fit vsize.
inline bool writeEffectParam(std::span<uint8_t> record, int32_t status, int32_t id,
                             std::span<const uint8_t> value) {
    if (record.size() < kEffectParamValueOffset ||
        value.size() > record.size() - kEffectParamValueOffset || value.size() > UINT32_MAX) {
        return false;
    }
    writeEffectParamHeader(record, {status, static_cast<uint32_t>(kEffectParamIdBytes),
                                    static_cast<uint32_t>(value.size())});
    detail::storeU32(record.data() + kEffectParamIdOffset, static_cast<uint32_t>(id));
    if (!value.empty()) {
        std::memcpy(record.data() + kEffectParamValueOffset, value.data(), value.size());
    }
    return true;
}

// A new record of exactly 16 + value.size() bytes; empty when that length would not fit 32 bits.
inline std::vector<uint8_t> makeEffectParam(int32_t status, int32_t id,
                                            std::span<const uint8_t> value) {
    if (value.size() > UINT32_MAX - kEffectParamValueOffset) return {};
    std::vector<uint8_t> record(kEffectParamValueOffset + value.size(), 0);
    writeEffectParam(record, status, id, value);
    return record;
}

}  // namespace platform
