#include "platform/datafolder.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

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

// A real probe: a read-only mount or a folder owned by someone else fails here.
bool writable(const QString& folder) {
    QTemporaryFile probe(folder + QStringLiteral("/.kelvadozolt-probe-XXXXXX"));
    return probe.open();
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

} // namespace Norvak::Platform
