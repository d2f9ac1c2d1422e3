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
// All entries together; far above any real diary.
inline constexpr std::uint64_t MAX_TOTAL_SIZE = 4ull * 1024 * 1024 * 1024;
// What a restore leaves free on the disk of the data folder.
inline constexpr std::uint64_t FREE_SPACE_MARGIN = 256ull * 1024 * 1024;
inline constexpr const char* USER_FILE = "User.nud";

enum class Result {
    Done,
    Cancelled,
    Failed,
    NotABackup,
    // The entries would take more than the restore may write.
    TooLarge,
};

// The rules an entry of a backup meets, kept in one place: a restore takes
// only entries that pass them, and a backup holds only files that pass them,
// so that every backup the program writes restores whole.
class EntryRules {
public:
    enum class Verdict {
        Take,
        // Its name may not become a file in a user's folder.
        Skip,
        // Over MAX_ENTRY_SIZE, beyond MAX_ENTRIES, or beyond the ceiling of
        // the total (overCeiling() then tells).
        Refuse,
    };

    // `ceiling`: what all entries may take together, at most MAX_TOTAL_SIZE.
    explicit EntryRules(std::uint64_t ceiling = MAX_TOTAL_SIZE);

    // One entry with its size, in order; the ones taken count for the limits.
    Verdict check(const std::string& name, std::uint64_t size);
    bool overCeiling() const { return m_overCeiling; }
    // What the entries taken declare together.
    std::uint64_t total() const { return m_total; }
    // Counts bytes that really came out of the archive; false once they pass
    // the ceiling, whatever the entries declared.
    bool addInflated(std::uint64_t bytes);

private:
    std::uint64_t m_ceiling;
    std::uint64_t m_total = 0;
    std::uint64_t m_inflated = 0;
    std::size_t m_count = 0;
    bool m_overCeiling = false;
};

// True for an entry name that may become a file in a user's folder.
bool isSafeEntryName(const std::string& name);

// The names of the regular files directly in `folder`: no links, no folders,
// no names that start with a full stop. Sorted.
std::vector<std::string> listUserFiles(const std::string& folder);

// Leaves in `names` (files of `folder`) those a restore takes back, the user
// file first in line; the others are returned, in their order.
std::vector<std::string> keepRestorable(const std::string& folder, std::vector<std::string>& names);

// Writes the named files of `folder` into a new archive at `archive`
// (deflate level 6). The archive appears only when it is complete: a failure
// or a cancel leaves any older file of that name as it was.
Result write(const std::string& archive, const std::string& folder, const std::vector<std::string>& names,
             ExchangeProgress& progress);

// What a restore into `folder` may write: MAX_TOTAL_SIZE, or less when the
// disk has less room than that beyond FREE_SPACE_MARGIN.
std::uint64_t ceilingFor(const std::string& folder);

// Extracts the entries of a backup that pass the rules into `folder`, which
// must exist and be empty. Entries with a path, "..", a link, a folder, a
// dot name or a name taken already are passed over and named in `skipped`.
// NotABackup when the file is no zip archive or holds no "User.nud";
// TooLarge when the entries declare, or inflate to, more than `ceiling`;
// Failed on entries that share their stored bytes, a damaged, encrypted or
// too large entry or too many entries. The caller removes the folder after
// anything but Done.
Result extract(const std::string& archive, const std::string& folder, ExchangeProgress& progress,
               std::uint64_t ceiling, std::vector<std::string>& skipped);

} // namespace UserArchive
} // namespace Norvak::Training
