#include "platform/programfiles.h"

#include "platform/http/httpmodule.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <filesystem>
#include <system_error>

// The install's folders relative to the program's (CMake's GNUInstallDirs).
#ifndef ZOLT_MODULE_FROM_BIN
#error "ZOLT_MODULE_FROM_BIN names the HTTP module's folder relative to the program's"
#endif
#ifndef ZOLT_DATA_FROM_BIN
#error "ZOLT_DATA_FROM_BIN names the data folder relative to the program's"
#endif

namespace Norvak::Platform::ProgramFiles {
namespace {

QString firstPresent(const QString& programFolder, const char* installedFolder, const QString& name) {
    const QString beside = programFolder + QLatin1Char('/') + name;
    if (programFolder.isEmpty() || QFileInfo::exists(beside))
        return beside;
    const QString installed = QDir::cleanPath(programFolder + QLatin1Char('/') +
                                              QLatin1String(installedFolder) + QLatin1Char('/') + name);
    return QFileInfo::exists(installed) ? installed : beside;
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

} // namespace Norvak::Platform::ProgramFiles
