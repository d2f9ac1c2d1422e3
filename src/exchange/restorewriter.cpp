#include "exchange/restorewriter.h"

#include "toolkit/debugtrace.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/statfs.h>
#include <unistd.h>
#include <utility>

namespace Norvak::Training {

namespace {

bool writeAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

// A FUSE file system passes a sync of the whole file system to no server but
// virtiofs, while it passes on the sync of a file.
RestoreWriter::Sync RestoreWriter::syncFor(int folderFd) {
    constexpr decltype(statfs::f_type) FUSE_MAGIC = 0x65735546;
    struct statfs st {};
    return ::fstatfs(folderFd, &st) != 0 || st.f_type == FUSE_MAGIC ? Sync::EachFile : Sync::Together;
}

RestoreWriter::RestoreWriter(int folderFd, Sync sync)
    : m_folderFd(folderFd), m_syncEach(sync == Sync::EachFile), m_thread([this] { run(); }) {}

RestoreWriter::~RestoreWriter() {
    stop();
}

bool RestoreWriter::push(std::string name, std::string data) {
    std::unique_lock lock(m_mutex);
    m_room.wait(lock, [this] { return m_failed || m_queue.empty() || m_queuedBytes < MAX_QUEUED; });
    if (m_failed)
        return false;
    m_queuedBytes += data.size();
    m_queue.push_back({std::move(name), std::move(data)});
    m_work.notify_one();
    return true;
}

bool RestoreWriter::stop() {
    {
        std::lock_guard lock(m_mutex);
        m_closed = true;
    }
    m_work.notify_one();
    if (m_thread.joinable())
        m_thread.join();
    std::lock_guard lock(m_mutex);
    return !m_failed;
}

bool RestoreWriter::finish() {
    if (!stop())
        return false;
    // One sync of the file system for all the files, where a sync per file
    // costs a journal commit and a cache flush each, in a row. syncfs reports
    // the file system's write-back errors since the folder was opened, before
    // the first file (Linux 5.8 on), so no error of these files goes unseen.
    if (!m_syncEach && ::syncfs(m_folderFd) != 0) {
        DebugTrace() << "Restore failed, the files cannot be synced: " << std::strerror(errno) << "\n";
        return false;
    }
    return true;
}

void RestoreWriter::run() {
    for (;;) {
        Item item;
        bool skip = false;
        {
            std::unique_lock lock(m_mutex);
            m_work.wait(lock, [this] { return !m_queue.empty() || m_closed; });
            if (m_queue.empty())
                return;
            item = std::move(m_queue.front());
            m_queue.pop_front();
            skip = m_failed;
        }
        const bool ok = skip || write(item);
        {
            std::lock_guard lock(m_mutex);
            m_queuedBytes -= item.data.size();
            m_failed = m_failed || !ok;
        }
        m_room.notify_one();
    }
}

bool RestoreWriter::write(const Item& item) const {
    // The mode of every file the program makes in a user's folder.
    const int fd =
        ::openat(m_folderFd, item.name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    bool ok = fd >= 0 && writeAll(fd, item.data.data(), item.data.size());
    // On the disk before the folder that holds it can count as a user's:
    // synced now, or on its way now so that the sync at the end waits for
    // little (that sync reports the errors of the way).
    if (ok && m_syncEach)
        ok = ::fsync(fd) == 0;
    else if (ok)
        ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    ok = (fd < 0 || ::close(fd) == 0) && ok;
    if (!ok)
        DebugTrace() << "Restore failed, a file cannot be written: " << item.name.c_str() << "\n";
    return ok;
}

} // namespace Norvak::Training
