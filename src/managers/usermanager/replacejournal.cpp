#include "managers/usermanager/replacejournal.h"

#include "storage/temporaryfile.h"
#include "toolkit/debugtrace.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Norvak::Training::ReplaceJournal {

namespace {

// The note is two ids and a line break; anything longer is not ours.
constexpr std::size_t MAX_NOTE_BYTES = 32;

std::string notePath(const std::string& userFolder) {
    return userFolder + FILE_NAME;
}

std::string logFile(const std::string& userFolder, int id) {
    return userFolder + std::to_string(id) + ".dat";
}

// "<new> <old>\n", both positive; false for anything else.
bool parse(const std::string& text, int& newId, int& oldId) {
    const char* p = text.data();
    const char* end = p + text.size();
    auto r = std::from_chars(p, end, newId);
    if (r.ec != std::errc() || r.ptr == end || *r.ptr != ' ')
        return false;
    r = std::from_chars(r.ptr + 1, end, oldId);
    return r.ec == std::errc() && r.ptr + 1 == end && *r.ptr == '\n' && newId > 0 && oldId > 0 &&
           newId != oldId;
}

// The note's text; empty when there is none or it is no regular file.
std::string readNote(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return {};
    struct stat st {};
    char buffer[MAX_NOTE_BYTES + 1];
    ssize_t n = -1;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
        n = ::read(fd, buffer, sizeof buffer);
    ::close(fd);
    if (n <= 0 || static_cast<std::size_t>(n) > MAX_NOTE_BYTES)
        return {};
    return std::string(buffer, static_cast<std::size_t>(n));
}

bool isIndexed(const std::vector<LogDescriptor>& index, int id) {
    return std::any_of(index.begin(), index.end(), [id](const LogDescriptor& d) { return d.logId == id; });
}

// Removes a log's regular file; true when it is gone.
bool removeLogFile(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return errno == ENOENT;
    if (!S_ISREG(st.st_mode))
        return false;
    return ::unlink(path.c_str()) == 0 || errno == ENOENT;
}

} // namespace

int begin(const std::string& userFolder, int newId, int oldId) {
    const std::string text = std::to_string(newId) + " " + std::to_string(oldId) + "\n";
    // On the disk before the first file of the replace is.
    return Storage::TemporaryFile::replaceWhole(notePath(userFolder), text, true);
}

int end(const std::string& userFolder) {
    if (::unlink(notePath(userFolder).c_str()) == 0 || errno == ENOENT)
        return 0;
    const int error = errno;
    DebugTrace() << "Replace note not removed: " << std::strerror(error) << "\n";
    return error;
}

void finishInterrupted(const std::string& userFolder, const std::vector<LogDescriptor>& index) {
    const std::string path = notePath(userFolder);
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return;
    int newId = 0;
    int oldId = 0;
    bool settled = true;
    if (!parse(readNote(path), newId, oldId)) {
        DebugTrace() << "Replace note not readable, no log file removed\n";
    } else if (isIndexed(index, newId) != isIndexed(index, oldId)) {
        // The index names the log that stays; the other is what the replace left.
        const int stray = isIndexed(index, newId) ? oldId : newId;
        const std::string file = logFile(userFolder, stray);
        const bool there = ::lstat(file.c_str(), &st) == 0;
        settled = removeLogFile(file);
        if (there)
            DebugTrace() << "Replace cut short, log file " << (settled ? "removed: " : "not removed: ")
                         << file << "\n";
    } else {
        DebugTrace() << "Replace cut short, the index names "
                     << (isIndexed(index, newId) ? "both" : "neither") << " of logs " << newId << " and "
                     << oldId << ", no log file removed\n";
    }
    // A file that could not go is tried again at the next opening.
    if (settled)
        end(userFolder);
}

} // namespace Norvak::Training::ReplaceJournal
