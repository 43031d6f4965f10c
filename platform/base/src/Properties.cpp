// The device's property store, as every process on one device root sees it.
//
// Keys other than persist.* live in one map per process. persist.* keys live in the store file
// under the device root, shared by every process on that root; each process keeps a copy of the
// file's contents.
//
// Beside the store file lies its lock file. A change of a persist.* key takes an advisory lock
// on it (so writers in all processes take turns), reads the store file again, merges the one
// changed key into what it found, writes a temporary file, syncs it and renames it over the store
// file: a crash leaves the old or the new contents, and no process drops another's change. Then
// it counts up the generation word kept in the lock file's first 8 bytes, which every process
// maps. A persist.* read compares that word with the generation of its copy: one atomic load and
// no system call while nothing changed (no allocation either); otherwise the file is read again.
// A store file edited by other means than this store is seen at the next start. Where the lock
// file cannot be mapped, a read compares the store file's identity (stat) instead. The lock file
// lives as long as the device root: it is never cut short or removed while processes use it.
//
// Every open of a file in the store folder is non-blocking and checked to be a regular file: a
// FIFO or device node put in place of a store file is reported, never waited on.
#include <android-base/properties.h>
#include <cutils/properties.h>
#include <dirent.h>
#include <fcntl.h>
#include <log/log.h>
#include <platform/DeviceRoot.h>
#include <platform/PropertyStore.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#undef LOG_TAG
#define LOG_TAG "properties"

namespace {

constexpr std::string_view kPersistPrefix = "persist.";
constexpr std::string_view kReadOnlyPrefix = "ro.";
constexpr std::string_view kTempInfix = ".tmp.";
constexpr const char* kLockSuffix = ".lock";
// A writer that holds the lock this long is taken to be stuck: the change fails instead.
constexpr auto kLockWait = std::chrono::seconds(5);

using ValueMap = std::map<std::string, std::string, std::less<>>;

// What identifies one version of the store file. A failed stat() is a stamp of its own (its
// errno), so a missing or unreachable file is not looked at again until that changes.
struct FileStamp {
    int error = ENOENT;  // 0: the fields below describe a file
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};

    static FileStamp of(const struct stat& st) {
        FileStamp stamp;
        stamp.error = 0;
        stamp.device = st.st_dev;
        stamp.inode = st.st_ino;
        stamp.size = st.st_size;
        stamp.modified = st.st_mtim;
        return stamp;
    }
    static FileStamp failed(int error) {
        FileStamp stamp;
        stamp.error = error;
        return stamp;
    }
    bool operator==(const FileStamp& other) const {
        return error == other.error && device == other.device && inode == other.inode &&
               size == other.size && modified.tv_sec == other.modified.tv_sec &&
               modified.tv_nsec == other.modified.tv_nsec;
    }
};

struct Store {
    std::mutex lock;
    ValueMap values;     // every key but persist.*
    ValueMap persisted;  // persist.* as last read from or written to the store file
    bool pathsKnown = false;
    std::string path;  // the store file; fixed until a test reset
    std::string lockPath;
    bool persistedLoaded = false;
    FileStamp stamp;  // of the file `persisted` came from
    // The lock file's generation word, mapped shared; null where it could not be mapped.
    uint64_t* generation = nullptr;
    dev_t generationDevice = 0;  // the lock file mapped
    ino_t generationInode = 0;
    uint64_t seenGeneration = 0;  // of the file `persisted` came from
};

constexpr size_t kGenerationBytes = sizeof(uint64_t);

// Never destroyed: plug-ins may read properties from their own static destructors.
Store& store() {
    static Store* sStore = new Store;
    return *sStore;
}

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

bool isValidKey(std::string_view key) {
    if (key.empty() || key.front() == '.' || key.back() == '.') return false;
    char previous = 0;
    for (char c : key) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  c == '.' || c == '_' || c == '-' || c == ':' || c == '@';
        if (!ok || (c == '.' && previous == '.')) return false;
        previous = c;
    }
    return true;
}

bool isValueLengthAllowed(std::string_view key, std::string_view value) {
    return startsWith(key, kReadOnlyPrefix) || value.size() < PROPERTY_VALUE_MAX;
}

// Line format: key=value with '\' and newline escaped as "\\" and "\n".
std::string escape(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (char c : value) {
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\n') {
            out += "\\n";
        } else {
            out += c;
        }
    }
    return out;
}

std::string unescape(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size()) {
            char next = value[++i];
            out += next == 'n' ? '\n' : next;
        } else {
            out += value[i];
        }
    }
    return out;
}

void parseStoreText(std::string_view text, ValueMap* out) {
    while (!text.empty()) {
        const size_t newline = text.find('\n');
        std::string_view line = text.substr(0, newline);
        text = newline == std::string_view::npos ? std::string_view() : text.substr(newline + 1);
        if (line.empty() || line.front() == '#') continue;
        const size_t eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        const std::string_view key = line.substr(0, eq);
        std::string value = unescape(line.substr(eq + 1));
        // A line this store could not have written is skipped whole rather than half-used.
        if (!startsWith(key, kPersistPrefix) || !isValidKey(key) ||
            !isValueLengthAllowed(key, value) || value.empty()) {
            ALOGW("ignoring malformed persisted property line for key '%.*s'",
                  static_cast<int>(key.size()), key.data());
            continue;
        }
        (*out)[std::string(key)] = std::move(value);
    }
}

std::string storeText(const ValueMap& persisted) {
    std::string contents;
    for (const auto& [key, value] : persisted) {
        contents += key;
        contents += '=';
        contents += escape(value);
        contents += '\n';
    }
    return contents;
}

// Opens a file of the store folder without blocking on a FIFO or device node; -1 (errno set,
// EINVAL for a file that is not a regular one) on failure. *st receives the file's status.
int openRegular(const std::string& path, int flags, struct stat* st, mode_t mode = 0) {
    const int fd = open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK, mode);
    if (fd < 0) return -1;
    if (fstat(fd, st) != 0 || !S_ISREG(st->st_mode)) {
        const int error = S_ISREG(st->st_mode) ? errno : EINVAL;
        close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

bool readAll(int fd, std::string* out) {
    char buffer[4096];
    for (;;) {
        const ssize_t got = read(fd, buffer, sizeof(buffer));
        if (got == 0) return true;
        if (got < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        out->append(buffer, static_cast<size_t>(got));
    }
}

bool writeAll(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t put = write(fd, text.data(), text.size());
        if (put < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        text.remove_prefix(static_cast<size_t>(put));
    }
    return true;
}

enum class ReadResult { kRead, kMissing, kFailed };

// Reads the store file into *out (emptied first). *stamp names the version read, or the
// failure, so that the caller does not try again until the file changes.
ReadResult readStoreFile(const std::string& path, ValueMap* out, FileStamp* stamp) {
    out->clear();
    struct stat st {};
    const int fd = openRegular(path, O_RDONLY, &st);
    if (fd < 0) {
        const int error = errno;
        *stamp = error == EINVAL ? FileStamp::of(st) : FileStamp::failed(error);
        if (error == ENOENT) return ReadResult::kMissing;
        if (error == EINVAL) {
            ALOGE("%s is not a regular file: persisted properties cannot be read", path.c_str());
        } else {
            ALOGE("cannot read persisted properties from %s: %s", path.c_str(), strerror(error));
        }
        return ReadResult::kFailed;
    }
    *stamp = FileStamp::of(st);
    std::string text;
    text.reserve(static_cast<size_t>(st.st_size));
    const bool ok = readAll(fd, &text);
    const int error = errno;
    close(fd);
    if (!ok) {
        ALOGE("cannot read persisted properties from %s: %s", path.c_str(), strerror(error));
        return ReadResult::kFailed;
    }
    parseStoreText(text, out);
    return ReadResult::kRead;
}

void unmapGenerationLocked(Store& s) {
    if (s.generation != nullptr) munmap(s.generation, kGenerationBytes);
    s.generation = nullptr;
}

// Maps the generation word of the lock file, created when missing. The mapping comes from an
// open of its own: a mapping keeps its open file description alive, and with it any lock taken
// through that description.
bool mapGenerationLocked(Store& s) {
    unmapGenerationLocked(s);
    if (!platform::ensureParentDirectory(s.lockPath)) return false;
    struct stat st {};
    const int fd = openRegular(s.lockPath, O_RDWR | O_CREAT | O_NOFOLLOW, &st, 0600);
    if (fd < 0) return false;
    // Growing a new file to the word's size is the same in every process that races to do it;
    // a file that already holds a word is never cut.
    void* mapping = MAP_FAILED;
    if (st.st_size >= static_cast<off_t>(kGenerationBytes) ||
        ftruncate(fd, kGenerationBytes) == 0) {
        mapping = mmap(nullptr, kGenerationBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    }
    close(fd);
    if (mapping == MAP_FAILED) return false;
    s.generation = static_cast<uint64_t*>(mapping);
    s.generationDevice = st.st_dev;
    s.generationInode = st.st_ino;
    return true;
}

bool isMapped(const Store& s, const struct stat& lockFile) {
    return s.generation != nullptr && s.generationDevice == lockFile.st_dev &&
           s.generationInode == lockFile.st_ino;
}

void knowPathsLocked(Store& s) {
    if (s.pathsKnown) return;
    s.path = platform::persistentPropertyFile();
    s.lockPath = s.path + kLockSuffix;
    s.pathsKnown = true;
    // Created here when missing, so that readers share the word from the start.
    mapGenerationLocked(s);
}

uint64_t loadGeneration(const Store& s) {
    return std::atomic_ref<uint64_t>(*s.generation).load(std::memory_order_acquire);
}

// Brings the copy of persist.* up to date with the store file. Called on every persist.* read:
// one atomic load while nothing changed. A file that cannot be read leaves the values this
// process last knew.
void refreshPersistedLocked(Store& s) {
    knowPathsLocked(s);
    if (s.generation != nullptr) {
        // Loaded before the file is read: a change that lands meanwhile is read again next time.
        const uint64_t generation = loadGeneration(s);
        if (s.persistedLoaded && generation == s.seenGeneration) return;
        ValueMap fresh;
        if (readStoreFile(s.path, &fresh, &s.stamp) != ReadResult::kFailed) s.persisted.swap(fresh);
        s.seenGeneration = generation;
        s.persistedLoaded = true;
        return;
    }
    struct stat st {};
    const FileStamp now =
        stat(s.path.c_str(), &st) == 0 ? FileStamp::of(st) : FileStamp::failed(errno);
    if (s.persistedLoaded && now == s.stamp) return;
    ValueMap fresh;
    FileStamp stamp;
    const ReadResult result = readStoreFile(s.path, &fresh, &stamp);
    s.stamp = stamp;
    s.persistedLoaded = true;
    if (result != ReadResult::kFailed) s.persisted.swap(fresh);
}

// The advisory lock that writers of every process on the device root take in turn.
class WriterLock {
  public:
    explicit WriterLock(const std::string& path) {
        mFd = openRegular(path, O_RDWR | O_CREAT | O_NOFOLLOW, &mStatus, 0600);
        if (mFd < 0) {
            ALOGE("cannot open the property lock %s: %s", path.c_str(),
                  errno == EINVAL ? "not a regular file" : strerror(errno));
            return;
        }
        // Polled rather than blocking, so a writer that never lets go cannot stall this one
        // for ever.
        const auto deadline = std::chrono::steady_clock::now() + kLockWait;
        auto pause = std::chrono::microseconds(50);
        for (;;) {
            if (flock(mFd, LOCK_EX | LOCK_NB) == 0) {
                mLocked = true;
                return;
            }
            if (errno != EWOULDBLOCK && errno != EINTR) break;
            if (std::chrono::steady_clock::now() >= deadline) {
                errno = ETIMEDOUT;
                break;
            }
            std::this_thread::sleep_for(pause);
            pause = std::min(pause * 2, std::chrono::microseconds(5000));
        }
        ALOGE("cannot lock %s: %s", path.c_str(), strerror(errno));
    }
    ~WriterLock() {
        if (mFd >= 0) close(mFd);  // also lets go of the lock
    }
    WriterLock(const WriterLock&) = delete;
    WriterLock& operator=(const WriterLock&) = delete;
    bool locked() const { return mLocked; }
    const struct stat& status() const { return mStatus; }

  private:
    int mFd = -1;
    struct stat mStatus {};
    bool mLocked = false;
};

// Removes temporary files that writers left when they died mid-write (a pid that no longer
// exists). Called with the writer lock held, so no live writer's file is taken.
void removeStaleTempFiles(const std::string& path) {
    const size_t slash = path.rfind('/');
    const std::string folder = path.substr(0, slash);
    const std::string prefix = path.substr(slash + 1) + std::string(kTempInfix);
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) return;
    while (const dirent* entry = readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (!startsWith(name, prefix)) continue;
        const std::string digits(name.substr(prefix.size()));
        char* end = nullptr;
        errno = 0;
        const long pid = strtol(digits.c_str(), &end, 10);
        if (digits.empty() || *end != '\0' || errno != 0 || pid <= 0 || pid == getpid()) continue;
        if (kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
        const std::string leftover = folder + "/" + std::string(name);
        if (unlink(leftover.c_str()) == 0) {
            ALOGW("removed %s, left by a writer that is gone", leftover.c_str());
        }
    }
    closedir(dir);
}

// Writes `persisted` as the new store file: temporary file, sync, rename. Runs with the writer
// lock held.
bool writeStoreFile(const std::string& path, const ValueMap& persisted) {
    const std::string temp = path + std::string(kTempInfix) + std::to_string(getpid());
    struct stat st {};
    const int fd = openRegular(temp, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, &st, 0600);
    if (fd < 0) {
        ALOGE("cannot write %s: %s", temp.c_str(),
              errno == EINVAL ? "not a regular file" : strerror(errno));
        return false;
    }
    bool ok = writeAll(fd, storeText(persisted)) && fsync(fd) == 0;
    const int error = errno;
    ok = (close(fd) == 0) && ok;
    if (ok && rename(temp.c_str(), path.c_str()) != 0) ok = false;
    if (!ok) {
        ALOGE("cannot store persisted properties in %s: %s", path.c_str(),
              strerror(errno != 0 ? errno : error));
        unlink(temp.c_str());
        return false;
    }
    return true;
}

// Sets (or, for an empty value, removes) one persist.* key in the store file without losing a
// change that another process made meanwhile.
int setPersistedLocked(Store& s, std::string_view key, std::string_view value) {
    knowPathsLocked(s);
    if (!platform::ensureParentDirectory(s.path)) {
        ALOGE("cannot create the folder of %s: %s", s.path.c_str(), strerror(errno));
        return -1;
    }
    WriterLock writerLock(s.lockPath);
    if (!writerLock.locked()) return -1;
    // Without the generation word no other process would notice the change. The word to count
    // up is the one in the file locked (a lock file made again since it was mapped).
    if (!isMapped(s, writerLock.status()) &&
        (!mapGenerationLocked(s) || !isMapped(s, writerLock.status()))) {
        ALOGE("cannot map the property lock %s: %s", s.lockPath.c_str(), strerror(errno));
        return -1;
    }
    removeStaleTempFiles(s.path);

    // No other writer can change the file or the generation while the lock is held.
    const uint64_t generation = loadGeneration(s);
    ValueMap current;
    FileStamp stamp;
    if (readStoreFile(s.path, &current, &stamp) == ReadResult::kFailed) {
        // Not overwritten: what is there may be another process's settings.
        return -1;
    }
    ValueMap merged = current;
    if (value.empty()) {
        merged.erase(std::string(key));
    } else {
        merged[std::string(key)] = std::string(value);
    }
    s.persistedLoaded = true;
    if (merged == current) {
        s.persisted.swap(current);
        s.seenGeneration = generation;
        return 0;
    }
    if (!writeStoreFile(s.path, merged)) {
        // This process now knows the file as found; its own change is not kept.
        s.persisted.swap(current);
        s.seenGeneration = generation;
        return -1;
    }
    s.persisted.swap(merged);
    s.seenGeneration =
        std::atomic_ref<uint64_t>(*s.generation).fetch_add(1, std::memory_order_release) + 1;
    return 0;
}

// Calls f(value) under the store lock; value is empty when unset. Allocates nothing while the
// store file is unchanged.
template <typename F>
auto withValue(std::string_view key, F&& f) {
    Store& s = store();
    std::lock_guard guard(s.lock);
    const ValueMap* map = &s.values;
    if (startsWith(key, kPersistPrefix)) {
        refreshPersistedLocked(s);
        map = &s.persisted;
    }
    const auto it = map->find(key);
    return f(it == map->end() ? std::string_view() : std::string_view(it->second));
}

// Empty when unset.
std::string lookup(std::string_view key) {
    return withValue(key, [](std::string_view value) { return std::string(value); });
}

int set(std::string_view key, std::string_view value) {
    if (!isValidKey(key) || !isValueLengthAllowed(key, value)) return -1;
    Store& s = store();
    std::lock_guard guard(s.lock);
    if (startsWith(key, kPersistPrefix)) return setPersistedLocked(s, key, value);
    auto it = s.values.find(key);
    const bool existed = it != s.values.end();
    const bool readOnly = startsWith(key, kReadOnlyPrefix);
    if (existed && readOnly) return -1;
    if (value.empty() && !readOnly) {
        if (existed) s.values.erase(it);
    } else if (existed) {
        it->second.assign(value);
    } else {
        s.values.emplace(std::string(key), std::string(value));
    }
    return 0;
}

int copyOut(char* value, std::string_view text) {
    size_t length = std::min<size_t>(text.size(), PROPERTY_VALUE_MAX - 1);
    memcpy(value, text.data(), length);
    value[length] = '\0';
    return static_cast<int>(length);
}

// Parses a whole string as a signed integer in base 10, 16 (0x) or 8 (leading 0).
bool parseWhole(std::string_view text, long long* out) {
    // A value that long is no number of 64 bits; the copy keeps the parse off the heap.
    char copy[PROPERTY_VALUE_MAX];
    if (text.empty() || text.size() >= sizeof(copy) ||
        isspace(static_cast<unsigned char>(text.front()))) {
        return false;
    }
    memcpy(copy, text.data(), text.size());
    copy[text.size()] = '\0';
    errno = 0;
    char* end = nullptr;
    long long value = strtoll(copy, &end, 0);
    if (errno != 0 || end == copy || *end != '\0') return false;
    *out = value;
    return true;
}

bool parseSignedView(std::string_view text, long long min, long long max, long long* out) {
    long long value = 0;
    if (!parseWhole(text, &value) || value < min || value > max) return false;
    *out = value;
    return true;
}

int parseBool(std::string_view text) {
    if (text == "1" || text == "y" || text == "yes" || text == "on" || text == "true") return 1;
    if (text == "0" || text == "n" || text == "no" || text == "off" || text == "false") return 0;
    return -1;
}

}  // namespace

extern "C" int property_get(const char* key, char* value, const char* default_value) {
    if (value == nullptr) return -1;
    if (key == nullptr) {
        value[0] = '\0';
        return -1;
    }
    return withValue(key, [&](std::string_view found) {
        if (!found.empty()) return copyOut(value, found);
        return copyOut(value, default_value != nullptr ? default_value : "");
    });
}

extern "C" int property_set(const char* key, const char* value) {
    if (key == nullptr) return -1;
    return set(key, value != nullptr ? value : "");
}

extern "C" int64_t property_get_int64(const char* key, int64_t default_value) {
    if (key == nullptr) return default_value;
    return withValue(key, [&](std::string_view found) {
        long long value = 0;
        return parseWhole(found, &value) ? static_cast<int64_t>(value) : default_value;
    });
}

extern "C" int32_t property_get_int32(const char* key, int32_t default_value) {
    if (key == nullptr) return default_value;
    return withValue(key, [&](std::string_view found) {
        long long value = 0;
        return parseSignedView(found, INT32_MIN, INT32_MAX, &value) ? static_cast<int32_t>(value)
                                                                    : default_value;
    });
}

extern "C" int8_t property_get_bool(const char* key, int8_t default_value) {
    if (key == nullptr) return default_value;
    const int parsed = withValue(key, [](std::string_view found) { return parseBool(found); });
    return parsed < 0 ? default_value : static_cast<int8_t>(parsed);
}

namespace android::base {

std::string GetProperty(const std::string& key, const std::string& default_value) {
    std::string found = lookup(key);
    return found.empty() ? default_value : found;
}

bool SetProperty(const std::string& key, const std::string& value) {
    return set(key, value) == 0;
}

bool GetBoolProperty(const std::string& key, bool default_value) {
    const int parsed = withValue(key, [](std::string_view found) { return parseBool(found); });
    return parsed < 0 ? default_value : parsed == 1;
}

namespace detail {

bool parseSigned(const std::string& text, long long min, long long max, long long* out) {
    return parseSignedView(text, min, max, out);
}

bool parseUnsigned(const std::string& text, unsigned long long max, unsigned long long* out) {
    if (text.empty() || text.front() == '-' || isspace(static_cast<unsigned char>(text.front()))) {
        return false;
    }
    errno = 0;
    char* end = nullptr;
    unsigned long long value = strtoull(text.c_str(), &end, 0);
    if (errno != 0 || end == text.c_str() || *end != '\0' || value > max) return false;
    *out = value;
    return true;
}

}  // namespace detail
}  // namespace android::base

namespace platform {

std::string persistentPropertyFile() {
    return devicePath("/data/property/persistent_properties");
}

void resetPropertiesForTest(bool keepPersisted) {
    Store& s = store();
    std::lock_guard guard(s.lock);
    s.values.clear();
    s.persisted.clear();
    s.persistedLoaded = false;
    s.pathsKnown = false;
    unmapGenerationLocked(s);
    if (!keepPersisted) unlink(persistentPropertyFile().c_str());
}

}  // namespace platform
