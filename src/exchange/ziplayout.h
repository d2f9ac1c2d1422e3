#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Norvak::Training {

// Where the entries of a zip archive lie in its file, read from its central
// directory and the entries' local headers. The archive is outside input:
// every count, size and offset is checked against the file before it is used.
namespace ZipLayout {

struct Entry {
    std::string name; // the bytes as stored
    std::uint64_t compressedSize = 0;
    std::uint64_t size = 0;
    // From the entry's local header to the end of its stored data.
    std::uint64_t begin = 0;
    std::uint64_t end = 0;
};

// The entries of the archive open as `fd`, in directory order. False when
// the directory cannot be found or read within the file, holds more than
// maxEntries entries, or an entry's bytes would lie outside the file.
bool read(int fd, std::size_t maxEntries, std::vector<Entry>& entries);

// True when two entries share bytes of the file: a honest tool never writes
// that, and a small archive may then inflate to any size.
bool overlap(std::vector<Entry> entries);

} // namespace ZipLayout
} // namespace Norvak::Training
