#pragma once
#include <string>
#include <string_view>

namespace Norvak::Storage {

// The files a save writes beside the file it replaces, named
// "<file>.tmp-<pid>-<counter>", and the work folders named the same way. A
// process killed meanwhile leaves them behind; they are removed once their
// process is gone.
namespace TemporaryFile {

// Creates a new, empty temporary file beside `file` and returns its open
// descriptor (write only), or -1. A name that is taken (left by an earlier
// process that had the same pid) is passed over for the next one. The file
// counts as in use until release() is called with its path.
int create(const std::string& file, std::string& tempPath);
void release(const std::string& tempPath);

// Creates a new folder "<base>.tmp-<pid>-<counter>" with the mode less the
// umask; false when none could be made. In use until release(path).
bool createFolder(const std::string& base, std::string& path, unsigned mode);

// Writes bytes to a temporary file beside `file` and renames it over `file`,
// so a reader finds the old file or the whole new one, never a part; with
// sync the bytes reach the disk before the rename, and the folder after it. 0, or the errno of the
// step that failed (nothing is then left beside the file).
int replaceWhole(const std::string& file, std::string_view bytes, bool sync);

// A temporary file made outside `folder` and the folders directly in it is
// noted in `folder` while it exists, so that removeStale(folder) finds it
// after a kill wherever it lies. Empty (the start): nothing is noted.
void setRecordFolder(const std::string& folder);

// Removes from `folder` the temporary files and folders whose process is
// gone, and those of this process's pid that it is not using (an earlier
// process had the pid), together with the temporary files elsewhere that
// such a process noted there. Other files, links and the work of running
// processes stay.
void removeStale(const std::string& folder);

// The same, done only the first time it is asked for a folder in this process.
void removeStaleOnce(const std::string& folder);

// Makes the entries of `folder` durable: the files made, renamed or removed
// in it survive a power cut. A file system that cannot sync a folder
// (EINVAL) counts as done, since its entries are as durable as it makes
// them. 0, or the errno of the step that failed.
int syncFolder(const std::string& folder);

// The folder part of a path: "." for a bare name.
std::string folderOf(const std::string& path);

// The name the next create() beside `file` tries first.
std::string nextName(const std::string& file);

} // namespace TemporaryFile
} // namespace Norvak::Storage
