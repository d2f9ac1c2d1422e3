#pragma once
#include <QString>
#include <QStringList>

namespace Norvak::Platform {

// The folder that holds the application data, the users' folders and the error
// log: --data-dir DIR, else $KELVADOZOLT_DATA, else the executable's folder when
// it already holds the application data file (a portable copy, or a diary kept
// there by an earlier version), else $XDG_DATA_HOME/kelvadozolt.
// Makes the folder where it is missing. Returns an empty string when it cannot
// be made; `problem` then gets one sentence for the person starting the
// program that names the folder and the system's reason.
QString resolveDataFolder(const QStringList& arguments, const QString& executableFolder,
                          QString* problem = nullptr);

// Empty when a file can be created in the folder; otherwise one sentence for
// the person starting the program that names the folder and the reason.
QString dataFolderProblem(const QString& folder);

// Empty when the disk of the folder has room for the program's writes;
// otherwise the warning that it is full, from the string table. The program
// starts anyway: what is stored can still be read.
QString dataFolderFullWarning(const QString& folder);

} // namespace Norvak::Platform
