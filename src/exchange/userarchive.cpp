#include "exchange/userarchive.h"

#include "exchange/archivetarget.h"
#include "exchange/exchangedialogs.h"
#include "exchange/restorewriter.h"
#include "exchange/ziplayout.h"
#include "toolkit/debugtrace.h"
#include "toolkit/textencoding.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>
#include <zip.h>

namespace Norvak::Training::UserArchive {

namespace {

struct ArchiveCloser {
    void operator()(zip_t* za) const { zip_discard(za); }
};
using Archive = std::unique_ptr<zip_t, ArchiveCloser>;

class Fd {
public:
    explicit Fd(int fd = -1) : m_fd(fd) {}
    ~Fd() { reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return m_fd; }
    void reset(int fd = -1) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }

private:
    int m_fd;
};

// One file of the user's folder, opened only while libzip reads it, so that
// thousands of logs never hold thousands of descriptors; never through a link.
struct FileSource {
    int folderFd = -1;
    std::string name;
    time_t mtime = 0;
    int fd = -1;
    zip_error_t error{};

    FileSource() { zip_error_init(&error); }
    ~FileSource() { zip_error_fini(&error); }
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;

    static zip_int64_t callback(void* state, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
        auto* self = static_cast<FileSource*>(state);
        switch (cmd) {
        case ZIP_SOURCE_SUPPORTS:
            return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                                  ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
        case ZIP_SOURCE_OPEN: {
            self->fd =
                ::openat(self->folderFd, self->name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
            struct stat st {};
            if (self->fd < 0 || ::fstat(self->fd, &st) != 0 || !S_ISREG(st.st_mode)) {
                zip_error_set(&self->error, ZIP_ER_OPEN, errno);
                if (self->fd >= 0)
                    ::close(self->fd);
                self->fd = -1;
                return -1;
            }
            return 0;
        }
        case ZIP_SOURCE_READ: {
            for (;;) {
                const ssize_t n = ::read(self->fd, data, len);
                if (n >= 0)
                    return n;
                if (errno != EINTR) {
                    zip_error_set(&self->error, ZIP_ER_READ, errno);
                    return -1;
                }
            }
        }
        case ZIP_SOURCE_CLOSE:
            if (self->fd >= 0)
                ::close(self->fd);
            self->fd = -1;
            return 0;
        case ZIP_SOURCE_STAT: {
            auto* st = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, len, &self->error);
            if (!st)
                return -1;
            zip_stat_init(st);
            st->mtime = self->mtime;
            st->valid |= ZIP_STAT_MTIME;
            return sizeof(zip_stat_t);
        }
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(&self->error, data, len);
        case ZIP_SOURCE_FREE:
            return 0;
        default:
            zip_error_set(&self->error, ZIP_ER_OPNOTSUPP, 0);
            return -1;
        }
    }
};

void onProgress(zip_t*, double fraction, void* state) {
    static_cast<ExchangeProgress*>(state)->setFraction(fraction);
}

int onCancel(zip_t*, void* state) {
    return static_cast<ExchangeProgress*>(state)->cancelled() ? 1 : 0;
}

// A link, a folder or a device stored by a Unix zip tool.
bool isSpecialEntry(zip_t* za, zip_uint64_t index) {
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(za, index, 0, &system, &attributes) != 0)
        return true;
    if (system != ZIP_OPSYS_UNIX)
        return false;
    const mode_t type = (attributes >> 16) & S_IFMT;
    return type != 0 && type != S_IFREG;
}

// Whether every entry has stored bytes of its own, checked on the directory
// libzip reads: entries that share them make a small file inflate to any size.
bool hasOwnBytes(int fd, zip_t* za, std::size_t count) {
    std::vector<ZipLayout::Entry> layout;
    if (!ZipLayout::read(fd, MAX_ENTRIES, layout) || layout.size() != count) {
        DebugTrace() << "Restore refused, the archive's directory cannot be read\n";
        return false;
    }
    for (std::size_t i = 0; i < count; ++i) {
        zip_stat_t st;
        const char* raw = zip_get_name(za, i, ZIP_FL_ENC_RAW);
        if (!raw || layout[i].name != raw || zip_stat_index(za, i, 0, &st) != 0 ||
            !(st.valid & ZIP_STAT_COMP_SIZE) || st.comp_size != layout[i].compressedSize) {
            DebugTrace() << "Restore refused, the archive's directory is not consistent\n";
            return false;
        }
    }
    if (ZipLayout::overlap(std::move(layout))) {
        DebugTrace() << "Restore refused, entries of the archive share their bytes\n";
        return false;
    }
    return true;
}

} // namespace

std::vector<std::string> listUserFiles(const std::string& folder) {
    std::vector<std::string> names;
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return names;
    DIR* d = ::fdopendir(fd);
    if (!d) {
        ::close(fd);
        return names;
    }
    while (const dirent* e = ::readdir(d)) {
        if (e->d_name[0] == '.')
            continue;
        struct stat st {};
        if (::fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
            names.emplace_back(e->d_name);
    }
    ::closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}

Result write(const std::string& archive, const std::string& folder, const std::vector<std::string>& names,
             ExchangeProgress& progress) {
    if (progress.cancelled())
        return Result::Cancelled;
    Fd folderFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folderFd.get() < 0)
        return Result::Failed;
    // The sources outlive the archive: discarding it still calls them.
    std::vector<std::unique_ptr<FileSource>> sources;
    sources.reserve(names.size());
    ArchiveTarget target(archive);
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* out = target.source(&error);
    Archive za(out ? zip_open_from_source(out, ZIP_CREATE | ZIP_TRUNCATE, &error) : nullptr);
    zip_error_fini(&error);
    if (!za) {
        if (out)
            zip_source_free(out); // a failed open does not take it
        DebugTrace() << "Backup not written, the archive cannot be made: " << archive.c_str() << "\n";
        return Result::Failed;
    }
    for (const std::string& name : names) {
        struct stat st {};
        if (::fstatat(folderFd.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
            continue;
        auto source = std::make_unique<FileSource>();
        source->folderFd = folderFd.get();
        source->name = name;
        source->mtime = st.st_mtime;
        zip_source_t* zs = zip_source_function(za.get(), &FileSource::callback, source.get());
        const zip_int64_t index = zs ? zip_file_add(za.get(), name.c_str(), zs, ZIP_FL_ENC_UTF_8) : -1;
        if (index < 0) {
            DebugTrace() << "Backup not written, a file cannot be added: " << name.c_str() << ": "
                         << zip_strerror(za.get()) << "\n";
            if (zs)
                zip_source_free(zs);
            return Result::Failed;
        }
        zip_set_file_compression(za.get(), static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 6);
        sources.push_back(std::move(source));
    }
    zip_register_progress_callback_with_state(za.get(), 0.001, &onProgress, nullptr, &progress);
    zip_register_cancel_callback_with_state(za.get(), &onCancel, nullptr, &progress);
    // The archive takes its name only when everything went well.
    if (zip_close(za.get()) != 0) {
        const bool cancelled = progress.cancelled();
        DebugTrace() << "Backup not written: " << zip_strerror(za.get()) << "\n";
        return cancelled ? Result::Cancelled : Result::Failed;
    }
    za.release(); // closed
    return Result::Done;
}

bool isSafeEntryName(const std::string& name) {
    if (name.empty() || name.size() > 255 || name.front() == '.' || !SwToolkit::isValidUtf8(name))
        return false;
    for (char c : name) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\' || u < 0x20 || u == 0x7F || c == ':')
            return false;
    }
    return true;
}

DiskRoom roomFor(const std::string& folder) {
    struct statvfs st {};
    if (::statvfs(folder.c_str(), &st) != 0)
        return {};
    DiskRoom room;
    room.free = static_cast<std::uint64_t>(st.f_bavail) * st.f_frsize;
    room.block = std::max<std::uint64_t>(st.f_frsize, 512);
    return room;
}

std::uint64_t spaceNeeded(std::uint64_t bytes, std::size_t count, std::uint64_t block) {
    // Blocks for the registration's writes and the folder itself.
    constexpr std::uint64_t REGISTRATION_BLOCKS = 16;
    const std::uint64_t blocks = static_cast<std::uint64_t>(count) + REGISTRATION_BLOCKS + 1;
    return bytes + bytes / 64 + blocks * block;
}

EntryRules::EntryRules(DiskRoom room) : m_room(room) {}

bool EntryRules::fits(std::uint64_t bytes, std::size_t count) {
    if (spaceNeeded(bytes, count, m_room.block) <= m_room.free)
        return true;
    m_noRoom = true;
    return false;
}

EntryRules::Verdict EntryRules::check(const std::string& name, std::uint64_t size) {
    if (!isSafeEntryName(name))
        return Verdict::Skip;
    if (size > MAX_ENTRY_SIZE || m_count >= MAX_ENTRIES)
        return Verdict::Refuse;
    // Both sides stay below 2^33: no sum here can wrap.
    if (m_total + size > MAX_TOTAL_SIZE || !fits(m_total + size, m_count + 1))
        return Verdict::Refuse;
    m_total += size;
    ++m_count;
    return Verdict::Take;
}

std::vector<std::string> keepRestorable(const std::string& folder, std::vector<std::string>& names) {
    EntryRules rules;
    const Fd folderFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const auto passes = [&](const std::string& name) {
        struct stat st {};
        return ::fstatat(folderFd.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
               rules.check(name, static_cast<std::uint64_t>(st.st_size)) == EntryRules::Verdict::Take;
    };
    // The user file is weighed first, so that no other file can crowd it out.
    const auto user = std::find(names.begin(), names.end(), USER_FILE);
    const bool userPasses = user != names.end() && passes(*user);
    std::vector<std::string> kept;
    std::vector<std::string> leftOut;
    for (std::string& name : names) {
        const bool take = name == USER_FILE ? userPasses : passes(name);
        (take ? kept : leftOut).push_back(std::move(name));
    }
    names = std::move(kept);
    return leftOut;
}

namespace {

// An entry a restore takes: its index and the size it states.
struct Chosen {
    zip_uint64_t index;
    std::uint64_t stated;
};

// Weighs the entries against the rules and picks those that become files,
// the first of each name; the others are named in `skipped`. Done, or why the
// archive is refused.
Result chooseEntries(zip_t* za, zip_uint64_t count, EntryRules& rules, std::vector<Chosen>& chosen,
                     std::vector<SkippedEntry>& skipped) {
    // How many entries bear each name: an entry passed over whose name
    // another bears is told apart by its place.
    std::unordered_map<std::string, std::size_t> named;
    for (zip_uint64_t i = 0; i < count; ++i) {
        if (const char* name = zip_get_name(za, i, 0))
            ++named[name];
    }
    std::unordered_set<std::string> seen;
    bool hasUserFile = false;
    for (zip_uint64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        if (zip_stat_index(za, i, 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME))
            continue;
        const std::string name = st.name;
        const SkippedEntry passedOver{name, static_cast<std::size_t>(i) + 1, named[name] > 1};
        // A link or a folder leaves its name to a later file; the first other
        // entry of a name decides for it, even when it is passed over.
        if (isSpecialEntry(za, i) || !seen.insert(name).second) {
            skipped.push_back(passedOver);
            continue;
        }
        const std::uint64_t size = (st.valid & ZIP_STAT_SIZE) ? st.size : 0;
        const EntryRules::Verdict verdict = rules.check(name, size);
        if (verdict == EntryRules::Verdict::Skip) {
            skipped.push_back(passedOver);
            continue;
        }
        if (verdict == EntryRules::Verdict::Refuse) {
            DebugTrace() << "Restore refused, the entries are too large at: " << name.c_str() << "\n";
            return rules.noRoom() ? Result::NoRoom : Result::Failed;
        }
        if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE) {
            DebugTrace() << "Restore refused, the entry is encrypted: " << name.c_str() << "\n";
            return Result::Failed;
        }
        // Asked first: opening an entry of a method libzip lacks leaks memory.
        if ((st.valid & ZIP_STAT_COMP_METHOD) && !zip_compression_method_supported(st.comp_method, 0)) {
            DebugTrace() << "Restore refused, the entry's method is unknown: " << name.c_str() << "\n";
            return Result::Failed;
        }
        hasUserFile = hasUserFile || name == USER_FILE;
        chosen.push_back({i, size});
    }
    return hasUserFile ? Result::Done : Result::NotABackup;
}

// Inflates one entry into `data`. Its bytes must come to exactly the size it
// states, on which the room and the limits were weighed: an entry that
// inflates to more, or to less, is a damaged archive.
Result inflateEntry(zip_file_t* entry, const char* name, std::uint64_t stated, std::vector<char>& buffer,
                    ExchangeProgress& progress, std::string& data) {
    for (;;) {
        const zip_int64_t n = zip_fread(entry, buffer.data(), buffer.size());
        if (n < 0) {
            DebugTrace() << "Restore failed, a damaged entry: " << name << ": " << zip_file_strerror(entry)
                         << "\n";
            return Result::Failed;
        }
        if (n == 0)
            break;
        // The stated sizes passed the limits and the room: holding each entry
        // to its own keeps every limit for what really comes out.
        if (data.size() + static_cast<std::uint64_t>(n) > stated) {
            DebugTrace() << "Restore refused, the entry inflates beyond its stated size: " << name << "\n";
            return Result::Failed;
        }
        data.append(buffer.data(), static_cast<std::size_t>(n));
        if (progress.cancelled())
            return Result::Cancelled;
    }
    if (data.size() != stated) {
        DebugTrace() << "Restore refused, the entry is shorter than it states: " << name << "\n";
        return Result::Failed;
    }
    return Result::Done;
}

} // namespace

Result extract(const std::string& archive, const std::string& folder, ExchangeProgress& progress,
               const DiskRoom& room, std::vector<SkippedEntry>& skipped) {
    skipped.clear();
    const Fd archiveFd(::open(archive.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat ast {};
    if (archiveFd.get() < 0 || ::fstat(archiveFd.get(), &ast) != 0 || !S_ISREG(ast.st_mode))
        return Result::NotABackup;
    // libzip reads the very file the checks below read.
    int error = 0;
    const int copy = ::fcntl(archiveFd.get(), F_DUPFD_CLOEXEC, 0);
    Archive za(copy >= 0 ? zip_fdopen(copy, 0, &error) : nullptr);
    if (!za) {
        if (copy >= 0)
            ::close(copy); // a failed open leaves it ours
        return Result::NotABackup;
    }
    const zip_int64_t count = zip_get_num_entries(za.get(), 0);
    if (count < 0 || static_cast<std::uint64_t>(count) > MAX_ENTRIES) {
        DebugTrace() << "Restore refused, the archive has " << static_cast<long long>(count) << " entries\n";
        return Result::Failed;
    }
    if (!hasOwnBytes(archiveFd.get(), za.get(), static_cast<std::size_t>(count)))
        return Result::Failed;
    std::vector<Chosen> chosen;
    EntryRules rules(room);
    if (const Result chosenAll =
            chooseEntries(za.get(), static_cast<zip_uint64_t>(count), rules, chosen, skipped);
        chosenAll != Result::Done)
        return chosenAll;

    Fd folderFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folderFd.get() < 0)
        return Result::Failed;
    // Inflating and creating files overlap: the writer works on the files
    // already read while the next entries are inflated.
    RestoreWriter writer(folderFd.get());
    std::vector<char> buffer(256 * 1024);
    const std::uint64_t total = rules.total();
    std::uint64_t done = 0;
    for (const Chosen& c : chosen) {
        if (progress.cancelled())
            return Result::Cancelled;
        const char* name = zip_get_name(za.get(), c.index, 0);
        zip_file_t* entry = zip_fopen_index(za.get(), c.index, 0);
        if (!name || !entry) {
            DebugTrace() << "Restore failed, an entry cannot be read: " << zip_strerror(za.get()) << "\n";
            if (entry)
                zip_fclose(entry);
            return Result::Failed;
        }
        std::string data;
        const Result outcome = inflateEntry(entry, name, c.stated, buffer, progress, data);
        const bool closed = zip_fclose(entry) == 0;
        if (outcome != Result::Done)
            return outcome;
        done += data.size();
        if (!closed || !writer.push(name, std::move(data)))
            return Result::Failed;
        progress.setFraction(total ? std::min(1.0, static_cast<double>(done) / static_cast<double>(total))
                                   : 0);
    }
    if (!writer.finish())
        return Result::Failed;
    progress.setFraction(1);
    return Result::Done;
}

} // namespace Norvak::Training::UserArchive
