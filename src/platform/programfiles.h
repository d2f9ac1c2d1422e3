#pragma once
// Where the program finds the files it reads at run time: its HTTP module,
// its help pages and its language files. They lie beside the program in a
// build or a copied folder, and where an install puts them otherwise
// (lib/kelvadozolt and share/kelvadozolt relative to bin/). Both are found
// from the program's own place on the disk, never from the working folder
// or a search path that the environment sets.
//
// The place alone does not make a file the program's own: a copy kept in a
// folder that others may write, or whose installed places (../lib, ../share)
// lie in one, finds there what another user put in its way. So a file is
// used only when refusal() finds nothing against it; one that is there but
// refused, or that may not be looked at, is not passed over for the next
// place, it is named with its reason.
#include "platform/accounts.h"

#include <QString>
#include <QStringList>
#include <sys/types.h>

namespace Norvak::Platform::ProgramFiles {

// The folder of the running program, as the kernel links it; empty when it
// cannot be told.
QString programFolder();

// Whether the system tells `path` (links followed) as there: all but "no
// such file or folder" is, a file that may not be looked at too.
bool isThere(const QString& path);

// What the system said of `path` when it was looked at, for a message: that
// it is not there (ENOENT), or that it could not be checked, and why.
QString systemSays(const QString& path, int error);

// The first of `places` that is there (isThere); empty when none is.
QString firstThere(const QStringList& places);

// For a program in `programFolder`, the places of its module and of its help
// folder, in the order they are looked at: beside the program, then where
// an install puts them.
QStringList httpModulePlaces(const QString& programFolder);
QStringList helpPlaces(const QString& programFolder);

// For a program in `programFolder`: the folder beside it when that is there,
// else the installed one when that is there, else the one beside it (which
// a message may then name).
QString helpFolder(const QString& programFolder);
QString languageFolder(const QString& programFolder);

// That none of `places` is there, naming each, for a message.
QString notThere(const QStringList& places);

// Why the program may not load or open `file` for `user`: empty when it
// belongs to root or to the user, no one else may write it, and each folder
// on its way from the root of the file system, links followed, belongs to
// root or the user and may be written by no one else. Its group counts as
// its owner where that group is the owner's alone (a group of one's own,
// which umask 002 leaves able to write). A folder that all may write but
// that has the sticky bit (as /tmp) is allowed: the entries in it that the
// way takes must then be root's or the user's, so that nobody else can have
// put them there, replace or remove them. Else the reason, naming the file,
// folder or link that fails and who else may change it, for a message; a
// file or folder that is not there is told as such, one that cannot be
// looked at with the system's reason. The accounts are asked through
// `look`, which the caller holds for one look at its files.
QString refusal(const QString& file, uid_t user, Accounts::Look& look);
// For the user running the program.
QString refusal(const QString& file, Accounts::Look& look);

} // namespace Norvak::Platform::ProgramFiles
