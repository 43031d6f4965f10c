#include "PluginLibrary.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace effect_host {

namespace {

void* findSymbol(void* handle, const char* name) {
    dlerror();  // a null symbol value is legal; only dlerror tells a missing one apart
    void* symbol = dlsym(handle, name);
    return dlerror() == nullptr ? symbol : nullptr;
}

}  // namespace

std::string PluginLibrary::fileName() const {
    const size_t slash = mPath.find_last_of('/');
    return slash == std::string::npos ? mPath : mPath.substr(slash + 1);
}

std::unique_ptr<PluginLibrary> PluginLibrary::open(const std::string& path, std::string* error) {
    struct stat fileStatus {};
    if (stat(path.c_str(), &fileStatus) != 0) {
        *error = path + ": " + std::strerror(errno);
        return nullptr;
    }
    if (!S_ISREG(fileStatus.st_mode)) {
        *error = path + ": not a file";
        return nullptr;
    }
    // Resolve everything now, as the factory does, so a broken library fails here and not in
    // the middle of a job. dlopen wants a slash to take the name as a path.
    const std::string loadPath = path.find('/') == std::string::npos ? "./" + path : path;
    void* handle = dlopen(loadPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* reason = dlerror();
        *error = "cannot load " + path + ": " + (reason != nullptr ? reason : "unknown reason");
        return nullptr;
    }

    auto fail = [&](std::string message) {
        *error = std::move(message);
        dlclose(handle);
        return std::unique_ptr<PluginLibrary>();
    };
    std::unique_ptr<PluginLibrary> plugin(new PluginLibrary());
    plugin->mPath = path;
    void* create = findSymbol(handle, "createEffect");
    void* query = findSymbol(handle, "queryEffect");
    void* destroy = findSymbol(handle, "destroyEffect");
    void* record = findSymbol(handle, "AELI");

    if (create != nullptr || query != nullptr || destroy != nullptr) {
        std::vector<const char*> missing;
        if (create == nullptr) missing.push_back("createEffect");
        if (query == nullptr) missing.push_back("queryEffect");
        if (destroy == nullptr) missing.push_back("destroyEffect");
        if (!missing.empty()) {
            std::string message = path + " lacks the entry point";
            message += missing.size() > 1 ? "s" : "";
            for (size_t i = 0; i < missing.size(); ++i) {
                message += (i == 0 ? " " : ", ") + std::string(missing[i]);
            }
            return fail(message);
        }
        plugin->mCreateEffect = reinterpret_cast<CreateEffectFunction>(create);
        plugin->mQueryEffect = reinterpret_cast<QueryEffectFunction>(query);
        plugin->mDestroyEffect = reinterpret_cast<DestroyEffectFunction>(destroy);
    }
    if (record != nullptr) {
#if EFFECT_HOST_HAS_LEGACY_EFFECTS
        const auto* library = static_cast<const audio_effect_library_t*>(record);
        if (library->tag != AUDIO_EFFECT_LIBRARY_TAG) {
            return fail(path + ": AELI is not a library record (wrong tag)");
        }
        plugin->mLegacyRecord = record;
#else
        if (!plugin->hasAidlEntryPoints()) {
            return fail(path +
                        ": has a legacy record (AELI), which this build of the host cannot use");
        }
#endif
    }
    if (!plugin->hasAidlEntryPoints() && !plugin->hasLegacyRecord()) {
        return fail(path +
                    " exports no effect entry points (looked for createEffect, queryEffect, "
                    "destroyEffect and AELI)");
    }
    return plugin;
}

}  // namespace effect_host
