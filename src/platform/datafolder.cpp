#include "platform/datafolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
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

bool ensureFolder(const QString& path) {
    return !path.isEmpty() && QDir().mkpath(path);
}

// A real probe: a read-only mount or a folder owned by someone else fails
// here, whatever the mode bits say. 0 when a file could be created, else errno.
int probeWrite(const QString& folder) {
    QByteArray name = QFile::encodeName(folder) + "/.kelvadozolt-probe-XXXXXX";
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0)
        return errno != 0 ? errno : EIO;
    ::close(fd);
    ::unlink(name.constData());
    return 0;
}

bool writable(const QString& folder) {
    return probeWrite(folder) == 0;
}

} // namespace

QString resolveDataFolder(const QStringList& arguments, const QString& executableFolder) {
    QString chosen = argumentValue(arguments, QStringLiteral("--data-dir"));
    if (chosen.isEmpty())
        chosen = qEnvironmentVariable("KELVADOZOLT_DATA");
    if (chosen.isEmpty() && !executableFolder.isEmpty() && writable(executableFolder))
        chosen = executableFolder;
    if (chosen.isEmpty()) {
        QString base = qEnvironmentVariable("XDG_DATA_HOME");
        if (base.isEmpty())
            base = QDir::homePath() + QStringLiteral("/.local/share");
        chosen = base + QStringLiteral("/kelvadozolt");
    }
    if (!ensureFolder(chosen))
        return {};
    return QFileInfo(chosen).absoluteFilePath();
}

QString dataFolderProblem(const QString& folder) {
    const int error = probeWrite(folder);
    if (error == 0)
        return {};
    return QStringLiteral("The data folder \"%1\" cannot be written: %2.")
        .arg(QDir::toNativeSeparators(folder), QString::fromLocal8Bit(std::strerror(error)));
}

} // namespace Norvak::Platform
