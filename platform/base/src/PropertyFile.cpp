// Every open of a file in the store folder is non-blocking and checked to be a regular file: a
// FIFO or device node put in place of a store file is reported, never waited on.
#include "PropertyFile.h"

#include <cutils/properties.h>
#include <dirent.h>
#include <fcntl.h>
#include <log/log.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/shm.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#undef LOG_TAG
#define LOG_TAG "properties"

namespace platform::properties {

namespace {

constexpr std::string_view kTempInfix = ".tmp.";
// A writer that holds the lock this long is taken to be stuck: the change fails instead.
constexpr auto kLockWait = std::chrono::seconds(5);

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
        if (!startsWith(key, kPersistPrefix) || !isValidKey(key) || !isValueAllowed(key, value) ||
            value.empty()) {
            ALOGW("ignoring malformed persisted property line for key '%.*s'",
                  static_cast<int>(key.size()), key.data());
            continue;
        }
        (*out)[std::string(key)] = std::move(value);
    }
}

// Opens a file of the store folder without blocking on a FIFO or device node, nor taking a
// terminal linked there as the process's own; -1 (errno set, EINVAL for a file that is not a
// regular one) on failure. *st receives the file's status.
int openRegular(const std::string& path, int flags, struct stat* st, mode_t mode = 0) {
    const int fd = open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, mode);
    if (fd < 0) return -1;
    if (fstat(fd, st) != 0 || !S_ISREG(st->st_mode)) {
        const int error = S_ISREG(st->st_mode) ? errno : EINVAL;
        close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

// Reads at most `limit` bytes; *whole tells whether the file ended within them.
bool readBounded(int fd, size_t limit, std::string* out, bool* whole) {
    char buffer[4096];
    for (;;) {
        const size_t room = limit - out->size();
        // One byte past the limit shows a file that grew after it was measured.
        const ssize_t got = read(fd, buffer, std::min(sizeof(buffer), room + 1));
        if (got == 0) {
            *whole = true;
            return true;
        }
        if (got < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (static_cast<size_t>(got) > room) {
            *whole = false;
            return true;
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

// Gives the file open at `fd` (`made` its status) the owner, group and permission bits of
// `replaced`, as far as this process may give them away (root may). A process that may not keeps
// the new file as its own, as `cp -p` does, so that the user whose folder holds the store can
// still set; a group that could not be kept gets no more than others, so that the store is never
// opened to a group that could not read it before.
bool keepOwnerAndMode(int fd, const struct stat& made, const FileStamp& replaced) {
    mode_t mode = replaced.mode & (S_IRWXU | S_IRWXG | S_IRWXO);
    if ((made.st_uid != replaced.owner || made.st_gid != replaced.group) &&
        fchown(fd, replaced.owner, replaced.group) != 0) {
        if (errno != EPERM) return false;
        if (made.st_gid != replaced.group &&
            fchown(fd, static_cast<uid_t>(-1), replaced.group) != 0) {
            if (errno != EPERM) return false;
            mode = (mode & ~S_IRWXG) | ((mode & S_IRWXO) << 3);
        }
    }
    return fchmod(fd, mode) == 0;
}

void logTooLarge(const std::string& path, long long bytes) {
    ALOGE("persisted properties in %s refused: %lld bytes, larger than %zu bytes", path.c_str(),
          bytes, kMaxStoreBytes);
}

std::string storeFolder(const std::string& storePath) {
    return storePath.substr(0, storePath.rfind('/'));
}

// Calls f(rest, fullPath) for each entry of the store folder named <store file name><infix><rest>.
template <typename F>
void forEachCompanion(const std::string& storePath, std::string_view infix, F&& f) {
    const std::string folder = storeFolder(storePath);
    const std::string prefix = storePath.substr(folder.size() + 1) + std::string(infix);
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) return;
    while (const dirent* entry = readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (!startsWith(name, prefix)) continue;
        f(name.substr(prefix.size()), folder + "/" + std::string(name));
    }
    closedir(dir);
}

}  // namespace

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

bool isValueAllowed(std::string_view key, std::string_view value) {
    if (value.find('\0') != std::string_view::npos) return false;
    return startsWith(key, kReadOnlyPrefix) || value.size() < PROPERTY_VALUE_MAX;
}

FileStamp FileStamp::of(const struct stat& st) {
    FileStamp stamp;
    stamp.error = 0;
    stamp.device = st.st_dev;
    stamp.inode = st.st_ino;
    stamp.size = st.st_size;
    stamp.modified = st.st_mtim;
    stamp.owner = st.st_uid;
    stamp.group = st.st_gid;
    stamp.mode = st.st_mode;
    return stamp;
}

FileStamp FileStamp::failed(int error) {
    FileStamp stamp;
    stamp.error = error;
    return stamp;
}

bool FileStamp::operator==(const FileStamp& other) const {
    return error == other.error && device == other.device && inode == other.inode &&
           size == other.size && modified.tv_sec == other.modified.tv_sec &&
           modified.tv_nsec == other.modified.tv_nsec;
}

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
    if (st.st_size > static_cast<off_t>(kMaxStoreBytes)) {
        close(fd);
        logTooLarge(path, st.st_size);
        return ReadResult::kFailed;
    }
    std::string text;
    text.reserve(static_cast<size_t>(st.st_size));
    bool whole = false;
    const bool ok = readBounded(fd, kMaxStoreBytes, &text, &whole);
    const int error = errno;
    close(fd);
    if (!ok) {
        ALOGE("cannot read persisted properties from %s: %s", path.c_str(), strerror(error));
        return ReadResult::kFailed;
    }
    if (!whole) {
        logTooLarge(path, static_cast<long long>(kMaxStoreBytes) + 1);
        return ReadResult::kFailed;
    }
    parseStoreText(text, out);
    return ReadResult::kRead;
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

bool writeStoreFile(const std::string& path, std::string_view text, const FileStamp& replaced) {
    if (text.size() > kMaxStoreBytes) {
        logTooLarge(path, static_cast<long long>(text.size()));
        return false;
    }
    const std::string temp = path + std::string(kTempInfix) + std::to_string(getpid());
    // Whatever another hand put at this name (a hard link to a file of its own, a symbolic
    // link) is taken away, not written through: the new store is always a file of its own.
    if (unlink(temp.c_str()) != 0 && errno != ENOENT) {
        ALOGE("cannot remove %s: %s", temp.c_str(), strerror(errno));
        return false;
    }
    struct stat st {};
    const int fd = openRegular(temp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, &st, 0600);
    if (fd < 0) {
        ALOGE("cannot write %s: %s", temp.c_str(),
              errno == EINVAL ? "not a regular file" : strerror(errno));
        return false;
    }
    if (replaced.error == 0 && !keepOwnerAndMode(fd, st, replaced)) {
        ALOGE("cannot give %s the owner and mode of %s: %s", temp.c_str(), path.c_str(),
              strerror(errno));
        close(fd);
        unlink(temp.c_str());
        return false;
    }
    bool ok = writeAll(fd, text) && fsync(fd) == 0;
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

void removeStaleTempFiles(const std::string& path) {
    forEachCompanion(path, kTempInfix, [](std::string_view rest, const std::string& leftover) {
        const std::string digits(rest);
        char* end = nullptr;
        errno = 0;
        const long pid = strtol(digits.c_str(), &end, 10);
        if (digits.empty() || *end != '\0' || errno != 0 || pid <= 0 || pid == getpid()) return;
        if (kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) return;
        if (unlink(leftover.c_str()) == 0) {
            ALOGW("removed %s, left by a writer that is gone", leftover.c_str());
        }
    });
}

WriterLock::WriterLock(const std::string& path) {
    struct stat st {};
    mFd = openRegular(path, O_RDWR | O_CREAT | O_NOFOLLOW, &st, 0600);
    if (mFd < 0) {
        ALOGE("cannot open the property lock %s: %s", path.c_str(),
              errno == EINVAL ? "not a regular file" : strerror(errno));
        return;
    }
    // Polled rather than blocking, so that the wait has a bound.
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

WriterLock::~WriterLock() {
    if (mFd >= 0) close(mFd);  // also lets go of the lock
}

namespace {

// FNV-1a. Two stores that happen to share a hash only cost each other a needless reread.
uint64_t pathHash(std::string_view storePath) {
    uint64_t hash = 0xcbf29ce484222325;
    for (char c : storePath) {
        hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3;
    }
    return hash;
}

// What names a store in its segments.
struct StoreKey {
    uint64_t device = 0;
    uint64_t inode = 0;
    uint64_t parentDevice = 0;
    uint64_t parentInode = 0;
    uint64_t pathHash = 0;
};

// False (errno set) when the store folder or the folder that holds it cannot be looked at;
// key->pathHash is set either way.
bool storeKeyOf(const std::string& storePath, StoreKey* key) {
    key->pathHash = pathHash(storePath);
    const std::string folder = storeFolder(storePath);
    struct stat st {};
    struct stat parent {};
    if (stat(folder.c_str(), &st) != 0 || stat(storeFolder(folder).c_str(), &parent) != 0) {
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        errno = ENOTDIR;
        return false;
    }
    key->device = st.st_dev;
    key->inode = st.st_ino;
    key->parentDevice = parent.st_dev;
    key->parentInode = parent.st_ino;
    return true;
}

bool servesFolder(const GenerationSegment& segment, const StoreKey& key) {
    return segment.device == key.device && segment.inode == key.inode;
}

// Whether the segment serves a folder that was where the store folder is now.
bool servedThisPlace(const GenerationSegment& segment, const StoreKey& key) {
    return segment.parentDevice == key.parentDevice && segment.parentInode == key.parentInode &&
           !servesFolder(segment, key);
}

// Calls f(id, segment) for each store segment (of any store) that this user made, attached for
// the call. Stops early when f returns false (the segment then stays attached). False (errno
// set) when a segment that may be a store's could not be looked at: a change would then not
// reach every process.
template <typename F>
bool forEachSegment(F&& f) {
    shm_info info{};
    const int highest = shmctl(0, SHM_INFO, reinterpret_cast<shmid_ds*>(&info));
    if (highest < 0) return false;
    const uid_t user = geteuid();
    int failure = 0;
    for (int index = 0; index <= highest; ++index) {
        shmid_ds status{};
        const int id = shmctl(index, SHM_STAT, &status);
        // Made by this user (the maker cannot be changed later) and of the exact size.
        if (id < 0 || status.shm_perm.cuid != user || status.shm_perm.uid != user ||
            status.shm_segsz != sizeof(GenerationSegment)) {
            continue;
        }
        void* address = shmat(id, nullptr, 0);
        if (address == reinterpret_cast<void*>(-1)) {
            // Gone since it was listed, or one that this user may not write: a store makes
            // every segment of its own writable, so that one is another program's.
            if (errno != EINVAL && errno != EIDRM && errno != EACCES) failure = errno;
            continue;
        }
        auto* segment = static_cast<GenerationSegment*>(address);
        const bool ours =
            std::atomic_ref<uint64_t>(segment->magic).load(std::memory_order_acquire) ==
            kSegmentMagic;
        if (ours && !f(id, segment)) break;
        shmdt(address);
    }
    if (failure == 0) return true;
    errno = failure;
    return false;
}

uint64_t bumpSegment(GenerationSegment* segment) {
    return std::atomic_ref<uint64_t>(segment->generation).fetch_add(1, std::memory_order_release) +
           1;
}

}  // namespace

bool SharedGeneration::join(const std::string& storePath) {
    leave();
    StoreKey key;
    if (!storeKeyOf(storePath, &key)) return false;
    mReachesOthers = forEachSegment([&](int id, GenerationSegment* segment) {
        if (!servesFolder(*segment, key)) return true;
        mSegment = segment;
        mId = id;
        return false;
    });
    if (mSegment != nullptr) return true;
    // Shared memory that cannot all be looked at is not relied on: the store file's stamp
    // serves instead.
    if (!mReachesOthers) return false;

    const int id = shmget(IPC_PRIVATE, sizeof(GenerationSegment), IPC_CREAT | 0600);
    if (id < 0) return false;
    void* address = shmat(id, nullptr, 0);
    // Marked at once, so that no crash leaves it behind; attached processes keep it.
    const int error = address == reinterpret_cast<void*>(-1) ? errno : 0;
    shmctl(id, IPC_RMID, nullptr);
    if (error != 0) {
        errno = error;
        return false;
    }
    auto* segment = static_cast<GenerationSegment*>(address);
    segment->device = key.device;
    segment->inode = key.inode;
    segment->parentDevice = key.parentDevice;
    segment->parentInode = key.parentInode;
    segment->pathHash = key.pathHash;
    // Published last: a process that looks meanwhile skips the segment until it is whole.
    std::atomic_ref<uint64_t>(segment->magic).store(kSegmentMagic, std::memory_order_release);
    mSegment = segment;
    mId = id;
    // No segment served this folder, so it may have been made again in the place of another.
    // Processes that reached that one through another path than this one's are counted up by no
    // set into this folder: told of a change here, they find the folder replaced and join this
    // segment.
    forEachSegment([&](int other, GenerationSegment* found) {
        if (other != id && servedThisPlace(*found, key)) bumpSegment(found);
        return true;
    });
    return true;
}

bool SharedGeneration::folderReplaced(const std::string& storePath) const {
    if (mSegment == nullptr) return false;
    struct stat st {};
    if (stat(storeFolder(storePath).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    return mSegment->device != static_cast<uint64_t>(st.st_dev) ||
           mSegment->inode != static_cast<uint64_t>(st.st_ino);
}

uint64_t SharedGeneration::bump(const std::string& storePath) {
    const uint64_t mine = mSegment != nullptr ? bumpSegment(mSegment) : 0;
    // Looked at again, since the folder may have been made anew since this process joined.
    StoreKey key;
    const bool folderKnown = storeKeyOf(storePath, &key);
    forEachSegment([&](int id, GenerationSegment* segment) {
        if (id != mId &&
            ((folderKnown && servesFolder(*segment, key)) || segment->pathHash == key.pathHash)) {
            bumpSegment(segment);
        }
        return true;
    });
    return mine;
}

void SharedGeneration::leave() {
    if (mSegment != nullptr) shmdt(mSegment);
    mSegment = nullptr;
    mId = -1;
    mReachesOthers = false;
}

}  // namespace platform::properties
