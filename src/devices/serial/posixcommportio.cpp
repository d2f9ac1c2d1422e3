// Reading and writing an open port: reads wait on the queue the reader
// thread fills, writes go to the device, a half-duplex write checks its echo.
#include "devices/serial/posixcommport.h"

#include "devices/serial/ttydevice.h"
#include "toolkit/debugtrace.h"
#include "toolkit/verify.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

#include <poll.h>
#include <unistd.h>

namespace Norvak::Communication {
namespace {

using Lock = SwToolkit::TLock<Os::TMutex>;
using TtyDevice::isVanishError;

} // namespace

// Returns the bytes that arrived in time, possibly fewer than length. With a time-out of 0 it
// makes one pass over the queue without waiting.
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
            // With a time-out of 120 ms and a period of 50 ms the waits are about 50, 50 and 20
            // ms, then a last pass with 0 once the limit is reached. The inner min keeps the
            // remainder from going negative.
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
        // Done after the read lock is released, since close() takes the write lock before the read
        // lock. Bytes already read are still returned, with ErrNotOpen as the error.
        closeIfDenied();
        m_lastError = ErrNotOpen;
    }
    return count;
}

bool PosixCommPort::write(const std::uint8_t* data, std::size_t length) {
    closeIfDenied();
    // Nothing to write counts as success, even on a closed port.
    if (length == 0)
        return true;
    if (!VERIFY(data)) {
        m_lastError = ErrInvalid;
        return false;
    }
    // Keeps m_fd valid for the whole write and keeps writers from mixing their bytes. A
    // full-duplex write leaves the read lock alone, so reads go on meanwhile.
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
        // A write that takes no bytes is treated as EIO, so the loop ends instead of spinning.
        const int err = w == 0 ? EIO : errno;
        if (err == EINTR)
            continue;
        if (err == EAGAIN) {
            // The output buffer is full: wait without a time limit for room. revents starts at 0,
            // so an interrupted poll simply leads to another write.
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
    // Part of the data may already have gone out; the caller learns only that the whole did not.
    if (!VERIFY(result == true)) {
        m_lastError = ErrWrite;
        return false;
    }
    // Tells the event thread that there is a drain to report.
    m_txBusy = true;
    m_lastError = ErrNone;
    return true;
}

bool PosixCommPort::writeHalfDuplex(const std::uint8_t* data, std::size_t n) {
    // Held to the end, so that a concurrent read() can't take the echo bytes that checkEcho()
    // waits for. Clearing the queue also drops unread input, which would otherwise be compared as
    // echo.
    Lock readLock(m_readLock);
    setRts(false);
    m_queue.clear();
    bool result = true;
    // The last byte goes separately, so that m_txPending is set only when the final drain is due.
    // Of 5 bytes, 4 are written and their echo checked, then the fifth; a single byte skips this
    // step.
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
    // The time-out applies to each byte, so by default 4 slow bytes may take nearly 4 s. The first
    // missing or different byte ends the check with ErrEcho.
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

// close() leaves the queue as it is, so bytes of a closed session are still counted until the next
// open() or flush.
std::size_t PosixCommPort::bytesAvailable() {
    Lock readLock(m_readLock);
    return m_queue.size();
}

void PosixCommPort::flushInput() {
    closeIfDenied();
    Lock readLock(m_readLock);
    m_queue.clear();
}

} // namespace Norvak::Communication
