/*
 * Loads a plug-in shared object with dlopen and resolves its entry points once, through open(),
 * the only way to build a PluginLibrary because the constructor is private. open() checks the path
 * with stat, loads it with every symbol bound now, then accepts either all three AIDL functions or
 * an AELI record. When dlopen fails, elfMismatch reads the file's ELF header to say why in words
 * the loader does not give. A handle is closed only when open() refuses the library after loading
 * it; an accepted library keeps its handle.
 */
#include "PluginLibrary.h"

#include <dlfcn.h>
#include <elf.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <vector>

namespace effect_host {

namespace {

// A symbol whose value is null also comes back null, so every caller treats null as absent.
void* findSymbol(void* handle, const char* name) {
    dlerror();  // a null symbol value is legal; only dlerror tells a missing one apart
    void* symbol = dlsym(handle, name);
    return dlerror() == nullptr ? symbol : nullptr;
}

// Used only in messages; a machine code without a name here is shown as "machine " and its decimal
// number.
std::string machineName(uint16_t machine) {
    switch (machine) {
        case EM_X86_64:
            return "x86-64";
        case EM_AARCH64:
            return "AArch64";
        case EM_386:
            return "x86";
        case EM_ARM:
            return "ARM";
        case EM_RISCV:
            return "RISC-V";
        default:
            return "machine " + std::to_string(machine);
    }
}

// Why a file that exists cannot be loaded into this process, read from its ELF header: the
// loader reports a library for another machine as "No such file or directory". Empty when the
// header does not explain it.
std::string elfMismatch(const std::string& path) {
    // Room for the identification bytes plus the two 2-byte fields after them, e_type and
    // e_machine.
    unsigned char header[EI_NIDENT + 4] = {};
    std::ifstream file(path, std::ios::binary);
    // A file too short to hold this header cannot be ELF.
    if (!file.read(reinterpret_cast<char*>(header), sizeof(header))) return "not an ELF file";
    if (memcmp(header, ELFMAG, SELFMAG) != 0) return "not an ELF file";
    constexpr unsigned char kHostClass = sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32;
    constexpr unsigned char kHostData =
        __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? ELFDATA2LSB : ELFDATA2MSB;
    // Byte order is checked first: only with the host's order does the memcpy below read e_machine
    // correctly.
    if (header[EI_DATA] != kHostData) return "an ELF file of the other byte order";
    // e_machine follows e_type right after the identification, in the file's byte order.
    uint16_t machine = 0;
    memcpy(&machine, header + EI_NIDENT + 2, sizeof(machine));
#if defined(__x86_64__)
    constexpr uint16_t kHostMachine = EM_X86_64;
#elif defined(__aarch64__)
    constexpr uint16_t kHostMachine = EM_AARCH64;
#else
    // On other hosts the machine is not compared, and only byte order and class are checked.
    constexpr uint16_t kHostMachine = EM_NONE;
#endif
    if (kHostMachine != EM_NONE && machine != kHostMachine) {
        return "built for " + machineName(machine) + ", this host is " + machineName(kHostMachine);
    }
    // Class is checked after machine, so a library for another machine is reported by its machine,
    // not its word size.
    if (header[EI_CLASS] != kHostClass) {
        return header[EI_CLASS] == ELFCLASS32 ? "a 32-bit ELF file" : "a 64-bit ELF file";
    }
    // Empty means the header looks loadable, and the caller shows only the loader's text.
    return {};
}

}  // namespace

// "plugins/libx.so" gives "libx.so"; a path without a slash is returned whole.
std::string PluginLibrary::fileName() const {
    const size_t slash = mPath.find_last_of('/');
    return slash == std::string::npos ? mPath : mPath.substr(slash + 1);
}

void* PluginLibrary::symbol(const char* name) const {
    return findSymbol(mHandle, name);
}

std::unique_ptr<PluginLibrary> PluginLibrary::open(const std::string& path, std::string* error) {
    struct stat fileStatus {};
    // stat runs first so a missing file gets the system's own reason instead of the loader's.
    if (stat(path.c_str(), &fileStatus) != 0) {
        *error = path + ": " + std::strerror(errno);
        return nullptr;
    }
    // Directories and device files are refused before dlopen sees them.
    if (!S_ISREG(fileStatus.st_mode)) {
        *error = path + ": not a file";
        return nullptr;
    }
    // Resolve everything now, as the factory does, so a broken library fails here and not in
    // the middle of a job. dlopen wants a slash to take the name as a path.
    const std::string loadPath = path.find('/') == std::string::npos ? "./" + path : path;
    // RTLD_LOCAL keeps the plug-in's symbols out of the lookups of libraries loaded later.
    void* handle = dlopen(loadPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        // The loader's text is taken before anything else can replace it; a mismatch wraps it,
        // e.g. "cannot load p: a 32-bit ELF file (the loader says: ...)".
        const char* reason = dlerror();
        const std::string mismatch = elfMismatch(path);
        *error = "cannot load " + path + ": " +
                 (mismatch.empty() ? std::string() : mismatch + " (the loader says: ") +
                 (reason != nullptr ? reason : "unknown reason") + (mismatch.empty() ? "" : ")");
        return nullptr;
    }

    // Each refusal after a successful dlopen goes through here, because the PluginLibrary being
    // dropped never closes its handle.
    auto fail = [&](std::string message) {
        *error = std::move(message);
        dlclose(handle);
        return std::unique_ptr<PluginLibrary>();
    };
    // Built with new because make_unique cannot reach the private constructor.
    std::unique_ptr<PluginLibrary> plugin(new PluginLibrary());
    plugin->mPath = path;
    plugin->mHandle = handle;
    void* create = findSymbol(handle, "createEffect");
    void* query = findSymbol(handle, "queryEffect");
    void* destroy = findSymbol(handle, "destroyEffect");
    void* record = findSymbol(handle, "AELI");

    // Any one of the three marks an AIDL library, and then all three are required: with only
    // createEffect the message is "p lacks the entry points queryEffect, destroyEffect".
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
        // The tag is read through the record before it is trusted as a library record.
        if (library->tag != AUDIO_EFFECT_LIBRARY_TAG) {
            return fail(path + ": AELI is not a library record (wrong tag)");
        }
        plugin->mLegacyRecord = record;
#else
        // Without legacy support a library that also has the AIDL entry points still loads and is
        // used through them; an AELI record alone is refused with this reason.
        if (!plugin->hasAidlEntryPoints()) {
            return fail(path +
                        ": has a legacy record (AELI), which this build of the host cannot use");
        }
#endif
    }
    // In a build without legacy support hasLegacyRecord() is always false, so this needs the AIDL
    // entry points.
    if (!plugin->hasAidlEntryPoints() && !plugin->hasLegacyRecord()) {
        return fail(path +
                    " exports no effect entry points (looked for createEffect, queryEffect, "
                    "destroyEffect and AELI)");
    }
    return plugin;
}

}  // namespace effect_host
