#include <platform/DeviceRoot.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <vector>

namespace platform {

namespace {

std::mutex gRootLock;
std::optional<std::string> gRootOverride;

std::string stripTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

std::string absolute(std::string path) {
    if (!path.empty() && path.front() == '/') return path;
    char cwd[4096];
    if (getcwd(cwd, sizeof(cwd)) == nullptr) return "/" + path;
    return std::string(cwd) + "/" + path;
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

std::string perUserRoot() {
    const char* state = getenv("XDG_STATE_HOME");
    if (state != nullptr && state[0] == '/' && std::string(state) != "/") {
        return stripTrailingSlashes(state) + "/effect-device-root";
    }
    const char* home = getenv("HOME");
    if (home != nullptr && home[0] == '/' && stripTrailingSlashes(home) != "/") {
        return stripTrailingSlashes(home) + "/.local/state/effect-device-root";
    }
    return "/tmp/effect-device-root-" + std::to_string(getuid());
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
    root = resolve(absolute(std::move(root)));
    // The real root would put device files into the host's /vendor and /data.
    if (root.empty() || root == "/") return perUserRoot();
    return root;
}

std::string devicePath(std::string_view fixedPath) {
    if (fixedPath.empty()) return {};
    std::string result = deviceRoot();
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
