#pragma once
#include <QObject>
#include <QStringList>
#include <chrono>
#include <functional>
#include <memory>

class QTemporaryDir;

namespace Norvak::Platform {

// Starts the desktop's hand-over programs (xdg-email, xdg-open), found on
// PATH at each start and run with an argument vector, never through a shell.
// They are watched, never waited for: an exit code that says the hand-over
// failed reaches the caller later, on the GUI thread. While one runs, the
// program shows the busy cursor; the windows keep painting. What they write
// never reaches the program's terminal: their error output goes to a file
// of a private folder, and the end of it into the error log when the
// hand-over failed.
class WatchedPrograms {
public:
    // The exit code that ended the program, or NOT_STARTED.
    using Refused = std::function<void(int exitCode)>;
    static constexpr int NOT_STARTED = -1;
    // The most of a failed program's error output the error log keeps: its end.
    static constexpr qint64 ERROR_OUTPUT_KEPT = 1024;

    // The longest the busy cursor shows for one program.
    static constexpr std::chrono::milliseconds BUSY_CURSOR_LIMIT{15000};

    WatchedPrograms();
    // Programs still running are ended; what they handed over stays open.
    ~WatchedPrograms();
    WatchedPrograms(const WatchedPrograms&) = delete;
    WatchedPrograms& operator=(const WatchedPrograms&) = delete;

    // False when the program is not on PATH. Otherwise `refused` runs when
    // it cannot be started or ends with an exit code from 1 to lastRefusal.
    bool start(const char* program, const QStringList& arguments, int lastRefusal, Refused refused);
    // True while a program started here is still running.
    bool busy() const;
    // For programs started from now on; zero or less restores BUSY_CURSOR_LIMIT.
    static void setBusyCursorLimit(std::chrono::milliseconds limit);

private:
    // Where the next program's error output goes: a file of the private
    // folder, or nowhere when the folder cannot be made.
    QString errorOutputFile();

    // Made with the first program; the files of programs still running at
    // exit go with it, and what they write then is lost, not shown.
    std::unique_ptr<QTemporaryDir> m_errorFolder;
    int m_started = 0;
    // Parent of the running processes and context of their signals.
    QObject m_processes;
};

} // namespace Norvak::Platform
