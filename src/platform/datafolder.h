#pragma once
#include <QString>
#include <QStringList>

namespace Norvak::Platform {

// The folder that holds the application data, the users' folders and the error
// log: --data-dir DIR, else $KELVADOZOLT_DATA, else the executable's folder when
// it is writable (a portable copy), else $XDG_DATA_HOME/kelvadozolt.
// Returns an empty string when no folder can be created.
QString resolveDataFolder(const QStringList& arguments, const QString& executableFolder);

} // namespace Norvak::Platform
