#include <fcntl.h>
#include <log/log.h>
#include <platform/DeviceRoot.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
#include <vector>

#undef LOG_TAG
#define LOG_TAG "device_root"

namespace platform {

namespace {

std::mutex gRootLock;
std::optional<std::string> gRootOverride;

std::string stripTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// A relative root taken against the working folder, however long its path. "" when there is no
// working folder to go by (it was removed): the root is refused rather than put under "/".
std::string absolute(const std::string& path) {
    if (path.front() == '/') return path;
    char* cwd = getcwd(nullptr, 0);
    if (cwd == nullptr) {
        ALOGE("device root %s refused: it is relative and the working folder cannot be had (%s)",
              path.c_str(), strerror(errno));
        return {};
    }
    std::string result = std::string(cwd) + "/" + path;
    free(cwd);
    return result;
}

// The root as the file system resolves it: symbolic links followed and "." and ".." taken out,
// for the part that exists, and the rest normalised as written ("/.", "//." and "/usr/.." all
// become "/").
std::string resolve(const std::string& path) {
    std::error_code error;
    std::filesystem::path resolved = std::filesystem::weakly_canonical(path, error);
    if (error) resolved = std::filesystem::path(path).lexically_normal();
    return stripTrailingSlashes(resolved.string());
}

// The fallback root lies in the shared temporary folder, where any user may have made a folder
// of that name first, holding a store of their choosing, or may read what this user puts in a
// folder that others can read. So it is made 0700, and one that this user does not own, that
// others can write to or that is a link is refused. In a sticky folder, as /tmp is, no other
// user can rename or remove it once it has been checked. "" when refused (message logged).
std::string ownTempRoot() {
    const char* tmp = getenv("TMPDIR");
    std::string folder = tmp != nullptr && tmp[0] == '/' ? stripTrailingSlashes(tmp) : "/tmp";
    if (folder == "/") folder.clear();
    const std::string root = folder + "/effect-device-root-" + std::to_string(getuid());
    if (mkdir(root.c_str(), 0700) != 0 && errno != EEXIST) {
        ALOGE("cannot make the device root %s: %s", root.c_str(), strerror(errno));
        return {};
    }
    // The entry itself, a link included, is what is looked at.
    const int fd = open(root.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    struct stat st {};
    const bool looked = fd >= 0 && fstat(fd, &st) == 0;
    const int error = errno;
    if (fd >= 0) close(fd);
    const char* why = nullptr;
    if (!looked) {
        why = strerror(error);
    } else if (S_ISLNK(st.st_mode)) {
        why = "it is a symbolic link";
    } else if (!S_ISDIR(st.st_mode)) {
        why = "it is not a folder";
    } else if (st.st_uid != geteuid()) {
        why = "another user owns it";
    } else if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        why = "others can write to it";
    }
    if (why != nullptr) {
        ALOGE("device root %s refused: %s", root.c_str(), why);
        return {};
    }
    return root;
}

std::string perUserRoot() {
    const char* state = getenv("XDG_STATE_HOME");
    if (state != nullptr && state[0] == '/' && std::string(state) != "/") {
        return stripTrailingSlashes(state) + "/effect-device-root";
    }
    const char* home = getenv("HOME");
    if (home != nullptr && home[0] == '/' && stripTrailingSlashes(home) != "/") {
        return stripTrailingSlashes(home) + "/.local/state/effect-device-root";
    }
    return ownTempRoot();
}

}  // namespace

std::string deviceRoot() {
    std::string root;
    {
        std::lock_guard guard(gRootLock);
        if (gRootOverride) root = *gRootOverride;
    }
    if (root.empty()) {
        const char* env = getenv("EFFECT_DEVICE_ROOT");
        if (env != nullptr) root = env;
    }
    if (root.empty()) return perUserRoot();
    root = absolute(root);
    if (root.empty()) return root;
    root = resolve(root);
    // The real root would put device files into the host's /vendor and /data.
    if (root.empty() || root == "/") return perUserRoot();
    return root;
}

std::string devicePath(std::string_view fixedPath) {
    if (fixedPath.empty()) return {};
    std::string result = deviceRoot();
    if (result.empty()) return {};
    size_t start = 0;
    while (start <= fixedPath.size()) {
        size_t end = fixedPath.find('/', start);
        if (end == std::string_view::npos) end = fixedPath.size();
        std::string_view component = fixedPath.substr(start, end - start);
        if (component == "..") return {};
        if (!component.empty() && component != ".") {
            result += '/';
            result.append(component);
        }
        start = end + 1;
    }
    return result;
}

bool ensureParentDirectory(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash == 0) return true;
    std::string parent = path.substr(0, slash);
    for (size_t pos = 1; pos <= parent.size(); ++pos) {
        if (pos != parent.size() && parent[pos] != '/') continue;
        std::string prefix = parent.substr(0, pos);
        if (mkdir(prefix.c_str(), 0755) != 0 && errno != EEXIST) return false;
    }
    struct stat st {};
    return stat(parent.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void setDeviceRootForTest(const std::string& root) {
    std::lock_guard guard(gRootLock);
    if (root.empty()) {
        gRootOverride.reset();
    } else {
        gRootOverride = root;
    }
}

}  // namespace platform
