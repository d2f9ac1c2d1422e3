#pragma once
// Records, in the order the kernel sees them, the system calls by which work
// makes files and makes them durable: creating, writing, syncing (a file or
// a whole file system), renaming and removing files and folders, each with
// when it returned and what. The work runs in a child process traced with
// ptrace, in any of its threads, so what is recorded is what really reaches
// the kernel, and a call seen to return before another begins was over
// before the other started, whichever threads made them.
#include "common/killpoints.h"
#include "toolkit/errorlog.h"

#include <algorithm>
#include <climits>
#include <csignal>
#include <cstdint>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace Norvak::Test {

struct DurableCall {
    // SyncAll: a sync of the whole file system that holds `path` (syncfs).
    enum class Kind { Create, Write, Sync, SyncAll, Rename, Remove };
    static constexpr std::uint64_t NEVER = UINT64_MAX;
    Kind kind;
    std::string path;   // absolute; a rename's source
    std::string target; // a rename's target
    // When the call began and when it returned, on one clock for all calls
    // of all threads: a call whose `ended` is below another's `begun` was
    // over before the other began. NEVER when it did not return.
    std::uint64_t begun = 0;
    std::uint64_t ended = NEVER;
    long result = 0;  // what it returned
    dev_t device = 0; // a SyncAll's file system

    // Returned without an error before `at`.
    bool doneBefore(std::uint64_t at) const { return ended < at && result >= 0; }
};

// The calls one a line, for a failure message; paths under `base` are
// given relative to it.
inline std::string describe(const std::vector<DurableCall>& calls, const std::string& base = {}) {
    const auto shown = [&](const std::string& path) {
        return !base.empty() && path.starts_with(base + "/") ? path.substr(base.size() + 1) : path;
    };
    std::string text;
    for (std::size_t i = 0; i < calls.size(); ++i) {
        static const char* const kinds[] = {"create", "write", "sync", "syncfs", "rename", "remove"};
        const DurableCall& c = calls[i];
        text += std::to_string(c.begun) + "-" +
                (c.ended == DurableCall::NEVER ? std::string("?") : std::to_string(c.ended)) + " " +
                kinds[static_cast<int>(c.kind)] + " " + shown(c.path) +
                (c.target.empty() ? "" : " -> " + shown(c.target)) +
                (c.result < 0 ? " failed " + std::to_string(c.result) : "") + "\n";
    }
    return text;
}

// As the kernel sees the work: whether some sync that began after `after`
// and returned without an error before `before` covers `path`, either as a
// sync of it or as a sync of the whole file system it lies on.
inline bool syncedBetween(const std::vector<DurableCall>& calls, const std::filesystem::path& path,
                          dev_t device, std::uint64_t after, std::uint64_t before) {
    return std::any_of(calls.begin(), calls.end(), [&](const DurableCall& c) {
        const bool covers = (c.kind == DurableCall::Kind::Sync && std::filesystem::path(c.path) == path) ||
                            (c.kind == DurableCall::Kind::SyncAll && c.device == device);
        return covers && c.begun > after && c.doneBefore(before);
    });
}

// The file system that holds `path`.
inline dev_t deviceOf(const std::filesystem::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_dev : 0;
}

namespace SyncTraceDetail {

inline std::string linkOf(const std::string& link) {
    char target[PATH_MAX];
    const ssize_t n = ::readlink(link.c_str(), target, sizeof target);
    return n > 0 ? std::string(target, static_cast<std::size_t>(n)) : std::string();
}

// The absolute path a call means by `path` relative to the folder `dirFd`.
inline std::string resolve(pid_t tid, std::int64_t dirFd, const std::string& path) {
    if (!path.empty() && path.front() == '/')
        return std::filesystem::path(path).lexically_normal().string();
    const std::string folder = dirFd == AT_FDCWD
                                   ? linkOf("/proc/" + std::to_string(tid) + "/cwd")
                                   : KillPointsDetail::fdPath(tid, static_cast<std::uint64_t>(dirFd));
    return (std::filesystem::path(folder) / path).lexically_normal().string();
}

inline std::optional<DurableCall> callOf(pid_t tid, const __ptrace_syscall_info& info) {
    using Kind = DurableCall::Kind;
    const std::uint64_t* args = info.entry.args;
    const auto text = [&](int i) { return KillPointsDetail::textAt(tid, args[i]); };
    const auto at = [&](int dir, int path) {
        return resolve(tid, static_cast<std::int32_t>(args[dir]), text(path));
    };
    const auto ofFd = [&](Kind kind) {
        return DurableCall{kind, KillPointsDetail::fdPath(tid, args[0]), {}};
    };
    switch (info.entry.nr) {
    case SYS_fsync:
    case SYS_fdatasync:
        return ofFd(Kind::Sync);
    case SYS_syncfs: {
        DurableCall call = ofFd(Kind::SyncAll);
        struct stat st {};
        const std::string link = "/proc/" + std::to_string(tid) + "/fd/" + std::to_string(args[0]);
        if (::stat(link.c_str(), &st) == 0)
            call.device = st.st_dev;
        return call;
    }
    case SYS_write:
    case SYS_pwrite64:
    case SYS_writev:
    case SYS_pwritev:
    case SYS_pwritev2:
        if (!KillPointsDetail::writesAFile(tid, args[0]))
            return std::nullopt;
        return ofFd(Kind::Write);
    case SYS_openat:
        if ((args[2] & O_CREAT) == 0)
            return std::nullopt;
        return DurableCall{Kind::Create, at(0, 1), {}};
    case SYS_mkdirat:
        return DurableCall{Kind::Create, at(0, 1), {}};
    case SYS_renameat:
    case SYS_renameat2:
        return DurableCall{Kind::Rename, at(0, 1), at(2, 3)};
    case SYS_unlinkat:
        return DurableCall{Kind::Remove, at(0, 1), {}};
#ifdef SYS_open
    case SYS_open:
        if ((args[1] & O_CREAT) == 0)
            return std::nullopt;
        return DurableCall{Kind::Create, resolve(tid, AT_FDCWD, text(0)), {}};
    case SYS_creat:
    case SYS_mkdir:
        return DurableCall{Kind::Create, resolve(tid, AT_FDCWD, text(0)), {}};
    case SYS_rename:
        return DurableCall{Kind::Rename, resolve(tid, AT_FDCWD, text(0)), resolve(tid, AT_FDCWD, text(1))};
    case SYS_unlink:
    case SYS_rmdir:
        return DurableCall{Kind::Remove, resolve(tid, AT_FDCWD, text(0)), {}};
#endif
    default:
        return std::nullopt;
    }
}

} // namespace SyncTraceDetail

// Runs the work in a traced child and returns its calls in the order they
// began, each with when it ended; nothing when the child could not be
// traced or did not end with status 0.
inline std::optional<std::vector<DurableCall>> traceDurableCalls(const std::function<void()>& work) {
    std::vector<DurableCall> calls;
    std::map<pid_t, std::size_t> running; // a thread's recorded call that has not returned yet
    std::uint64_t clock = 0;
    const KillOutcome outcome = traceCalls(
        work,
        [&](pid_t tid, const __ptrace_syscall_info& info) {
            if (std::optional<DurableCall> call = SyncTraceDetail::callOf(tid, info)) {
                call->begun = clock++;
                running[tid] = calls.size();
                calls.push_back(std::move(*call));
            }
            return AtCall::Go;
        },
        [&](pid_t tid, const __ptrace_syscall_info& info) {
            const auto it = running.find(tid);
            if (it == running.end())
                return;
            calls[it->second].ended = clock++;
            calls[it->second].result = static_cast<long>(info.exit.rval);
            running.erase(it);
        });
    if (outcome != KillOutcome::Finished)
        return std::nullopt;
    return calls;
}

} // namespace Norvak::Test
