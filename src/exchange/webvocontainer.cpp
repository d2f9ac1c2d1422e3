#include "exchange/webvocontainer.h"

#include "toolkit/debugtrace.h"

#include <filesystem>
#include <memory>
#include <zip.h>

namespace Norvak::Training::WebvoContainer {

namespace {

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
    bool ok = zip_source_stat(source, &st) == 0 && (st.valid & ZIP_STAT_SIZE) != 0;
    if (ok) {
        out.resize(st.size);
        ok = zip_source_read(source, out.data(), st.size) == static_cast<zip_int64_t>(st.size);
    }
    zip_source_close(source);
    return ok;
}

} // namespace

std::string containerPath(const std::string& xmlPath) {
    return std::filesystem::path(xmlPath).replace_extension(".zip").string();
}

bool pack(const std::string& entryName, std::string_view data, const std::string& password,
          std::string& out) {
    out.clear();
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
    zip_source_t* content = zip_source_buffer(za.get(), data.data(), data.size(), 0);
    if (!content)
        return false;
    const zip_int64_t index = zip_file_add(za.get(), entryName.c_str(), content, ZIP_FL_ENC_GUESS);
    if (index < 0) {
        zip_source_free(content);
        return false;
    }
    const auto at = static_cast<zip_uint64_t>(index);
    if (zip_set_file_compression(za.get(), at, ZIP_CM_DEFLATE, 6) != 0 ||
        zip_file_set_encryption(za.get(), at, ZIP_EM_TRAD_PKWARE, password.c_str()) != 0) {
        DebugTrace() << "Container not made: " << zip_strerror(za.get()) << "\n";
        return false;
    }
    if (zip_close(za.get()) != 0) {
        DebugTrace() << "Container not made: " << zip_strerror(za.get()) << "\n";
        return false;
    }
    za.release(); // closed
    return takeBytes(buffer.get(), out);
}

bool readLastEntry(const std::string& path, const std::string& password, std::string& data) {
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
            if (text.size() + static_cast<std::size_t>(n) > MAX_ENTRY_SIZE)
                return false;
            text.append(chunk, static_cast<std::size_t>(n));
        }
    }
    data = std::move(text);
    return true;
}

} // namespace Norvak::Training::WebvoContainer
