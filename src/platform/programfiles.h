#pragma once
// Where the program finds the files it reads at run time: its HTTP module,
// its help pages and its language files. They lie beside the program in a
// build or a copied folder, and where an install puts them otherwise
// (lib/kelvadozolt and share/kelvadozolt relative to bin/). Both are found
// from the program's own place on the disk, never from the working folder
// or a search path that the environment sets.
#include <QString>

namespace Norvak::Platform::ProgramFiles {

// The folder of the running program, as the kernel links it; empty when it
// cannot be told.
QString programFolder();

// For a program in `programFolder`: the file or folder beside it when that
// is there, else the installed one when that is there, else the one beside
// it (which a message may then name).
QString httpModuleFile(const QString& programFolder);
QString helpFolder(const QString& programFolder);
QString languageFolder(const QString& programFolder);

} // namespace Norvak::Platform::ProgramFiles
