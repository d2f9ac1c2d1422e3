#include "devices/serial/posixcommport.h"

#include "devices/serial/portenumeration.h"
#include "devices/serial/ttydevice.h"
#include "toolkit/debugtrace.h"
#include "toolkit/verify.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>

namespace Norvak::Communication {
namespace {

using Lock = SwToolkit::TLock<Os::TMutex>;
using TtyDevice::isUnsupportedError;
using TtyDevice::isVanishError;

} // namespace

// ---- port ----

PosixCommPort::PosixCommPort() : PosixCommPort(Timing{}) {}

PosixCommPort::PosixCommPort(const Timing& timing) : m_timing(timing) {}

PosixCommPort::~PosixCommPort() {
    if (isOpen())
        close();
    {
        std::unique_lock<std::mutex> lock(m_teardownMutex);
        if (!onOwnThread())
            m_teardownDone.wait(lock, [this] { return m_teardowns == 0; });
    }
    joinFinishedThreads();
}

bool PosixCommPort::open(const char* fileName) {
    if (!VERIFY(fileName)) {
        m_lastError = ErrInvalid;
        return false;
    }
    if (!waitForTeardown()) {
        m_lastError = ErrAccessDenied;
        return false;
    }
    joinFinishedThreads();

    Lock writeLock(m_writeLock);
    Lock readLock(m_readLock);
    if (m_open) {
        m_lastError = ErrAccessDenied;
        return false;
    }
    int fd = -1;
    const int code = TtyDevice::openExclusive(fileName, fd);
    if (!VERIFY(code == ErrNone)) {
        DebugTrace() << "Can not open " << fileName << "\n";
        m_lastError = static_cast<std::uint8_t>(code);
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(m_fdMutex);
        m_fd = fd;
    }
    m_vanished = false;
    m_lastSysError = 0;
    m_txPending = 0;
    m_txBusy = false;
    // Bytes of an earlier session are no answer to anything of this one.
    m_queue.clear();
    TtyDevice::setLowLatency(fd);

    auto forget = [this, fd] {
        std::lock_guard<std::mutex> lock(m_fdMutex);
        TtyDevice::closeExclusive(fd);
        m_fd = -1;
    };
    if (!doConfigurate() || !doSetHandshaking()) {
        forget();
        return false;
    }

    IPortThreadClient& client = *this;
    DebugTrace() << "Create EventThread\n";
    std::unique_ptr<PosixCommThread> eventThread = std::make_unique<PosixEventThread>(
        client, fd, m_txBusy, m_timing.modemPollPeriod, m_timing.errorPause);
    const bool eventStarted = eventThread->valid() && eventThread->start();
    DebugTrace() << "Create ReaderThread\n";
    std::unique_ptr<PosixCommThread> readerThread =
        std::make_unique<PosixReaderThread>(client, fd, m_timing.errorPause);
    const bool readerStarted = eventStarted && readerThread->valid() && readerThread->start();
    if (!VERIFY(eventStarted && readerStarted)) {
        for (PosixCommThread* t : {eventThread.get(), readerThread.get()}) {
            t->terminate();
            t->join();
        }
        forget();
        m_lastError = ErrSystem;
        return false;
    }
    m_pEventThread = std::move(eventThread);
    m_pReaderThread = std::move(readerThread);

    const int number = PortNumberRegistry::instance().numberOfPath(fileName);
    {
        std::lock_guard<std::mutex> lock(m_pathMutex);
        m_path = fileName;
    }
    m_lastError = ErrNone;
    m_portNumber = number;
    m_open = true;
    std::this_thread::sleep_for(m_timing.openPause);
    DebugTrace() << "PosixCommPort::open(" << number << ")\n";
    return true;
}

bool PosixCommPort::isAvailable(const char* fileName) {
    if (!VERIFY(fileName))
        return false;
    if (m_open) {
        m_lastError = ErrAccessDenied;
        return false;
    }
    int fd = -1;
    const int code = TtyDevice::openExclusive(fileName, fd);
    if (code == ErrNone)
        TtyDevice::closeExclusive(fd);
    m_lastError = static_cast<std::uint8_t>(code);
    return code == ErrNone;
}

bool PosixCommPort::close() {
    std::unique_ptr<PosixCommThread> readerThread;
    std::unique_ptr<PosixCommThread> eventThread;
    int fd = -1;
    int number = 0;
    {
        Lock writeLock(m_writeLock);
        Lock readLock(m_readLock);
        if (!m_open) {
            m_lastError = ErrNotOpen;
            return false;
        }
        DebugTrace() << "Terminate ReaderThread\n";
        m_pReaderThread->terminate();
        DebugTrace() << "Terminate EventThread\n";
        m_pEventThread->terminate();
        readerThread = std::move(m_pReaderThread);
        eventThread = std::move(m_pEventThread);
        {
            std::lock_guard<std::mutex> lock(m_fdMutex);
            fd = m_fd;
            m_fd = -1;
        }
        number = m_portNumber;
        m_open = false;
        m_portNumber = 0;
        std::lock_guard<std::mutex> lock(m_teardownMutex);
        ++m_teardowns;
    }
    // The locks are free again: an observer still running on a port thread
    // may call the port (and find it closed) while we wait for that thread.
    DebugTrace() << "Join ReaderThread\n";
    finishThread(std::move(readerThread));
    DebugTrace() << "Join EventThread\n";
    finishThread(std::move(eventThread));

    DebugTrace() << "Close CommHandle\n";
    const bool closed = TtyDevice::closeExclusive(fd);
    if (VERIFY(closed))
        m_lastError = ErrNone;
    else
        onError(errno);
    m_vanished = false;
    m_lastSysError = 0;
    {
        std::lock_guard<std::mutex> lock(m_pathMutex);
        m_path.clear();
    }
    {
        std::lock_guard<std::mutex> lock(m_teardownMutex);
        --m_teardowns;
    }
    m_teardownDone.notify_all();
    DebugTrace() << "PosixCommPort::close(" << number << ")\n";
    return closed;
}

void PosixCommPort::finishThread(std::unique_ptr<PosixCommThread> thread) {
    if (!thread)
        return;
    if (thread->isCurrentThread()) {
        // It ends as soon as the notification it runs returns.
        std::lock_guard<std::mutex> lock(m_teardownMutex);
        m_finishedThreads.push_back(std::move(thread));
        return;
    }
    VERIFY(thread->join(m_timing.joinPause));
}

void PosixCommPort::joinFinishedThreads() {
    std::vector<std::unique_ptr<PosixCommThread>> waiting;
    {
        std::lock_guard<std::mutex> lock(m_teardownMutex);
        for (auto it = m_finishedThreads.begin(); it != m_finishedThreads.end();) {
            if ((*it)->isCurrentThread()) {
                ++it;
            } else {
                waiting.push_back(std::move(*it));
                it = m_finishedThreads.erase(it);
            }
        }
    }
    for (auto& thread : waiting)
        thread->join();
}

bool PosixCommPort::onOwnThread() const {
    const auto* thread = dynamic_cast<const PosixCommThread*>(Os::TThreadAbs::current());
    return thread != nullptr && &thread->client() == static_cast<const IPortThreadClient*>(this);
}

bool PosixCommPort::waitForTeardown() {
    std::unique_lock<std::mutex> lock(m_teardownMutex);
    if (m_teardowns > 0 && onOwnThread())
        return false; // the closing thread waits for this one
    m_teardownDone.wait(lock, [this] { return m_teardowns == 0; });
    return true;
}

// ---- reading and writing ----

std::size_t PosixCommPort::read(std::uint8_t* dest, std::size_t length, unsigned timeoutMs) {
    closeIfDenied();
    if (length == 0)
        return 0;
    if (!VERIFY(dest))
        return 0;
    std::size_t count = 0;
    bool vanished = false;
    {
        Lock readLock(m_readLock);
        if (!m_open) {
            m_lastError = ErrNotOpen;
            return 0;
        }
        // Waits in slices so that a device going away ends the wait early.
        const auto start = std::chrono::steady_clock::now();
        const auto limit = std::chrono::milliseconds(timeoutMs);
        for (;;) {
            const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::steady_clock::now() - start);
            const auto slice = std::min(limit - std::min(elapsed, limit), m_timing.vanishCheckPeriod);
            count += m_queue.read_front(dest + count, length - count, static_cast<unsigned>(slice.count()));
            if (count == length || elapsed >= limit)
                break;
            if (m_vanished.load()) {
                vanished = true;
                break;
            }
        }
        m_lastError = count < length ? ErrReadTimeout : ErrNone;
    }
    if (vanished) {
        closeIfDenied();
        m_lastError = ErrNotOpen;
    }
    return count;
}

bool PosixCommPort::write(const std::uint8_t* data, std::size_t length) {
    closeIfDenied();
    if (length == 0)
        return true;
    if (!VERIFY(data)) {
        m_lastError = ErrInvalid;
        return false;
    }
    Lock writeLock(m_writeLock);
    if (!m_open) {
        m_lastError = ErrNotOpen;
        return false;
    }
    return handshake().m_halfDuplex ? writeHalfDuplex(data, length) : writeBytes(data, length);
}

// Called with the write lock held.
bool PosixCommPort::writeBytes(const std::uint8_t* data, std::size_t n) {
    bool result = true;
    std::size_t done = 0;
    while (done < n) {
        const ssize_t w = ::write(m_fd, data + done, n - done);
        if (w > 0) {
            done += static_cast<std::size_t>(w);
            continue;
        }
        const int err = w == 0 ? EIO : errno;
        if (err == EINTR)
            continue;
        if (err == EAGAIN) {
            pollfd fd{m_fd, POLLOUT, 0};
            if (::poll(&fd, 1, -1) < 0 && errno != EINTR) {
                onError(errno);
                result = false;
                break;
            }
            if (fd.revents & (POLLHUP | POLLERR | POLLNVAL)) {
                markVanished(EIO);
                result = false;
                break;
            }
            continue;
        }
        if (isVanishError(err))
            markVanished(err);
        else
            onError(err);
        result = false;
        break;
    }
    if (!VERIFY(result == true)) {
        m_lastError = ErrWrite;
        return false;
    }
    m_txBusy = true;
    m_lastError = ErrNone;
    return true;
}

bool PosixCommPort::writeHalfDuplex(const std::uint8_t* data, std::size_t n) {
    Lock readLock(m_readLock);
    setRts(false);
    m_queue.clear();
    bool result = true;
    if (n >= 2)
        result = writeBytes(data, n - 1) && checkEcho(data, n - 1);
    if (result) {
        m_txPending = 1;
        result = writeBytes(data + n - 1, 1) && checkEcho(data + n - 1, 1);
    }
    setRts(true);
    if (m_lastError == ErrEcho) {
        DebugTrace() << "sleep(" << m_timing.echoErrorPause.count() << ")\n";
        std::this_thread::sleep_for(m_timing.echoErrorPause);
    }
    VERIFY(result);
    return result;
}

bool PosixCommPort::checkEcho(const std::uint8_t* data, std::size_t count) {
    const auto timeout = static_cast<unsigned>(m_timing.halfDuplexTimeout.count());
    for (std::size_t read = 0; read < count; ++read) {
        std::uint8_t ch = 0;
        if (!VERIFY(m_queue.read_front(&ch, 1, timeout) == 1)) {
            DebugTrace() << "sequence: " << read << "/" << count << "\n";
            m_lastError = ErrEcho;
            return false;
        }
        if (!VERIFY(ch == data[read])) {
            DebugTrace() << "sequence: " << read << "/" << count << ", written: " << unsigned(data[read])
                         << ", read: " << unsigned(ch) << "\n";
            m_lastError = ErrEcho;
            return false;
        }
    }
    m_lastError = ErrNone;
    return true;
}

std::size_t PosixCommPort::bytesAvailable() {
    Lock readLock(m_readLock);
    return m_queue.size();
}

void PosixCommPort::flushInput() {
    closeIfDenied();
    Lock readLock(m_readLock);
    m_queue.clear();
}

// ---- settings ----

bool PosixCommPort::doConfigurate() {
    closeIfDenied();
    Lock writeLock(m_writeLock);
    if (m_fd < 0) {
        m_lastError = ErrNotOpen;
        return false;
    }
    const Configuration c = configuration();
    termios t{};
    if (!VERIFY(::tcgetattr(m_fd, &t) == 0)) {
        deviceCallFailed(errno);
        return false;
    }
    const int code = TtyDevice::applyLineSettings(t, c.m_baudRate, c.m_dataBits, c.m_parity, c.m_stopBits);
    if (code != ErrNone) {
        m_lastError = static_cast<std::uint8_t>(code);
        return false;
    }
    if (!VERIFY(::tcsetattr(m_fd, TCSANOW, &t) == 0)) {
        deviceCallFailed(errno);
        return false;
    }
    m_lastError = ErrNone;
    return true;
}

bool PosixCommPort::doSetHandshaking() {
    closeIfDenied();
    Lock writeLock(m_writeLock);
    if (m_fd < 0) {
        m_lastError = ErrNotOpen;
        return false;
    }
    const Handshake h = handshake();
    termios t{};
    if (!VERIFY(::tcgetattr(m_fd, &t) == 0)) {
        deviceCallFailed(errno);
        return false;
    }
    if (h.m_handshake == CommPort::HandShakeHardware) {
        t.c_cflag |= CRTSCTS;
    } else if (VERIFY(CommPort::HandShakeOff == h.m_handshake)) {
        t.c_cflag &= ~CRTSCTS;
    } else {
        m_lastError = ErrInvalid;
        return false;
    }
    t.c_iflag &= ~(IXON | IXOFF | IXANY);
    if (!VERIFY(::tcsetattr(m_fd, TCSANOW, &t) == 0)) {
        deviceCallFailed(errno);
        return false;
    }
    bool lines = driveModemLine(TIOCM_DTR, m_dtr.load());
    // With the hardware handshake the driver itself drives RTS.
    if (h.m_handshake == CommPort::HandShakeOff)
        lines = driveModemLine(TIOCM_RTS, m_rts.load()) && lines;
    if (!lines)
        return false;
    m_lastError = ErrNone;
    return true;
}

bool PosixCommPort::buildFileName(char* fileName, std::size_t nameSize, int portNumber) {
    if (!VERIFY(fileName != nullptr && nameSize > 0))
        return false;
    const std::string path = PortNumberRegistry::instance().pathOf(portNumber);
    if (path.empty()) {
        m_lastError = ErrNotFound;
        return false;
    }
    if (!VERIFY(path.size() < nameSize))
        return false;
    std::memcpy(fileName, path.c_str(), path.size() + 1);
    fileName[nameSize - 1] = '\0';
    return true;
}

// ---- modem lines ----

void PosixCommPort::deviceCallFailed(int err) {
    if (isVanishError(err))
        markVanished(err);
    onError(err);
}

bool PosixCommPort::driveModemLine(int bit, bool on) {
    std::lock_guard<std::mutex> lock(m_fdMutex);
    if (m_fd < 0)
        return true; // applied by the next open
    const int r = ::ioctl(m_fd, on ? TIOCMBIS : TIOCMBIC, &bit);
    if (r == 0)
        return true;
    const int err = errno;
    if (isUnsupportedError(err))
        return true; // a pseudo-terminal has no lines to drive
    VERIFY(r == 0);
    deviceCallFailed(err);
    return false;
}

bool PosixCommPort::getModemLine(int bit) {
    std::lock_guard<std::mutex> lock(m_fdMutex);
    if (m_fd < 0)
        return false;
    int lines = 0;
    const int r = ::ioctl(m_fd, TIOCMGET, &lines);
    if (r == 0)
        return (lines & bit) != 0;
    const int err = errno;
    // A pseudo-terminal has no modem lines; its peer is always there to listen.
    if (isUnsupportedError(err))
        return true;
    VERIFY(r == 0);
    if (isVanishError(err))
        markVanished(err);
    else
        recordError(err);
    return false;
}

bool PosixCommPort::setRts(bool on) {
    const bool previous = m_rts.exchange(on);
    if (previous != on)
        driveModemLine(TIOCM_RTS, on);
    return previous;
}

bool PosixCommPort::setDtr(bool on) {
    const bool previous = m_dtr.exchange(on);
    if (previous != on)
        driveModemLine(TIOCM_DTR, on);
    return previous;
}

bool PosixCommPort::getCts() {
    return getModemLine(TIOCM_CTS);
}

bool PosixCommPort::getDsr() {
    return getModemLine(TIOCM_DSR);
}

// ---- events and failures ----

void PosixCommPort::received(const std::uint8_t* data, std::size_t n) {
    try {
        m_queue.write_back(data, n);
        onCommEvent(EV_RXCHAR);
    } catch (...) {
        // An observer's exception must not end the reader.
    }
}

void PosixCommPort::onCommEvent(unsigned mask) {
    CommPort::EventSet events = 0;
    if (mask & EV_TXEMPTY) {
        // The last byte of a half-duplex write is on the line: give it one
        // character time to leave before the line turns around.
        if (m_txPending.exchange(0) != 0) {
            charTimePause();
            setRts(true);
        }
        events |= CommPort::EvSent;
    }
    if (mask & EV_RXCHAR)
        events |= CommPort::EvReceived;
    if (mask & EV_CTS)
        events |= CommPort::EvCts;
    if (mask & EV_DSR)
        events |= CommPort::EvDsr;
    try {
        notifyObservers(events);
    } catch (...) {
        // An observer's exception must not end the event thread.
    }
}

void PosixCommPort::charTimePause() {
    const std::int32_t baud = configuration().m_baudRate;
    if (baud <= 0)
        return;
    // Ten bits, in 100 ns units as the line's timer counts them.
    const long long units = 10LL * (10'000'000LL / baud);
    std::this_thread::sleep_for(std::chrono::nanoseconds(units * 100));
}

int PosixCommPort::onError(int err) {
    recordError(err);
    if (err != 0)
        m_lastError = ErrSystem;
    return err;
}

void PosixCommPort::recordError(int err) {
    if (err != 0)
        TtyDevice::traceError(err);
    m_lastSysError = err;
}

void PosixCommPort::markVanished(int err) {
    recordError(err);
    if (m_vanished.exchange(true))
        return;
    std::string path;
    {
        std::lock_guard<std::mutex> lock(m_pathMutex);
        path = m_path;
    }
    deviceVanished(path);
}

void PosixCommPort::closeIfDenied() {
    if (m_vanished.load() && m_open)
        close();
}

std::thread::id PosixCommPort::readerThreadId() {
    Lock writeLock(m_writeLock);
    return m_pReaderThread ? m_pReaderThread->threadId() : std::thread::id();
}

std::thread::id PosixCommPort::eventThreadId() {
    Lock writeLock(m_writeLock);
    return m_pEventThread ? m_pEventThread->threadId() : std::thread::id();
}

} // namespace Norvak::Communication
