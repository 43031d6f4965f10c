#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "PluginLibrary.h"

namespace effect_host {

// A job is what the host does with one plug-in beyond listing it: a demo that `effect-host
// demo <libdir>` runs after listing the plug-in's descriptors, and a command line of its own,
// `effect-host <name> ...`. Each job lives in a file job_<name>.cpp beside the host (the build
// picks those files up) and registers itself with a static JobRegistration:
//
//   static const effect_host::JobRegistration kRegistration({
//       .name = "sorvella",
//       .pluginFileName = "libsorvella.so",
//       .help = "send DiVorir commands and show what reached the DSP",
//       .implementationUuids = {"5b8e36a5-144a-4c38-b1d7-0002a5d5c51b"},
//       .demo = runDemo,
//       .command = runCommand,
//   });
//
// A plug-in offers no way to enumerate its effects: the factory asks for an implementation UUID
// it already knows. So the job names the UUIDs the host asks its plug-in about.
// A job that needs a library adds a file job_<name>.cmake beside its source, which the build
// includes (e.g. `target_link_libraries(effect-host PRIVATE platform_looper)`).
struct Job {
    std::string name;                              // the subcommand
    std::string pluginFileName;                    // looked for in the library folder
    std::string help;                              // one line for the usage text
    std::vector<std::string> implementationUuids;  // "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx"
    // Runs the demo on the loaded plug-in; returns the process exit status (0 success). May be
    // empty.
    std::function<int(const PluginLibrary& plugin, std::ostream& out)> demo;
    // Runs `effect-host <name> args...` (args without the job name); returns the exit status.
    // May be empty.
    std::function<int(const std::vector<std::string>& args, std::ostream& out)> command;
};

struct JobRegistration {
    explicit JobRegistration(Job job);
};

// Every registered job, ordered by name.
std::vector<const Job*> allJobs();
const Job* findJob(std::string_view name);
const Job* findJobForPlugin(std::string_view pluginFileName);

// The folder where the build puts the plug-ins: <folder of effect-host>/../lib.
std::string defaultLibraryDir();

}  // namespace effect_host
