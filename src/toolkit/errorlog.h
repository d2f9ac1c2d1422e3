#pragma once
#include <chrono>
#include <cstddef>
#include <string>

namespace Norvak {

// The one error log of the process, "ErrorLog.txt" in the data folder. It is
// opened (and emptied) when the first line of a run is written, so a run
// without trouble leaves the previous log as it was. Every line is flushed at
// once. Nothing is ever written to the working folder.
namespace ErrorLog {

inline constexpr const char* FILE_NAME = "ErrorLog.txt";

// The most a process keeps in memory before its folder is known; later lines
// are counted, and the count is written in their place.
inline constexpr std::size_t MAX_WAITING_BYTES = 64 * 1024;

// The folder the log lives in (the data folder). Lines written before a folder
// is first set wait in memory and start the log in it (as the first line of
// the run would). Changing the folder closes the open log; the next line starts
// a new log in the new folder. An empty folder means no log: lines are dropped.
void setFolder(const std::string& folder);
// Empty while there is no folder.
std::string path();

// While off, nothing is written; failed checks still yield false.
void setTraceEnabled(bool on);

// The monotonic instant the elapsed times of the lines count from.
std::chrono::steady_clock::time_point startTime();

// Writes "[s.mmm] " followed by the text, under the log's write lock.
void writeLine(const char* text);

} // namespace ErrorLog
} // namespace Norvak
