// Loads the tagged payload of a headset resource file into a heap buffer, then walks that buffer
// to list the headset model ids it holds. getSupportedHeadsetList opens the path and picks one of
// two loaders by its flag. It closes the file, hands the buffer to getFilterParamsFromBinMem and
// frees mem.data afterwards. The loaders fill a tag_Divorir4_CHeadphoneFX_BinFileMemory with data,
// length and a cursor at the start. Every later reader moves only the cursor, clamped by
// remaining() so no read or seek passes length. Model ids are collected in file order, duplicates
// kept.
#define LOG_TAG "EffectDiVorir_FX"

#include <fcntl.h>
#include <log/log.h>
#include <sorvella/Divorir4HeadsetList.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace {

constexpr size_t kTagBytes = 4;
constexpr size_t kChunkHeaderBytes = 8;  // tag and uint32 size
// Size of one record in a model section; skipModelDataChunkInBinFileMem multiplies each section's
// record count by it.
constexpr size_t kModelRecordBytes = 28;
constexpr int kModelSections = 5;
// Preloaded into a model id before the id is read, so an id cut short by the payload's end keeps
// these bytes where the read did not reach.
constexpr uint32_t kTruncatedModelIdBase = 10000;

// Compares exactly four bytes with no terminator check, so both pointers must have four readable
// bytes.
bool isTag(const uint8_t* bytes, const char* tag) {
    return memcmp(bytes, tag, kTagBytes) == 0;
}

// Builds the value least significant byte first whatever the host byte order: bytes 0x10 0x27 0x00
// 0x00 give 0x2710, which is 10000.
uint32_t leU32(const uint8_t* bytes) {
    return static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
           (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
}

// Bytes from the current position to the end of a regular file; -1 when unknown.
long long bytesLeft(FILE* file) {
    struct stat st;
    // Pipes and device nodes have no meaningful st_size, so they report unknown.
    if (fstat(fileno(file), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    const long position = ftell(file);
    if (position < 0 || position > st.st_size) return -1;
    return static_cast<long long>(st.st_size) - position;
}

// Reads the size word that follows a "HEAD"/"KMFD" tag and loads its payload, no larger than the
// file's remaining bytes.
size_t loadPayload(FILE* file, tag_Divorir4_CHeadphoneFX_BinFileMemory* mem) {
    uint8_t word[4];
    if (fread(word, 1, sizeof(word), file) != sizeof(word)) return 0;
    const uint32_t size = leU32(word);
    // The size word counts the 8 tag and size bytes, so a smaller value cannot be valid; a value
    // of exactly 8 leaves an empty payload, refused below.
    if (size < kChunkHeaderBytes) return 0;
    const long long left = bytesLeft(file);
    if (left <= 0) return 0;
    // Example: a size word of 108 asks for 100 payload bytes, but if only 60 bytes remain in the
    // file, 60 are allocated and read.
    const size_t length = std::min<unsigned long long>(size - kChunkHeaderBytes,
                                                       static_cast<unsigned long long>(left));
    // The cap keeps the length representable in the int32_t length field.
    if (length == 0 || length > static_cast<size_t>(INT32_MAX)) return 0;
    auto* data = static_cast<uint8_t*>(calloc(1, length));
    if (data == nullptr) return 0;
    // A short read is accepted: length records the bytes actually read, which is also the return
    // value.
    const size_t read = fread(data, 1, length, file);
    if (read == 0) {
        free(data);
        return 0;
    }
    mem->data = data;
    mem->length = static_cast<int32_t>(read);
    mem->cursor = data;
    return read;
}

// Bytes from cursor to length; 0 when either pointer is null, a negative length counts as 0, and a
// cursor at or past the end yields 0.
size_t remaining(const tag_Divorir4_CHeadphoneFX_BinFileMemory* mem) {
    if (mem->data == nullptr || mem->cursor == nullptr) return 0;
    const size_t used = static_cast<size_t>(mem->cursor - mem->data);
    const size_t length = static_cast<size_t>(std::max<int32_t>(mem->length, 0));
    return used < length ? length - used : 0;
}

// Files larger than any real resource file (or of unknown size) are not read.
bool isOfReadableSize(FILE* file) {
    struct stat st;
    if (fstat(fileno(file), &st) != 0) return false;
    // Only regular files are size-checked here; other kinds pass, and bytesLeft rejects them when
    // the payload is loaded.
    if (S_ISREG(st.st_mode) && st.st_size > kMaxResourceFileBytes) {
        ALOGE("resource file of %lld bytes refused: larger than %lld bytes",
              static_cast<long long>(st.st_size), kMaxResourceFileBytes);
        return false;
    }
    return true;
}

}  // namespace

// Expects the file to start with a HEAD tag, whatever the stream's prior position, thanks to the
// rewind. Returns the payload bytes read, or 0 with mem left untouched.
size_t loadFileBinToMemory(FILE* file, tag_Divorir4_CHeadphoneFX_BinFileMemory* mem) {
    if (file == nullptr || mem == nullptr || !isOfReadableSize(file)) return 0;
    rewind(file);
    uint8_t tag[kTagBytes];
    if (fread(tag, 1, sizeof(tag), file) != sizeof(tag) || !isTag(tag, "HEAD")) return 0;
    return loadPayload(file, mem);
}

// Skips whole chunks until a HEAD tag, then expects a KMFD tag four words later and loads that
// chunk's payload.
size_t loadFileBinToMemory_OriginalDivorir(FILE* file,
                                           tag_Divorir4_CHeadphoneFX_BinFileMemory* mem) {
    if (file == nullptr || mem == nullptr || !isOfReadableSize(file)) return 0;
    rewind(file);
    uint8_t tag[kTagBytes];
    // Every chunk skipped moves forward by at least its 8 header bytes, and never past the end,
    // so the walk ends.
    for (;;) {
        if (fread(tag, 1, sizeof(tag), file) != sizeof(tag)) return 0;
        if (isTag(tag, "HEAD")) break;
        uint8_t word[4];
        if (fread(word, 1, sizeof(word), file) != sizeof(word)) return 0;
        // In this walk the size word counts only the bytes after itself, unlike loadPayload, where
        // it includes the 8 header bytes.
        const uint32_t n = leU32(word);
        const long long left = bytesLeft(file);
        // A chunk claiming more bytes than remain stops the search rather than seeking past the
        // end.
        if (left < 0 || static_cast<long long>(n) > left) return 0;
        if (fseek(file, static_cast<long>(n), SEEK_CUR) != 0) return 0;
    }
    uint8_t skipped[4];
    // Each read overwrites the same buffer, so the first three words after HEAD are discarded and
    // only the fourth is tested for KMFD.
    for (int i = 0; i < 4; ++i) {
        if (fread(skipped, 1, sizeof(skipped), file) != sizeof(skipped)) return 0;
    }
    if (!isTag(skipped, "KMFD")) return 0;
    return loadPayload(file, mem);
}

// Rewinds the cursor to the payload start; getFilterParamsFromBinMem calls this so parsing never
// depends on earlier reads.
void readBinFileMemInit(tag_Divorir4_CHeadphoneFX_BinFileMemory* mem) {
    if (mem != nullptr) mem->cursor = mem->data;
}

// Works like fread but returns bytes copied rather than items, and copies whatever remains: asking
// for 8 bytes with 3 left copies 3 and returns 3. An overflowing size*count becomes SIZE_MAX,
// which the min then clamps to the remaining bytes.
size_t readBinFileMem(void* out, size_t size, size_t count,
                      tag_Divorir4_CHeadphoneFX_BinFileMemory* mem) {
    if (out == nullptr || mem == nullptr) return 0;
    size_t wanted = 0;
    if (__builtin_mul_overflow(size, count, &wanted)) wanted = SIZE_MAX;
    const size_t copied = std::min(wanted, remaining(mem));
    if (copied > 0) {
        memcpy(out, mem->cursor, copied);
        mem->cursor += copied;
    }
    return copied;
}

// Advances the cursor by at most the remaining bytes and returns the distance moved, so a seek
// past the end stops at length.
size_t seekBinFileMem(tag_Divorir4_CHeadphoneFX_BinFileMemory* mem, size_t n) {
    if (mem == nullptr) return 0;
    const size_t moved = std::min(n, remaining(mem));
    if (moved > 0) mem->cursor += moved;
    return moved;
}

// Skips one model's data: five sections, each with 12 header bytes, a record count n, n records of
// 28 bytes and 12 more bytes; then a 4-byte trailer. Example: n = 3 skips 12 + 4 + 84 + 12 = 112
// bytes for that section.
void skipModelDataChunkInBinFileMem(tag_Divorir4_CHeadphoneFX_BinFileMemory* mem) {
    for (int section = 0; section < kModelSections; ++section) {
        seekBinFileMem(mem, 12);
        // Zero-filled, so count bytes cut off by the payload's end read as zero.
        uint8_t word[4] = {};
        readBinFileMem(word, 1, sizeof(word), mem);
        // n < 2^32, so n * 28 + 12 fits in 64 bits; the seek stops at the payload's end.
        const uint64_t skip = static_cast<uint64_t>(leU32(word)) * kModelRecordBytes + 12;
        seekBinFileMem(mem, static_cast<size_t>(std::min<uint64_t>(skip, SIZE_MAX)));
    }
    seekBinFileMem(mem, 4);
}

// Parses from the payload start: an optional MAXS tag whose 4-byte value goes to read->maxs, then
// tags until ENDF or the end. Each MODL adds its id and skips its data; any other tag is stepped
// over four bytes at a time.
std::vector<int> getFilterParamsFromBinMem(CHeadphoneFX_FilterParamReadStruct* read,
                                           tag_Divorir4_CHeadphoneFX_BinFileMemory* mem) {
    std::vector<int> models;
    if (mem == nullptr || mem->data == nullptr) return models;
    readBinFileMemInit(mem);
    uint8_t tag[kTagBytes] = {};
    readBinFileMem(tag, 1, sizeof(tag), mem);
    // When the first tag is not MAXS, its four bytes are still consumed and are not examined
    // again.
    if (isTag(tag, "MAXS")) {
        uint8_t value[4] = {};
        readBinFileMem(value, 1, sizeof(value), mem);
        if (read != nullptr) memcpy(read->maxs, value, sizeof(value));
    }
    // Each pass consumes at least one byte until the payload ends.
    while (remaining(mem) > 0) {
        // Cleared each pass, so a tag cut short at the end cannot match on bytes left from the
        // previous pass.
        memset(tag, 0, sizeof(tag));
        readBinFileMem(tag, 1, sizeof(tag), mem);
        if (isTag(tag, "ENDF")) break;
        if (!isTag(tag, "MODL")) continue;
        uint8_t idBytes[4] = {};
        const uint32_t base = kTruncatedModelIdBase;
        // A host-order copy of the base; the read below overwrites only as many bytes as remain.
        memcpy(idBytes, &base, sizeof(base));
        readBinFileMem(idBytes, 1, sizeof(idBytes), mem);
        const uint32_t id = leU32(idBytes);
        models.push_back(static_cast<int>(id));
        ALOGV("model : %u", id);
        skipModelDataChunkInBinFileMem(mem);
    }
    return models;
}

// Returns an empty list when the path cannot be opened, is not a regular file or yields no
// payload.
std::vector<int> Divorir4_HeadsetListHelper::getSupportedHeadsetList(std::string& path,
                                                                     bool headphoneFile) {
    std::vector<int> models;
    // Non-blocking open and a regular-file check: a FIFO or device node named like a resource
    // file must not stall the caller.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return models;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return models;
    }
    // On success the FILE owns fd, so the fclose below closes it; fd is closed directly only when
    // fdopen fails.
    FILE* file = fdopen(fd, "rb");
    ALOGV("divorir4 load file add : %p", file);
    if (file == nullptr) {
        close(fd);
        return models;
    }
    tag_Divorir4_CHeadphoneFX_BinFileMemory mem;
    const size_t loaded = headphoneFile ? loadFileBinToMemory(file, &mem)
                                        : loadFileBinToMemory_OriginalDivorir(file, &mem);
    // The payload is already in memory, so the file is closed before parsing.
    fclose(file);
    if (loaded == 0) {
        free(mem.data);
        return models;
    }
    ALOGV("%s(), before parse bin file", "getSupportedHeadsetList");
    CHeadphoneFX_FilterParamReadStruct read;
    // read only receives the MAXS value here, and it is dropped on return.
    models = getFilterParamsFromBinMem(&read, &mem);
    for (int id : models) {
        ALOGV("%s() headset index %d", "getSupportedHeadsetList", id);
        // Each id is also printed to standard output.
        printf("headset index: %d present in bin file.\n", id);
    }
    free(mem.data);
    return models;
}
