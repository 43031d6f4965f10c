// effect-host: loads effect plug-ins by path as the platform's effect factory does, lists what
// they offer, and runs the plug-ins' jobs (see Jobs.h).

#include <sys/stat.h>

#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

#include "DescriptorText.h"
#include "Jobs.h"
#include "PluginLibrary.h"

namespace effect_host {
namespace {

// Exit status for a command line that cannot be used; runtime failures such as an unloadable
// library return 1 instead.
constexpr int kExitUsage = 2;

void printUsage(std::ostream& out) {
    out << "usage:\n"
        << "  effect-host list <lib.so> [<uuid>...]   list the plug-in's effect descriptors\n"
        << "  effect-host demo [<libdir>]             for each known plug-in in the folder:\n"
        << "                                          list it, then run its job's demo\n"
        << "  effect-host <job> [<args>...]           run a job\n"
        << "  effect-host help                        this text\n";
    // Jobs come from allJobs(); when it is empty the header reads "jobs: none yet".
    const std::vector<const Job*> jobs = allJobs();
    out << "jobs:" << (jobs.empty() ? " none yet\n" : "\n");
    for (const Job* job : jobs) {
        out << "  " << job->name << " (" << job->pluginFileName << "): " << job->help << "\n";
    }
}

// UUIDs to ask a plug-in about: those given, then those its job knows.
std::vector<std::string> uuidsFor(const PluginLibrary& plugin, std::vector<std::string> given) {
    // Appends the job's implementation UUIDs that are not already given, keeping the given ones
    // first; e.g. given {A} and a job knowing {A, B}, the result is {A, B}. With no job for the
    // file name, the given list is returned unchanged.
    if (const Job* job = findJobForPlugin(plugin.fileName())) {
        for (const std::string& uuid : job->implementationUuids) {
            if (std::find(given.begin(), given.end(), uuid) == given.end()) given.push_back(uuid);
        }
    }
    return given;
}

int runList(const std::vector<std::string>& args) {
    if (args.empty()) {
        std::cerr << "effect-host: list needs the path of a plug-in library\n";
        printUsage(std::cerr);
        return kExitUsage;
    }
    // args[0] is the library path. Every UUID is checked before the library is opened, so a
    // malformed one exits with kExitUsage without loading anything.
    for (auto uuid = args.begin() + 1; uuid != args.end(); ++uuid) {
        if (!parseUuid(*uuid)) {
            std::cerr << "effect-host: \"" << *uuid << "\" is not a UUID\n";
            return kExitUsage;
        }
    }
    std::string error;
    const auto plugin = PluginLibrary::open(args[0], &error);
    if (!plugin) {
        std::cerr << "effect-host: " << error << "\n";
        return 1;
    }
    // The exit status is whatever listDescriptors returns.
    return listDescriptors(*plugin, uuidsFor(*plugin, {args.begin() + 1, args.end()}), std::cout,
                           std::cerr);
}

int runDemo(const std::vector<std::string>& args) {
    // Only the first argument is used; with none, the default library folder is searched.
    const std::string libraryDir = args.empty() ? defaultLibraryDir() : args[0];
    struct stat dirStatus {};
    if (stat(libraryDir.c_str(), &dirStatus) != 0 || !S_ISDIR(dirStatus.st_mode)) {
        std::cerr << "effect-host: " << libraryDir << " is not a folder\n";
        return 1;
    }
    int status = 0;
    int found = 0;
    for (const Job* job : allJobs()) {
        const std::string path = libraryDir + "/" + job->pluginFileName;
        struct stat fileStatus {};
        // A job whose plug-in file is absent is skipped and not counted in found.
        if (stat(path.c_str(), &fileStatus) != 0) continue;  // not built (yet)
        ++found;
        std::cout << "== " << job->name << ": " << job->help << "\n";
        std::string error;
        const auto plugin = PluginLibrary::open(path, &error);
        if (!plugin) {
            std::cerr << "effect-host: " << error << "\n";
            status = 1;
            continue;
        }
        // A failed listing, open or demo sets status to 1, but the loop goes on to the remaining
        // jobs. A job with no demo is only listed.
        if (listDescriptors(*plugin, uuidsFor(*plugin, {}), std::cout, std::cerr) != 0) status = 1;
        if (job->demo && job->demo(*plugin, std::cout) != 0) {
            std::cerr << "effect-host: the " << job->name << " demo failed\n";
            status = 1;
        }
        std::cout << "\n";
    }
    // Finding no known plug-in is reported on stdout, and the run still exits 0.
    if (found == 0) std::cout << "no plug-in that a job knows is in " << libraryDir << "\n";
    return status;
}

int run(const std::vector<std::string>& arguments) {
    if (arguments.empty()) {
        printUsage(std::cerr);
        return kExitUsage;
    }
    const std::string& command = arguments[0];
    const std::vector<std::string> rest(arguments.begin() + 1, arguments.end());
    if (command == "help" || command == "--help" || command == "-h") {
        printUsage(std::cout);
        return 0;
    }
    // The built-in commands are matched before any job, so a job named "list" or "demo" is never
    // reached.
    if (command == "list") return runList(rest);
    if (command == "demo") return runDemo(rest);
    if (const Job* job = findJob(command)) {
        // A job can exist without a command line, for example one known only to demo. Naming it is
        // treated as a usage error.
        if (!job->command) {
            std::cerr << "effect-host: the job " << job->name << " has no command line\n";
            return kExitUsage;
        }
        return job->command(rest, std::cout);
    }
    std::cerr << "effect-host: unknown command \"" << command << "\"\n";
    printUsage(std::cerr);
    return kExitUsage;
}

}  // namespace
}  // namespace effect_host

int main(int argc, char** argv) {
    // argv[0] is dropped, so run() sees the command first.
    return effect_host::run(std::vector<std::string>(argv + 1, argv + argc));
}
