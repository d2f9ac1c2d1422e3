/*
 * Opens and closes a serial port on a terminal device and runs the two threads that serve it.
 * Opening claims the device, applies the settings and starts the threads; received bytes then go
 * into the queue and line events to the observers. Closing marks the port closed under the write
 * and read locks, but waits for the threads after releasing them. A count of closes still winding
 * down holds back a new open and the destructor until the descriptor is closed. When the device
 * goes away, a flag is set and the next use of the port closes it.
 */
#include "devices/serial/posixcommport.h"

#include "devices/serial/portenumeration.h"
#include "devices/serial/ttydevice.h"
#include "toolkit/debugtrace.h"
#include "toolkit/verify.h"

#include <cerrno>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Norvak::Communication {
namespace {

using Lock = SwToolkit::TLock<Os::TMutex>;

} // namespace

// ---- port ----

PosixCommPort::PosixCommPort() : PosixCommPort(Timing{}) {}

PosixCommPort::PosixCommPort(const Timing& timing) : m_timing(timing) {}

PosixCommPort::~PosixCommPort() {
    if (isOpen())
        close();
    {
        // Another thread may still be inside close(), which goes on using members after m_open is
        // false. A port thread skips the wait, because that close may itself be waiting for this
        // thread to end. The block ends before joinFinishedThreads(), which takes the same mutex.
        std::unique_lock<std::mutex> lock(m_teardownMutex);
        if (!onOwnThread())
            m_teardownDone.wait(lock, [this] { return m_teardowns == 0; });
    }
    joinFinishedThreads();
}

// On each failure path after the device was claimed, the descriptor is closed and m_fd is -1
// again, so the port stays closed and can be opened anew.
bool PosixCommPort::open(const char* fileName) {
    if (!VERIFY(fileName)) {
        m_lastError = ErrInvalid;
        return false;
    }
    if (!waitForTeardown()) {
        m_lastError = ErrAccessDenied;
        return false;
    }
    // Threads that closed the port from their own notification were only parked; they are
    // collected here before new ones start.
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
    // Reset before the threads start, so that a device lost in this session is noticed and nothing
    // left from the last one closes the port.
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
    // The reader starts only when the event thread runs; otherwise the failure branch below cleans
    // up both.
    const bool readerStarted = eventStarted && readerThread->valid() && readerThread->start();
    if (!VERIFY(eventStarted && readerStarted)) {
        // Both threads work on fd, so they have to end before forget() closes it.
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

    // 0 when no enumeration has seen this path; the port opens all the same.
    const int number = PortNumberRegistry::instance().numberOfPath(fileName);
    {
        std::lock_guard<std::mutex> lock(m_pathMutex);
        m_path = fileName;
    }
    m_lastError = ErrNone;
    m_portNumber = number;
    m_open = true;
    // Both locks are still held, so a read or write from another thread starts only after the
    // device has settled.
    std::this_thread::sleep_for(m_timing.openPause);
    DebugTrace() << "PosixCommPort::open(" << number << ")\n";
    return true;
}

// Tries the device by opening and closing it at once. While this port is open the answer is false
// with ErrAccessDenied, whatever path is asked for.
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

// A second close finds m_open false and returns ErrNotOpen, so one caller alone takes over the
// threads and the descriptor.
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
            // The descriptor leaves m_fd here but is closed only after both finishThread() calls,
            // since a thread may still be working on it.
            fd = m_fd;
            m_fd = -1;
        }
        number = m_portNumber;
        m_open = false;
        m_portNumber = 0;
        std::lock_guard<std::mutex> lock(m_teardownMutex);
        // Counted in the same locked section that marks the port closed; the matching decrement
        // follows once the descriptor and the path are dealt with.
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
        // The path is kept until here because markVanished() on a thread that is winding down may
        // still read it.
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
        // A thread can't join itself, so it is parked here for the next open() or the destructor.
        m_finishedThreads.push_back(std::move(thread));
        return;
    }
    VERIFY(thread->join(m_timing.joinPause));
}

void PosixCommPort::joinFinishedThreads() {
    // The threads are moved out first and joined without the mutex, because a thread that is
    // ending may need m_teardownMutex itself. The caller's own entry stays in the list.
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

// Comparing the client tells this port's threads from those of another port, which may wait here
// like any foreign thread.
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

// ---- events and failures ----

void PosixCommPort::received(const std::uint8_t* data, std::size_t n) {
    // The bytes are queued before the notification, so an observer that reads at once finds them.
    try {
        m_queue.write_back(data, n);
        onCommEvent(EV_RXCHAR);
    } catch (...) {
        // An observer's exception must not end the reader.
    }
}

// Translates the thread's mask into one notification: EV_RXCHAR with EV_CTS gives a single call
// carrying EvReceived and EvCts. For a drained half-duplex write, RTS is switched before observers
// hear EvSent.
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

// At 9600 baud, 10,000,000 / 9600 gives 1041 units per bit, so 10410 units or about 1.04 ms.
// Without a positive baud rate there is no pause, which also avoids dividing by zero.
void PosixCommPort::charTimePause() {
    const std::int32_t baud = configuration().m_baudRate;
    if (baud <= 0)
        return;
    // Ten bits, in 100 ns units as the line's timer counts them.
    const long long units = 10LL * (10'000'000LL / baud);
    std::this_thread::sleep_for(std::chrono::nanoseconds(units * 100));
}

// An err of 0 clears the recorded errno but leaves m_lastError as it was.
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

// Runs on port threads too, so it only sets the flag and leaves the closing to closeIfDenied().
void PosixCommPort::markVanished(int err) {
    recordError(err);
    // Several calls may report the same loss; the exchange lets the first one alone tell the
    // enumeration.
    if (m_vanished.exchange(true))
        return;
    std::string path;
    {
        std::lock_guard<std::mutex> lock(m_pathMutex);
        path = m_path;
    }
    deviceVanished(path);
}

// Call it before taking the port's locks: close() takes the write lock first and must be free of
// both while it waits for the threads.
void PosixCommPort::closeIfDenied() {
    if (m_vanished.load() && m_open)
        close();
}

// The write lock keeps close() from moving the thread object away between the test and the call.
std::thread::id PosixCommPort::readerThreadId() {
    Lock writeLock(m_writeLock);
    return m_pReaderThread ? m_pReaderThread->threadId() : std::thread::id();
}

std::thread::id PosixCommPort::eventThreadId() {
    Lock writeLock(m_writeLock);
    return m_pEventThread ? m_pEventThread->threadId() : std::thread::id();
}

} // namespace Norvak::Communication
