#include "exchange/archivetarget.h"

#include "storage/temporaryfile.h"
#include "toolkit/debugtrace.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace Norvak::Training {

ArchiveTarget::ArchiveTarget(std::string path) : m_path(std::move(path)) {
    zip_error_init(&m_error);
}

ArchiveTarget::~ArchiveTarget() {
    discard();
    zip_error_fini(&m_error);
}

zip_source_t* ArchiveTarget::source(zip_error_t* error) {
    return zip_source_function_create(&ArchiveTarget::callback, this, error);
}

zip_int64_t ArchiveTarget::fail(int zipError, int systemError) {
    zip_error_set(&m_error, zipError, systemError);
    return -1;
}

bool ArchiveTarget::beginWrite() {
    discard();
    m_fd = Storage::TemporaryFile::create(m_path, m_temp);
    return m_fd >= 0;
}

zip_int64_t ArchiveTarget::write(const void* data, zip_uint64_t length) {
    const auto* bytes = static_cast<const char*>(data);
    zip_uint64_t done = 0;
    while (done < length) {
        const ssize_t n = ::write(m_fd, bytes + done, length - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return fail(ZIP_ER_WRITE, n < 0 ? errno : EIO);
        done += static_cast<zip_uint64_t>(n);
    }
    return static_cast<zip_int64_t>(done);
}

bool ArchiveTarget::commit() {
    // On the disk before it takes the name, so a crash never leaves a
    // short archive where the last one was.
    int error = ::fsync(m_fd) == 0 ? 0 : errno;
    if (::close(m_fd) != 0 && error == 0)
        error = errno;
    m_fd = -1;
    if (error == 0 && ::rename(m_temp.c_str(), m_path.c_str()) != 0)
        error = errno;
    if (error != 0) {
        DebugTrace() << "Archive not written: " << m_path.c_str() << "\n";
        zip_error_set(&m_error, ZIP_ER_WRITE, error);
        discard();
        return false;
    }
    Storage::TemporaryFile::release(m_temp);
    m_temp.clear();
    // The new name is on the disk only once its folder is: without this a
    // power cut can take the backup the person was told of. The archive is
    // in place either way, so a failure here is only recorded.
    const std::string folder = Storage::TemporaryFile::folderOf(m_path);
    if (Storage::TemporaryFile::syncFolder(folder) != 0)
        DebugTrace() << "Cannot sync the archive's folder: " << folder.c_str() << "\n";
    return true;
}

void ArchiveTarget::discard() {
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    if (m_temp.empty())
        return;
    ::unlink(m_temp.c_str());
    Storage::TemporaryFile::release(m_temp);
    m_temp.clear();
}

zip_int64_t ArchiveTarget::callback(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command) {
    auto* self = static_cast<ArchiveTarget*>(state);
    switch (command) {
    case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(
            ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR,
            ZIP_SOURCE_FREE, ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL, ZIP_SOURCE_SUPPORTS, ZIP_SOURCE_BEGIN_WRITE,
            ZIP_SOURCE_COMMIT_WRITE, ZIP_SOURCE_ROLLBACK_WRITE, ZIP_SOURCE_WRITE, ZIP_SOURCE_SEEK_WRITE,
            ZIP_SOURCE_TELL_WRITE, ZIP_SOURCE_REMOVE, -1);
    case ZIP_SOURCE_STAT:
        // A new archive: nothing of it is read.
        return self->fail(ZIP_ER_READ, ENOENT);
    case ZIP_SOURCE_BEGIN_WRITE:
        return self->beginWrite() ? 0 : self->fail(ZIP_ER_TMPOPEN, errno);
    case ZIP_SOURCE_WRITE:
        return self->write(data, length);
    case ZIP_SOURCE_SEEK_WRITE: {
        const auto* args = ZIP_SOURCE_GET_ARGS(zip_source_args_seek_t, data, length, &self->m_error);
        if (!args)
            return -1;
        if (::lseek(self->m_fd, static_cast<off_t>(args->offset), args->whence) < 0)
            return self->fail(ZIP_ER_SEEK, errno);
        return 0;
    }
    case ZIP_SOURCE_TELL_WRITE: {
        const off_t at = ::lseek(self->m_fd, 0, SEEK_CUR);
        return at < 0 ? self->fail(ZIP_ER_TELL, errno) : static_cast<zip_int64_t>(at);
    }
    case ZIP_SOURCE_COMMIT_WRITE:
        return self->commit() ? 0 : -1;
    case ZIP_SOURCE_ROLLBACK_WRITE:
        self->discard();
        return 0;
    case ZIP_SOURCE_REMOVE:
        // Asked for an archive left without entries: nothing of it exists yet.
        self->discard();
        return 0;
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&self->m_error, data, length);
    case ZIP_SOURCE_CLOSE:
    case ZIP_SOURCE_FREE:
        return 0;
    default:
        return self->fail(ZIP_ER_OPNOTSUPP, 0);
    }
}

} // namespace Norvak::Training
