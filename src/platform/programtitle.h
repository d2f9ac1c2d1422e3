#pragma once
#include <QString>

namespace Norvak::Platform {

// The program's name as its windows and message boxes show it.
inline const QString PROGRAM_TITLE = QStringLiteral("Norvak Kelvado Zolt");

// Names the application for Qt: "kelvadozolt" (its settings and folders go
// by it) and the version as major.minor.release. No display name is set: Qt
// would add it to every window title, and the main window's title would name
// the program twice.
void nameApplication();

} // namespace Norvak::Platform
