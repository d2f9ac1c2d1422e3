// The line settings of an open port and its modem lines.
#include "devices/serial/posixcommport.h"

#include "devices/serial/portenumeration.h"
#include "devices/serial/ttydevice.h"
#include "toolkit/verify.h"

#include <cerrno>
#include <cstring>
#include <string>

#include <sys/ioctl.h>
#include <termios.h>

namespace Norvak::Communication {
namespace {

using Lock = SwToolkit::TLock<Os::TMutex>;
using TtyDevice::isUnsupportedError;
using TtyDevice::isVanishError;

} // namespace

bool PosixCommPort::doConfigurate() {
    closeIfDenied();
    Lock writeLock(m_writeLock);
    if (m_fd < 0) {
        m_lastError = ErrNotOpen;
        return false;
    }
    const Configuration c = configuration();
    // Starting from the terminal's present settings keeps what applyLineSettings does not touch,
    // such as the CRTSCTS flag set by doSetHandshaking.
    termios t{};
    if (!VERIFY(::tcgetattr(m_fd, &t) == 0)) {
        deviceCallFailed(errno);
        return false;
    }
    // A refused setting returns before tcsetattr, so the line keeps its former settings.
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
    // Software flow control is off in both modes; otherwise 0x11 and 0x13, the usual XON and XOFF
    // bytes, could be taken out of binary data.
    t.c_iflag &= ~(IXON | IXOFF | IXANY);
    if (!VERIFY(::tcsetattr(m_fd, TCSANOW, &t) == 0)) {
        deviceCallFailed(errno);
        return false;
    }
    // The requested line states go out after the new flags. A failed DTR does not keep RTS from
    // being tried, since that call stands before `&& lines`.
    bool lines = driveModemLine(TIOCM_DTR, m_dtr.load());
    // With the hardware handshake the driver itself drives RTS.
    if (h.m_handshake == CommPort::HandShakeOff)
        lines = driveModemLine(TIOCM_RTS, m_rts.load()) && lines;
    // driveModemLine has already reported the failure, so no code is set here.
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
    // Strictly less, to leave a byte for the terminating zero: a path of 12 bytes needs a buffer
    // of at least 13.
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
    // doSetHandshaking comes here holding m_writeLock, so the lock order is m_writeLock, then
    // m_fdMutex; the reverse order elsewhere could deadlock.
    std::lock_guard<std::mutex> lock(m_fdMutex);
    if (m_fd < 0)
        return true; // applied by the next open
    // TIOCMBIS sets and TIOCMBIC clears just the lines in the mask, so changing RTS leaves DTR
    // alone.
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
    // A closed port reads as an inactive line, unlike a device without modem lines, which reads as
    // active.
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

// The line is driven only on a change. With m_rts false, setRts(true) returns false and drives it;
// a second setRts(true) returns true and makes no ioctl.
bool PosixCommPort::setRts(bool on) {
    const bool previous = m_rts.exchange(on);
    if (previous != on)
        driveModemLine(TIOCM_RTS, on);
    return previous;
}

// The answer is the earlier request, not the success of the ioctl; m_dtr holds the new value even
// if the line could not be driven.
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

} // namespace Norvak::Communication
