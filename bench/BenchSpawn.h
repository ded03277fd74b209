// Timing spawned programs for the start-up benchmarks: a program is started
// with posix_spawn and waited for with wait4, and timed from its start to its
// end; the CPU time it used (user and system) comes with it, since a busy
// machine disturbs that less. A program inherits this process's environment,
// changed by the entries given: "NAME=VALUE" sets a variable, a bare "NAME"
// removes it.
#pragma once

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

extern char** environ;

namespace bench {

struct SpawnedRun {
    bool ok = false;  // started and ended with exit status 0
    double seconds = 0;
    double cpuSeconds = 0;
};

// This process's environment with the changes applied, as NAME=VALUE entries.
inline std::vector<std::string> changedEnvironment(const std::vector<std::string>& changes) {
    auto nameOf = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
    std::vector<std::string> result;
    for (char** entry = environ; *entry; ++entry) {
        const std::string name = nameOf(*entry);
        bool changed = false;
        for (const auto& change : changes) changed = changed || nameOf(change) == name;
        if (!changed) result.emplace_back(*entry);
    }
    for (const auto& change : changes) {
        if (change.find('=') != std::string::npos) result.push_back(change);
    }
    return result;
}

inline SpawnedRun spawnAndWait(const std::vector<std::string>& arguments,
                               const std::vector<std::string>& environmentChanges = {}) {
    std::vector<char*> argv;
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const auto environment = changedEnvironment(environmentChanges);
    std::vector<char*> envp;
    for (const auto& entry : environment) envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);
    SpawnedRun run;
    auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0) return run;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid) return run;
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    auto seconds = [](const timeval& time) { return static_cast<double>(time.tv_sec) + time.tv_usec / 1e6; };
    run.cpuSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

}  // namespace bench
