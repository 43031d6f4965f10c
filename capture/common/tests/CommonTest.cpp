/*
 * Unit tests for the shared capture helpers: UUID parsing, formatting and equality, the framing
 * checks on parameter records, the fixed reply layout, PCM type to legacy format mapping with
 * sample sizes, and the splitting of a buffer into chunks. Table tests run each row under
 * SCOPED_TRACE so that a failure names its row.
 */
#include <capture-common/Formats.h>
#include <capture-common/ParamRecord.h>
#include <capture-common/Uuid.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace {

using ::aidl::android::media::audio::common::PcmType;

// Builds a parameter record: four 4-byte header fields in host byte order (status, psize, vsize,
// id), then the value bytes. vsize is written as given, not taken from value.size(), so a test can
// declare a size that disagrees with the bytes that follow.
std::vector<uint8_t> record(int32_t status, uint32_t psize, uint32_t vsize, int32_t id,
                            std::vector<uint8_t> value) {
    std::vector<uint8_t> bytes(16 + value.size());
    std::memcpy(bytes.data(), &status, 4);
    std::memcpy(bytes.data() + 4, &psize, 4);
    std::memcpy(bytes.data() + 8, &vsize, 4);
    std::memcpy(bytes.data() + 12, &id, 4);
    // An empty value is skipped because its data() may be null.
    if (!value.empty()) std::memcpy(bytes.data() + 16, value.data(), value.size());
    return bytes;
}

TEST(UuidTest, ParsesAndFormatsTheTextForm) {
    const char* text = "7e384a3b-7850-4a64-a097-884250d8a737";
    const auto uuid = capture::parseUuid(text);
    EXPECT_EQ(static_cast<uint32_t>(uuid.timeLow), 0x7e384a3bu);
    EXPECT_EQ(uuid.timeMid, 0x7850);
    EXPECT_EQ(uuid.timeHiAndVersion, 0x4a64);
    EXPECT_EQ(uuid.clockSeq, 0xa097);
    EXPECT_EQ(uuid.node, (std::vector<uint8_t>{0x88, 0x42, 0x50, 0xd8, 0xa7, 0x37}));
    // Formatting the parsed value gives back the input text exactly.
    EXPECT_EQ(capture::uuidToString(uuid), text);
}

TEST(UuidTest, IncompleteTextGivesAnAllZeroUuid) {
    for (const char* text :
         {"", "7e384a3b-7850-4a64-a097", "7e384a3b-7850-4a64-a097-8842", "not a uuid"}) {
        SCOPED_TRACE(text);
        const auto uuid = capture::parseUuid(text);
        // Text that stops short of the six node bytes, or is not a UUID at all, yields the default
        // AudioUuid and not a partly filled one.
        EXPECT_TRUE(capture::uuidEquals(uuid, capture::AudioUuid{}));
        EXPECT_TRUE(uuid.node.empty());
    }
}

TEST(UuidTest, ShortNodeIsFormattedWithoutReadingPastIt) {
    auto uuid = capture::parseUuid("7e384a3b-7850-4a64-a097-884250d8a737");
    uuid.node.resize(2);
    // Each missing node byte is written as two dashes: keeping 2 of 6 bytes leaves 4 × 2 = 8
    // dashes after "8842", and an empty node gives 12.
    EXPECT_EQ(capture::uuidToString(uuid), "7e384a3b-7850-4a64-a097-8842--------");
    uuid.node.clear();
    EXPECT_EQ(capture::uuidToString(uuid), "7e384a3b-7850-4a64-a097-------------");
}

TEST(UuidTest, EqualityComparesNodeLengthAndContent) {
    const auto a = capture::parseUuid("7e384a3b-7850-4a64-a097-884250d8a737");
    auto b = a;
    EXPECT_TRUE(capture::uuidEquals(a, b));
    b.node.push_back(0);
    EXPECT_FALSE(capture::uuidEquals(a, b));
    b = a;
    b.node[5] ^= 1;
    EXPECT_FALSE(capture::uuidEquals(a, b));
    b = a;
    b.clockSeq ^= 1;
    EXPECT_FALSE(capture::uuidEquals(a, b));
}

TEST(ParamRecordTest, SetRecordFramingIsCheckedBeforeAnyRead) {
    struct Row {
        const char* name;
        std::vector<uint8_t> bytes;
        capture::RecordError expected;
    };
    // Every row passes a value-size limit of 8. Anything under the 16-byte header is kTooShort.
    // The "vsize huge" row shows that the past-record check runs before the limit check, because
    // 0xFFFFFFFF also exceeds 8 but gives kValuePastRecord. Bytes after the declared value are
    // accepted.
    const std::vector<Row> rows = {
        {"empty", {}, capture::RecordError::kTooShort},
        {"header only", std::vector<uint8_t>(12), capture::RecordError::kTooShort},
        {"15 bytes", std::vector<uint8_t>(15), capture::RecordError::kTooShort},
        {"16 bytes, vsize 0", record(0, 4, 0, 7, {}), capture::RecordError::kNone},
        {"vsize one past", record(0, 4, 3, 7, {1, 2}), capture::RecordError::kValuePastRecord},
        {"vsize huge", record(0, 4, 0xFFFFFFFFu, 7, {1}), capture::RecordError::kValuePastRecord},
        {"vsize at limit", record(0, 4, 8, 7, std::vector<uint8_t>(8)),
         capture::RecordError::kNone},
        {"vsize over limit", record(0, 4, 9, 7, std::vector<uint8_t>(9)),
         capture::RecordError::kValueTooLarge},
        {"trailing bytes", record(0, 4, 2, 7, {1, 2, 3, 4}), capture::RecordError::kNone},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        capture::SetRecord parsed;
        EXPECT_EQ(capture::readSetRecord(row.bytes, 8, &parsed), row.expected);
        if (row.expected == capture::RecordError::kNone) {
            EXPECT_EQ(parsed.id, 7);
            // On success the value points into the caller's buffer just past the header and is not
            // a copy.
            EXPECT_EQ(parsed.value, row.bytes.data() + 16);
            EXPECT_LE(parsed.valueSize, row.bytes.size() - 16);
        }
    }
}

TEST(ParamRecordTest, RequestIdNeedsSixteenBytes) {
    int32_t id = 0;
    // The id sits at offset 12, so 15 bytes are refused and a bare 16-byte header is enough.
    EXPECT_EQ(capture::readRequestId(std::vector<uint8_t>(15), &id),
              capture::RecordError::kTooShort);
    EXPECT_EQ(capture::readRequestId(record(0, 4, 4, 111111, {}), &id),
              capture::RecordError::kNone);
    EXPECT_EQ(id, 111111);
}

TEST(ParamRecordTest, RepliesHaveTheFixedLayout) {
    // The buffer is pre-filled with 0xAB so that the comparison proves all 20 bytes are written.
    std::vector<uint8_t> reply(20, 0xAB);
    capture::writeValueReply(reply, 111111, -1);
    EXPECT_EQ(reply, record(0, 4, 4, 111111, {0xFF, 0xFF, 0xFF, 0xFF}));
    capture::writeRefusalHeader(reply);
    // Only status, psize and vsize are rewritten; the id and the old value bytes stay in place.
    EXPECT_EQ(reply, record(-22, 0, 0, 111111, {0xFF, 0xFF, 0xFF, 0xFF}));
}

TEST(FormatsTest, PcmTypesMapToLegacyFormatsWithTheirSampleSizes) {
    const std::vector<std::pair<PcmType, audio_format_t>> rows = {
        {PcmType::DEFAULT, AUDIO_FORMAT_PCM_8_BIT},
        {PcmType::INT_16_BIT, AUDIO_FORMAT_PCM_16_BIT},
        {PcmType::INT_32_BIT, AUDIO_FORMAT_PCM_32_BIT},
        {PcmType::FIXED_Q_8_24, AUDIO_FORMAT_PCM_8_24_BIT},
        {PcmType::FLOAT_32_BIT, AUDIO_FORMAT_PCM_FLOAT},
        {PcmType::INT_24_BIT, AUDIO_FORMAT_PCM_24_BIT_PACKED},
        {static_cast<PcmType>(42), static_cast<audio_format_t>(0)},
    };
    // An unknown PcmType such as 42 maps to format 0.
    for (const auto& [type, format] : rows) {
        EXPECT_EQ(capture::pcmTypeToAudioFormat(type), format) << static_cast<int>(type);
    }
    const std::vector<std::pair<audio_format_t, size_t>> sizes = {
        {AUDIO_FORMAT_PCM_16_BIT, 2},
        {AUDIO_FORMAT_IEC61937, 2},
        {AUDIO_FORMAT_PCM_8_BIT, 1},
        {AUDIO_FORMAT_PCM_32_BIT, 4},
        {AUDIO_FORMAT_PCM_8_24_BIT, 4},
        {AUDIO_FORMAT_PCM_FLOAT, 4},
        {AUDIO_FORMAT_PCM_24_BIT_PACKED, 3},
        {static_cast<audio_format_t>(0), 0},
        {static_cast<audio_format_t>(0x7777), 0},
    };
    // IEC61937 counts 2 bytes per sample, and formats that are not in the table give 0.
    for (const auto& [format, bytes] : sizes) {
        EXPECT_EQ(capture::bytesPerSample(format), bytes) << format;
    }
}

TEST(FormatsTest, ChunksCoverTheBufferAndStopAtTheFirstRefusal) {
    struct Row {
        const char* name;
        size_t bytes, sampleBytes, channels;
        bool refuseSecond;
        std::vector<std::pair<size_t, size_t>> chunks;  // (offset, frames)
        bool result;
    };
    // A chunk holds at most 960 frames. With 4 channels of 4 bytes a frame is 16 bytes, so 1000
    // frames split into 960 at offset 0 and 40 at offset 15360. A zero sample size, or a buffer
    // shorter than one frame, still gets one zero-frame call; an empty buffer gets none.
    const std::vector<Row> rows = {
        {"one 960-frame buffer", 960 * 16, 4, 4, false, {{0, 960}}, true},
        {"1000 frames", 1000 * 16, 4, 4, false, {{0, 960}, {15360, 40}}, true},
        {"refusal ends the loop", 3000 * 8, 4, 2, true, {{0, 960}, {7680, 960}}, false},
        {"600 frames", 600 * 8, 4, 2, false, {{0, 600}}, true},
        {"empty", 0, 4, 2, false, {}, true},
        {"no sample size", 64, 0, 2, false, {{0, 0}}, true},
        {"partial frame", 6, 4, 2, false, {{0, 0}}, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<std::pair<size_t, size_t>> seen;
        const bool result = capture::forEachChunk(
            row.bytes, row.sampleBytes, row.channels, [&](size_t offset, size_t frames) {
                seen.emplace_back(offset, frames);
                EXPECT_LE(offset + frames * row.sampleBytes * row.channels, row.bytes);
                // Returning false on the second chunk ends the loop, so only the chunks at offsets
                // 0 and 7680 are seen and the result is false.
                return !(row.refuseSecond && seen.size() == 2);
            });
        EXPECT_EQ(seen, row.chunks);
        EXPECT_EQ(result, row.result);
    }
}

}  // namespace
