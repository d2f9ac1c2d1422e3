#pragma once
// A small disk for work that must meet one: the work runs in a child process
// with a mount namespace of its own, in which a tmpfs of the given size
// covers the folder. Nothing of it is seen outside the child, and it is gone
// when the child ends. The child tells what it found as a text.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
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

inline bool writeAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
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

// CI runs every test that needs the system's help: there, a system that
// refuses it is a fault of the machine to be seen, not a reason to skip.
inline bool underCi() {
    const char* ci = std::getenv("CI");
    return ci != nullptr && std::strcmp(ci, "true") == 0;
}

// The first byte the child sends once its disk is mounted: a child that ends
// without it failed before its work began, one that ends after it and
// without its whole text failed in the work.
constexpr char MOUNTED = 'M';

// Mounts a tmpfs of `bytes` over `folder` in mounts of this process's own.
inline bool mountSmallDisk(const std::string& folder, std::size_t bytes) {
    return ownMounts() && ::mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV,
                                  ("size=" + std::to_string(bytes) + ",mode=0755").c_str()) == 0;
}

inline pid_t waitForChild(pid_t child, int& status) {
    pid_t waited = -1;
    do
        waited = ::waitpid(child, &status, 0);
    while (waited < 0 && errno == EINTR);
    return waited;
}

// How the child ended, in words, for a failure message.
inline std::string endOf(int status) {
    if (WIFSIGNALED(status)) {
        const int signal = WTERMSIG(status);
        const char* name = ::sigabbrev_np(signal);
        return std::string("died by signal ") + std::to_string(signal) + " (SIG" + (name ? name : "?") + ")";
    }
    if (WIFEXITED(status))
        return "ended with status " + std::to_string(WEXITSTATUS(status));
    return "ended in an unknown way";
}

} // namespace SmallDiskDetail

// Whether the system lets a small disk be made over `folder` here, asked by a
// child that only makes one and ends: the answer never depends on any work,
// so a work that dies can never pass for a system without disks. Nothing
// when the probe itself could not run or ended otherwise; `how` tells why.
inline std::optional<bool> smallDiskPossible(const std::string& folder, std::string& how) {
    using namespace SmallDiskDetail;
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(mountSmallDisk(folder, 1u << 20) ? 0 : 2);
    int status = 0;
    if (child < 0 || waitForChild(child, status) != child) {
        how = std::string("the small disk's probe could not run: ") + std::strerror(errno);
        return std::nullopt;
    }
    if (WIFEXITED(status) && (WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 2))
        return WEXITSTATUS(status) == 0;
    how = "the small disk's probe " + endOf(status);
    return std::nullopt;
}

// Runs `work` in a child process in which `folder` (it must exist) is a
// tmpfs of `bytes`, and returns the work's text. When the system lets no
// such disk be made here (smallDiskPossible) the test is skipped, or failed
// under CI, where it must run; a child that dies or ends without its whole
// text fails the calling test, naming how it ended. Either way nothing is
// returned, and the caller returns at once.
inline std::optional<std::string> onSmallDisk(const std::string& folder, std::size_t bytes,
                                              const std::function<std::string()>& work) {
    using namespace SmallDiskDetail;
    std::string how;
    const std::optional<bool> possible = smallDiskPossible(folder, how);
    if (!possible) {
        ADD_FAILURE() << how;
        return std::nullopt;
    }
    if (!*possible) {
        if (underCi())
            ADD_FAILURE() << "no tmpfs can be mounted here, and under CI this test must run";
        else
            [] { GTEST_SKIP() << "no tmpfs can be mounted here"; }();
        return std::nullopt;
    }
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "no pipe for the small disk's child: " << std::strerror(errno);
        return std::nullopt;
    }
    // What the parent printed but not yet wrote out must not be written twice.
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeFds[0]);
        if (!mountSmallDisk(folder, bytes))
            ::_exit(2);
        if (!writeAll(pipeFds[1], std::string(1, MOUNTED)))
            ::_exit(1);
        std::string text;
        try {
            text = work();
        } catch (const std::exception& e) {
            // Never back into the test runner: this child would run the
            // rest of the tests a second time.
            writeAll(STDERR_FILENO, std::string("the small disk's work threw: ") + e.what() + "\n");
            ::_exit(1);
        } catch (...) {
            writeAll(STDERR_FILENO, "the small disk's work threw\n");
            ::_exit(1);
        }
        ::_exit(writeAll(pipeFds[1], text) ? 0 : 1);
    }
    ::close(pipeFds[1]);
    if (child < 0) {
        ::close(pipeFds[0]);
        ADD_FAILURE() << "no child for the small disk: " << std::strerror(errno);
        return std::nullopt;
    }
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(pipeFds[0]);
    int status = 0;
    if (waitForChild(child, status) != child) {
        ADD_FAILURE() << "the small disk's child could not be waited for: " << std::strerror(errno);
        return std::nullopt;
    }
    // The probe made a disk: however this child ended, it failed.
    const bool mounted = !text.empty() && text.front() == MOUNTED;
    if (!mounted || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        ADD_FAILURE() << "the work on the small disk " << endOf(status)
                      << (mounted ? "" : " before its disk was mounted") << " without its whole text";
        return std::nullopt;
    }
    return text.substr(1);
}

} // namespace Norvak::Test
