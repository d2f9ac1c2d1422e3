#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Norvak::Training {

class ExchangeProgress;

// The zip archive of one user's folder: every regular file at its top level,
// each under its bare name. Both directions run on a worker thread and only
// touch the files named here.
namespace UserArchive {

// An archive is outside input: counts and sizes are capped.
inline constexpr std::size_t MAX_ENTRIES = 100000;
inline constexpr std::uint64_t MAX_ENTRY_SIZE = 64ull * 1024 * 1024;
inline constexpr const char* USER_FILE = "User.nud";

enum class Result { Done, Cancelled, Failed, NotABackup };

// The names of the regular files directly in `folder`: no links, no folders,
// no names that start with a full stop. Sorted.
std::vector<std::string> listUserFiles(const std::string& folder);

// Writes the named files of `folder` into a new archive at `archive`
// (deflate level 6). The archive appears only when it is complete: a failure
// or a cancel leaves any older file of that name as it was.
Result write(const std::string& archive, const std::string& folder, const std::vector<std::string>& names,
             ExchangeProgress& progress);

// True for an entry name that may become a file in a user's folder.
bool isSafeEntryName(const std::string& name);

// Extracts the safe entries of a backup into `folder`, which must exist and
// be empty: entries with a path, "..", a link, a folder or a dot name are
// passed over, of two entries with one name the first counts. NotABackup when
// the file is no zip archive or holds no "User.nud"; Failed on a damaged or
// encrypted entry, more than MAX_ENTRIES entries or an entry over
// MAX_ENTRY_SIZE. The caller removes the folder after anything but Done.
Result extract(const std::string& archive, const std::string& folder, ExchangeProgress& progress);

} // namespace UserArchive
} // namespace Norvak::Training
