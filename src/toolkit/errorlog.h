#pragma once
#include <chrono>
#include <string>

namespace Norvak {

// The one error log of the process, "ErrorLog.txt". It is opened (and emptied)
// when the first line of a run is written, so a run without trouble leaves the
// previous log as it was. Every line is flushed at once.
namespace ErrorLog {

inline constexpr const char* FILE_NAME = "ErrorLog.txt";

// The folder the log lives in (the data folder). Until it is set the log goes
// to the current directory. Changing it closes the open log; the next line
// starts a new log in the new folder.
void setFolder(const std::string& folder);
std::string path();

// While off, nothing is written; failed checks still yield false.
void setTraceEnabled(bool on);
bool traceEnabled();

// The monotonic instant the elapsed times of the lines count from.
std::chrono::steady_clock::time_point startTime();

// Writes "[s.mmm] " followed by the text, under the log's write lock.
void writeLine(const char* text);

} // namespace ErrorLog
} // namespace Norvak
