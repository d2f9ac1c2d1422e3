#include "storage/temporaryfile.h"

#include "toolkit/debugtrace.h"

#include <atomic>
#include <cerrno>
#include <charconv>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace Norvak::Storage::TemporaryFile {
namespace {

constexpr const char* MARK = ".tmp-";
// The note of a temporary file that lies elsewhere; it holds that file's path.
constexpr std::string_view RECORD_PREFIX = ".outside.tmp-";
constexpr std::size_t MAX_RECORD_BYTES = 4096;
// Names taken by files of dead processes are rare; this many in a row means
// something else is wrong.
constexpr int MAX_ATTEMPTS = 1000;

std::atomic<unsigned> g_counter{0};

struct Registry {
    std::mutex lock;
    std::set<std::string> inUse; // bare names of this process's open temporary files and folders
    std::set<std::string> swept; // folders already cleaned in this process
    std::filesystem::path recordFolder;
    std::map<std::string, std::string> records; // bare temporary name -> path of its note
};

// Never destroyed: singletons that go at exit after it still call in.
Registry& registry() {
    static Registry* r = new Registry;
    return *r;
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

// ".tmp-<pid>-<counter>" of a name pidOf accepts.
std::string_view suffixOf(std::string_view name) {
    return name.substr(name.rfind(MARK));
}

// Where the note of a temporary file beside `file` goes: empty when the file
// lies in the record folder or a folder directly in it, or when nothing is noted.
std::string recordPathFor(const std::string& file, unsigned counter) {
    namespace fs = std::filesystem;
    Registry& r = registry();
    fs::path folder;
    {
        std::lock_guard<std::mutex> lock(r.lock);
        folder = r.recordFolder;
    }
    if (folder.empty())
        return {};
    std::error_code ec;
    const fs::path parent = fs::absolute(file, ec).lexically_normal().parent_path();
    if (!ec && (parent == folder || parent.parent_path() == folder))
        return {};
    return (folder / std::string(RECORD_PREFIX)).string() + std::to_string(::getpid()) + "-" +
           std::to_string(counter);
}

// False only when a note of that name exists already.
bool writeRecord(const std::string& record, const std::string& tempPath) {
    std::error_code ec;
    const std::string target = std::filesystem::absolute(tempPath, ec).string();
    const int fd = ::open(record.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return errno != EEXIST;
    // A note that cannot be written costs only the clean-up after a kill.
    const bool whole =
        !ec && ::write(fd, target.data(), target.size()) == static_cast<ssize_t>(target.size());
    ::close(fd);
    if (!whole)
        ::unlink(record.c_str());
    return true;
}

// Removes the temporary file a stale note names: only a regular file whose
// name ends as the note's does, and not one this process is writing.
void removeRecorded(int dirFd, const char* record) {
    const int fd = ::openat(dirFd, record, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return;
    char buffer[MAX_RECORD_BYTES];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    ::close(fd);
    if (n <= 0 || n == static_cast<ssize_t>(sizeof buffer) || buffer[0] != '/')
        return;
    const std::string path(buffer, static_cast<std::size_t>(n));
    const std::string name = baseName(path);
    const std::string_view suffix = suffixOf(record);
    if (name.size() <= suffix.size() || !std::string_view(name).ends_with(suffix))
        return;
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.lock);
    struct stat st {};
    if (!r.inUse.count(name) && ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
        ::unlink(path.c_str());
}

// A stale entry of a folder: a file, a note with the file it names, or a
// work folder with everything in it. Links are never followed.
void removeEntry(int dirFd, const std::string& folder, const char* name) {
    struct stat st {};
    if (::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return;
    if (S_ISREG(st.st_mode)) {
        if (std::string_view(name).starts_with(RECORD_PREFIX))
            removeRecorded(dirFd, name);
        ::unlinkat(dirFd, name, 0);
    } else if (S_ISDIR(st.st_mode)) {
        std::error_code ec;
        std::filesystem::remove_all(std::filesystem::path(folder) / name, ec);
    }
}

} // namespace

std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

int syncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno != 0 ? errno : EIO;
    int error = 0;
    while (::fsync(fd) != 0) {
        if (errno == EINTR)
            continue;
        if (errno != EINVAL)
            error = errno;
        break;
    }
    ::close(fd);
    return error;
}

std::string nextName(const std::string& file) {
    return nameFor(file, g_counter.load());
}

int create(const std::string& file, std::string& tempPath) {
    Registry& r = registry();
    for (int attempt = 0; attempt < MAX_ATTEMPTS; ++attempt) {
        const unsigned counter = g_counter.fetch_add(1);
        tempPath = nameFor(file, counter);
        // Marked in use before they exist, so a sweep in another thread never takes them.
        const std::string name = baseName(tempPath);
        std::string record = recordPathFor(file, counter);
        {
            std::lock_guard<std::mutex> lock(r.lock);
            r.inUse.insert(name);
            if (!record.empty())
                r.inUse.insert(baseName(record));
        }
        // The note comes first: a kill between the two leaves a note of nothing.
        const bool noted = record.empty() || writeRecord(record, tempPath);
        int fd = -1;
        int error = EEXIST;
        if (noted) {
            fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
            error = errno;
        }
        std::lock_guard<std::mutex> lock(r.lock);
        if (fd >= 0) {
            if (!record.empty())
                r.records[name] = record;
            return fd;
        }
        if (noted && !record.empty())
            ::unlink(record.c_str());
        r.inUse.erase(name);
        if (!record.empty())
            r.inUse.erase(baseName(record));
        if (error != EEXIST) {
            errno = error;
            break;
        }
    }
    tempPath.clear();
    return -1;
}

bool createFolder(const std::string& base, std::string& path, unsigned mode) {
    Registry& r = registry();
    for (int attempt = 0; attempt < MAX_ATTEMPTS; ++attempt) {
        path = nameFor(base, g_counter.fetch_add(1));
        const std::string name = baseName(path);
        {
            std::lock_guard<std::mutex> lock(r.lock);
            r.inUse.insert(name);
        }
        if (::mkdir(path.c_str(), static_cast<mode_t>(mode)) == 0)
            return true;
        const int error = errno;
        {
            std::lock_guard<std::mutex> lock(r.lock);
            r.inUse.erase(name);
        }
        if (error != EEXIST) {
            errno = error;
            break;
        }
    }
    path.clear();
    return false;
}

void release(const std::string& tempPath) {
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.lock);
    const std::string name = baseName(tempPath);
    r.inUse.erase(name);
    if (const auto it = r.records.find(name); it != r.records.end()) {
        ::unlink(it->second.c_str());
        r.inUse.erase(baseName(it->second));
        r.records.erase(it);
    }
}

void setRecordFolder(const std::string& folder) {
    Registry& r = registry();
    std::error_code ec;
    std::filesystem::path path =
        folder.empty() ? std::filesystem::path() : std::filesystem::absolute(folder, ec);
    path = path.lexically_normal();
    if (path.has_filename() == false && path.has_parent_path())
        path = path.parent_path();
    std::lock_guard<std::mutex> lock(r.lock);
    r.recordFolder = ec ? std::filesystem::path() : path;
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
    std::vector<std::string> stale;
    while (const dirent* entry = ::readdir(dir)) {
        const pid_t pid = pidOf(entry->d_name);
        if (pid == 0)
            continue;
        if (pid == self) {
            // Held while removing, so no thread of ours can take the name meanwhile.
            std::lock_guard<std::mutex> lock(r.lock);
            if (!r.inUse.count(entry->d_name) && !std::string_view(entry->d_name).starts_with(RECORD_PREFIX))
                removeEntry(dirFd, folder, entry->d_name);
            else if (!r.inUse.count(entry->d_name))
                stale.emplace_back(entry->d_name); // reading it takes the lock again
        } else if (processIsGone(pid)) {
            stale.emplace_back(entry->d_name);
        }
    }
    for (const std::string& name : stale)
        removeEntry(dirFd, folder, name.c_str());
    ::closedir(dir);
}

void removeStaleOnce(const std::string& folder) {
    std::string key = folder;
    while (key.size() > 1 && key.back() == '/')
        key.pop_back();
    Registry& r = registry();
    {
        std::lock_guard<std::mutex> lock(r.lock);
        if (!r.swept.insert(key).second)
            return;
    }
    removeStale(key);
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
    // The new file is in place either way; without its folder synced a power
    // cut could still bring the old one back.
    if (error == 0 && sync && syncFolder(folderOf(file)) != 0)
        DebugTrace() << "Cannot sync the folder of: " << file << "\n";
    return error;
}

} // namespace Norvak::Storage::TemporaryFile
