#pragma once
// A small disk for work that must meet one: the work runs in a child process
// with a mount namespace of its own, in which a tmpfs of the given size
// covers the folder. Nothing of it is seen outside the child, and it is gone
// when the child ends. The child tells what it found as a text.

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

namespace Norvak::Test {

namespace SmallDiskDetail {

inline bool writeText(const char* path, const std::string& text) {
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    return ok;
}

// A mount namespace of this process's own; a user namespace too where the
// process may not mount (an ordinary user), with the user mapped to itself.
inline bool ownMounts() {
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    if (::unshare(CLONE_NEWNS) != 0) {
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
            return false;
        writeText("/proc/self/setgroups", "deny");
        if (!writeText("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1\n") ||
            !writeText("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1\n"))
            return false;
    }
    // Nothing mounted here reaches the mounts of other processes.
    return ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

} // namespace SmallDiskDetail

// Runs `work` in a child process in which `folder` (it must exist) is a
// tmpfs of `bytes`; the work's text, or nothing when the system lets no such
// disk be made here.
inline std::optional<std::string> onSmallDisk(const std::string& folder, std::size_t bytes,
                                              const std::function<std::string()>& work) {
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        return std::nullopt;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeFds[0]);
        if (!SmallDiskDetail::ownMounts() ||
            ::mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV,
                    ("size=" + std::to_string(bytes) + ",mode=0755").c_str()) != 0)
            ::_exit(2);
        const std::string text = work();
        const bool sent = ::write(pipeFds[1], text.data(), text.size()) == static_cast<ssize_t>(text.size());
        ::_exit(sent ? 0 : 1);
    }
    ::close(pipeFds[1]);
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t n = child > 0 ? ::read(pipeFds[0], buffer, sizeof buffer) : 0;
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(pipeFds[0]);
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return std::nullopt;
    if (WEXITSTATUS(status) == 2)
        return std::nullopt;
    if (WEXITSTATUS(status) != 0)
        return "the work's text could not be sent";
    return text;
}

} // namespace Norvak::Test
