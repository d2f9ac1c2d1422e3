/*
 * Works out which bytes of its file each entry of a zip archive takes, without unpacking anything.
 * read() searches the file's tail for the end record, prefers the zip64 record when a locator
 * stands before it, loads the central directory in one piece and parses it into entries. A second
 * pass reads each local header, which is needed to tell where the entry's data ends. overlap()
 * compares the finished ranges, so it needs entries for which read() returned true.
 */
#include "exchange/ziplayout.h"

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace Norvak::Training::ZipLayout {

namespace {

constexpr std::uint32_t END_SIGNATURE = 0x06054b50;
constexpr std::uint32_t END64_SIGNATURE = 0x06064b50;
constexpr std::uint32_t LOCATOR64_SIGNATURE = 0x07064b50;
constexpr std::uint32_t CENTRAL_SIGNATURE = 0x02014b50;
constexpr std::uint32_t LOCAL_SIGNATURE = 0x04034b50;
constexpr std::uint64_t END_SIZE = 22;
constexpr std::uint64_t LOCATOR64_SIZE = 20;
constexpr std::uint64_t END64_SIZE = 56;
constexpr std::uint64_t CENTRAL_SIZE = 46;
constexpr std::uint64_t LOCAL_SIZE = 30;
constexpr std::uint64_t MAX_COMMENT = 0xFFFF;
constexpr std::uint16_t ZIP64_EXTRA = 0x0001;
constexpr std::uint32_t IN_ZIP64 = 0xFFFFFFFF;
// Far above the directory of the largest archive a restore takes.
constexpr std::uint64_t MAX_DIRECTORY_BYTES = 64ull * 1024 * 1024;

std::uint16_t le16(const unsigned char* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::uint32_t le32(const unsigned char* p) {
    // The upper half is widened before the shift: a 16-bit value is promoted to int, and 0x8000
    // shifted by 16 would leave its range.
    return static_cast<std::uint32_t>(le16(p)) | (static_cast<std::uint32_t>(le16(p + 2)) << 16);
}

std::uint64_t le64(const unsigned char* p) {
    return static_cast<std::uint64_t>(le32(p)) | (static_cast<std::uint64_t>(le32(p + 4)) << 32);
}

// True only when all of size was read: pread may deliver less than asked, so the rest is asked for
// again, and meeting the end of the file first is a failure.
bool readAt(int fd, std::uint64_t offset, unsigned char* out, std::uint64_t size) {
    while (size > 0) {
        const ssize_t n = ::pread(fd, out, size, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        out += n;
        offset += static_cast<std::uint64_t>(n);
        size -= static_cast<std::uint64_t>(n);
    }
    return true;
}

struct Directory {
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
    std::uint64_t count = 0;
};

// The zip64 end record a locator at `at` points to, read into d.
bool readZip64End(int fd, std::uint64_t at, Directory& d) {
    unsigned char locator[LOCATOR64_SIZE];
    if (!readAt(fd, at, locator, LOCATOR64_SIZE) || le32(locator) != LOCATOR64_SIGNATURE)
        return false;
    const std::uint64_t recordAt = le64(locator + 8);
    unsigned char record[END64_SIZE];
    // The record must end at or before its locator. recordAt > at is tested first, or the unsigned
    // difference would wrap; with the locator at 1000 the record starts at 944 at the latest.
    if (le32(locator + 4) != 0 || recordAt > at || at - recordAt < END64_SIZE ||
        !readAt(fd, recordAt, record, END64_SIZE) || le32(record) != END64_SIGNATURE)
        return false;
    d.count = le64(record + 32);
    d.size = le64(record + 40);
    d.offset = le64(record + 48);
    // Compared by subtraction because offset + size, both 64-bit values from the file, could wrap
    // to a small sum.
    return d.offset <= recordAt && d.size <= recordAt - d.offset;
}

// The directory the last end record names whose comment fits the file.
bool findDirectory(int fd, std::uint64_t fileSize, Directory& d) {
    const std::uint64_t tailSize = std::min(fileSize, END_SIZE + MAX_COMMENT);
    if (tailSize < END_SIZE)
        return false;
    std::vector<unsigned char> tail(tailSize);
    const std::uint64_t tailAt = fileSize - tailSize;
    if (!readAt(fd, tailAt, tail.data(), tailSize))
        return false;
    // Runs backwards, so the record nearest the end wins. The decrement inside the condition lets
    // the unsigned pos reach 0 and still stop: a tail of 22 bytes tries pos 0 alone.
    for (std::uint64_t pos = tailSize - END_SIZE + 1; pos-- > 0;) {
        const unsigned char* end = tail.data() + pos;
        if (le32(end) != END_SIGNATURE || pos + END_SIZE + le16(end + 20) > tailSize)
            continue;
        const std::uint64_t endAt = tailAt + pos;
        // One disk only: the archive is one file.
        if (le16(end + 4) != 0 || le16(end + 6) != 0)
            return false;
        const bool zip64 =
            le16(end + 10) == 0xFFFF || le32(end + 12) == IN_ZIP64 || le32(end + 16) == IN_ZIP64;
        // The locator is tried even when no field is marked. If that fails for an unmarked record,
        // the values below replace whatever the try left in d; a marked record has nothing to fall
        // back on.
        if (endAt >= LOCATOR64_SIZE && readZip64End(fd, endAt - LOCATOR64_SIZE, d))
            return true;
        if (zip64)
            return false;
        d.count = le16(end + 10);
        d.size = le32(end + 12);
        d.offset = le32(end + 16);
        return d.offset <= endAt && d.size <= endAt - d.offset;
    }
    return false;
}

// The values a zip64 extra field holds for those of the entry that do not fit 32 bits.
bool readZip64Extra(const unsigned char* extra, std::uint64_t length, Entry& e, bool wideSize,
                    bool wideCompressed, bool wideOffset) {
    while (length >= 4) {
        const std::uint16_t id = le16(extra);
        const std::uint16_t size = le16(extra + 2);
        if (size > length - 4)
            return false;
        if (id == ZIP64_EXTRA) {
            const unsigned char* p = extra + 4;
            std::uint64_t left = size;
            // The block holds only the values marked as too wide, in this order and without gaps.
            // When just the offset is marked it comes first, so a field that is not wide must not
            // advance p.
            for (auto [wide, value] :
                 {std::pair{wideSize, &e.size}, std::pair{wideCompressed, &e.compressedSize},
                  std::pair{wideOffset, &e.begin}}) {
                if (!wide)
                    continue;
                if (left < 8)
                    return false;
                *value = le64(p);
                p += 8;
                left -= 8;
            }
            return true;
        }
        extra += 4 + size;
        length -= 4 + size;
    }
    // Having no zip64 block is fine as long as no field needed one.
    return !wideSize && !wideCompressed && !wideOffset;
}

bool readDirectory(const std::vector<unsigned char>& directory, std::uint64_t count,
                   std::vector<Entry>& entries) {
    std::uint64_t pos = 0;
    for (std::uint64_t i = 0; i < count; ++i) {
        if (directory.size() - pos < CENTRAL_SIZE)
            return false;
        const unsigned char* c = directory.data() + pos;
        const std::uint64_t nameLength = le16(c + 28);
        const std::uint64_t extraLength = le16(c + 30);
        const std::uint64_t record = CENTRAL_SIZE + nameLength + extraLength + le16(c + 32);
        if (le32(c) != CENTRAL_SIGNATURE || directory.size() - pos < record)
            return false;
        Entry e;
        e.compressedSize = le32(c + 20);
        e.size = le32(c + 24);
        e.begin = le32(c + 42);
        e.name.assign(reinterpret_cast<const char*>(c + CENTRAL_SIZE), nameLength);
        if (!readZip64Extra(c + CENTRAL_SIZE + nameLength, extraLength, e, e.size == IN_ZIP64,
                            e.compressedSize == IN_ZIP64, e.begin == IN_ZIP64))
            return false;
        entries.push_back(std::move(e));
        pos += record;
    }
    return true;
}

} // namespace

bool read(int fd, std::size_t maxEntries, std::vector<Entry>& entries) {
    entries.clear();
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_size < 0)
        return false;
    const auto fileSize = static_cast<std::uint64_t>(st.st_size);
    Directory d;
    // Checked before the allocations: a record takes at least 46 bytes, so a directory of 460
    // bytes can hold 10 entries at most, whatever its count claims.
    if (!findDirectory(fd, fileSize, d) || d.count > maxEntries || d.size > MAX_DIRECTORY_BYTES ||
        d.count > d.size / CENTRAL_SIZE)
        return false;
    std::vector<unsigned char> directory(d.size);
    if (!readAt(fd, d.offset, directory.data(), d.size))
        return false;
    entries.reserve(d.count);
    if (!readDirectory(directory, d.count, entries))
        return false;
    for (Entry& e : entries) {
        unsigned char local[LOCAL_SIZE];
        if (e.begin > fileSize || fileSize - e.begin < LOCAL_SIZE ||
            !readAt(fd, e.begin, local, LOCAL_SIZE) || le32(local) != LOCAL_SIGNATURE)
            return false;
        // The local header's lengths may differ from the directory's. An entry at 100 with a name
        // of 9, an extra field of 28 and 500 stored bytes has a header of 67 and ends at 667.
        const std::uint64_t header = LOCAL_SIZE + le16(local + 26) + le16(local + 28);
        if (fileSize - e.begin < header || fileSize - e.begin - header < e.compressedSize)
            return false;
        e.end = e.begin + header + e.compressedSize;
    }
    return true;
}

// Sorts its own copy, so the caller keeps the directory order. Neighbours are enough: if each
// entry begins at or after the end of the one before, no two can meet. Ranges that only touch do
// not count.
bool overlap(std::vector<Entry> entries) {
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return a.begin < b.begin; });
    for (std::size_t i = 1; i < entries.size(); ++i) {
        if (entries[i].begin < entries[i - 1].end)
            return true;
    }
    return false;
}

} // namespace Norvak::Training::ZipLayout
