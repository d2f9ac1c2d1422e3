#include "platform/programfiles.h"

#include "platform/http/httpmodule.h"
#include "toolkit/stringmanager.h"
#include "toolkit/textids.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstring>
#include <deque>
#include <filesystem>
#include <grp.h>
#include <mutex>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

// The install's folders relative to the program's, as the build gives them
// from CMake's GNUInstallDirs; GNUInstallDirs' own where none is given.
#ifndef ZOLT_MODULE_FROM_BIN
#define ZOLT_MODULE_FROM_BIN "../lib/kelvadozolt"
#endif
#ifndef ZOLT_DATA_FROM_BIN
#define ZOLT_DATA_FROM_BIN "../share/kelvadozolt"
#endif

namespace Norvak::Platform::ProgramFiles {
namespace {

using SwToolkit::StringManager;

constexpr int MAX_LINKS = 40; // as the kernel follows at most
// An account or group entry larger than this is taken as unreadable.
constexpr std::size_t MAX_ENTRY_BYTES = 1 << 20;

QString firstPresent(const QString& programFolder, const char* installedFolder, const QString& name) {
    const QString beside = programFolder + QLatin1Char('/') + name;
    if (programFolder.isEmpty() || QFileInfo::exists(beside))
        return beside;
    const QString installed = QDir::cleanPath(programFolder + QLatin1Char('/') +
                                              QLatin1String(installedFolder) + QLatin1Char('/') + name);
    return QFileInfo::exists(installed) ? installed : beside;
}

// What a lookup of an account or a group came to.
enum class Found { Entry, None, Unreadable };

// An account or group entry through a *_r lookup, its buffer grown while
// the entry does not fit; None where the system has no (further) entry.
template <class Entry, class Lookup> Found lookUp(Entry& entry, std::vector<char>& buffer, Lookup lookup) {
    if (buffer.size() < 1024)
        buffer.resize(1024);
    for (;;) {
        Entry* found = nullptr;
        const int error = lookup(&entry, buffer.data(), buffer.size(), &found);
        if (error == ERANGE && buffer.size() < MAX_ENTRY_BYTES) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (error == 0)
            return found ? Found::Entry : Found::None;
        return error == ENOENT ? Found::None : Found::Unreadable;
    }
}

bool groupEntry(gid_t group, struct group& entry, std::vector<char>& buffer) {
    return lookUp(entry, buffer, [group](struct group* e, char* b, std::size_t n, struct group** f) {
               return ::getgrgid_r(group, e, b, n, f);
           }) == Found::Entry;
}

std::string ownerName(uid_t owner) {
    passwd entry{};
    std::vector<char> buffer;
    if (lookUp(entry, buffer,
               [owner](passwd* e, char* b, std::size_t n, passwd** f) {
                   return ::getpwuid_r(owner, e, b, n, f);
               }) == Found::Entry &&
        entry.pw_name)
        return entry.pw_name;
    return std::to_string(owner);
}

std::string groupName(gid_t group) {
    struct group entry {};
    std::vector<char> buffer;
    if (groupEntry(group, entry, buffer) && entry.gr_name)
        return entry.gr_name;
    return std::to_string(group);
}

// Whether `group` is the group of `owner` alone, as a group of one's own is
// (umask 002 then leaves every file and folder writable by it): the owner
// is in it, its list of members names nobody else, and no other account has
// it as its primary group. A group that nobody is in, or that the system
// does not know, is no one's own.
bool groupOfOwnerAlone(gid_t group, uid_t owner) {
    struct group entry {};
    std::vector<char> groupBuffer;
    if (!groupEntry(group, entry, groupBuffer))
        return false;
    bool ownerIn = false;
    std::vector<char> buffer;
    passwd account{};
    for (char** member = entry.gr_mem; member && *member; ++member) {
        const char* name = *member;
        if (lookUp(account, buffer,
                   [name](passwd* e, char* b, std::size_t n, passwd** f) {
                       return ::getpwnam_r(name, e, b, n, f);
                   }) != Found::Entry ||
            account.pw_uid != owner)
            return false;
        ownerIn = true;
    }
    // The accounts are walked through one cursor the whole process shares.
    // A walk that breaks off may have missed another member: no one's own.
    static std::mutex walking;
    const std::lock_guard lock(walking);
    ::setpwent();
    bool othersIn = false;
    Found next = Found::Entry;
    while (!othersIn && (next = lookUp(account, buffer, ::getpwent_r)) != Found::None) {
        const bool inGroup = next == Found::Entry && account.pw_gid == group;
        othersIn = next == Found::Unreadable || (inGroup && account.pw_uid != owner);
        ownerIn = ownerIn || (inGroup && account.pw_uid == owner);
    }
    ::endpwent();
    return ownerIn && !othersIn;
}

// The groups judged on one way: its folders and file mostly share their
// owner and group, and each judgement walks every account of the system.
class GroupsJudged {
public:
    bool ownersAlone(gid_t group, uid_t owner) {
        for (const Judged& judged : m_judged) {
            if (judged.group == group && judged.owner == owner)
                return judged.alone;
        }
        const bool alone = groupOfOwnerAlone(group, owner);
        m_judged.push_back({group, owner, alone});
        return alone;
    }

private:
    struct Judged {
        gid_t group;
        uid_t owner;
        bool alone;
    };
    std::vector<Judged> m_judged;
};

QString text(const std::string& value) {
    return QString::fromStdString(value);
}

QString notChecked(const std::string& entry, int error) {
    if (error == ENOENT)
        return text(StringManager::getString(TEXT_NOT_THERE, entry));
    return text(StringManager::getString(TEXT_NOT_CHECKED, entry, std::string(std::strerror(error))));
}

void pushFront(std::deque<std::string>& rest, const std::string& path) {
    std::deque<std::string> parts;
    std::string::size_type start = 0;
    while (start <= path.size()) {
        const std::string::size_type end = std::min(path.find('/', start), path.size());
        const std::string part = path.substr(start, end - start);
        if (!part.empty() && part != ".")
            parts.push_back(part);
        start = end + 1;
    }
    rest.insert(rest.begin(), parts.begin(), parts.end());
}

std::string parentOf(const std::string& folder) {
    const std::string::size_type slash = folder.rfind('/');
    return slash == 0 || slash == std::string::npos ? std::string("/") : folder.substr(0, slash);
}

// One entry on the way, as lstat finds it: the way goes through it (a
// folder) or ends at it (`last`).
QString judgeEntry(const std::string& entry, const struct stat& info, uid_t user, bool last,
                   GroupsJudged& groups) {
    if (info.st_uid != 0 && info.st_uid != user)
        return text(StringManager::getString(TEXT_OTHER_OWNER, entry, ownerName(info.st_uid)));
    if (S_ISLNK(info.st_mode))
        return {}; // a link's own mode means nothing; where it leads is judged on
    // In a sticky folder only an entry's owner may replace or remove it,
    // and the entries below are judged on their own.
    const bool stickyFolder = S_ISDIR(info.st_mode) && (info.st_mode & S_ISVTX) != 0;
    if (!last && stickyFolder)
        return {};
    if ((info.st_mode & S_IWOTH) != 0)
        return text(StringManager::getString(TEXT_OTHERS_WRITE, entry));
    if ((info.st_mode & S_IWGRP) != 0 && !groups.ownersAlone(info.st_gid, info.st_uid))
        return text(StringManager::getString(TEXT_GROUP_WRITES, groupName(info.st_gid), entry));
    if (!last && !S_ISDIR(info.st_mode))
        return notChecked(entry, ENOTDIR);
    return {};
}

} // namespace

QString programFolder() {
    // The kernel's link to the running program, which nobody else sets.
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error || !program.is_absolute())
        return {};
    return QFile::decodeName(program.parent_path().c_str());
}

QString httpModuleFile(const QString& programFolder) {
    return firstPresent(programFolder, ZOLT_MODULE_FROM_BIN, QLatin1String(HTTP_MODULE_FILE));
}

QString helpFolder(const QString& programFolder) {
    return firstPresent(programFolder, ZOLT_DATA_FROM_BIN, QStringLiteral("help"));
}

QString languageFolder(const QString& programFolder) {
    return firstPresent(programFolder, ZOLT_DATA_FROM_BIN, QStringLiteral("lang"));
}

QString refusal(const QString& file, uid_t user) {
    const std::string path = QFile::encodeName(file).toStdString();
    if (path.empty() || path.front() != '/')
        return notChecked(path, EINVAL);
    // The rule by which OpenSSH judges a user's keys. The way is walked one
    // entry at a time, as the kernel takes it, so that every link on it is
    // judged as well as where it leads: a link that another user put in a
    // sticky folder must not lead anywhere, even to a file of root's.
    std::deque<std::string> rest;
    pushFront(rest, path);
    std::string folder = "/";
    struct stat info {};
    if (::lstat("/", &info) != 0)
        return notChecked("/", errno);
    GroupsJudged groups;
    if (QString why = judgeEntry("/", info, user, rest.empty(), groups); !why.isEmpty())
        return why;
    int links = 0;
    while (!rest.empty()) {
        const std::string name = rest.front();
        rest.pop_front();
        if (name == "..") {
            // The folder above was judged on the way down to this one.
            folder = parentOf(folder);
            continue;
        }
        const std::string entry = (folder == "/" ? folder : folder + '/') + name;
        if (::lstat(entry.c_str(), &info) != 0)
            return notChecked(entry, errno);
        if (QString why = judgeEntry(entry, info, user, rest.empty(), groups); !why.isEmpty())
            return why;
        if (!S_ISLNK(info.st_mode)) {
            folder = entry;
            continue;
        }
        if (++links > MAX_LINKS)
            return notChecked(entry, ELOOP);
        std::array<char, PATH_MAX> target{};
        const ssize_t length = ::readlink(entry.c_str(), target.data(), target.size());
        if (length < 0)
            return notChecked(entry, errno);
        if (static_cast<std::size_t>(length) >= target.size())
            return notChecked(entry, ENAMETOOLONG);
        const std::string to(target.data(), static_cast<std::size_t>(length));
        if (to.empty())
            return notChecked(entry, ENOENT);
        if (to.front() == '/')
            folder = "/";
        pushFront(rest, to);
    }
    return {};
}

QString refusal(const QString& file) {
    return refusal(file, ::geteuid());
}

} // namespace Norvak::Platform::ProgramFiles
