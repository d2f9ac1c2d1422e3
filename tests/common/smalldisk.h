#pragma once
// A small disk for work that must meet one: the work runs in a child process
// with a mount namespace of its own, in which a tmpfs of the given size
// covers the folder. Nothing of it is seen outside the child, and it is gone
// when the child ends. The child tells what it found as a text.

#include "common/ownmounts.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <sys/mount.h>

namespace Norvak::Test {

namespace SmallDiskDetail {

// The small disk over `folder`, in mounts of the child's own.
inline OwnMountsKind smallDisk(const std::string& folder, std::size_t bytes) {
    return {"the small disk", "no tmpfs can be mounted here", [folder, bytes] {
                return ::mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV,
                               ("size=" + std::to_string(bytes) + ",mode=0755").c_str()) == 0;
            }};
}

} // namespace SmallDiskDetail

// Whether the system lets a small disk be made over `folder` here (see
// ownMountsPossible).
inline std::optional<bool> smallDiskPossible(const std::string& folder, std::string& how) {
    return ownMountsPossible(SmallDiskDetail::smallDisk(folder, 1u << 20), how);
}

// Runs `work` in a child process in which `folder` (it must exist) is a
// tmpfs of `bytes`, and returns the work's text (see inOwnMounts).
inline std::optional<std::string> onSmallDisk(const std::string& folder, std::size_t bytes,
                                              const std::function<std::string()>& work) {
    return inOwnMounts(SmallDiskDetail::smallDisk(folder, bytes), work);
}

} // namespace Norvak::Test
