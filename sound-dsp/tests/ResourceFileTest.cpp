// Resource files of both kinds, well-formed and broken, read from files the test writes.
#include <gtest/gtest.h>
#include <platform/DeviceRoot.h>
#include <platform/LogCapture.h>
#include <sorvella/Divorir4HeadsetList.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Appends the value low byte first, so 0x7F becomes 7F 00 00 00 whatever the host order.
void put32(Bytes& bytes, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
}
// Copies exactly four characters and no terminator, so every tag passed must have at least four.
void putTag(Bytes& bytes, const char* tag) {
    bytes.insert(bytes.end(), tag, tag + 4);
}

// One model: id, then five sections with `records` 28-byte records each, then 4 bytes.
Bytes model(uint32_t id, uint32_t records = 0) {
    Bytes bytes;
    // A capacity hint only. The result is 152 + 140 × records bytes, e.g. 432 for two records, so
    // the hint is a few bytes over.
    bytes.reserve(160 + records * 140);
    putTag(bytes, "MODL");
    put32(bytes, id);
    for (int section = 0; section < 5; ++section) {
        // Each section is 12 filler bytes, the record count, then records × 28 + 12 bytes, so an
        // empty section is 28 bytes.
        bytes.insert(bytes.end(), 12, 0x11);
        put32(bytes, records);
        bytes.insert(bytes.end(), records * 28 + 12, 0x22);
    }
    // Filler bytes after the fifth section.
    bytes.insert(bytes.end(), 4, 0x33);
    return bytes;
}

Bytes join(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

Bytes tag(const char* text) {
    return Bytes(text, text + 4);
}
Bytes word(uint32_t value) {
    Bytes bytes;
    bytes.reserve(4);
    put32(bytes, value);
    return bytes;
}

Bytes maxs() {
    return join({tag("MAXS"), word(0x7F)});
}

// The size word also counts the eight header bytes, so a 100-byte payload gives 108. sizeDelta
// lets a row announce more than is written.
Bytes headphoneFile(const Bytes& payload, int64_t sizeDelta = 0) {
    return join(
        {tag("HEAD"), word(static_cast<uint32_t>(payload.size() + 8 + sizeDelta)), payload});
}

// The default prefix is an INFO chunk whose size word 3 matches its three bytes; passing {} makes
// HEAD the first tag. HEAD is followed by 12 bytes before the KMFD chunk, whose size also includes
// its 8-byte header.
Bytes mainFile(const Bytes& payload,
               const Bytes& before = join({tag("INFO"), word(3), {1, 2, 3}})) {
    return join({before, tag("HEAD"), Bytes(12, 0x44), tag("KMFD"),
                 word(static_cast<uint32_t>(payload.size() + 8)), payload});
}

class ResourceFileTest : public ::testing::Test {
  protected:
    // Every call truncates and rewrites the same file, so each parse sees only the latest bytes.
    std::string write(const Bytes& bytes) {
        const std::string path = platform::devicePath("/resource-test/file.bin");
        platform::ensureParentDirectory(path);
        std::ofstream(path, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        return path;
    }
    // headphone picks which of the two layouts the helper parses.
    std::vector<int> read(const Bytes& bytes, bool headphone) {
        std::string path = write(bytes);
        return Divorir4_HeadsetListHelper().getSupportedHeadsetList(path, headphone);
    }
};

// An empty section is 12 + 4 + 12 = 28 bytes, so five give 140, plus the trailing 4 and the 8 of
// tag and id.
TEST_F(ResourceFileTest, ModelChunkOccupies144BytesWithoutRecords) {
    EXPECT_EQ(152u, model(7).size());  // tag and id, then 144 bytes of model data
}

// The shared payload is MAXS, an empty model 7, model 3 with two records in each section, then
// ENDF. Ids are expected in file order.
TEST_F(ResourceFileTest, ReadsBothKindsOfFile) {
    const Bytes models = join({maxs(), model(7), model(3, 2), tag("ENDF")});
    const Bytes third = model(3);
    // The first 30 bytes keep the tag and id of model 3 whole, so that row expects id 3 although
    // its sections are cut.
    const Bytes cutModel(third.begin(), third.begin() + 30);
    struct Row {
        const char* name;
        Bytes file;
        bool headphone;
        std::vector<int> expected;
    } rows[] = {
        {"headphone", headphoneFile(models), true, {7, 3}},
        {"main", mainFile(models), false, {7, 3}},
        {"main, HEAD first", mainFile(models, {}), false, {7, 3}},
        {"payload starts with MODL",
         headphoneFile(join({model(7), model(3), tag("ENDF")})),
         true,
         {3}},
        {"unknown tag between models",
         headphoneFile(join({maxs(), model(7), tag("JUNK"), model(3), tag("ENDF")})),
         true,
         {7, 3}},
        {"no ENDF", headphoneFile(join({maxs(), model(9)})), true, {9}},
        {"bytes after ENDF",
         headphoneFile(join({maxs(), model(9), tag("ENDF"), model(4)})),
         true,
         {9}},
        {"truncated model", headphoneFile(join({maxs(), model(7), cutModel})), true, {7, 3}},
        // One id byte left: 10000 with its low byte replaced by 0x05.
        {"truncated id", headphoneFile(join({maxs(), tag("MODL"), {0x05}})), true, {9989}},
        {"size larger than the file", headphoneFile(models, 1 << 30), true, {7, 3}},
        {"size below the header", join({tag("HEAD"), word(4), models}), true, {}},
        {"size equal to the header", join({tag("HEAD"), word(8), models}), true, {}},
        {"no HEAD", join({tag("HEAX"), word(100), models}), true, {}},
        {"main without KMFD",
         join({tag("HEAD"), Bytes(12, 0), tag("KMFX"), word(100), models}),
         false,
         {}},
        {"main chunk beyond the file",
         mainFile(models, join({tag("INFO"), word(1000)})),
         false,
         {}},
        {"main chunk of 4 GiB", mainFile(models, join({tag("INFO"), word(0xFFFFFFFF)})), false, {}},
        {"main file cut in its header",
         join({tag("INFO"), word(0), tag("HEAD"), Bytes(5, 0)}),
         false,
         {}},
        {"huge record count",
         headphoneFile(join({maxs(), model(5, 0), tag("MODL"), word(6), Bytes(12, 0),
                             word(0xFFFFFFFF), model(8)})),
         true,
         {5, 6}},
        {"empty file", {}, true, {}},
    };
    // The expected lists show what the reader yields. Parsing stops at ENDF or at the end of data,
    // and unknown tags between models are passed over. A payload opening on MODL yields only the
    // second id. Headers that are missing or too small, and main chunks announced past the end of
    // the file, yield nothing.
    for (const Row& row : rows) {
        // The row name is printed on failure so the loop still tells rows apart.
        EXPECT_EQ(row.expected, read(row.file, row.headphone)) << row.name;
    }
}

TEST_F(ResourceFileTest, OnlyRegularFilesAreOpened) {
    const std::string folder = platform::devicePath("/resource-test");
    // Without a device root the FIFO below would be made under "/".
    ASSERT_FALSE(folder.empty()) << "no device root";
    // Creates the folder itself, as the parent of a dummy child name.
    platform::ensureParentDirectory(folder + "/x");
    std::string fifo = folder + "/fifo.bin";
    ::unlink(fifo.c_str());
    // mkfifo fails if the name exists, hence the unlink before it.
    ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
    // A FIFO without a writer would block an ordinary open for ever.
    EXPECT_TRUE(Divorir4_HeadsetListHelper().getSupportedHeadsetList(fifo, true).empty());
    std::string dir = folder;
    // A directory yields an empty list as well, here in the headphone layout.
    EXPECT_TRUE(Divorir4_HeadsetListHelper().getSupportedHeadsetList(dir, true).empty());
    std::string missing = folder + "/missing.bin";
    // A path that does not exist yields an empty list rather than a failure.
    EXPECT_TRUE(Divorir4_HeadsetListHelper().getSupportedHeadsetList(missing, false).empty());
}

TEST_F(ResourceFileTest, FilesAboveTheSizeBoundAreRefusedUnread) {
    // Sparse files: a valid start, then zeros up to the size of the row. The header of the
    // largest one announces a payload of 2 GiB.
    struct Row {
        long long bytes;
        bool headphone;
        std::vector<int> expected;
    } rows[] = {
        {kMaxResourceFileBytes, true, {7}},    {kMaxResourceFileBytes, false, {7}},
        {kMaxResourceFileBytes + 1, true, {}}, {kMaxResourceFileBytes + 1, false, {}},
        {2LL * 1024 * 1024 * 1024, true, {}},
    };
    // A complete payload holding model 7. Everything after it in the file is zeros from truncate.
    const Bytes payload = join({maxs(), model(7), tag("ENDF")});
    for (const Row& row : rows) {
        SCOPED_TRACE(row.bytes);
        // In the headphone layout the size word announces the whole file, header included. The
        // main layout keeps its own sizes, and the zeros follow its KMFD chunk.
        const Bytes start =
            row.headphone ? join({tag("HEAD"), word(static_cast<uint32_t>(row.bytes - 8)), payload})
                          : mainFile(payload);
        std::string path = write(start);
        // truncate grows the file to exactly row.bytes, so the size bound is tested without
        // writing those bytes.
        ASSERT_EQ(0, truncate(path.c_str(), row.bytes));
        platform::ScopedLogCapture logs;
        EXPECT_EQ(row.expected,
                  Divorir4_HeadsetListHelper().getSupportedHeadsetList(path, row.headphone));
        // An error log with this text is expected exactly when the file is refused, and never for
        // a file at the bound.
        EXPECT_EQ(row.expected.empty(),
                  logs.contains("EffectDiVorir_FX", ANDROID_LOG_ERROR, "resource file of"));
    }
}

// The test traces the in-memory reader over ten bytes. The first read returns 4, the bytes read
// for size 2 × count 2. Seek is relative and returns how far it moved: 5, from offset 4 to 9. The
// next read then gets only the last byte, 10.
TEST_F(ResourceFileTest, MemoryReaderStopsAtTheEnd) {
    uint8_t payload[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    tag_Divorir4_CHeadphoneFX_BinFileMemory mem;
    mem.data = payload;
    mem.length = sizeof(payload);
    readBinFileMemInit(&mem);
    uint8_t out[16] = {};
    EXPECT_EQ(4u, readBinFileMem(out, 2, 2, &mem));
    EXPECT_EQ(5u, seekBinFileMem(&mem, 5));
    EXPECT_EQ(1u, readBinFileMem(out, 1, 16, &mem));
    EXPECT_EQ(10, out[0]);
    // At the end, a seek moves 0 bytes, and a read whose size × count would overflow returns 0.
    EXPECT_EQ(0u, seekBinFileMem(&mem, 1));
    EXPECT_EQ(0u, readBinFileMem(out, SIZE_MAX, 2, &mem));
    // Init puts the position back to 0, so seeking SIZE_MAX moves only the 10 bytes that remain.
    readBinFileMemInit(&mem);
    EXPECT_EQ(10u, seekBinFileMem(&mem, SIZE_MAX));
}

}  // namespace
