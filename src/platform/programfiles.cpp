#include "platform/programfiles.h"

#include "platform/http/httpmodule.h"
#include "toolkit/stringmanager.h"
#include "toolkit/textids.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QLatin1Char>
#include <QLatin1String>
#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstring>
#include <deque>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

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

// Where `name` may be for a program in `programFolder`: beside it, then in
// the install's folder given relative to bin/.
QStringList places(const QString& programFolder, const char* installedFolder, const QString& name) {
    const QString beside = programFolder + QLatin1Char('/') + name;
    if (programFolder.isEmpty())
        return {beside};
    return {beside, QDir::cleanPath(programFolder + QLatin1Char('/') + QLatin1String(installedFolder) +
                                    QLatin1Char('/') + name)};
}

QString firstThereElseFirst(const QStringList& places) {
    const QString there = firstThere(places);
    return there.isEmpty() ? places.front() : there;
}

QString text(const std::string& value) {
    return QString::fromStdString(value);
}

// What the system said of `entry`, for a message: that it is not there, or
// that it could not be checked, and why.
QString told(const std::string& entry, int error) {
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
                   Accounts::Look& look) {
    if (info.st_uid != 0 && info.st_uid != user)
        return text(StringManager::getString(TEXT_OTHER_OWNER, entry, Accounts::userName(info.st_uid)));
    if (S_ISLNK(info.st_mode))
        return {}; // a link's own mode means nothing; where it leads is judged on
    // In a sticky folder only an entry's owner may replace or remove it,
    // and the entries below are judged on their own.
    const bool stickyFolder = S_ISDIR(info.st_mode) && (info.st_mode & S_ISVTX) != 0;
    if (!last && stickyFolder)
        return {};
    if ((info.st_mode & S_IWOTH) != 0)
        return text(StringManager::getString(TEXT_OTHERS_WRITE, entry));
    if ((info.st_mode & S_IWGRP) != 0 && !look.groupOfOwnerAlone(info.st_gid, info.st_uid))
        return text(StringManager::getString(TEXT_GROUP_WRITES, Accounts::groupName(info.st_gid), entry));
    if (!last && !S_ISDIR(info.st_mode))
        return told(entry, ENOTDIR);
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

bool isThere(const QString& path) {
    // Not QFileInfo::exists: it tells a file behind a folder the user may
    // not enter as missing, and the message would then give a false cause.
    struct stat info {};
    const QByteArray name = QFile::encodeName(path);
    return !name.isEmpty() && (::stat(name.constData(), &info) == 0 || (errno != ENOENT && errno != ENOTDIR));
}

QString systemSays(const QString& path, int error) {
    return told(QFile::encodeName(path).toStdString(), error);
}

QString firstThere(const QStringList& places) {
    const auto there = std::find_if(places.cbegin(), places.cend(), isThere);
    return there == places.cend() ? QString() : *there;
}

QStringList httpModulePlaces(const QString& programFolder) {
    return places(programFolder, ZOLT_MODULE_FROM_BIN, QLatin1String(HTTP_MODULE_FILE));
}

QStringList helpPlaces(const QString& programFolder) {
    return places(programFolder, ZOLT_DATA_FROM_BIN, QStringLiteral("help"));
}

QString helpFolder(const QString& programFolder) {
    return firstThereElseFirst(helpPlaces(programFolder));
}

QString languageFolder(const QString& programFolder) {
    return firstThereElseFirst(places(programFolder, ZOLT_DATA_FROM_BIN, QStringLiteral("lang")));
}

QString notThere(const QStringList& places) {
    std::string told;
    for (const QString& place : places) {
        const std::string name = QFile::encodeName(place).toStdString();
        told = told.empty() ? StringManager::getString(TEXT_NOT_THERE, name)
                            : StringManager::getString(TEXT_NOR_THERE, told, name);
    }
    return text(told);
}

QString refusal(const QString& file, uid_t user, Accounts::Look& look) {
    const std::string path = QFile::encodeName(file).toStdString();
    if (path.empty() || path.front() != '/')
        return told(path, EINVAL);
    // The rule by which OpenSSH judges a user's keys. The way is walked one
    // entry at a time, as the kernel takes it, so that every link on it is
    // judged as well as where it leads: a link that another user put in a
    // sticky folder must not lead anywhere, even to a file of root's.
    std::deque<std::string> rest;
    pushFront(rest, path);
    std::string folder = "/";
    struct stat info {};
    if (::lstat("/", &info) != 0)
        return told("/", errno);
    if (QString why = judgeEntry("/", info, user, rest.empty(), look); !why.isEmpty())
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
            return told(entry, errno);
        if (QString why = judgeEntry(entry, info, user, rest.empty(), look); !why.isEmpty())
            return why;
        if (!S_ISLNK(info.st_mode)) {
            folder = entry;
            continue;
        }
        if (++links > MAX_LINKS)
            return told(entry, ELOOP);
        std::array<char, PATH_MAX> target{};
        const ssize_t length = ::readlink(entry.c_str(), target.data(), target.size());
        if (length < 0)
            return told(entry, errno);
        if (static_cast<std::size_t>(length) >= target.size())
            return told(entry, ENAMETOOLONG);
        const std::string to(target.data(), static_cast<std::size_t>(length));
        if (to.empty())
            return told(entry, ENOENT);
        if (to.front() == '/')
            folder = "/";
        pushFront(rest, to);
    }
    return {};
}

QString refusal(const QString& file, Accounts::Look& look) {
    return refusal(file, ::geteuid(), look);
}

} // namespace Norvak::Platform::ProgramFiles
