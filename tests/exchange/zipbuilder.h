#pragma once
// Writes zip archives byte by byte, so that tests can make the archives no
// honest tool makes: names with paths, duplicates, links, lying sizes, wrong
// checksums, encryption flags, Windows-made names, too many entries, entries
// that share their stored bytes.
#include <cstdint>
#include <string>
#include <sys/stat.h>
#include <vector>
#include <zlib.h>

namespace Norvak::Test {

struct ZipEntry {
    std::string name; // the bytes of the name as stored
    std::string data; // the bytes as stored (deflated when method is 8)
    std::uint16_t method = 0;
    std::uint32_t crc = 0;
    std::uint64_t size = 0;       // uncompressed
    std::uint16_t flags = 0x0800; // bit 11: the name is UTF-8
    std::uint8_t system = 3;      // 3 Unix, 0 MS-DOS
    std::uint32_t external = (S_IFREG | 0644u) << 16;
    // >= 0: the directory points this entry at the local header and bytes of
    // that earlier entry; nothing of its own is written.
    int sharesWith = -1;
};

inline std::uint32_t crcOf(const std::string& bytes) {
    return static_cast<std::uint32_t>(
        crc32(0L, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

// A stored entry with its true checksum and size.
inline ZipEntry storedEntry(const std::string& name, const std::string& content) {
    ZipEntry e;
    e.name = name;
    e.data = content;
    e.crc = crcOf(content);
    e.size = content.size();
    return e;
}

// A deflated entry of `count` zero bytes, made without holding them all.
inline ZipEntry zerosEntry(const std::string& name, std::uint64_t count) {
    ZipEntry e;
    e.name = name;
    e.method = 8;
    e.size = count;
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    const std::string zeros(1 << 20, '\0');
    std::string out;
    std::vector<unsigned char> buffer(1 << 16);
    uLong crc = crc32(0L, Z_NULL, 0);
    std::uint64_t left = count;
    int flush = Z_NO_FLUSH;
    do {
        const std::uint64_t n = left < zeros.size() ? left : zeros.size();
        left -= n;
        crc = crc32(crc, reinterpret_cast<const Bytef*>(zeros.data()), static_cast<uInt>(n));
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
        z.avail_in = static_cast<uInt>(n);
        flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        do {
            z.next_out = buffer.data();
            z.avail_out = static_cast<uInt>(buffer.size());
            deflate(&z, flush);
            out.append(reinterpret_cast<char*>(buffer.data()), buffer.size() - z.avail_out);
        } while (z.avail_out == 0);
    } while (flush != Z_FINISH);
    deflateEnd(&z);
    e.data = out;
    e.crc = static_cast<std::uint32_t>(crc);
    return e;
}

inline void put16(std::string& s, std::uint32_t v) {
    s.push_back(static_cast<char>(v & 0xFF));
    s.push_back(static_cast<char>((v >> 8) & 0xFF));
}
inline void put32(std::string& s, std::uint32_t v) {
    put16(s, v & 0xFFFF);
    put16(s, v >> 16);
}
inline void put64(std::string& s, std::uint64_t v) {
    put32(s, static_cast<std::uint32_t>(v));
    put32(s, static_cast<std::uint32_t>(v >> 32));
}

inline std::string buildZip(const std::vector<ZipEntry>& entries) {
    std::string out;
    std::string central;
    std::vector<std::uint32_t> offsets;
    for (const ZipEntry& e : entries) {
        const bool shared = e.sharesWith >= 0 && static_cast<std::size_t>(e.sharesWith) < offsets.size();
        const auto offset =
            shared ? offsets[static_cast<std::size_t>(e.sharesWith)] : static_cast<std::uint32_t>(out.size());
        offsets.push_back(offset);
        if (!shared) {
            put32(out, 0x04034b50);
            put16(out, 20);
            put16(out, e.flags);
            put16(out, e.method);
            put16(out, 0);      // time
            put16(out, 0x5021); // date: 2020-01-01
            put32(out, e.crc);
            put32(out, static_cast<std::uint32_t>(e.data.size()));
            put32(out, static_cast<std::uint32_t>(e.size));
            put16(out, static_cast<std::uint32_t>(e.name.size()));
            put16(out, 0);
            out += e.name;
            out += e.data;
        }

        put32(central, 0x02014b50);
        put16(central, (static_cast<std::uint32_t>(e.system) << 8) | 20);
        put16(central, 20);
        put16(central, e.flags);
        put16(central, e.method);
        put16(central, 0);
        put16(central, 0x5021);
        put32(central, e.crc);
        put32(central, static_cast<std::uint32_t>(e.data.size()));
        put32(central, static_cast<std::uint32_t>(e.size));
        put16(central, static_cast<std::uint32_t>(e.name.size()));
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        put32(central, e.external);
        put32(central, offset);
        central += e.name;
    }
    const auto centralOffset = static_cast<std::uint64_t>(out.size());
    out += central;
    const std::uint64_t count = entries.size();
    if (count > 0xFFFF) {
        const auto zip64Offset = static_cast<std::uint64_t>(out.size());
        put32(out, 0x06064b50);
        put64(out, 44);
        put16(out, 45);
        put16(out, 45);
        put32(out, 0);
        put32(out, 0);
        put64(out, count);
        put64(out, count);
        put64(out, central.size());
        put64(out, centralOffset);
        put32(out, 0x07064b50);
        put32(out, 0);
        put64(out, zip64Offset);
        put32(out, 1);
    }
    const std::uint32_t shortCount = count > 0xFFFF ? 0xFFFF : static_cast<std::uint32_t>(count);
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    put16(out, shortCount);
    put16(out, shortCount);
    put32(out, static_cast<std::uint32_t>(central.size()));
    put32(out, static_cast<std::uint32_t>(centralOffset));
    put16(out, 0);
    return out;
}

} // namespace Norvak::Test
