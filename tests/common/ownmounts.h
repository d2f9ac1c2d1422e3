#pragma once
// Work that needs the file system to look otherwise than it does (a small
// disk over a folder, the system's accounts replaced) runs in a child
// process with a mount namespace of its own, in which a mount made for it
// stands. Nothing of it is seen outside the child, and it is gone when the
// child ends. The child tells what it found as a text.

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

namespace OwnMountsDetail {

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

// The first byte the child sends once its mount is made: a child that ends
// without it failed before its work began, one that ends after it and
// without its whole text failed in the work.
constexpr char MOUNTED = 'M';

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

} // namespace OwnMountsDetail

// What the mounts of a child are, in words for its messages: `name` as in
// "the small disk", `refused` what is said where the system allows none.
struct OwnMountsKind {
    std::string name;
    std::string refused;
    // Makes the mounts, in the child's namespace of its own (made first).
    std::function<bool()> mount;
};

// Whether the system lets the child's mounts be made here, asked by a child
// that only makes them and ends: the answer never depends on any work, so a
// work that dies can never pass for a system that refuses the mounts.
// Nothing when the probe itself could not run or ended otherwise; `how`
// tells why.
inline std::optional<bool> ownMountsPossible(const OwnMountsKind& kind, std::string& how) {
    using namespace OwnMountsDetail;
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(ownMounts() && kind.mount() ? 0 : 2);
    int status = 0;
    if (child < 0 || waitForChild(child, status) != child) {
        how = kind.name + "'s probe could not run: " + std::strerror(errno);
        return std::nullopt;
    }
    if (WIFEXITED(status) && (WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 2))
        return WEXITSTATUS(status) == 0;
    how = kind.name + "'s probe " + endOf(status);
    return std::nullopt;
}

// Runs `work` in a child process in whose mounts of its own `kind.mount`
// has been made, and returns the work's text. When the system allows no
// such mounts here (ownMountsPossible) the test is skipped, or failed under
// CI, where it must run; a child that dies or ends without its whole text
// fails the calling test, naming how it ended. Either way nothing is
// returned, and the caller returns at once.
inline std::optional<std::string> inOwnMounts(const OwnMountsKind& kind,
                                              const std::function<std::string()>& work) {
    using namespace OwnMountsDetail;
    std::string how;
    const std::optional<bool> possible = ownMountsPossible(kind, how);
    if (!possible) {
        ADD_FAILURE() << how;
        return std::nullopt;
    }
    if (!*possible) {
        if (underCi())
            ADD_FAILURE() << kind.refused << ", and under CI this test must run";
        else
            [&kind] { GTEST_SKIP() << kind.refused; }();
        return std::nullopt;
    }
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "no pipe for " << kind.name << "'s child: " << std::strerror(errno);
        return std::nullopt;
    }
    // What the parent printed but not yet wrote out must not be written twice.
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeFds[0]);
        if (!ownMounts() || !kind.mount())
            ::_exit(2);
        if (!writeAll(pipeFds[1], std::string(1, MOUNTED)))
            ::_exit(1);
        std::string text;
        try {
            text = work();
        } catch (const std::exception& e) {
            // Never back into the test runner: this child would run the
            // rest of the tests a second time.
            writeAll(STDERR_FILENO, "the work in " + kind.name + " threw: " + e.what() + "\n");
            ::_exit(1);
        } catch (...) {
            writeAll(STDERR_FILENO, "the work in " + kind.name + " threw\n");
            ::_exit(1);
        }
        ::_exit(writeAll(pipeFds[1], text) ? 0 : 1);
    }
    ::close(pipeFds[1]);
    if (child < 0) {
        ::close(pipeFds[0]);
        ADD_FAILURE() << "no child for " << kind.name << ": " << std::strerror(errno);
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
        ADD_FAILURE() << kind.name << "'s child could not be waited for: " << std::strerror(errno);
        return std::nullopt;
    }
    // The probe made the mounts: however this child ended, it failed.
    const bool mounted = !text.empty() && text.front() == MOUNTED;
    if (!mounted || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        ADD_FAILURE() << "the work in " << kind.name << " " << endOf(status)
                      << (mounted ? "" : " before its mounts were made") << " without its whole text";
        return std::nullopt;
    }
    return text.substr(1);
}

} // namespace Norvak::Test
