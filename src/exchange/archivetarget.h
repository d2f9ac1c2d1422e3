#pragma once
#include <string>
#include <zip.h>

namespace Norvak::Training {

// Where libzip writes a new archive: into a temporary file beside `path`
// (see Storage::TemporaryFile), which takes the archive's name only once the
// archive is whole and on the disk; the folder is synced after the rename.
// A failure, a cancel or a discard removes it; after a kill the next start
// does. An older file of that name stays until then.
class ArchiveTarget {
public:
    explicit ArchiveTarget(std::string path);
    // Removes a temporary file that never became the archive.
    ~ArchiveTarget();
    ArchiveTarget(const ArchiveTarget&) = delete;
    ArchiveTarget& operator=(const ArchiveTarget&) = delete;

    // A new source for zip_open_from_source(..., ZIP_CREATE | ZIP_TRUNCATE);
    // the target must outlive the archive that uses it. Null on failure.
    zip_source_t* source(zip_error_t* error);

private:
    static zip_int64_t callback(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command);
    zip_int64_t fail(int zipError, int systemError);
    bool beginWrite();
    zip_int64_t write(const void* data, zip_uint64_t length);
    bool commit();
    void discard();

    std::string m_path;
    std::string m_temp;
    int m_fd = -1;
    zip_error_t m_error{};
};

} // namespace Norvak::Training
