#pragma once
// Records, in the order the kernel sees them, the system calls by which work
// makes files and makes them durable: creating, writing, syncing, renaming
// and removing files and folders. The work runs in a child process traced
// with ptrace, in any of its threads, so what is recorded is what really
// reaches the kernel.
#include "common/killpoints.h"
#include "toolkit/errorlog.h"

#include <climits>
#include <csignal>
#include <cstdint>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace Norvak::Test {

struct DurableCall {
    enum class Kind { Create, Write, Sync, Rename, Remove };
    Kind kind;
    std::string path;   // absolute; a rename's source
    std::string target; // a rename's target
};

// The calls one a line, for a failure message; paths under `base` are
// given relative to it.
inline std::string describe(const std::vector<DurableCall>& calls, const std::string& base = {}) {
    const auto shown = [&](const std::string& path) {
        return !base.empty() && path.starts_with(base + "/") ? path.substr(base.size() + 1) : path;
    };
    std::string text;
    for (std::size_t i = 0; i < calls.size(); ++i) {
        static const char* const kinds[] = {"create", "write", "sync", "rename", "remove"};
        const DurableCall& c = calls[i];
        text += std::to_string(i) + " " + kinds[static_cast<int>(c.kind)] + " " + shown(c.path) +
                (c.target.empty() ? "" : " -> " + shown(c.target)) + "\n";
    }
    return text;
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

// Runs the work in a traced child and returns its calls; nothing when the
// child could not be traced or did not end with status 0.
inline std::optional<std::vector<DurableCall>> traceDurableCalls(const std::function<void()>& work) {
    std::vector<DurableCall> calls;
    const KillOutcome outcome = traceCalls(work, [&calls](pid_t tid, const __ptrace_syscall_info& info) {
        if (std::optional<DurableCall> call = SyncTraceDetail::callOf(tid, info))
            calls.push_back(std::move(*call));
        return AtCall::Go;
    });
    if (outcome != KillOutcome::Finished)
        return std::nullopt;
    return calls;
}

} // namespace Norvak::Test
