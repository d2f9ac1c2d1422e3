#include "storage/temporaryfile.h"

#include <atomic>
#include <cerrno>
#include <charconv>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Norvak::Storage::TemporaryFile {
namespace {

constexpr const char* MARK = ".tmp-";
// Names taken by files of dead processes are rare; this many in a row means
// something else is wrong.
constexpr int MAX_ATTEMPTS = 1000;

std::atomic<unsigned> g_counter{0};

struct Registry {
    std::mutex lock;
    std::set<std::string> inUse; // bare names of this process's open temporary files
    std::set<std::string> swept; // folders already cleaned in this process
};

Registry& registry() {
    static Registry r;
    return r;
}

std::string baseName(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string nameFor(const std::string& file, unsigned counter) {
    return file + MARK + std::to_string(::getpid()) + "-" + std::to_string(counter);
}

// The pid of a name "<something>.tmp-<pid>-<counter>", or 0 when the name is
// not one of ours.
pid_t pidOf(std::string_view name) {
    const std::size_t at = name.rfind(MARK);
    if (at == std::string_view::npos || at == 0)
        return 0;
    const char* p = name.data() + at + std::char_traits<char>::length(MARK);
    const char* end = name.data() + name.size();
    long pid = 0;
    auto r = std::from_chars(p, end, pid);
    if (r.ec != std::errc() || r.ptr == p || r.ptr == end || *r.ptr != '-' || pid <= 0)
        return 0;
    unsigned long counter = 0;
    const char* c = r.ptr + 1;
    r = std::from_chars(c, end, counter);
    if (r.ec != std::errc() || r.ptr == c || r.ptr != end)
        return 0;
    return pid > static_cast<long>(INT32_MAX) ? 0 : static_cast<pid_t>(pid);
}

bool processIsGone(pid_t pid) {
    return ::kill(pid, 0) != 0 && errno == ESRCH;
}

void removeRegularFile(int dirFd, const char* name) {
    struct stat st {};
    if (::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
        ::unlinkat(dirFd, name, 0);
}

} // namespace

std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string nextName(const std::string& file) {
    return nameFor(file, g_counter.load());
}

int create(const std::string& file, std::string& tempPath) {
    Registry& r = registry();
    for (int attempt = 0; attempt < MAX_ATTEMPTS; ++attempt) {
        tempPath = nameFor(file, g_counter.fetch_add(1));
        // Marked in use before it exists, so a sweep in another thread never takes it.
        const std::string name = baseName(tempPath);
        {
            std::lock_guard<std::mutex> lock(r.lock);
            r.inUse.insert(name);
        }
        const int fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd >= 0)
            return fd;
        const int error = errno;
        {
            std::lock_guard<std::mutex> lock(r.lock);
            r.inUse.erase(name);
        }
        if (error != EEXIST)
            break;
    }
    tempPath.clear();
    return -1;
}

void release(const std::string& tempPath) {
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.lock);
    r.inUse.erase(baseName(tempPath));
}

void removeStale(const std::string& folder) {
    if (folder.empty())
        return;
    const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0)
        return;
    DIR* dir = ::fdopendir(dirFd);
    if (!dir) {
        ::close(dirFd);
        return;
    }
    const pid_t self = ::getpid();
    Registry& r = registry();
    while (const dirent* entry = ::readdir(dir)) {
        const pid_t pid = pidOf(entry->d_name);
        if (pid == 0)
            continue;
        if (pid == self) {
            // Held while removing, so no thread of ours can take the name meanwhile.
            std::lock_guard<std::mutex> lock(r.lock);
            if (!r.inUse.count(entry->d_name))
                removeRegularFile(dirFd, entry->d_name);
        } else if (processIsGone(pid)) {
            removeRegularFile(dirFd, entry->d_name);
        }
    }
    ::closedir(dir);
}

void removeStaleOnce(const std::string& folder) {
    Registry& r = registry();
    {
        std::lock_guard<std::mutex> lock(r.lock);
        if (!r.swept.insert(folder).second)
            return;
    }
    removeStale(folder);
}

int replaceWhole(const std::string& file, std::string_view bytes, bool sync) {
    std::string temp;
    const int fd = create(file, temp);
    if (fd < 0)
        return errno;
    std::size_t written = 0;
    int error = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            error = n < 0 ? errno : EIO;
            break;
        }
        written += static_cast<std::size_t>(n);
    }
    if (error == 0 && sync && ::fsync(fd) != 0)
        error = errno;
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error == 0 && ::rename(temp.c_str(), file.c_str()) != 0)
        error = errno;
    if (error != 0)
        ::unlink(temp.c_str());
    release(temp);
    return error;
}

} // namespace Norvak::Storage::TemporaryFile
