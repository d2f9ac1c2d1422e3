/*
 * Opens a terminal for exclusive use, turns port settings into termios flags and sorts errno
 * values for the port and its threads. A descriptor from openExclusive is given up through
 * closeExclusive, because the exclusive flag sits on the terminal itself. applyLineSettings
 * changes only the termios in memory; its caller reads that from the device before and writes it
 * back after.
 */
#include "devices/serial/ttydevice.h"

#include "devices/serial/commport.h"
#include "toolkit/debugtrace.h"
#include "toolkit/verify.h"

#include <cerrno>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <linux/serial.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Norvak::Communication::TtyDevice {

bool isVanishError(int err) {
    return err == EIO || err == ENXIO || err == ENODEV;
}

bool isUnsupportedError(int err) {
    return err == ENOTTY || err == EINVAL;
}

speed_t speedFor(std::int32_t baudRate) {
    static constexpr struct {
        std::int32_t rate;
        speed_t speed;
    } speeds[] = {
        {50, B50},           {75, B75},           {110, B110},         {134, B134},
        {150, B150},         {200, B200},         {300, B300},         {600, B600},
        {1200, B1200},       {1800, B1800},       {2400, B2400},       {4800, B4800},
        {9600, B9600},       {19200, B19200},     {38400, B38400},     {57600, B57600},
        {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
        {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000},
        {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
        {3500000, B3500000}, {4000000, B4000000},
    };
    // Exact matches only: 9600 gives B9600, while 14400 is not in the table and ends as B0.
    for (const auto& s : speeds) {
        if (s.rate == baudRate)
            return s.speed;
    }
    return B0;
}

int applyLineSettings(termios& t, std::int32_t baudRate, std::uint8_t dataBits, std::uint8_t parity,
                      std::uint8_t stopBits) {
    const speed_t speed = speedFor(baudRate);
    // B0 would ask the terminal to hang up, so it must not get as far as cfsetospeed. The range
    // check also keeps the index into sizes within 0 to 3.
    if (!VERIFY(speed != B0) || !VERIFY(dataBits >= 5 && dataBits <= 8))
        return CommPortAbs::ErrInvalid;
    // cfmakeraw sets eight data bits and clears PARENB, so it has to run before size and parity
    // are chosen.
    cfmakeraw(&t);
    // Modem lines must not hang the port up; reads never block in the driver.
    t.c_cflag |= CLOCAL | CREAD;
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    static constexpr tcflag_t sizes[] = {CS5, CS6, CS7, CS8};
    // The old size is cleared first because the CS values share bits; 7 data bits pick sizes[2],
    // CS7.
    t.c_cflag = (t.c_cflag & ~CSIZE) | sizes[dataBits - 5];

    t.c_cflag &= ~(PARENB | PARODD | CMSPAR);
    switch (parity) {
    case CommPort::ParNone:
        break;
    case CommPort::ParOdd:
        t.c_cflag |= PARENB | PARODD;
        break;
    case CommPort::ParEven:
        t.c_cflag |= PARENB;
        break;
    // With CMSPAR the parity bit is constant: PARODD makes it 1 for mark, and without PARODD it is
    // 0 for space.
    case CommPort::ParMark:
        t.c_cflag |= PARENB | CMSPAR | PARODD;
        break;
    default:
        // An error from here on leaves t partly changed, so the caller must not write it to the
        // device.
        if (!VERIFY(parity == CommPort::ParSpace))
            return CommPortAbs::ErrInvalid;
        t.c_cflag |= PARENB | CMSPAR;
        break;
    }

    switch (stopBits) {
    case CommPort::Stop1:
        t.c_cflag &= ~CSTOPB;
        break;
    case CommPort::Stop1_5:
        // A terminal knows one or two stop bits only.
        VERIFY(stopBits != CommPort::Stop1_5);
        return CommPortAbs::ErrInvalid;
    default:
        if (!VERIFY(stopBits == CommPort::Stop2))
            return CommPortAbs::ErrInvalid;
        t.c_cflag |= CSTOPB;
        break;
    }
    cfsetispeed(&t, speed);
    cfsetospeed(&t, speed);
    return CommPortAbs::ErrNone;
}

void traceError(int err) {
    DebugTrace() << "System error code: " << err << " (" << std::strerror(err)
                 << "), threadId: " << std::this_thread::get_id() << "\n";
}

int openExclusive(const char* fileName, int& fd) {
    fd = ::open(fileName, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        if (err == ENOENT || err == ENOTDIR || err == ENXIO || err == ENODEV)
            return CommPortAbs::ErrNotFound;
        if (err == EACCES || err == EPERM || err == EBUSY)
            return CommPortAbs::ErrAccessDenied;
        traceError(err);
        return CommPortAbs::ErrSystem;
    }
    struct stat st {};
    int code = CommPortAbs::ErrNone;
    if (::fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode)) {
        code = CommPortAbs::ErrSystem;
    } else if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Another port object or program holds it. TIOCEXCL alone would not
        // keep out a second opener running as root.
        code = errno == EWOULDBLOCK ? CommPortAbs::ErrAccessDenied : CommPortAbs::ErrSystem;
    } else {
        // The values read into t are not used; a successful tcgetattr shows that the descriptor is
        // a terminal.
        termios t{};
        if (::ioctl(fd, TIOCEXCL) != 0 || ::tcgetattr(fd, &t) != 0)
            code = CommPortAbs::ErrSystem;
    }
    if (code != CommPortAbs::ErrNone) {
        ::close(fd);
        // Keeps the caller from using the number of a closed descriptor, which the system may hand
        // out again.
        fd = -1;
    }
    return code;
}

// The exclusive flag would stay on the terminal after the last close and lock
// out everybody else; hence TIOCNXCL first.
bool closeExclusive(int fd) {
    ::ioctl(fd, TIOCNXCL);
    // On Linux the descriptor is gone even when close reports EINTR, so this counts as closed and
    // must not be tried again.
    return ::close(fd) == 0 || errno == EINTR;
}

// USB adapters otherwise hold received bytes back for up to 16 ms.
void setLowLatency(int fd) {
    // Read first, then written back with one flag added, so the driver's other settings stay.
    serial_struct serial{};
    if (::ioctl(fd, TIOCGSERIAL, &serial) == 0) {
        serial.flags |= ASYNC_LOW_LATENCY;
        ::ioctl(fd, TIOCSSERIAL, &serial);
    }
}

} // namespace Norvak::Communication::TtyDevice
