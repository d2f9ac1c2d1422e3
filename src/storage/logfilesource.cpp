/*
 * Reads byte ranges of one fixed version of a file while many sources share a bounded set of
 * descriptors. One registry behind a mutex counts the open descriptors and lists the idle ones. A
 * read takes its source off that list, calls pread without holding the lock, then puts the source
 * back at the front. Sources being read are therefore out of reach when room is made, and the list
 * stays ordered by last use.
 */
#include "storage/logfilesource.h"

#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <mutex>
#include <unistd.h>

namespace Norvak::Storage {

namespace {

// The descriptors of all sources. Never destroyed: logs held by singletons
// are let go during the static clean-up at exit.
struct OpenFiles {
    std::mutex lock;
    // Open sources not being read, the most recently used first.
    std::list<LogFileSource*> idle;
    std::size_t open = 0;
};

OpenFiles& openFiles() {
    static OpenFiles* files = new OpenFiles;
    return *files;
}

bool sameTime(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

} // namespace

LogFileSource::LogFileSource(const std::string& path, int fd, const struct stat& st)
    : m_path(&path), m_device(st.st_dev), m_inode(st.st_ino), m_size(static_cast<std::uint64_t>(st.st_size)),
      m_modified(st.st_mtim), m_fd(fd) {
    OpenFiles& files = openFiles();
    std::lock_guard<std::mutex> guard(files.lock);
    // Room is made before the new descriptor is counted: with 64 open and one idle, that one is
    // closed, the count drops to 63 and returns to 64 here.
    makeRoom();
    ++files.open;
    files.idle.push_front(this);
    m_idleSlot = files.idle.begin();
    m_idle = true;
}

LogFileSource::~LogFileSource() {
    OpenFiles& files = openFiles();
    std::lock_guard<std::mutex> guard(files.lock);
    if (m_idle)
        files.idle.erase(m_idleSlot);
    if (m_fd >= 0) {
        ::close(m_fd);
        --files.open;
    }
}

void LogFileSource::makeRoom() {
    OpenFiles& files = openFiles();
    // When all open sources are being read the idle list is empty, so the loop ends without
    // closing anything instead of waiting.
    while (files.open >= MAX_OPEN && !files.idle.empty()) {
        LogFileSource* oldest = files.idle.back();
        files.idle.pop_back();
        oldest->m_idle = false;
        ::close(oldest->m_fd);
        oldest->m_fd = -1;
        --files.open;
    }
}

bool LogFileSource::isOpen() const {
    std::lock_guard<std::mutex> guard(openFiles().lock);
    return m_fd >= 0;
}

int LogFileSource::acquire() {
    OpenFiles& files = openFiles();
    std::lock_guard<std::mutex> guard(files.lock);
    if (m_fd >= 0) {
        if (m_idle)
            files.idle.erase(m_idleSlot);
        m_idle = false;
        return m_fd;
    }
    // Being replaced is final, while a failed open below leaves the flag unset, so a later read
    // tries the name again.
    if (m_replaced)
        return -1;
    makeRoom();
    const int fd = ::open(m_path->c_str(), OPEN_FLAGS);
    if (fd < 0)
        return -1; // gone, or no descriptor to be had now
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_dev != m_device || st.st_ino != m_inode ||
        static_cast<std::uint64_t>(st.st_size) != m_size || !sameTime(st.st_mtim, m_modified)) {
        ::close(fd);
        m_replaced = true;
        return -1;
    }
    m_fd = fd;
    ++files.open;
    return m_fd;
}

void LogFileSource::release() {
    OpenFiles& files = openFiles();
    std::lock_guard<std::mutex> guard(files.lock);
    if (m_fd < 0 || m_idle)
        return;
    files.idle.push_front(this);
    m_idleSlot = files.idle.begin();
    m_idle = true;
}

std::size_t LogFileSource::readSome(std::uint64_t offset, void* buffer, std::size_t bytes) {
    if (bytes == 0)
        return 0;
    if (offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()) - bytes)
        return 0;
    const int fd = acquire();
    if (fd < 0)
        return 0;
    auto* p = static_cast<unsigned char*>(buffer);
    std::size_t got = 0;
    // pread may deliver less than asked: of 100 bytes it may give 60, and the next turn asks for
    // 40 at offset + 60. An interrupted call is repeated; end of file or another error ends the
    // loop with what was read.
    while (got < bytes) {
        const ssize_t n = ::pread(fd, p + got, bytes - got, static_cast<off_t>(offset + got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    release();
    return got;
}

// A read of zero bytes succeeds even when the version is gone, since it never asks for a
// descriptor.
bool LogFileSource::read(std::uint64_t offset, void* buffer, std::size_t bytes) {
    return readSome(offset, buffer, bytes) == bytes;
}

} // namespace Norvak::Storage
