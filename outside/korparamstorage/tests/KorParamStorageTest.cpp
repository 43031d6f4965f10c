/*
 * Unit tests for the parameter-storage pieces: the packing of text parameter codes, the
 * bounds-checked ParserBuffer, the sorted KorParamCache with its modified marks and error codes,
 * EffectParamParser over lists built with KorParamListBuilder, and the replaceable
 * content-processing code set of KorParamStore. The parser tests build well-formed lists and then
 * cut or overwrite individual words to check that every malformed list is refused as a whole. A
 * small walk helper turns a parser into a vector of entries so results can be compared directly.
 */
#include <gtest/gtest.h>
#include <korparamstorage/EffectParamParser.h>
#include <korparamstorage/KorParamCache.h>
#include <korparamstorage/KorParamStorageControl.h>
#include <korparamstorage/KorParamStore.h>
#include <korparamstorage/ParserBuffer.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace {

using vexal::EffectParamParser;
using vexal::KorParamCache;
using vexal::korParamCode;
using vexal::KorParamListBuilder;
using vexal::KorParamStore;
using vexal::ParserBuffer;

// A parameter code packs its text with the first character in the lowest byte.
static_assert(korParamCode("preg") == 0x67657270);
// A three-character code leaves the highest byte zero, since only three text bytes are packed.
static_assert(korParamCode("dom") == 0x006D6F64);
static_assert(korParamCode("ver") == 0x00726576);

// skip(n) moves only when n bytes remain; a refused skip leaves the position where it was.
TEST(ParserBufferTest, SkipMovesOnlyWhenEnoughBytesRemain) {
    uint8_t bytes[16] = {};
    ParserBuffer buffer(bytes, sizeof(bytes));
    EXPECT_EQ(buffer.data(), bytes);
    EXPECT_EQ(buffer.size(), 16);
    EXPECT_TRUE(buffer.skip(12));
    EXPECT_EQ(buffer.position(), 12);
    // After skipping 12 of 16 bytes only 4 remain, so a skip of 5 is refused.
    EXPECT_FALSE(buffer.skip(5));
    EXPECT_EQ(buffer.position(), 12);
    EXPECT_FALSE(buffer.skip(-4));
    EXPECT_EQ(buffer.position(), 12);
    EXPECT_TRUE(buffer.skip(0));
    EXPECT_TRUE(buffer.skip(4));
    EXPECT_EQ(buffer.position(), 16);
    // The position is now 16 of 16, so even one more byte is refused while skip(0) above still
    // succeeds.
    EXPECT_FALSE(buffer.skip(1));
    EXPECT_EQ(buffer.remaining(), 0);
}

TEST(ParserBufferTest, BadBuffersAreEmptyAndReadsStayInside) {
    uint8_t bytes[6] = {1, 0, 0, 0, 2, 0};
    // Both a null pointer with size 16 and a real block with size -1 are built as size 0; skip(0)
    // still succeeds on them because 0 never exceeds what remains.
    for (ParserBuffer buffer : {ParserBuffer(nullptr, 16), ParserBuffer(bytes, -1)}) {
        EXPECT_EQ(buffer.size(), 0);
        EXPECT_FALSE(buffer.skip(1));
        EXPECT_TRUE(buffer.skip(0));
    }
    ParserBuffer buffer(bytes, sizeof(bytes));
    int32_t word = 0;
    // The first four bytes 1, 0, 0, 0 give the word 1 and move the position to 4.
    ASSERT_TRUE(buffer.readInt32(&word));
    EXPECT_EQ(word, 1);
    EXPECT_FALSE(buffer.readInt32(&word));  // two bytes left
    EXPECT_EQ(buffer.position(), 4);
    // Two bytes remain, but a null destination with a positive count is refused and the position
    // stays at bytes + 4.
    EXPECT_FALSE(buffer.read(nullptr, 2));
    EXPECT_EQ(buffer.current(), bytes + 4);
}

TEST(KorParamCacheTest, EntriesInAscendingCodeOrderWithModifiedMarks) {
    KorParamCache cache;
    const int one[] = {1};
    const int three[] = {7, 8, 9};
    // The codes go in out of order; the checks below show the cache keeps them sorted by code
    // value.
    for (const char* code : {"xvle", "dom", "preg", "beon"}) {
        ASSERT_EQ(cache.set(korParamCode(code), one, 1), 0) << code;
    }
    ASSERT_EQ(cache.size(), 4u);
    for (size_t i = 1; i < cache.size(); ++i) {
        EXPECT_LT(cache.entryAt(i - 1).code, cache.entryAt(i).code) << i;
    }
    // Every fresh set counts as modified, so all four are marked.
    EXPECT_EQ(cache.modifiedCount(), 4u);
    // Iterating the cache hands out mutable entries, which lets the test clear every mark.
    for (auto& entry : cache) entry.modified = false;

    // A new value for a known code replaces it in place and marks it again.
    ASSERT_EQ(cache.set(korParamCode("preg"), three, 3), 0);
    EXPECT_EQ(cache.size(), 4u);
    EXPECT_EQ(cache.modifiedCount(), 1u);
    const KorParamCache::Entry* preg = cache.get(korParamCode("preg"));
    ASSERT_NE(preg, nullptr);
    EXPECT_TRUE(preg->modified);
    EXPECT_EQ(preg->values, (std::vector<int32_t>{7, 8, 9}));
    // A code that was never set gives a null entry instead of an error.
    EXPECT_EQ(cache.get(korParamCode("vol")), nullptr);
}

// Null values, zero or negative counts and more than kMaxValues values all return -EINVAL and
// leave the cache empty; exactly kMaxValues is the largest accepted count.
TEST(KorParamCacheTest, SetRefusesBadArgumentsWithoutChange) {
    KorParamCache cache;
    std::vector<int> tooMany(KorParamCache::kMaxValues + 1, 0);
    const int one[] = {1};
    EXPECT_EQ(cache.set(1, nullptr, 1), -EINVAL);
    EXPECT_EQ(cache.set(1, one, 0), -EINVAL);
    EXPECT_EQ(cache.set(1, one, -1), -EINVAL);
    EXPECT_EQ(cache.set(1, tooMany.data(), static_cast<int>(tooMany.size())), -EINVAL);
    EXPECT_TRUE(cache.isEmpty());
    EXPECT_EQ(cache.set(1, tooMany.data(), KorParamCache::kMaxValues), 0);
}

// get(code, values, count): count is the room on entry and the number copied on return.
TEST(KorParamCacheTest, GetCopiesAtMostTheRoom) {
    KorParamCache cache;
    const int values[] = {10, 20, 30};
    ASSERT_EQ(cache.set(5, values, 3), 0);
    struct Row {
        int room;
        int result;
        int copied;
    };
    // Each row gives the room, the expected return and the number copied; with 3 stored values,
    // room 2 still returns 0 and copies only 10 and 20, so a short room is not an error.
    for (const Row& row : {Row{4, 0, 3}, Row{3, 0, 3}, Row{2, 0, 2}, Row{0, 0, 0}}) {
        int out[4] = {-1, -1, -1, -1};
        int count = row.room;
        EXPECT_EQ(cache.get(5, out, &count), row.result) << row.room;
        EXPECT_EQ(count, row.copied) << row.room;
        // Slots past the copied count must keep their -1 filler, which shows nothing is written
        // beyond the count.
        for (int i = 0; i < 4; ++i) EXPECT_EQ(out[i], i < row.copied ? values[i] : -1) << i;
    }
    int out[3] = {};
    int count = 3;
    // An unknown code returns -ENOENT and also sets count to 0.
    EXPECT_EQ(cache.get(6, out, &count), -ENOENT);
    EXPECT_EQ(count, 0);
    count = -1;
    // A negative room, a null count pointer or a null destination with positive room all return
    // -EINVAL.
    EXPECT_EQ(cache.get(5, out, &count), -EINVAL);
    EXPECT_EQ(cache.get(5, out, nullptr), -EINVAL);
    count = 3;
    EXPECT_EQ(cache.get(5, nullptr, &count), -EINVAL);
}

// A snapshot of one walked entry; the values are copied out so they stay valid after the parser
// moves on.
struct Entry {
    audio_devices_t device;
    int code;
    std::vector<int> values;
};

// begin() rewinds to the first entry and next() advances until it returns false; each step's
// values span values() to values() + count().
std::vector<Entry> walk(EffectParamParser& parser) {
    std::vector<Entry> out;
    parser.begin();
    while (parser.next()) {
        out.push_back({parser.device(), parser.code(),
                       std::vector<int>(parser.values(), parser.values() + parser.count())});
    }
    return out;
}

TEST(EffectParamParserTest, GoodListYieldsEveryEntryAndTheCommitDevice) {
    auto bytes = KorParamListBuilder()
                     .commitDevice(0x40000000)
                     .add(0x2, korParamCode("deon"), {1})
                     .add(0x40000000, korParamCode("dom"), {3, 1, 2, 4, 5})
                     .add(0x80, korParamCode("xvle"), {-7})
                     .bytes();
    // One byte in, so every value is read from an unaligned address.
    std::vector<uint8_t> shifted(bytes.size() + 1);
    std::memcpy(shifted.data() + 1, bytes.data(), bytes.size());
    // The parser is given the list's own size, not the shifted vector's, so the leading pad byte
    // lies outside it.
    EffectParamParser parser(shifted.data() + 1, static_cast<int>(bytes.size()));
    ASSERT_TRUE(parser.validate());
    EXPECT_EQ(parser.commitDevice(), 0x40000000u);
    auto entries = walk(parser);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].device, 0x2u);
    EXPECT_EQ(entries[0].code, korParamCode("deon"));
    EXPECT_EQ(entries[0].values, (std::vector<int>{1}));
    EXPECT_EQ(entries[1].values, (std::vector<int>{3, 1, 2, 4, 5}));
    EXPECT_EQ(entries[2].device, 0x80u);
    EXPECT_EQ(entries[2].values, (std::vector<int>{-7}));
    // A second walk after begin() yields the same three entries again.
    EXPECT_EQ(walk(parser).size(), 3u);  // begin() walks again

    // A list with nothing added is header only: it validates, reports commit device 0 and yields
    // no entries.
    auto empty = KorParamListBuilder().bytes();
    EffectParamParser none(empty.data(), static_cast<int>(empty.size()));
    ASSERT_TRUE(none.validate());
    EXPECT_EQ(none.commitDevice(), 0u);
    EXPECT_TRUE(walk(none).empty());
}

// Overwrites four bytes at offset with word in host byte order, so a test can corrupt a single
// field of a built list.
void putWord(std::vector<uint8_t>& bytes, size_t offset, uint32_t word) {
    std::memcpy(bytes.data() + offset, &word, sizeof(word));
}

// Each list lies about a length, is cut short or holds an entry of no values (whose lengths still
// add up); none validates and none yields an entry.
TEST(EffectParamParserTest, TruncatedOrLyingListsAreRefused) {
    // Two entries in four-byte words: 2 words of header, then device, code, count and values for
    // each, giving 44 bytes in all.
    const auto good = KorParamListBuilder()
                          .commitDevice(0x2)
                          .add(0x2, korParamCode("deon"), {1, 2})
                          .add(0x2, korParamCode("geon"), {3})
                          .bytes();
    // Offsets: header 0..7, entry 1 at 8 (count at 16), entry 2 at 28 (count at 36).
    struct Row {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<Row> rows;
    rows.push_back({"empty", {}});
    rows.push_back({"header cut", std::vector<uint8_t>(good.begin(), good.begin() + 7)});
    // Cuts at 43 and 40 bytes fall inside and at the value of entry 2, 20 lands just after entry
    // 1's count, and 12 lands inside entry 1's header.
    for (size_t cut : {good.size() - 1, good.size() - 4, size_t{20}, size_t{12}}) {
        rows.push_back(
            {"cut inside an entry", std::vector<uint8_t>(good.begin(), good.begin() + cut)});
    }
    auto extra = good;
    extra.push_back(0);
    rows.push_back({"trailing byte", extra});
    // bytes(n) writes n as the header's entry count, so here the header claims two entries while
    // the list holds one.
    rows.push_back({"entry count too high",
                    KorParamListBuilder().add(0x2, korParamCode("deon"), {1}).bytes(2)});
    rows.push_back({"entry count too low", KorParamListBuilder()
                                               .add(0x2, korParamCode("deon"), {1})
                                               .add(0x2, korParamCode("geon"), {1})
                                               .bytes(1)});
    // The middle entry has zero values, so its lengths still add up but the entry is refused
    // anyway.
    rows.push_back({"entry of no values", KorParamListBuilder()
                                              .add(0x2, korParamCode("deon"), {1})
                                              .add(0x2, korParamCode("geon"), {})
                                              .add(0x2, korParamCode("xvle"), {2})
                                              .bytes()});
    auto negativeEntries = good;
    // Offset 4 is the header's entry-count word; all ones reads as -1 when signed.
    putWord(negativeEntries, 4, 0xFFFFFFFFu);
    rows.push_back({"negative entry count", negativeEntries});
    // The counts written over entry 1's true count of 2: 0, one too many, very large and negative
    // values, 0x40000001 whose byte length times four wraps to 4 in 32 bits, and one past the
    // cache's limit.
    for (uint32_t count : {0u, 3u, 0x7FFFFFFFu, 0xFFFFFFFFu, 0x40000001u,
                           static_cast<uint32_t>(KorParamCache::kMaxValues + 1)}) {
        auto lying = good;
        putWord(lying, 16, count);
        rows.push_back({"value count lies", lying});
    }
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // The parser takes a mutable pointer, so the const test bytes are cast.
        EffectParamParser parser(const_cast<uint8_t*>(row.bytes.data()),
                                 static_cast<int>(row.bytes.size()));
        EXPECT_FALSE(parser.validate());
        // A walk over a list that failed validation yields no entry at all.
        EXPECT_TRUE(walk(parser).empty());
    }
    // A null block with a positive size and a real block with a negative size are both refused.
    EffectParamParser nullParser(nullptr, 64);
    EXPECT_FALSE(nullParser.validate());
    auto copy = good;
    EffectParamParser negativeSize(copy.data(), -8);
    EXPECT_FALSE(negativeSize.validate());
}

// next() without validate() still checks the list first.
TEST(EffectParamParserTest, WalkWithoutValidateChecksFirst) {
    // The header claims five entries while only one is present.
    auto bad = KorParamListBuilder().add(0x2, korParamCode("deon"), {1}).bytes(5);
    EffectParamParser parser(bad.data(), static_cast<int>(bad.size()));
    parser.begin();
    // next() runs the same checks validate() would, so the very first call fails.
    EXPECT_FALSE(parser.next());
}

// The code set is global state, so the test restores the default at the end to keep the other
// tests unaffected.
TEST(KorParamStoreTest, ContentProcessingSetIsReplaceableAndRestorable) {
    for (const char* code : {"dom", "deon", "xvle"}) {
        EXPECT_TRUE(KorParamStore::isContentProcDisableParam(korParamCode(code))) << code;
    }
    for (const char* code : {"preg", "vol", "ver"}) {
        EXPECT_FALSE(KorParamStore::isContentProcDisableParam(korParamCode(code))) << code;
    }
    // Setting the codes replaces the whole set: vol joins it and xvle drops out, as the next two
    // checks show.
    vexal::korparamstorage_control::setContentProcCodes({korParamCode("vol")});
    EXPECT_TRUE(KorParamStore::isContentProcDisableParam(korParamCode("vol")));
    EXPECT_FALSE(KorParamStore::isContentProcDisableParam(korParamCode("xvle")));
    // Resetting brings back the default set, with xvle in it and vol out again.
    vexal::korparamstorage_control::resetContentProcCodes();
    EXPECT_TRUE(KorParamStore::isContentProcDisableParam(korParamCode("xvle")));
    EXPECT_FALSE(KorParamStore::isContentProcDisableParam(korParamCode("vol")));
}

}  // namespace
