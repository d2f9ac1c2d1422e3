#pragma once
#include <QObject>
#include <QStringList>
#include <chrono>
#include <functional>

namespace Norvak::Platform {

// Starts the desktop's hand-over programs (xdg-email, xdg-open), found on
// PATH at each start and run with an argument vector, never through a shell.
// They are watched, never waited for: an exit code that says the hand-over
// failed reaches the caller later, on the GUI thread. While one runs, the
// program shows the busy cursor; the windows keep painting.
class WatchedPrograms {
public:
    // The longest the busy cursor shows for one program.
    static constexpr std::chrono::milliseconds BUSY_CURSOR_LIMIT{15000};

    WatchedPrograms() = default;
    // Programs still running are ended; what they handed over stays open.
    ~WatchedPrograms();
    WatchedPrograms(const WatchedPrograms&) = delete;
    WatchedPrograms& operator=(const WatchedPrograms&) = delete;

    // False when the program is not on PATH. Otherwise `refused` runs when
    // it cannot be started or ends with an exit code from 1 to lastRefusal.
    bool start(const char* program, const QStringList& arguments, int lastRefusal,
               std::function<void()> refused);
    // True while a program started here is still running.
    bool busy() const;
    // For programs started from now on; zero or less restores BUSY_CURSOR_LIMIT.
    static void setBusyCursorLimit(std::chrono::milliseconds limit);

private:
    // Parent of the running processes and context of their signals.
    QObject m_processes;
};

} // namespace Norvak::Platform
