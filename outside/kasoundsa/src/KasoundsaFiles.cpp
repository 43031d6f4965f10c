#include <KasoundsaFiles.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace kasoundsa_files {

namespace {

constexpr char kModelMagic[4] = {'K', 'S', 'A', 'M'};
constexpr char kConfigMagic[4] = {'K', 'S', 'A', 'C'};
// A small fixed payload: what a real engine would keep as filter data.
constexpr uint32_t kPayloadBytes = 64;

// Every early return in readFile and writeFile closes the file through this deleter.
struct FileCloser {
    void operator()(FILE* file) const { fclose(file); }
};
using File = std::unique_ptr<FILE, FileCloser>;

// Low byte first: 0x01020304 is written as 04 03 02 01.
void putU32(std::vector<uint8_t>* out, uint32_t value) {
    for (int i = 0; i < 4; i++) out->push_back(static_cast<uint8_t>(value >> (8 * i)));
}

uint32_t getU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

bool writeFile(const std::string& path, const char (&magic)[4], const int32_t* words,
               size_t wordCount) {
    std::vector<uint8_t> bytes(magic, magic + 4);
    putU32(&bytes, kFormatVersion);
    for (size_t i = 0; i < wordCount; i++) putU32(&bytes, static_cast<uint32_t>(words[i]));
    uint32_t checksum = 0;
    std::vector<uint8_t> payload(kPayloadBytes);
    for (uint32_t i = 0; i < kPayloadBytes; i++) {
        // The checksum is the plain byte sum that readFile recomputes.
        payload[i] = static_cast<uint8_t>(i * 7 + 3);
        checksum += payload[i];
    }
    putU32(&bytes, kPayloadBytes);
    putU32(&bytes, checksum);
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    File file(fopen(path.c_str(), "wb"));
    if (!file) return false;
    // A short write returns false and may leave a partly written file.
    return fwrite(bytes.data(), 1, bytes.size(), file.get()) == bytes.size();
}

// Reads the header's version words into `words` after checking magic, format, length and sum.
int readFile(const std::string& path, const char (&magic)[4], int32_t* words, size_t wordCount) {
    File file(fopen(path.c_str(), "rb"));
    if (!file) return -2;
    // 40 bytes for a model (six words) and 28 for a configuration (three), within the 64-byte
    // buffer.
    const size_t headerBytes = 4 + 4 + 4 * wordCount + 4 + 4;
    uint8_t header[64];
    if (fread(header, 1, headerBytes, file.get()) != headerBytes) return -22;
    if (memcmp(header, magic, 4) != 0 || getU32(header + 4) != kFormatVersion) return -22;
    const uint8_t* p = header + 8 + 4 * wordCount;
    const uint32_t payloadBytes = getU32(p);
    const uint32_t checksum = getU32(p + 4);
    // The length is bounded before the payload buffer is sized from it.
    if (payloadBytes > kMaxPayloadBytes) return -22;
    std::vector<uint8_t> payload(payloadBytes);
    if (fread(payload.data(), 1, payloadBytes, file.get()) != payloadBytes) return -22;
    uint8_t extra;
    // A successful one-byte read means data past the stated payload, so the file is malformed.
    if (fread(&extra, 1, 1, file.get()) != 0) return -22;  // trailing bytes
    uint32_t sum = 0;
    for (uint8_t byte : payload) sum += byte;
    if (sum != checksum) return -22;
    // The words are copied only after every check has passed, so a failed read leaves the caller's
    // array untouched.
    for (size_t i = 0; i < wordCount; i++)
        words[i] = static_cast<int32_t>(getU32(header + 8 + 4 * i));
    return 0;
}

}  // namespace

bool writeModelFile(const std::string& path, const Versions& versions) {
    int32_t words[6];
    memcpy(words, versions.version, sizeof(versions.version));
    memcpy(words + 3, versions.buildDate, sizeof(versions.buildDate));
    return writeFile(path, kModelMagic, words, 6);
}

bool writeConfigFile(const std::string& path, const Versions& versions) {
    return writeFile(path, kConfigMagic, versions.configVersion, 3);
}

int readModelFile(const std::string& path, Versions* versions) {
    int32_t words[6];
    const int status = readFile(path, kModelMagic, words, 6);
    if (status == 0 && versions != nullptr) {
        memcpy(versions->version, words, sizeof(versions->version));
        memcpy(versions->buildDate, words + 3, sizeof(versions->buildDate));
    }
    return status;
}

int readConfigFile(const std::string& path, Versions* versions) {
    int32_t words[3];
    const int status = readFile(path, kConfigMagic, words, 3);
    if (status == 0 && versions != nullptr) {
        memcpy(versions->configVersion, words, sizeof(versions->configVersion));
    }
    return status;
}

}  // namespace kasoundsa_files
