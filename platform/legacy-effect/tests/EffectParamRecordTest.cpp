/*
 * Tests the effect parameter record helpers against hand-built byte records. parseEffectParam
 * trusts the record's psize, parseEffectParamById takes the parameter as the 4-byte id, and the
 * read and write helpers handle the header or id alone. Each table row runs through both parsers.
 * Records are copied into exact-size vectors so a sanitizer reports any read past the end.
 * Refusals are checked to leave outputs and destination bytes unchanged.
 */
#include <gtest/gtest.h>
#include <legacy-effect/EffectParamRecord.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

using platform::EffectParamError;
using platform::EffectParamView;

// A record with every field as given, whatever the sizes claim.
std::vector<uint8_t> record(int32_t status, uint32_t psize, uint32_t vsize,
                            std::vector<uint8_t> tail) {
    // The header layout is status at offset 0, psize at 4 and vsize at 8, copied in host byte
    // order.
    std::vector<uint8_t> bytes(12);
    std::memcpy(bytes.data(), &status, 4);
    std::memcpy(bytes.data() + 4, &psize, 4);
    std::memcpy(bytes.data() + 8, &vsize, 4);
    // The tail is appended whatever psize and vsize say, so malformed records can be built on
    // purpose.
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    return bytes;
}

// Id 0x01020304 then `rest`.
std::vector<uint8_t> idThen(std::vector<uint8_t> rest) {
    // The bytes 4, 3, 2, 1 read back as kId only on a little-endian host, because record() writes
    // integers in host order as well.
    std::vector<uint8_t> bytes = {4, 3, 2, 1};
    bytes.insert(bytes.end(), rest.begin(), rest.end());
    return bytes;
}

constexpr int32_t kId = 0x01020304;

// Each row gives the error both parsers must return for the same bytes.
TEST(EffectParamRecordTest, MalformedRecordsAreRefusedWithoutReadingPastThem) {
    struct Row {
        const char* name;
        std::vector<uint8_t> bytes;
        EffectParamError declared;  // parseEffectParam: psize from the record
        EffectParamError byId;      // parseEffectParamById: psize taken as 4
    };
    // Worked sizes for the rows. "psize 3" fails the declared parser because a parameter under 4
    // bytes cannot hold an id, yet the id parser only needs bytes 12–15. "vsize one past" needs 12
    // + 4 + 3 = 19 of 18 bytes. In "wrap 32 bits", 4 + 0xFFFFFFFC is 0 in 32-bit arithmetic, yet
    // it must still be refused. In "psize 8 leaves no room", the value would end at 22 of 21
    // bytes, but reading it from offset 16 ends at 18.
    const std::vector<Row> rows = {
        {"empty", {}, EffectParamError::kNoHeader, EffectParamError::kNoHeader},
        {"11 bytes", std::vector<uint8_t>(11), EffectParamError::kNoHeader,
         EffectParamError::kNoHeader},
        {"header, no id", record(0, 4, 0, {}), EffectParamError::kParamPastRecord,
         EffectParamError::kParamPastRecord},
        {"three id bytes", record(0, 4, 0, {4, 3, 2}), EffectParamError::kParamPastRecord,
         EffectParamError::kParamPastRecord},
        {"psize 0", record(0, 0, 0, idThen({})), EffectParamError::kNoParamId,
         EffectParamError::kNone},
        {"psize 3", record(0, 3, 0, idThen({})), EffectParamError::kNoParamId,
         EffectParamError::kNone},
        {"psize past the record", record(0, 8, 0, idThen({9})), EffectParamError::kParamPastRecord,
         EffectParamError::kNone},
        {"psize near 2^32", record(0, 0xFFFFFFFCu, 0, idThen({})),
         EffectParamError::kParamPastRecord, EffectParamError::kNone},
        {"vsize one past", record(0, 4, 3, idThen({1, 2})), EffectParamError::kValuePastRecord,
         EffectParamError::kValuePastRecord},
        {"psize + vsize wrap 32 bits", record(0, 4, 0xFFFFFFFCu, idThen({1, 2, 3, 4})),
         EffectParamError::kValuePastRecord, EffectParamError::kValuePastRecord},
        {"vsize 2^32 - 1", record(0, 4, 0xFFFFFFFFu, idThen({1})),
         EffectParamError::kValuePastRecord, EffectParamError::kValuePastRecord},
        {"psize 8 leaves no room for vsize", record(0, 8, 2, idThen({5, 6, 7, 8, 1})),
         EffectParamError::kValuePastRecord, EffectParamError::kNone},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A copy of exactly the record's size, so ASan sees any read past it.
        const std::vector<uint8_t> bytes(row.bytes);
        EffectParamView<const uint8_t> view;
        // -7 is a sentinel that shows whether a refused parse wrote to the view.
        view.id = -7;
        EXPECT_EQ(platform::parseEffectParam(bytes, &view), row.declared);
        // Only the declared parser's refusals are checked for writes. The by-id call below reuses
        // the same view.
        if (row.declared != EffectParamError::kNone) {
            EXPECT_EQ(view.id, -7);  // nothing written on a refusal
        }
        EXPECT_EQ(platform::parseEffectParamById(bytes, &view), row.byId);
    }

    // A well-formed record with nowhere to put the result is refused as such.
    const std::vector<uint8_t> wellFormed = record(0, 4, 0, idThen({}));
    // A typed null fixes the view type, which a bare nullptr would not carry.
    EffectParamView<const uint8_t>* const noView = nullptr;
    // The record is well formed here, so kNoOutput cannot be confused with a format error.
    EXPECT_EQ(platform::parseEffectParam(wellFormed, noView), EffectParamError::kNoOutput);
    EXPECT_EQ(platform::parseEffectParamById(wellFormed, noView), EffectParamError::kNoOutput);
}

// The pointer comparisons show that the parsed parts point into the caller's bytes rather than
// into copies.
TEST(EffectParamRecordTest, WellFormedRecordsGiveTheirPartsInsideTheBytes) {
    struct Row {
        const char* name;
        std::vector<uint8_t> bytes;
        bool declared;  // which parser
        size_t paramSize;
        size_t valueOffset;
        size_t valueSize;
    };
    // valueOffset is 12 + paramSize. In "by position", psize 99 is ignored and the value starts at
    // 16. In "trailing bytes", only the first of the three bytes after the id belongs to the
    // value.
    const std::vector<Row> rows = {
        {"no value", record(-3, 4, 0, idThen({})), true, 4, 16, 0},
        {"value", record(-3, 4, 2, idThen({7, 8})), true, 4, 16, 2},
        {"trailing bytes", record(-3, 4, 1, idThen({7, 8, 9})), true, 4, 16, 1},
        {"psize 8", record(-3, 8, 1, idThen({5, 6, 7, 8, 9})), true, 8, 20, 1},
        {"by position, psize ignored", record(-3, 99, 1, idThen({7})), false, 4, 16, 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // These are mutable bytes and a mutable view, so the non-const element type is exercised
        // too.
        std::vector<uint8_t> bytes(row.bytes);
        EffectParamView<uint8_t> view;
        ASSERT_EQ(row.declared ? platform::parseEffectParam(bytes, &view)
                               : platform::parseEffectParamById(bytes, &view),
                  EffectParamError::kNone);
        EXPECT_EQ(view.header.status, -3);
        EXPECT_EQ(view.id, kId);
        EXPECT_EQ(view.param.data(), bytes.data() + 12);
        EXPECT_EQ(view.param.size(), row.paramSize);
        EXPECT_EQ(view.value.data(), bytes.data() + row.valueOffset);
        EXPECT_EQ(view.value.size(), row.valueSize);
        // In every row the header's vsize equals the value span's size.
        EXPECT_EQ(view.header.vsize, row.valueSize);
    }
}

TEST(EffectParamRecordTest, HeaderAndIdReadsNeedOnlyTheirOwnBytes) {
    // Eleven bytes are one short of the 12-byte header.
    EXPECT_FALSE(platform::readEffectParamHeader(std::vector<uint8_t>(11)));
    // Only the 12 header bytes are needed, so a vsize that no body could hold is still read back.
    const auto header = platform::readEffectParamHeader(record(-22, 8, 0xFFFFFFFFu, {}));
    ASSERT_TRUE(header);
    EXPECT_EQ(header->status, -22);
    EXPECT_EQ(header->psize, 8u);
    EXPECT_EQ(header->vsize, 0xFFFFFFFFu);

    // The id needs bytes 12–15, and three bytes are not enough.
    EXPECT_FALSE(platform::readEffectParamId(record(0, 4, 0, {4, 3, 2})));
    // By position: a psize or vsize the bytes cannot hold does not stop the id being read.
    EXPECT_EQ(platform::readEffectParamId(record(0, 0, 0xFFFFFFFFu, idThen({}))), kId);
}

TEST(EffectParamRecordTest, WrittenRecordsParseBackAndStayInsideTheirRoom) {
    const std::vector<uint8_t> value = {0xAA, 0xBB, 0xCC};
    // makeEffectParam always writes psize 4, followed by the value.
    const std::vector<uint8_t> made = platform::makeEffectParam(-5, kId, value);
    EXPECT_EQ(made, record(-5, 4, 3, idThen({0xAA, 0xBB, 0xCC})));
    EffectParamView<const uint8_t> view;
    ASSERT_EQ(platform::parseEffectParam(made, &view), EffectParamError::kNone);
    EXPECT_EQ(std::vector<uint8_t>(view.value.begin(), view.value.end()), value);
    // An empty value makes a 16-byte record: header plus id.
    EXPECT_EQ(platform::makeEffectParam(0, kId, {}), record(0, 4, 0, idThen({})));

    // Into existing bytes: what lies past the record is kept; too little room writes nothing.
    std::vector<uint8_t> room(20, 0x55);
    // The record takes 18 of the 20 bytes, so the last two keep their 0x55.
    ASSERT_TRUE(platform::writeEffectParam(room, 0, kId, std::vector<uint8_t>{1, 2}));
    EXPECT_EQ(room, record(0, 4, 2, idThen({1, 2, 0x55, 0x55})));
    const std::vector<uint8_t> before = room;
    // A 5-byte value needs 21 bytes; the second write gets 15 bytes where at least 16 are needed.
    EXPECT_FALSE(platform::writeEffectParam(room, 0, kId, std::vector<uint8_t>(5)));
    EXPECT_FALSE(platform::writeEffectParam(std::span<uint8_t>(room).first(15), 0, kId, {}));
    // Both refused writes left every byte as it was.
    EXPECT_EQ(room, before);

    // Only the first 12 bytes change; the id and value bytes after them stay.
    EXPECT_TRUE(platform::writeEffectParamHeader(room, {-22, 0, 0}));
    EXPECT_EQ(room, record(-22, 0, 0, idThen({1, 2, 0x55, 0x55})));
    // Eleven bytes cannot hold a header, so nothing is written.
    EXPECT_FALSE(platform::writeEffectParamHeader(std::span<uint8_t>(room).first(11), {1, 1, 1}));
    EXPECT_EQ(room, record(-22, 0, 0, idThen({1, 2, 0x55, 0x55})));
}

}  // namespace
