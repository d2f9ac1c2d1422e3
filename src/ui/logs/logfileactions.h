#pragma once
// What the log windows do with a whole log as a data file: export it where
// the user chooses, or hand it to the mail program.
#include "toolkit/datetime.h"

#include <string>

class QWidget;

namespace Norvak::Training {

class TrainingLog;

// The attachment's name: year, month, day, then hour and minute run together,
// no leading zeros ("2007_9_5_87.ndf" for 2007-09-05 08:07).
std::string mailFileName(const SwToolkit::time_type& start);

// Asks where to write the log's data file, proposing a name, and writes it;
// the dialogs stand over `window`, the window of the command.
void exportLogFile(int logId, QWidget* window);

// Writes the log's data file into a folder of its own that only this user
// can read, offers it to the mail program, and removes folder and file once
// the mail program has taken its copy. The data folder is never touched, so
// no file of the user's there can be overwritten or removed. A message why
// it failed stands over `window`.
void mailLogFile(TrainingLog& log, QWidget* window);

} // namespace Norvak::Training
