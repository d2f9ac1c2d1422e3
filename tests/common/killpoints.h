#pragma once
// Kills work at each point where it changes the file system: the work runs in
// a child process traced with ptrace, and the child is killed (SIGKILL) just
// before the chosen call that creates, writes, renames or removes a file or a
// folder, in any of its threads. Run from the first such call to the last, it
// leaves every state on disk that a kill can leave.
#include "toolkit/errorlog.h"

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <string_view>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace Norvak::Test {

// A call of the traced work that changes the file system.
struct FileChange {
    long call; // the system call's number
    std::string path;
    bool isRename() const {
#ifdef SYS_rename
        if (call == SYS_rename)
            return true;
#endif
        return call == SYS_renameat || call == SYS_renameat2;
    }
};

namespace KillPointsDetail {

// A write to a regular file, not to a pipe, a socket or a terminal.
inline bool writesAFile(pid_t tid, std::uint64_t fd) {
    struct stat st {};
    const std::string link = "/proc/" + std::to_string(tid) + "/fd/" + std::to_string(fd);
    return ::stat(link.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The text at `address` in the thread's memory, up to its NUL.
inline std::string textAt(pid_t tid, std::uint64_t address) {
    std::string text;
    const std::string mem = "/proc/" + std::to_string(tid) + "/mem";
    const int fd = ::open(mem.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return text;
    char buffer[256];
    for (;;) {
        const ssize_t n = ::pread(fd, buffer, sizeof buffer, static_cast<off_t>(address + text.size()));
        if (n <= 0)
            break;
        const std::string_view piece(buffer, static_cast<std::size_t>(n));
        const std::size_t end = piece.find('\0');
        text.append(piece.substr(0, end));
        if (end != std::string_view::npos || text.size() > 4096)
            break;
    }
    ::close(fd);
    return text;
}

inline std::string fdPath(pid_t tid, std::uint64_t fd) {
    char target[4096];
    const std::string link = "/proc/" + std::to_string(tid) + "/fd/" + std::to_string(fd);
    const ssize_t n = ::readlink(link.c_str(), target, sizeof target);
    return n > 0 ? std::string(target, static_cast<std::size_t>(n)) : std::string();
}

// The call's number and the path it changes (a rename's target), when the
// call changes a file.
inline std::optional<FileChange> fileChange(pid_t tid, const __ptrace_syscall_info& info) {
    const std::uint64_t* args = info.entry.args;
    const long call = static_cast<long>(info.entry.nr);
    const auto text = [&](int i) { return FileChange{call, textAt(tid, args[i])}; };
    switch (info.entry.nr) {
    case SYS_write:
    case SYS_pwrite64:
    case SYS_writev:
    case SYS_pwritev:
    case SYS_pwritev2:
    case SYS_ftruncate:
        if (!writesAFile(tid, args[0]))
            return std::nullopt;
        return FileChange{call, fdPath(tid, args[0])};
    case SYS_openat:
        if ((args[2] & (O_CREAT | O_TRUNC)) == 0)
            return std::nullopt;
        return text(1);
#ifdef SYS_open
    case SYS_open:
        if ((args[1] & (O_CREAT | O_TRUNC)) == 0)
            return std::nullopt;
        return text(0);
    case SYS_creat:
    case SYS_unlink:
    case SYS_mkdir:
    case SYS_rmdir:
    case SYS_truncate:
        return text(0);
    case SYS_rename:
    case SYS_link:
    case SYS_symlink:
        return text(1);
#endif
    case SYS_unlinkat:
    case SYS_mkdirat:
        return text(1);
    case SYS_symlinkat:
        return text(2);
    case SYS_renameat:
    case SYS_renameat2:
    case SYS_linkat:
        return text(3);
    default:
        return std::nullopt;
    }
}

// Waits for `who` (a pid, or a process group as -pgid) and the threads it
// traces; a signal that breaks the wait does not end it.
inline pid_t waitFor(pid_t who, int& status) {
    pid_t got = -1;
    do
        got = ::waitpid(who, &status, __WALL);
    while (got < 0 && errno == EINTR);
    return got;
}

} // namespace KillPointsDetail

enum class KillOutcome {
    // Killed before the chosen call.
    Killed,
    // The work ended before it came to the call.
    Finished,
    // The child could not be traced, or it ended some other way.
    Failed,
};

// What becomes of the child at a call that changes a file.
enum class AtCall { Go, Kill };

// Runs the work in a traced child and hands the entry to each of its system
// calls, in any of its threads, to `onEntry(tid, info)`, while the child
// waits; the answer Kill kills the child and no further call is handed on.
// Where given, `onExit(tid, info)` has each call's return, in the same order:
// a call whose exit comes before another's entry ended before that one began.
// The child writes no trace lines, so that only the work's own files count.
inline KillOutcome traceCalls(const std::function<void()>& work,
                              const std::function<AtCall(pid_t, const __ptrace_syscall_info&)>& onEntry,
                              const std::function<void(pid_t, const __ptrace_syscall_info&)>& onExit = {}) {
    const pid_t child = ::fork();
    if (child < 0)
        return KillOutcome::Failed;
    if (child == 0) {
        ErrorLog::setTraceEnabled(false);
        // A group of its own, so that the parent waits for it and its
        // threads and never reaps another child of the test.
        ::setpgid(0, 0);
        if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0)
            ::_exit(3);
        ::raise(SIGSTOP);
        work();
        ::_exit(0);
    }
    // Made here as well: whichever of the two comes first, the group exists
    // before the parent waits on it.
    ::setpgid(child, child);
    int status = 0;
    if (KillPointsDetail::waitFor(child, status) != child || !WIFSTOPPED(status)) {
        ::kill(child, SIGKILL);
        KillPointsDetail::waitFor(child, status);
        return KillOutcome::Failed;
    }
    const long options = PTRACE_O_TRACESYSGOOD | PTRACE_O_TRACECLONE | PTRACE_O_EXITKILL;
    ::ptrace(PTRACE_SETOPTIONS, child, nullptr, reinterpret_cast<void*>(options));
    ::ptrace(PTRACE_SYSCALL, child, nullptr, nullptr);
    bool killed = false;
    for (;;) {
        const pid_t tid = KillPointsDetail::waitFor(-child, status);
        if (tid < 0)
            return KillOutcome::Failed;
        if (WIFEXITED(status) || WIFSIGNALED(status)) {
            if (tid != child)
                continue; // one of its threads
            if (killed)
                return KillOutcome::Killed;
            return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? KillOutcome::Finished
                                                                 : KillOutcome::Failed;
        }
        if (!WIFSTOPPED(status))
            continue;
        int deliver = 0;
        const int stop = WSTOPSIG(status);
        if (stop == (SIGTRAP | 0x80)) {
            __ptrace_syscall_info info{};
            if (!killed && ::ptrace(PTRACE_GET_SYSCALL_INFO, tid, sizeof info, &info) > 0) {
                if (info.op == PTRACE_SYSCALL_INFO_ENTRY && onEntry(tid, info) == AtCall::Kill) {
                    ::kill(child, SIGKILL);
                    killed = true;
                } else if (info.op == PTRACE_SYSCALL_INFO_EXIT && onExit) {
                    onExit(tid, info);
                }
            }
        } else if (stop != SIGTRAP && stop != SIGSTOP) {
            // A new thread's first stop and the clone event pass; signals go on.
            deliver = stop;
        }
        ::ptrace(PTRACE_SYSCALL, tid, nullptr, reinterpret_cast<void*>(static_cast<long>(deliver)));
    }
}

// Runs the work in a traced child. Before each of its calls that change the
// file system, `atCall(n, change)` is asked, with n counting those calls from
// 0, while the child waits: it may change files itself, and it tells whether
// the child makes the call or is killed.
inline KillOutcome traceFileChanges(const std::function<void()>& work,
                                    const std::function<AtCall(std::size_t, const FileChange&)>& atCall) {
    std::size_t seen = 0;
    return traceCalls(work, [&](pid_t tid, const __ptrace_syscall_info& info) {
        const std::optional<FileChange> change = KillPointsDetail::fileChange(tid, info);
        return change ? atCall(seen++, *change) : AtCall::Go;
    });
}

// The work in a child killed just before its `point`-th call (from 0) that
// changes the file system.
inline KillOutcome killAtPoint(std::size_t point, const std::function<void()>& work) {
    return traceFileChanges(
        work, [point](std::size_t n, const FileChange&) { return n == point ? AtCall::Kill : AtCall::Go; });
}

// Kills the work at each of its points in turn, from the first on, until it
// runs to its end unkilled; `after(point)` looks at what each kill left and
// puts the files back as they were before. The number of kills made.
inline std::size_t killAtEveryPoint(const std::function<void()>& work,
                                    const std::function<void(std::size_t)>& after,
                                    std::size_t maxPoints = 5000) {
    for (std::size_t point = 0; point < maxPoints; ++point) {
        const KillOutcome outcome = killAtPoint(point, work);
        if (outcome == KillOutcome::Finished)
            return point;
        if (outcome == KillOutcome::Failed) {
            ADD_FAILURE() << "the work could not be traced, or it failed, at kill point " << point;
            return point;
        }
        after(point);
        if (::testing::Test::HasFatalFailure())
            return point + 1;
    }
    ADD_FAILURE() << "the work changed files more than " << maxPoints << " times";
    return maxPoints;
}

} // namespace Norvak::Test
