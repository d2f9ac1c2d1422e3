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
inline constexpr const char* USER_FILE = "User.nud";

enum class Result {
    Done,
    Cancelled,
    Failed,
    NotABackup,
    // The entries would not fit the free space of the disk.
    NoRoom,
};

// The free space of the disk a restore writes to.
struct DiskRoom {
    // Bytes an ordinary user may still fill; no limit when unknown.
    std::uint64_t free = UINT64_MAX;
    // The file system's block, in which each file takes its room.
    std::uint64_t block = 4096;
};

// The room of the disk that holds `folder`.
DiskRoom roomFor(const std::string& folder);

// What `count` files of `bytes` together take on a disk of that block,
// margin included: each file and the folder a whole block more, the file
// system's own records a 64th of the bytes, and a few blocks for the
// program to register the user. It grows with the archive, so a small
// backup restores on a nearly full disk.
std::uint64_t spaceNeeded(std::uint64_t bytes, std::size_t count, std::uint64_t block);

// The rules an entry of a backup meets, kept in one place: a restore takes
// only entries that pass them, and a backup holds only files that pass them,
// so that every backup the program writes restores whole.
class EntryRules {
public:
    enum class Verdict {
        Take,
        // Its name may not become a file in a user's folder.
        Skip,
        // Over MAX_ENTRY_SIZE, beyond MAX_ENTRIES or MAX_TOTAL_SIZE, or
        // beyond the room of the disk (noRoom() then tells).
        Refuse,
    };

    // `room`: the disk the entries go to.
    explicit EntryRules(DiskRoom room = {});

    // One entry with its size, in order; the ones taken count for the limits.
    Verdict check(const std::string& name, std::uint64_t size);
    // True once the entries were refused for the room of the disk.
    bool noRoom() const { return m_noRoom; }
    // What the entries taken declare together.
    std::uint64_t total() const { return m_total; }

private:
    bool fits(std::uint64_t bytes, std::size_t count);

    DiskRoom m_room;
    std::uint64_t m_total = 0;
    std::size_t m_count = 0;
    bool m_noRoom = false;
};

// True for an entry name that may become a file in a user's folder: valid
// UTF-8 (the backup names its entries so), no path, no dot name.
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

// An entry a restore passes over.
struct SkippedEntry {
    std::string name;     // as the archive stores it
    std::size_t position; // in the archive, from 1
    bool nameShared;      // another entry of the archive has this name
};

// Extracts the entries of a backup that pass the rules into `folder`, which
// must exist and be empty. Entries with a path, "..", a link, a folder, a
// dot name or a name taken already are passed over and named in `skipped`:
// the first entry of a name decides for it.
// NotABackup when the file is no zip archive or holds no "User.nud";
// NoRoom when the entries declare more than fits into `room`; Failed beyond
// MAX_TOTAL_SIZE, on entries that share their stored bytes, an entry that
// inflates to other than the size it states, a damaged, encrypted or too
// large entry or too many entries. After Done every file written is on the
// disk; the folder's own entries are the caller's to sync. The caller removes
// the folder after anything but Done.
Result extract(const std::string& archive, const std::string& folder, ExchangeProgress& progress,
               const DiskRoom& room, std::vector<SkippedEntry>& skipped);

} // namespace UserArchive
} // namespace Norvak::Training
