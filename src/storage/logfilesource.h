#pragma once
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <fcntl.h>
#include <list>
#include <string>
#include <sys/stat.h>

namespace Norvak::Storage {

// The version of a file that a LogFile read its text part from, where the
// elements of its vectors must come from too. A diary view holds thousands of
// logs whose arrays are not read yet, so all sources together keep at most
// MAX_OPEN descriptors open, the least recently used given up first. A source
// whose descriptor was given up opens its file again by name when it is read
// and takes it only when it is still the same version: same device, inode,
// size and modification time. Sources may be read from several threads, each
// source by one thread at a time.
class LogFileSource {
public:
    static constexpr std::size_t MAX_OPEN = 64;
    // How a log file is opened, first and again: non-blocking, so a pipe or
    // device under the name cannot hang the open, and never as a controlling
    // terminal.
    static constexpr int OPEN_FLAGS = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

    // Takes over `fd`, an open descriptor of the regular file at `path`
    // described by `st`. The path is the owner's and must outlive the source
    // (or be handed over with rebind): a diary holds thousands of sources.
    LogFileSource(const std::string& path, int fd, const struct stat& st);
    ~LogFileSource();
    LogFileSource(const LogFileSource&) = delete;
    LogFileSource& operator=(const LogFileSource&) = delete;

    // The size of this version of the file.
    std::uint64_t size() const { return m_size; }

    // Reads up to `bytes` at `offset`; the number read (fewer at the end of
    // the file, or none when the version cannot be had any more).
    std::size_t readSome(std::uint64_t offset, void* buffer, std::size_t bytes);
    bool read(std::uint64_t offset, void* buffer, std::size_t bytes);

    // A reopening found another file under the name: this version is gone.
    bool replaced() const { return m_replaced; }
    // The source now belongs to an owner that keeps the same path here.
    void rebind(const std::string& path) { m_path = &path; }
    // Whether the source holds a descriptor now.
    bool isOpen() const;

private:
    // The descriptor to read from, reopened when it was given up; -1 when
    // this version cannot be had. Until release() the source is not given up.
    int acquire();
    void release();
    // Closes the least recently used idle descriptors until one more fits;
    // called with the lock of all sources held.
    static void makeRoom();

    const std::string* m_path;
    dev_t m_device;
    ino_t m_inode;
    std::uint64_t m_size;
    timespec m_modified;
    int m_fd;
    bool m_replaced = false;
    // Its place among the open sources not being read, when it is there.
    std::list<LogFileSource*>::iterator m_idleSlot;
    bool m_idle = false;
};

} // namespace Norvak::Storage
