#include "storage/logfilewriter.h"

#include "storage/logfile.h"
#include "storage/temporaryfile.h"
#include "toolkit/debugtrace.h"
#include "toolkit/verify.h"

#include <cerrno>
#include <cstdint>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace Norvak::Storage {

namespace {

// Writes all bytes, retrying short writes and interruptions.
bool writeAll(int fd, const void* data, std::size_t size) {
    const auto* p = static_cast<const unsigned char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

bool writeLogFile(const std::string& path, std::string_view text, const std::vector<unsigned char>& binary,
                  int& lastError) {
    if (!VERIFY(text.size() <= std::numeric_limits<std::uint32_t>::max() - LogFileHeader::SIZE))
        return false;
    LogFileHeader header;
    header.offsetValue = static_cast<std::uint32_t>(LogFileHeader::SIZE + text.size());
    unsigned char raw[LogFileHeader::SIZE];
    header.encode(raw);
    lastError = 0;

    // Keep the mode of the file we replace; a new file gets the usual 0666 less umask.
    struct stat old {};
    const bool existed = ::stat(path.c_str(), &old) == 0;
    const std::string folder = TemporaryFile::folderOf(path);
    TemporaryFile::removeStaleOnce(folder);
    std::string temp;
    const int fd = TemporaryFile::create(path, temp);
    if (fd < 0) {
        lastError = errno != 0 ? errno : EIO;
        return VERIFY(fd >= 0);
    }
    // The errno of the first step that fails is the reason the caller shows.
    int error = 0;
    const auto step = [&error](bool done) {
        if (!done && error == 0)
            error = errno != 0 ? errno : EIO;
        return done;
    };
    bool ok = step(writeAll(fd, raw, sizeof raw)) && step(writeAll(fd, text.data(), text.size())) &&
              step(writeAll(fd, binary.data(), binary.size()));
    if (ok && existed)
        ok = step(::fchmod(fd, old.st_mode & 07777) == 0);
    ok = ok && step(::fsync(fd) == 0);
    ok = step(::close(fd) == 0) && ok;
    ok = ok && step(::rename(temp.c_str(), path.c_str()) == 0);
    lastError = error;
    if (!VERIFY(ok))
        ::unlink(temp.c_str());
    TemporaryFile::release(temp);
    // The new file is in place either way; only its folder entry may not be durable.
    if (ok && TemporaryFile::syncFolder(folder) != 0)
        DebugTrace() << "Cannot sync the folder: " << folder << "\n";
    return ok;
}

} // namespace Norvak::Storage
