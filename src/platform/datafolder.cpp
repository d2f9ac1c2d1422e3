#include "platform/datafolder.h"

#include "storage/applicationdata.h"
#include "toolkit/stringmanager.h"
#include "toolkit/textids.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace Norvak::Platform {
namespace {

QString argumentValue(const QStringList& arguments, const QString& name) {
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& a = arguments.at(i);
        if (a == name && i + 1 < arguments.size())
            return arguments.at(i + 1);
        if (a.startsWith(name + QLatin1Char('=')))
            return a.mid(name.size() + 1);
    }
    return {};
}

// Makes the folder and the folders above it as mkdir -p does. 0 when it is
// there, else the errno of the step that failed: a file in its way is
// ENOTDIR, not the EEXIST that mkdir gives.
int makeFolder(const QString& path) {
    const QByteArray full = QFile::encodeName(path);
    if (full.isEmpty())
        return ENOENT;
    for (qsizetype end = full.indexOf('/', 1);; end = full.indexOf('/', end + 1)) {
        const QByteArray step = end < 0 ? full : full.left(end);
        if (::mkdir(step.constData(), 0777) != 0) {
            const int error = errno;
            struct stat st {};
            if (error != EEXIST)
                return error;
            if (::stat(step.constData(), &st) != 0)
                return errno;
            if (!S_ISDIR(st.st_mode))
                return ENOTDIR;
        }
        if (end < 0)
            return 0;
    }
}

// The sentence of the string table's text that names the folder and the
// system's reason.
QString withReason(int text, const QString& folder, int error) {
    return QString::fromStdString(
        SwToolkit::StringManager::getString(text, QDir::toNativeSeparators(folder).toStdString(),
                                            QString::fromLocal8Bit(std::strerror(error)).toStdString()));
}

// A new empty file in the folder, already unlinked; -1 with errno when the
// folder takes none.
int openProbe(const QByteArray& folder) {
    QByteArray name = folder + "/.kelvadozolt-probe-XXXXXX";
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd >= 0)
        ::unlink(name.constData());
    return fd;
}

// A real probe: a read-only mount or a folder owned by someone else fails
// here, whatever the mode bits say. 0 when a file could be created, else errno.
int probeWrite(const QString& folder) {
    const int fd = openProbe(QFile::encodeName(folder));
    if (fd < 0)
        return errno != 0 ? errno : EIO;
    ::close(fd);
    return 0;
}

// Whether a file in the folder can grow by a few blocks: a full disk, a used
// up quota or a file-size limit takes a new empty file but no bytes.
bool takesBytes(const QString& folder) {
    constexpr std::size_t PROBE_BYTES = 64 * 1024;
    // Less than this free for the user is a full disk for a diary.
    constexpr std::uint64_t MIN_FREE_BYTES = 1024 * 1024;
    const QByteArray path = QFile::encodeName(folder);
    struct statvfs st {};
    if (::statvfs(path.constData(), &st) == 0 &&
        static_cast<std::uint64_t>(st.f_bavail) * st.f_frsize < MIN_FREE_BYTES)
        return false;
    const int fd = openProbe(path);
    if (fd < 0)
        return true; // dataFolderProblem tells
    // A limit on the file size ends the process on a write past it, unless
    // its signal is ignored meanwhile.
    struct sigaction ignore {};
    struct sigaction before {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGXFSZ, &ignore, &before);
    const std::string bytes(PROBE_BYTES, '\0');
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    ::sigaction(SIGXFSZ, &before, nullptr);
    ::close(fd);
    return done == bytes.size();
}

} // namespace

QString resolveDataFolder(const QStringList& arguments, const QString& executableFolder, QString* problem) {
    QString chosen = argumentValue(arguments, QStringLiteral("--data-dir"));
    if (chosen.isEmpty())
        chosen = qEnvironmentVariable("KELVADOZOLT_DATA");
    // A build folder is deleted by a clean build or a new clone: the diary
    // stays beside the program only where it already is (a portable copy).
    if (chosen.isEmpty() && !executableFolder.isEmpty() &&
        QFileInfo(QDir(executableFolder).filePath(QLatin1String(Training::ApplicationData::FILE_NAME)))
            .isFile())
        chosen = executableFolder;
    if (chosen.isEmpty()) {
        QString base = qEnvironmentVariable("XDG_DATA_HOME");
        // A relative value is to be ignored, as every desktop program does.
        if (base.isEmpty() || QDir::isRelativePath(base))
            base = QDir::homePath() + QStringLiteral("/.local/share");
        chosen = base + QStringLiteral("/kelvadozolt");
    }
    const QString folder = QFileInfo(chosen).absoluteFilePath();
    if (const int error = makeFolder(folder); error != 0) {
        if (problem)
            *problem = withReason(TEXT_NOT_CREATED, folder, error);
        return {};
    }
    return folder;
}

QString dataFolderProblem(const QString& folder) {
    const int error = probeWrite(folder);
    if (error == 0)
        return {};
    return withReason(TEXT_NOT_WRITABLE, folder, error);
}

QString dataFolderFullWarning(const QString& folder) {
    if (takesBytes(folder))
        return {};
    return QString::fromStdString(
        SwToolkit::StringManager::getString(TEXT_DISK_FULL, QDir::toNativeSeparators(folder).toStdString()));
}

} // namespace Norvak::Platform
