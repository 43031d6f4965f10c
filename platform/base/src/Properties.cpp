// The process property store.
//
// One map behind one mutex, shared by every library of the process. persist.* keys are loaded
// from the store file on the first access after start (or after a test reset) and the whole file
// is rewritten on each persist.* change: written to a temporary file and renamed over the old one,
// so a crash leaves either the old or the new contents, never half a file.
#include <android-base/properties.h>
#include <cutils/properties.h>
#include <log/log.h>
#include <platform/DeviceRoot.h>
#include <platform/PropertyStore.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <string_view>

#undef LOG_TAG
#define LOG_TAG "properties"

namespace {

constexpr std::string_view kPersistPrefix = "persist.";
constexpr std::string_view kReadOnlyPrefix = "ro.";

struct Store {
    std::mutex lock;
    std::map<std::string, std::string, std::less<>> values;
    bool persistedLoaded = false;
};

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

void loadPersistedLocked(Store& s) {
    if (s.persistedLoaded) return;
    s.persistedLoaded = true;
    std::ifstream in(platform::persistentPropertyFile());
    if (!in) return;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line.front() == '#') continue;
        size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        std::string key = line.substr(0, eq);
        std::string value = unescape(std::string_view(line).substr(eq + 1));
        // A line this store could not have written is skipped whole rather than half-used.
        if (!startsWith(key, kPersistPrefix) || !isValidKey(key) ||
            !isValueLengthAllowed(key, value) || value.empty()) {
            ALOGW("ignoring malformed persisted property line for key '%s'", key.c_str());
            continue;
        }
        s.values[key] = value;
    }
}

bool writePersistedLocked(const Store& s) {
    const std::string path = platform::persistentPropertyFile();
    if (!platform::ensureParentDirectory(path)) {
        ALOGE("cannot create the folder of %s: %s", path.c_str(), strerror(errno));
        return false;
    }
    std::string contents;
    for (const auto& [key, value] : s.values) {
        if (startsWith(key, kPersistPrefix) && !value.empty()) {
            contents += key;
            contents += '=';
            contents += escape(value);
            contents += '\n';
        }
    }
    const std::string temp = path + ".tmp." + std::to_string(getpid());
    FILE* f = fopen(temp.c_str(), "we");
    if (f == nullptr) {
        ALOGE("cannot write %s: %s", temp.c_str(), strerror(errno));
        return false;
    }
    bool ok = fwrite(contents.data(), 1, contents.size(), f) == contents.size();
    ok = (fclose(f) == 0) && ok;
    if (ok && rename(temp.c_str(), path.c_str()) != 0) ok = false;
    if (!ok) {
        ALOGE("cannot store persisted properties in %s: %s", path.c_str(), strerror(errno));
        unlink(temp.c_str());
    }
    return ok;
}

// Empty when unset.
std::string lookup(std::string_view key) {
    Store& s = store();
    std::lock_guard guard(s.lock);
    loadPersistedLocked(s);
    auto it = s.values.find(key);
    return it == s.values.end() ? std::string() : it->second;
}

int set(std::string_view key, std::string_view value) {
    if (!isValidKey(key) || !isValueLengthAllowed(key, value)) return -1;
    Store& s = store();
    std::lock_guard guard(s.lock);
    loadPersistedLocked(s);
    auto it = s.values.find(key);
    const bool existed = it != s.values.end();
    if (existed && startsWith(key, kReadOnlyPrefix)) return -1;
    std::string previous = existed ? it->second : std::string();
    if (value.empty() && !startsWith(key, kReadOnlyPrefix)) {
        if (existed) s.values.erase(it);
    } else {
        s.values[std::string(key)] = std::string(value);
    }
    if (startsWith(key, kPersistPrefix) && !writePersistedLocked(s)) {
        // The change is not kept when it could not be made durable: report and undo it.
        if (existed) {
            s.values[std::string(key)] = previous;
        } else {
            s.values.erase(std::string(key));
        }
        return -1;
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
bool parseWhole(const std::string& text, long long* out) {
    if (text.empty() || isspace(static_cast<unsigned char>(text.front()))) return false;
    errno = 0;
    char* end = nullptr;
    long long value = strtoll(text.c_str(), &end, 0);
    if (errno != 0 || end == text.c_str() || *end != '\0') return false;
    *out = value;
    return true;
}

int parseBool(const std::string& text) {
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
    std::string found = lookup(key);
    if (!found.empty()) return copyOut(value, found);
    return copyOut(value, default_value != nullptr ? default_value : "");
}

extern "C" int property_set(const char* key, const char* value) {
    if (key == nullptr) return -1;
    return set(key, value != nullptr ? value : "");
}

extern "C" int64_t property_get_int64(const char* key, int64_t default_value) {
    if (key == nullptr) return default_value;
    long long value = 0;
    return parseWhole(lookup(key), &value) ? static_cast<int64_t>(value) : default_value;
}

extern "C" int32_t property_get_int32(const char* key, int32_t default_value) {
    if (key == nullptr) return default_value;
    long long value = 0;
    if (!android::base::detail::parseSigned(lookup(key), INT32_MIN, INT32_MAX, &value)) {
        return default_value;
    }
    return static_cast<int32_t>(value);
}

extern "C" int8_t property_get_bool(const char* key, int8_t default_value) {
    if (key == nullptr) return default_value;
    int parsed = parseBool(lookup(key));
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
    int parsed = parseBool(lookup(key));
    return parsed < 0 ? default_value : parsed == 1;
}

namespace detail {

bool parseSigned(const std::string& text, long long min, long long max, long long* out) {
    long long value = 0;
    if (!parseWhole(text, &value) || value < min || value > max) return false;
    *out = value;
    return true;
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
    s.persistedLoaded = false;
    if (!keepPersisted) unlink(persistentPropertyFile().c_str());
}

}  // namespace platform
