// The device's property store, as every process on one device root sees it: the get/set API,
// each process's copy of the values and the check that keeps the copy of persist.* current.
//
// Keys other than persist.* live in one map per process. persist.* keys live in the store file
// under the device root, shared by every process on that root; each process keeps a copy of the
// file's contents.
//
// A change of a persist.* key takes the writer lock (so writers in all processes take turns),
// reads the store file again, merges the one changed key into what it found and replaces the
// file: a crash leaves the old or the new contents, and no process drops another's change. Then
// it counts up the shared generation word. A persist.* read compares that word with the
// generation of its copy: one atomic load and no system call while nothing changed (no
// allocation either); otherwise the file is read again. A store file edited by other means than
// this store is seen at the next start. Where no generation word can be had, a read compares the
// store file's identity (stat) instead.
#include <android-base/properties.h>
#include <cutils/properties.h>
#include <log/log.h>
#include <platform/DeviceRoot.h>
#include <platform/PropertyStore.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>

#include "PropertyFile.h"

#undef LOG_TAG
#define LOG_TAG "properties"

namespace {

using namespace platform::properties;

constexpr const char* kLockSuffix = ".lock";

struct Store {
    std::mutex lock;
    ValueMap values;     // every key but persist.*
    ValueMap persisted;  // persist.* as last read from or written to the store file
    bool pathsKnown = false;
    std::string path;  // the store file; fixed until a test reset
    std::string lockPath;
    bool persistedLoaded = false;
    FileStamp stamp;              // of the file `persisted` came from
    SharedGeneration generation;  // not joined where no segment could be had
    uint64_t seenGeneration = 0;  // of the file `persisted` came from
};

// Never destroyed: plug-ins may read properties from their own static destructors.
Store& store() {
    static Store* sStore = new Store;
    return *sStore;
}

void knowPathsLocked(Store& s) {
    if (s.pathsKnown) return;
    s.path = platform::persistentPropertyFile();
    s.lockPath = s.path + kLockSuffix;
    s.pathsKnown = true;
    if (s.path.empty()) return;
    // Joined here, so that readers share the word from the start. The word is the store
    // folder's, so the folder is made as a set would make it; where it cannot be, it is joined
    // once the store file appears.
    platform::ensureParentDirectory(s.path);
    if (!s.generation.join(s.path) && errno != ENOENT) {
        ALOGW("no shared property generation (%s): persist.* reads look at %s instead",
              strerror(errno), s.path.c_str());
    }
}

// Reads the store file into the copy of persist.*; a file that cannot be read leaves the values
// this process last knew.
void readPersistedLocked(Store& s) {
    ValueMap fresh;
    if (readStoreFile(s.path, &fresh, &s.stamp) != ReadResult::kFailed) s.persisted.swap(fresh);
    s.persistedLoaded = true;
}

// Brings the copy of persist.* up to date with the store file. Called on every persist.* read:
// one atomic load while nothing changed.
void refreshPersistedLocked(Store& s) {
    knowPathsLocked(s);
    if (s.path.empty()) return;  // no device root: nothing persisted
    if (!s.generation.joined()) {
        struct stat st {};
        const FileStamp now =
            stat(s.path.c_str(), &st) == 0 ? FileStamp::of(st) : FileStamp::failed(errno);
        if (s.persistedLoaded && now == s.stamp) return;
        // The store folder may have been made since the last look: from then on the shared word
        // serves, and the file that changed is read whatever the word holds.
        if (!s.generation.join(s.path)) {
            readPersistedLocked(s);
            return;
        }
        s.persistedLoaded = false;
    }
    // Loaded before the file is read: a change that lands meanwhile is read again next time.
    uint64_t generation = s.generation.load();
    if (s.persistedLoaded && generation == s.seenGeneration) return;
    // Told of a change: the folder at the store's path may be another by now, whose sets count up
    // only its own segments.
    if (s.generation.folderReplaced(s.path)) {
        if (!s.generation.join(s.path)) {
            readPersistedLocked(s);  // and the file's stamp is compared from now on
            return;
        }
        generation = s.generation.load();
    }
    readPersistedLocked(s);
    s.seenGeneration = generation;
}

// Sets (or, for an empty value, removes) one persist.* key in the store file without losing a
// change that another process made meanwhile.
int setPersistedLocked(Store& s, std::string_view key, std::string_view value) {
    knowPathsLocked(s);
    if (s.path.empty()) return -1;  // no device root (the refusal is logged)
    if (!platform::ensureParentDirectory(s.path)) {
        ALOGE("cannot create the folder of %s: %s", s.path.c_str(), strerror(errno));
        return -1;
    }
    WriterLock writerLock(s.lockPath);
    if (!writerLock.locked()) return -1;
    // A process without a segment of its own still counts up the others'; one that cannot look
    // at theirs would store a change that running processes never notice. One whose store folder
    // was replaced joins the folder as it is now, as its next read would: the change this set
    // takes as its own may be the one that told it so.
    if ((s.generation.folderReplaced(s.path) || !s.generation.reachesOthers()) &&
        !s.generation.join(s.path) && !s.generation.reachesOthers()) {
        ALOGE("cannot reach the property generation of other processes: %s", strerror(errno));
        return -1;
    }
    removeStaleTempFiles(s.path);

    // No other writer can change the file or the generation while the lock is held.
    const uint64_t generation = s.generation.joined() ? s.generation.load() : 0;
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
    if (!writeStoreFile(s.path, storeText(merged), stamp)) {
        // This process now knows the file as found; its own change is not kept.
        s.persisted.swap(current);
        s.seenGeneration = generation;
        return -1;
    }
    s.persisted.swap(merged);
    s.seenGeneration = s.generation.bump(s.path);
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
    if (!isValidKey(key) || !isValueAllowed(key, value)) return -1;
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
    s.generation.leave();
    if (!keepPersisted) unlink(persistentPropertyFile().c_str());
}

}  // namespace platform
