#include "devices/serial/posixcommthread.h"

#include "devices/serial/ttydevice.h"
#include "toolkit/debugtrace.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace Norvak::Communication {

using TtyDevice::isUnsupportedError;
using TtyDevice::isVanishError;

namespace {

// How many nice steps above the thread that opened the port each thread asks
// for. A nice value, not a real-time policy: the reader hands every chunk a
// device sends to the port's observers, and a device (or the far side of a
// pseudo-terminal) that never stops sending would keep a real-time thread on
// its core for as long as it sends; the event thread runs observers as well.
// A nice value only weights each thread's share of the processor: the raised
// threads win when they wake, and a busy one still leaves the others theirs.
int niceStepsFor(signed char priority) {
    if (priority >= Os::TThreadAbs::PRIORITY_TIME_CRITICAL)
        return 10;
    if (priority >= Os::TThreadAbs::PRIORITY_ABOVE_NORMAL)
        return 5;
    return 0;
}

// The lowest nice value RLIMIT_NICE grants a thread without CAP_SYS_NICE.
int lowestNiceGranted() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NICE, &limit) != 0)
        return 20;
    if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= 40)
        return -20;
    return 20 - static_cast<int>(limit.rlim_cur);
}

// A refusal is the rule for an ordinary user; it is logged once per run, not
// once per open.
std::atomic<bool> g_priorityRefusalLogged{false};

// Raises the calling thread alone (Linux keeps a nice value per thread). What
// the system refuses is no failure: the thread runs at the priority it got.
void raiseOwnPriority(signed char priority) {
    const int steps = niceStepsFor(priority);
    if (steps == 0)
        return;
    const pid_t tid = ::gettid();
    errno = 0;
    const int inherited = ::getpriority(PRIO_PROCESS, static_cast<id_t>(tid));
    if (inherited == -1 && errno != 0)
        return;
    const int wanted = std::max(inherited - steps, -20);
    if (wanted >= inherited || ::setpriority(PRIO_PROCESS, static_cast<id_t>(tid), wanted) == 0)
        return;
    const int err = errno;
    // A limit that grants part of the way is taken in full, so the event
    // thread never ends up below the reader.
    const int granted = std::max(lowestNiceGranted(), wanted);
    int now = inherited;
    if (granted < inherited && ::setpriority(PRIO_PROCESS, static_cast<id_t>(tid), granted) == 0)
        now = granted;
    if (!g_priorityRefusalLogged.exchange(true))
        DebugTrace() << "Serial port thread: nice " << wanted << " refused (" << std::strerror(err)
                     << "), runs at nice " << now << "\n";
}

} // namespace

PosixCommThread::PosixCommThread(IPortThreadClient& client, int fd, signed char priority, const char* name,
                                 std::chrono::milliseconds errorPause)
    : TThreadAbs(priority), m_client(client), m_fd(fd), m_name(name), m_errorPause(errorPause),
      m_stopFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

PosixCommThread::~PosixCommThread() {
    if (m_stopFd >= 0)
        ::close(m_stopFd);
}

void PosixCommThread::run() {
    raiseOwnPriority(priority());
    DebugTrace() << "Enter PosixCommThread " << m_name << " " << std::this_thread::get_id() << "\n";
    loop();
    DebugTrace() << "Exit PosixCommThread " << m_name << " " << std::this_thread::get_id() << "\n";
}

void PosixCommThread::stop() {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(m_stopFd, &one, sizeof one);
}

bool PosixCommThread::wait(short events, int timeoutMs, short& revents) {
    pollfd fds[2] = {{m_stopFd, POLLIN, 0}, {m_fd, events, 0}};
    revents = 0;
    const int r = ::poll(fds, 2, timeoutMs);
    if (stopRequested() || (r > 0 && fds[0].revents != 0))
        return false;
    if (r < 0) {
        if (errno != EINTR)
            failed(errno);
        return !stopRequested();
    }
    revents = fds[1].revents;
    return true;
}

void PosixCommThread::failed(int err) {
    m_client.onError(err);
    pollfd fd{m_stopFd, POLLIN, 0};
    ::poll(&fd, 1, static_cast<int>(m_errorPause.count()));
}

PosixReaderThread::PosixReaderThread(IPortThreadClient& client, int fd, std::chrono::milliseconds errorPause)
    : PosixCommThread(client, fd, PRIORITY_ABOVE_NORMAL, "ReaderThread", errorPause) {}

void PosixReaderThread::loop() {
    std::uint8_t buffer[256];
    while (!stopRequested()) {
        short revents = 0;
        if (!wait(POLLIN, -1, revents))
            break;
        // Bytes still pending are delivered before a hang-up is looked at.
        if (revents & POLLIN) {
            const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
            if (n > 0) {
                m_client.received(buffer, static_cast<std::size_t>(n));
                continue;
            }
            // End of file on a terminal means it was hung up.
            const int err = n == 0 ? EIO : errno;
            if (err == EAGAIN || err == EINTR)
                continue;
            if (isVanishError(err)) {
                m_client.markVanished(err);
                break;
            }
            failed(err);
            continue;
        }
        if (revents & (POLLHUP | POLLERR | POLLNVAL)) {
            m_client.markVanished(EIO);
            break;
        }
    }
}

PosixEventThread::PosixEventThread(IPortThreadClient& client, int fd, std::atomic<bool>& txBusy,
                                   std::chrono::milliseconds period, std::chrono::milliseconds errorPause)
    : PosixCommThread(client, fd, PRIORITY_TIME_CRITICAL, "EventThread", errorPause), m_txBusy(txBusy),
      m_period(period) {}

void PosixEventThread::loop() {
    bool modemLines = true;
    int lastLines = -1;
    while (!stopRequested()) {
        short revents = 0;
        if (!wait(0, static_cast<int>(m_period.count()), revents))
            break;
        if (revents & (POLLHUP | POLLERR | POLLNVAL)) {
            m_client.markVanished(EIO);
            break;
        }
        unsigned mask = 0;
        if (modemLines) {
            int lines = 0;
            if (::ioctl(m_fd, TIOCMGET, &lines) == 0) {
                const int changed = lastLines < 0 ? 0 : (lines ^ lastLines);
                mask |= (changed & TIOCM_CTS) ? EV_CTS : 0;
                mask |= (changed & TIOCM_DSR) ? EV_DSR : 0;
                lastLines = lines;
            } else if (isUnsupportedError(errno)) {
                modemLines = false; // a pseudo-terminal: its lines never change
            } else if (isVanishError(errno)) {
                m_client.markVanished(errno);
                break;
            } else {
                failed(errno);
                continue;
            }
        }
        if (m_txBusy.load()) {
            int queued = 0;
            if (::ioctl(m_fd, TIOCOUTQ, &queued) != 0) {
                if (isVanishError(errno)) {
                    m_client.markVanished(errno);
                    break;
                }
                queued = 0;
            }
            if (queued == 0 && m_txBusy.exchange(false))
                mask |= EV_TXEMPTY;
        }
        if (mask != 0)
            m_client.onCommEvent(mask);
    }
}

} // namespace Norvak::Communication
