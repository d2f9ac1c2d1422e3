/*
 * Builds a password-encrypted zip with one entry in memory, and reads the last entry back out of a
 * zip file on disk. For packing, the data is first deflated by zlib into a string, then handed to
 * libzip through a callback source as an entry that is already compressed, and the finished
 * archive is copied out of a memory buffer. libzip pulls the entry's bytes only while the archive
 * closes, so the deflated string and the state that points at it must live until then. Reading
 * goes through every entry and gives up on the first one that fails.
 */
#include "exchange/webvocontainer.h"

#include "exchange/webvosecret.h"
#include "toolkit/debugtrace.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <zip.h>
#include <zlib.h>

namespace Norvak::Training::WebvoContainer {

namespace {

// Discarding drops an archive without writing it, which suits both a pack given up halfway and an
// archive opened only for reading.
struct ArchiveCloser {
    void operator()(zip_t* za) const { zip_discard(za); }
};
using Archive = std::unique_ptr<zip_t, ArchiveCloser>;

struct SourceFree {
    void operator()(zip_source_t* source) const { zip_source_free(source); }
};
using Source = std::unique_ptr<zip_source_t, SourceFree>;

struct EntryCloser {
    void operator()(zip_file_t* entry) const { zip_fclose(entry); }
};
using Entry = std::unique_ptr<zip_file_t, EntryCloser>;

// Reads the archive that a closed buffer source holds.
bool takeBytes(zip_source_t* source, std::string& out) {
    zip_stat_t st;
    if (zip_source_open(source) != 0)
        return false;
    // The size is usable only when its flag is set in `valid`; a stat call can succeed without
    // knowing it.
    bool ok = zip_source_stat(source, &st) == 0 && (st.valid & ZIP_STAT_SIZE) != 0;
    if (ok) {
        out.resize(st.size);
        // A short read counts as failure, since a truncated archive would lack its directory at
        // the end.
        ok = zip_source_read(source, out.data(), st.size) == static_cast<zip_int64_t>(st.size);
    }
    zip_source_close(source);
    return ok;
}

// zlib's state holds the clear message while it deflates it: every block it
// takes is wiped before it goes back. Each block starts with its size.
constexpr std::size_t BLOCK_HEAD = alignof(std::max_align_t);

// zlib does not pass the size when it frees a block, so it is stored in front. With a 16-byte
// head, a request for 4 items of 100 bytes allocates 416, stores 400 at the start and returns the
// address 16 bytes in. A head as long as the strictest alignment keeps the returned address
// aligned as malloc's was.
voidpf takeWipedBlock(voidpf, uInt items, uInt size) {
    const std::size_t bytes = static_cast<std::size_t>(items) * size;
    auto* block = static_cast<unsigned char*>(std::malloc(bytes + BLOCK_HEAD));
    if (!block)
        return Z_NULL;
    std::memcpy(block, &bytes, sizeof bytes);
    return block + BLOCK_HEAD;
}

// Steps back over the head to find the size and the address malloc gave; freeing the address zlib
// holds would be undefined.
void wipeBlock(voidpf, voidpf address) {
    unsigned char* block = static_cast<unsigned char*>(address) - BLOCK_HEAD;
    std::size_t bytes = 0;
    std::memcpy(&bytes, block, sizeof bytes);
    wipeBytes(address, bytes);
    std::free(block);
}

// The data deflated (level 6, raw, as an entry holds it) into out.
bool deflateEntry(std::string_view data, std::string& out) {
    // zlib counts its input in a uInt, so a longer input would be cut by the casts below and in
    // pack().
    if (data.size() > UINT_MAX)
        return false;
    z_stream stream{};
    stream.zalloc = takeWipedBlock;
    stream.zfree = wipeBlock;
    // The parameters libzip deflates with.
    if (deflateInit2(&stream, 6, Z_DEFLATED, -MAX_WBITS, MAX_MEM_LEVEL, Z_DEFAULT_STRATEGY) != Z_OK)
        return false;
    // Room for all of it at once: the buffer never moves.
    out.resize(deflateBound(&stream, static_cast<uLong>(data.size())));
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    // One call is enough because the output has the room deflateBound() asked for; anything but
    // Z_STREAM_END means the stream is incomplete, and `out` is left empty.
    const bool deflated = deflate(&stream, Z_FINISH) == Z_STREAM_END;
    out.resize(deflated ? stream.total_out : 0);
    deflateEnd(&stream);
    return deflated;
}

// An entry deflated beforehand: libzip only encrypts it, so the clear
// message never reaches libzip's own buffers.
struct DeflatedEntry {
    // A view only: the string behind it must stay unchanged until the archive is closed.
    std::string_view bytes;
    std::uint64_t size = 0; // inflated
    std::uint32_t crc = 0;
    // The entry's time: the encryption header's check byte is made from it.
    std::time_t mtime = 0;
    std::size_t at = 0;
    zip_error_t error{};
};

// Answers libzip's requests for the entry's bytes and properties; `state` is the DeflatedEntry
// given to zip_source_function().
zip_int64_t readDeflated(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command) {
    auto& entry = *static_cast<DeflatedEntry*>(state);
    switch (command) {
    case ZIP_SOURCE_OPEN:
        // Each open starts again at the first byte, so the source can be read more than once.
        entry.at = 0;
        return 0;
    case ZIP_SOURCE_READ: {
        // With 100 bytes stored and reads of 64, this gives 64, then 36, then 0, which tells
        // libzip that the data has ended.
        const auto n =
            static_cast<std::size_t>(std::min<zip_uint64_t>(length, entry.bytes.size() - entry.at));
        std::memcpy(data, entry.bytes.data() + entry.at, n);
        entry.at += n;
        return static_cast<zip_int64_t>(n);
    }
    case ZIP_SOURCE_CLOSE:
    // Nothing is released here, as the state belongs to pack().
    case ZIP_SOURCE_FREE:
        return 0;
    case ZIP_SOURCE_STAT: {
        auto* st = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, &entry.error);
        if (!st)
            return -1;
        zip_stat_init(st);
        // Declaring the method as deflate and the encryption as none makes libzip take the bytes
        // as compressed but still clear. The inflated size and the CRC must come from here,
        // because libzip does not see the original data.
        st->valid |= ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_CRC |
                     ZIP_STAT_ENCRYPTION_METHOD | ZIP_STAT_MTIME;
        st->size = entry.size;
        st->comp_size = entry.bytes.size();
        st->comp_method = ZIP_CM_DEFLATE;
        st->crc = entry.crc;
        st->encryption_method = ZIP_EM_NONE;
        st->mtime = entry.mtime;
        return sizeof(*st);
    }
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&entry.error, data, length);
    case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                              ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    default:
        zip_error_set(&entry.error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
}

// Adds the entry, deflated and to be encrypted, to the archive.
bool addEntry(zip_t* za, const std::string& entryName, DeflatedEntry& entry, const std::string& password) {
    zip_source_t* content = zip_source_function(za, readDeflated, &entry);
    if (!content)
        return false;
    const zip_int64_t index = zip_file_add(za, entryName.c_str(), content, ZIP_FL_ENC_GUESS);
    if (index < 0) {
        // The archive owns the source only once the add succeeds; after that, freeing it here as
        // well would release it twice.
        zip_source_free(content);
        return false;
    }
    const auto at = static_cast<zip_uint64_t>(index);
    if (zip_file_set_encryption(za, at, ZIP_EM_TRAD_PKWARE, password.c_str()) != 0) {
        DebugTrace() << "Container not made: " << zip_strerror(za) << "\n";
        return false;
    }
    return true;
}

// A container of the one entry into out.
bool packDeflated(const std::string& entryName, DeflatedEntry& entry, const std::string& password,
                  std::string& out) {
    zip_error_t error;
    zip_error_init(&error);
    Source buffer(zip_source_buffer_create(nullptr, 0, 0, &error));
    zip_error_fini(&error);
    if (!buffer)
        return false;
    // Kept beyond the archive's close, which writes into it.
    zip_source_keep(buffer.get());
    zip_error_init(&error);
    Archive za(zip_open_from_source(buffer.get(), ZIP_TRUNCATE, &error));
    zip_error_fini(&error);
    if (!za) {
        zip_source_free(buffer.get()); // the failed open did not take its reference
        return false;
    }
    if (!addEntry(za.get(), entryName, entry, password))
        return false;
    // The entry is read, encrypted and written into the buffer here. On failure the archive stays
    // open, so its error text can still be read and `za` discards it.
    if (zip_close(za.get()) != 0) {
        DebugTrace() << "Container not made: " << zip_strerror(za.get()) << "\n";
        return false;
    }
    za.release(); // closed
    return takeBytes(buffer.get(), out);
}

} // namespace

// "a/RequestData.xml" gives "a/RequestData.zip"; a name without an extension gets ".zip" appended.
std::string containerPath(const std::string& xmlPath) {
    return std::filesystem::path(xmlPath).replace_extension(".zip").string();
}

bool pack(const std::string& entryName, std::string_view data, const std::string& password,
          std::string& out) {
    out.clear();
    std::string deflated;
    if (!deflateEntry(data, deflated))
        return false;
    DeflatedEntry entry;
    entry.bytes = deflated;
    entry.size = data.size();
    entry.mtime = std::time(nullptr);
    // Taken over the clear data, as zip requires, not over the deflated bytes. The size fits a
    // uInt because deflateEntry() has refused anything larger.
    entry.crc = static_cast<std::uint32_t>(crc32(
        crc32(0, Z_NULL, 0), reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
    zip_error_init(&entry.error);
    const bool packed = packDeflated(entryName, entry, password, out);
    zip_error_fini(&entry.error);
    // The deflated bytes inflate to the message without a password, so they are wiped whether
    // packing worked or not.
    wipeString(deflated);
    return packed;
}

bool readLastEntry(const std::string& path, const std::string& password, std::string& data) {
    // Filled again only after every entry was read, so a false return leaves it empty.
    data.clear();
    int error = 0;
    Archive za(zip_open(path.c_str(), ZIP_RDONLY, &error));
    if (!za)
        return false;
    const zip_int64_t count = zip_get_num_entries(za.get(), 0);
    if (count <= 0 || static_cast<zip_uint64_t>(count) > MAX_ENTRIES)
        return false;
    std::string text;
    for (zip_uint64_t i = 0; i < static_cast<zip_uint64_t>(count); ++i) {
        zip_stat_t st;
        if (zip_stat_index(za.get(), i, 0, &st) != 0)
            return false;
        // Refuses early on the stated size alone; the count in the loop below still decides for an
        // entry that states too little or nothing.
        if ((st.valid & ZIP_STAT_SIZE) && st.size > MAX_ENTRY_SIZE)
            return false;
        const bool encrypted =
            (st.valid & ZIP_STAT_ENCRYPTION_METHOD) != 0 && st.encryption_method != ZIP_EM_NONE;
        // Asked first: opening an entry of a method libzip lacks leaks memory.
        if ((encrypted && !zip_encryption_method_supported(st.encryption_method, 0)) ||
            ((st.valid & ZIP_STAT_COMP_METHOD) && !zip_compression_method_supported(st.comp_method, 0)))
            return false;
        Entry entry(encrypted ? zip_fopen_index_encrypted(za.get(), i, 0, password.c_str())
                              : zip_fopen_index(za.get(), i, 0));
        if (!entry)
            return false;
        // The stated size is the sender's word: the inflated bytes are counted.
        text.clear();
        char chunk[64 * 1024];
        for (;;) {
            const zip_int64_t n = zip_fread(entry.get(), chunk, sizeof chunk);
            if (n < 0)
                return false;
            if (n == 0)
                break;
            // Checked before appending, so `text` never grows past the limit: 1,000,000 bytes held
            // plus a chunk of 65,536 exceeds 1,048,576 and ends the read.
            if (text.size() + static_cast<std::size_t>(n) > MAX_ENTRY_SIZE)
                return false;
            text.append(chunk, static_cast<std::size_t>(n));
        }
    }
    // Each pass cleared `text` first, so it now holds the last entry alone.
    data = std::move(text);
    return true;
}

} // namespace Norvak::Training::WebvoContainer
