#pragma once
#include <string>
#include <string_view>

namespace Norvak::Storage {

// The files a save writes beside the file it replaces, named
// "<file>.tmp-<pid>-<counter>". A process killed during a save leaves its file
// behind; it is removed once its process is gone.
namespace TemporaryFile {

// Creates a new, empty temporary file beside `file` and returns its open
// descriptor (write only), or -1. A name that is taken (left by an earlier
// process that had the same pid) is passed over for the next one. The file
// counts as in use until release() is called with its path.
int create(const std::string& file, std::string& tempPath);
void release(const std::string& tempPath);

// Writes bytes to a temporary file beside `file` and renames it over `file`,
// so a reader finds the old file or the whole new one, never a part; with
// sync the bytes reach the disk before the rename. 0, or the errno of the
// step that failed (nothing is then left beside the file).
int replaceWhole(const std::string& file, std::string_view bytes, bool sync);

// Removes from `folder` the temporary files whose process is gone, and those
// of this process's pid that it is not writing (an earlier process had the
// pid). Other files, links and files of running processes stay.
void removeStale(const std::string& folder);

// The same, done only the first time it is asked for a folder in this process.
void removeStaleOnce(const std::string& folder);

// The folder part of a path: "." for a bare name.
std::string folderOf(const std::string& path);

// The name the next create() beside `file` tries first.
std::string nextName(const std::string& file);

} // namespace TemporaryFile
} // namespace Norvak::Storage
