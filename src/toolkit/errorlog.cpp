#include "toolkit/errorlog.h"

#include "toolkit/clock.h"
#include "toolkit/verify.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace Norvak {
namespace {

// Taken by static initialisation, before main runs.
const std::chrono::steady_clock::time_point g_start = SwToolkit::clock().monotonicNow();
std::atomic<bool> g_traceOn{true};

class ErrorFile {
public:
    // Created on first use and never destroyed, so checks that fail during
    // static destruction still reach the log.
    static ErrorFile& instance() {
        static ErrorFile* file = new ErrorFile();
        return *file;
    }

    void setFolder(const std::string& folder) {
        std::lock_guard<std::mutex> lock(m_mutex);
        closeLocked();
        if (folder.empty()) {
            m_state = State::None;
            m_path.clear();
            dropWaitingLocked();
            return;
        }
        m_state = State::Folder;
        m_path = folder + "/" + ErrorLog::FILE_NAME;
        // The lines of the start-up are the first lines of this run's log.
        if (!m_waiting.empty() || m_droppedLines != 0)
            fileLocked();
    }

    std::string path() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_path;
    }

    void write(const char* prefix, const char* text, const char* suffix) {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!g_traceOn.load() || !text || m_state == State::None)
            return;
        const auto elapsed =
            std::chrono::duration_cast<std::chrono::milliseconds>(SwToolkit::clock().monotonicNow() - g_start)
                .count();
        const long long ms = elapsed < 0 ? 0 : elapsed;
        if (m_state == State::Waiting) {
            keepLocked(ms, prefix, text, suffix);
            return;
        }
        std::FILE* f = fileLocked();
        if (!f)
            return;
        std::fprintf(f, "[%lld.%03lld] %s%s%s", ms / 1000, ms % 1000, prefix, text, suffix);
        std::fflush(f);
    }

private:
    // Waiting: no folder known yet, lines are kept. Folder: lines go to the
    // file. None: the folder was taken away, lines are dropped.
    enum class State { Waiting, Folder, None };

    ErrorFile() = default;

    void closeLocked() {
        if (m_file) {
            std::fclose(m_file);
            m_file = nullptr;
        }
    }

    void keepLocked(long long ms, const char* prefix, const char* text, const char* suffix) {
        char stamp[32];
        std::snprintf(stamp, sizeof stamp, "[%lld.%03lld] ", ms / 1000, ms % 1000);
        const std::size_t size =
            std::strlen(stamp) + std::strlen(prefix) + std::strlen(text) + std::strlen(suffix);
        if (m_droppedLines != 0 || m_waiting.size() + size > ErrorLog::MAX_WAITING_BYTES) {
            ++m_droppedLines;
            return;
        }
        try {
            m_waiting.append(stamp).append(prefix).append(text).append(suffix);
        } catch (...) {
            ++m_droppedLines; // a trace must never throw
        }
    }

    void dropWaitingLocked() {
        std::string().swap(m_waiting);
        m_droppedLines = 0;
    }

    std::FILE* fileLocked() {
        if (m_file)
            return m_file;
        if (m_path.empty())
            return nullptr;
        // Never follow a link planted where the log should be; only we read it.
        const int fd = ::open(m_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0)
            return nullptr;
        ::fchmod(fd, 0600); // an older log may have been readable by others
        m_file = ::fdopen(fd, "w");
        if (!m_file) {
            ::close(fd);
            return nullptr;
        }
        std::fprintf(m_file, "------------------- Error Log %s -------------------\n", headerTime().c_str());
        std::fputs(m_waiting.c_str(), m_file);
        if (m_droppedLines != 0)
            std::fprintf(m_file, "(%zu more lines from before the log's folder was known were dropped)\n",
                         m_droppedLines);
        dropWaitingLocked();
        std::fflush(m_file);
        return m_file;
    }

    // Fixed English names, whatever the user's locale: "Tue Sep 25 14:03:07 2007".
    static std::string headerTime() {
        static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
        static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
        const std::time_t now = std::chrono::system_clock::to_time_t(SwToolkit::clock().wallNow());
        std::tm tm{};
        localtime_r(&now, &tm);
        char buf[64];
        std::snprintf(buf, sizeof buf, "%s %s %02d %02d:%02d:%02d %d", days[tm.tm_wday % 7],
                      months[tm.tm_mon % 12], tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                      tm.tm_year + 1900);
        return buf;
    }

    std::mutex m_mutex;
    State m_state = State::Waiting;
    std::string m_path;
    std::FILE* m_file = nullptr;
    std::string m_waiting;
    std::size_t m_droppedLines = 0;
};

} // namespace

namespace ErrorLog {

void setFolder(const std::string& folder) {
    ErrorFile::instance().setFolder(folder);
}
std::string path() {
    return ErrorFile::instance().path();
}
void setTraceEnabled(bool on) {
    g_traceOn.store(on);
}
std::chrono::steady_clock::time_point startTime() {
    return g_start;
}
void writeLine(const char* text) {
    ErrorFile::instance().write("", text, "");
}

} // namespace ErrorLog

bool verifyFailed(const char* expression, const char* file, int line) noexcept {
    try {
        char tail[512];
        std::snprintf(tail, sizeof tail, ") failed: file: %s, line: %d\n", file ? file : "", line);
        ErrorFile::instance().write("VERIFY(", expression ? expression : "", tail);
    } catch (...) {
        // A check must never throw; a line that cannot be written is dropped.
    }
    return false;
}

} // namespace Norvak
