#include "devices/serial/posixcommthread.h"

#include "devices/serial/ttydevice.h"
#include "toolkit/debugtrace.h"

#include <cerrno>
#include <thread>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace Norvak::Communication {

using TtyDevice::isUnsupportedError;
using TtyDevice::isVanishError;

PosixCommThread::PosixCommThread(IPortThreadClient& client, int fd, signed char priority, const char* name,
                                 std::chrono::milliseconds errorPause)
    : TThreadAbs(priority), m_client(client), m_fd(fd), m_name(name), m_errorPause(errorPause),
      m_stopFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

PosixCommThread::~PosixCommThread() {
    if (m_stopFd >= 0)
        ::close(m_stopFd);
}

void PosixCommThread::run() {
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
