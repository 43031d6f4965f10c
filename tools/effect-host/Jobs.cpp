/*
 * Keeps a name-ordered table of jobs that other files fill through static JobRegistration objects,
 * and looks jobs up by subcommand or by plug-in file name. The table is built on first use, so
 * registrations running during static initialisation, in any order, find it ready.
 */
#include "Jobs.h"

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <map>

namespace effect_host {

namespace {

// Filled by static registrations of other files, so built on first use, not at load.
std::map<std::string, Job, std::less<>>& registry() {
    // std::less<> lets find take a string_view without building a std::string.
    static std::map<std::string, Job, std::less<>> jobs;
    return jobs;
}

}  // namespace

JobRegistration::JobRegistration(Job job) {
    auto [where, added] = registry().emplace(job.name, std::move(job));
    // On a duplicate name the first registration stays and the second is only reported.
    if (!added) {
        fprintf(stderr, "effect-host: job \"%s\" registered twice\n", where->first.c_str());
    }
}

std::vector<const Job*> allJobs() {
    std::vector<const Job*> jobs;
    for (const auto& [name, job] : registry()) jobs.push_back(&job);
    return jobs;
}

const Job* findJob(std::string_view name) {
    const auto it = registry().find(name);
    return it == registry().end() ? nullptr : &it->second;
}

const Job* findJobForPlugin(std::string_view pluginFileName) {
    // When several jobs name the same plug-in, the first in name order wins.
    for (const auto& [name, job] : registry()) {
        if (job.pluginFileName == pluginFileName) return &job;
    }
    return nullptr;
}

std::string defaultLibraryDir() {
    char exe[PATH_MAX];
    // readlink writes no terminator, so the returned length sets the string's size. On failure,
    // "lib" relative to the working folder is returned. Example: "/usr/local/bin/effect-host"
    // gives "/usr/local/bin/../lib".
    const ssize_t length = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
    if (length <= 0) return "lib";
    std::string path(exe, static_cast<size_t>(length));
    const size_t slash = path.find_last_of('/');
    return (slash == std::string::npos ? std::string(".") : path.substr(0, slash)) + "/../lib";
}

}  // namespace effect_host
