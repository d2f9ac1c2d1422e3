#pragma once
// Benchmarks that need a fresh process run their own program again.
#include <cstring>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace Norvak::Bench {

// Starts this program again with `settings` ("NAME=value") in its
// environment, in place of any it has of those names. Its standard output
// comes through `output`, which the caller closes. False when it could not
// be started.
inline bool spawnSelf(const std::vector<std::string>& settings, pid_t& pid, int& output) {
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    int out[2];
    if (::pipe(out) != 0)
        return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<std::string> env = settings;
    for (char** e = environ; *e; ++e) {
        bool replaced = false;
        for (const std::string& s : settings)
            replaced = replaced || std::strncmp(*e, s.c_str(), s.find('=') + 1) == 0;
        if (!replaced)
            env.emplace_back(*e);
    }
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string arg0 = self;
    char* argv[] = {arg0.data(), nullptr};
    const int spawned = posix_spawn(&pid, self.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (spawned != 0) {
        ::close(out[0]);
        return false;
    }
    output = out[0];
    return true;
}

} // namespace Norvak::Bench
