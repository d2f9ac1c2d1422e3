/*
 * Drives PosixCommPort over a pseudo-terminal: the port opens the path of a PtyPair while the test
 * plays the remote device on the master end and reads terminal flags through the slave descriptor.
 * A typical test opens a port, moves bytes through it, and checks the returned count or flag
 * together with lastError. Echoer returns what the port writes, which serves both round trips and
 * half-duplex echo checks. Observer callbacks run on the port's own threads, so what they share
 * with the test thread is atomic or guarded by a mutex. The termios translation in TtyDevice is
 * also tested alone, with the table that the device test reuses.
 */
#include "devices/serial/commport.h"
#include "devices/serial/portenumeration.h"
#include "devices/serial/posixcommport.h"
#include "devices/serial/ttydevice.h"
#include "serialtestsupport.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <numeric>
#include <random>
#include <set>
#include <sys/ioctl.h>
#include <termios.h>

namespace Norvak::SerialTest {
namespace {

using Communication::CommPort;
using Communication::CommPortAbs;
using Communication::PosixCommPort;

// Calls a function on every event set a port publishes, on the publishing thread.
class CallbackObserver : public CommPort::Observer {
public:
    explicit CallbackObserver(std::function<void(CommPort::EventSet)> callback)
        : m_callback(std::move(callback)) {}
    // Runs on the publishing thread, so the callback must do its own locking. An empty
    // std::function would throw here.
    void notify(const CommPort::EventSet& events) override { m_callback(events); }

private:
    std::function<void(CommPort::EventSet)> m_callback;
};

// GoogleTest builds a new fixture object per test, so a test that closes its master end leaves no
// dead device for the next one.
class PosixCommPortTest : public SerialFixture {
protected:
    // Gathers up to n bytes in slices. Each read asks only for what is still missing: if 1500 of
    // 6000 bytes have come, the next read stores at offset 1500 and asks for 4500. When WAIT_LIMIT
    // runs out the result is simply shorter, so callers must check its size.
    std::vector<std::uint8_t> readExactly(PosixCommPort& port, std::size_t n) {
        std::vector<std::uint8_t> got(n);
        std::size_t count = 0;
        const auto start = std::chrono::steady_clock::now();
        // The 200 ms time-out per read lets the loop look at the overall limit again even when
        // nothing arrives.
        while (count < n && elapsedSince(start) < WAIT_LIMIT)
            count += port.read(got.data() + count, n - count, 200);
        // Drops the zero-filled tail that no read has written, so size() is the true number of
        // bytes received.
        got.resize(count);
        return got;
    }

    PtyPair m_pty;
};

TEST_F(PosixCommPortTest, MegabyteTravelsThroughThePortAndBackUnchanged) {
    PosixCommPort port(quickTiming());
    ASSERT_TRUE(port.configure(115200, 8, CommPort::ParNone, CommPort::Stop1));
    ASSERT_TRUE(port.open(m_pty.path().c_str()));
    Echoer echo(m_pty.master());

    std::vector<std::uint8_t> sent(1 << 20);
    // A fixed seed gives the same byte sequence on every run, so a failure can be repeated.
    std::mt19937 random(7);
    for (auto& b : sent)
        b = static_cast<std::uint8_t>(random());

    std::atomic<bool> writesOk{true};
    // Writing on a second thread lets the reads below overlap with it; the test then does not
    // depend on some buffer holding the whole megabyte.
    std::thread writer([&] {
        // The write stands left of &&, so later chunks are still sent after a failure, while
        // writesOk stays false once it has become false. The 1048576 bytes make 256 chunks of
        // 4096; std::min matters only for a size that is no multiple of 4096.
        for (std::size_t at = 0; at < sent.size(); at += 4096)
            writesOk =
                port.write(sent.data() + at, std::min<std::size_t>(4096, sent.size() - at)) && writesOk;
    });
    const std::vector<std::uint8_t> back = readExactly(port, sent.size());
    // Must come before the first ASSERT: that macro returns from the test, and destroying a thread
    // that is still joinable ends the process.
    writer.join();
    EXPECT_TRUE(writesOk);
    ASSERT_EQ(back.size(), sent.size());
    // Compared inside EXPECT_TRUE so that a mismatch does not print the contents of two large
    // vectors.
    EXPECT_TRUE(back == sent);
    EXPECT_EQ(port.lastError(), CommPortAbs::ErrNone);
    EXPECT_TRUE(port.close());
}

TEST_F(PosixCommPortTest, ReadWithNothingSentEndsAtItsTimeOut) {
    PosixCommPort port(quickTiming());
    ASSERT_TRUE(port.open(m_pty.path().c_str()));
    std::uint8_t buffer[10];
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(port.read(buffer, 10, 300), 0u);
    const auto waited = elapsedSince(start);
    EXPECT_EQ(port.lastError(), CommPortAbs::ErrReadTimeout);
    // The lower bound leaves 10 ms of slack below the 300 ms asked for; the upper bound is wide so
    // that a busy machine does not fail the test.
    EXPECT_GE(waited, 290ms);
    EXPECT_LT(waited, WAIT_LIMIT);
    // A time-out is an ordinary result of a read and must not close the port.
    EXPECT_TRUE(port.isOpen());
}

TEST_F(PosixCommPortTest, ShortReadTakesWhatCame) {
    PosixCommPort port(quickTiming());
    ASSERT_TRUE(port.open(m_pty.path().c_str()));
    ASSERT_TRUE(m_pty.send({1, 2, 3}));
    // The time-out then only bounds the wait for bytes that never come.
    ASSERT_TRUE(waitUntil([&] { return port.bytesAvailable() == 3; }));
    std::uint8_t buffer[5] = {};
    // Three of five bytes are there, so the read waits out its 500 ms and then returns 3 along
    // with ErrReadTimeout. A caller must therefore look at the count even when the error is set.
    EXPECT_EQ(port.read(buffer, 5, 500), 3u);
    EXPECT_EQ(port.lastError(), CommPortAbs::ErrReadTimeout);
    EXPECT_EQ(buffer[0], 1);
    EXPECT_EQ(buffer[2], 3);
    EXPECT_EQ(port.bytesAvailable(), 0u);

    // A full read clears the error; a read of nothing does nothing.
    ASSERT_TRUE(m_pty.send({9, 8}));
    // Dividing the duration by 1ms gives the plain number of milliseconds that read takes as its
    // time-out.
    EXPECT_EQ(port.read(buffer, 2, static_cast<unsigned>(WAIT_LIMIT / 1ms)), 2u);
    EXPECT_EQ(port.lastError(), CommPortAbs::ErrNone);
    EXPECT_EQ(port.read(buffer, 0, 1000), 0u);
}

TEST_F(PosixCommPortTest, ZeroTimeOutReturnsWhatIsQueued) {
    PosixCommPort port(quickTiming());
    ASSERT_TRUE(port.open(m_pty.path().c_str()));
    ASSERT_TRUE(m_pty.send({5, 6, 7, 8}));
    // A read with time-out 0 does not wait for bytes still on their way, so all four must be
    // queued before it starts.
    ASSERT_TRUE(waitUntil([&] { return port.bytesAvailable() == 4; }));
    std::uint8_t buffer[10] = {};
    EXPECT_EQ(port.read(buffer, 10, 0), 4u);
    EXPECT_EQ(buffer[3], 8);
    EXPECT_EQ(port.read(buffer, 10, 0), 0u);

    // flushInput drops what was not read.
    ASSERT_TRUE(m_pty.send({1, 2}));
    // Without this wait the two bytes could arrive after the flush and make the count below
    // nonzero.
    ASSERT_TRUE(waitUntil([&] { return port.bytesAvailable() == 2; }));
    port.flushInput();
    EXPECT_EQ(port.bytesAvailable(), 0u);
}

TEST_F(PosixCommPortTest, FarSideClosingDuringAReadClosesThePort) {
    PosixCommPort port(quickTiming());
    ASSERT_TRUE(port.open(m_pty.path().c_str()));
    // Hangs up about 200 ms after the thread starts, while the main thread is expected to be
    // blocked in its read.
    std::thread unplug([&] {
        std::this_thread::sleep_for(200ms);
        m_pty.closeMaster();
    });
    std::uint8_t buffer[10];
    const auto start = std::chrono::steady_clock::now();
    // Nothing is ever sent, so the result is 0 as for a quiet line. What tells the two apart is
    // the error: ErrNotOpen here, ErrReadTimeout for a device that merely stays silent.
    const std::size_t got = port.read(buffer, 10, 60000);
    const auto waited = elapsedSince(start);
    unplug.join();
    EXPECT_EQ(got, 0u);
    EXPECT_LT(waited, WAIT_LIMIT);
    EXPECT_FALSE(port.isOpen());
    EXPECT_EQ(port.lastError(), CommPortAbs::ErrNotOpen);
    EXPECT_EQ(port.portNumber(), 0) << "closed ports have no number";

    EXPECT_EQ(port.read(buffer, 1, 0), 0u);
    EXPECT_EQ(port.lastError(), CommPortAbs::ErrNotOpen);
    EXPECT_FALSE(port.write(buffer, 1));
    EXPECT_EQ(port.lastError(), CommPortAbs::ErrNotOpen);
    // The port has already closed itself, so an explicit close finds nothing to close and reports
    // failure.
    EXPECT_FALSE(port.close());
    EXPECT_EQ(port.lastError(), CommPortAbs::ErrNotOpen);
}

// How the ANT channel notices an unplugged receiver: CTS, a write of nothing, isOpen.
TEST_F(PosixCommPortTest, ProbeOfAVanishedDeviceClosesThePort) {
    CommPort port;
    // The open that takes a path is called on the implementation, because the pseudo-terminal has
    // no port number yet. Both objects work on the same port, so the checks below can go through
    // the wrapper.
    auto* posix = dynamic_cast<PosixCommPort*>(port.impl());
    ASSERT_NE(posix, nullptr);
    ASSERT_TRUE(posix->open(m_pty.path().c_str()));
    EXPECT_TRUE(port.getCts()) << "a pseudo-terminal's lines count as asserted";
    const std::uint8_t nothing = 0;
    EXPECT_TRUE(port.write(&nothing, 0));
    EXPECT_TRUE(port.isOpen());

    m_pty.closeMaster();
    EXPECT_FALSE(port.getCts()) << "the lines of a vanished device cannot be read";
    EXPECT_TRUE(port.isOpen()) << "reading the lines closes nothing";
    // The write of nothing returns true even though the device is gone; its effect is that the
    // port closes. Code that probes this way has to ask isOpen afterwards and cannot rely on the
    // return value.
    EXPECT_TRUE(port.write(&nothing, 0));
    EXPECT_FALSE(port.isOpen());
    EXPECT_FALSE(port.write(&nothing, 1));
    EXPECT_EQ(port.lastError(), CommPortAbs::ErrNotOpen);
}

TEST_F(PosixCommPortTest, SecondOpenOfTheSameDeviceIsRefused) {
    PosixCommPort first(quickTiming());
    PosixCommPort second(quickTiming());
    ASSERT_TRUE(first.open(m_pty.path().c_str()));
    EXPECT_FALSE(second.open(m_pty.path().c_str()));
    EXPECT_EQ(second.lastError(), CommPortAbs::ErrAccessDenied);
    EXPECT_FALSE(second.isOpen());
    // Asking for availability must give the same reason as the failed open, so a caller can tell a
    // busy device from a missing one.
    EXPECT_FALSE(second.isAvailable(m_pty.path().c_str()));
    EXPECT_EQ(second.lastError(), CommPortAbs::ErrAccessDenied);

    // The holder is untouched.
    const std::uint8_t byte = 0x5A;
    EXPECT_TRUE(first.write(&byte, 1));
    EXPECT_EQ(m_pty.receive(1), (std::vector<std::uint8_t>{0x5A}));

    EXPECT_TRUE(first.close());
    EXPECT_TRUE(second.isAvailable(m_pty.path().c_str()));
    EXPECT_EQ(second.lastError(), CommPortAbs::ErrNone);
    // Succeeds only if the availability check just above did not keep the device for itself.
    EXPECT_TRUE(second.open(m_pty.path().c_str()));
}

TEST_F(PosixCommPortTest, OpeningAnOpenPortObjectIsRefused) {
    PosixCommPort port(quickTiming());
    ASSERT_TRUE(port.open(m_pty.path().c_str()));
    // This second device is free, so the refusals below can come only from the port object already
    // being open.
    PtyPair other;
    EXPECT_FALSE(port.open(other.path().c_str()));
    EXPECT_EQ(port.lastError(), CommPortAbs::ErrAccessDenied);
    EXPECT_FALSE(port.isAvailable(other.path().c_str()));
    EXPECT_TRUE(port.isOpen());
    // The refused open must not have replaced or dropped the first connection: a byte from the
    // original device still arrives.
    ASSERT_TRUE(m_pty.send({0x42}));
    std::uint8_t byte = 0;
    EXPECT_EQ(port.read(&byte, 1, static_cast<unsigned>(WAIT_LIMIT / 1ms)), 1u);
    EXPECT_EQ(byte, 0x42);
}

TEST_F(PosixCommPortTest, FilesThatAreNoPortAreRefused) {
    const std::string regular = (m_dir / "plain.txt").string();
    // The temporary stream is destroyed at the end of this statement, so the file is written and
    // closed before a port looks at it.
    std::ofstream(regular) << "no port";
    struct Case {
        std::string path;
        std::uint8_t error;
    };
    // A path that does not exist gives ErrNotFound; one that exists but is no terminal gives
    // ErrSystem. /dev/null shows that being a character device is not enough.
    const Case cases[] = {
        {(m_dir / "missing").string(), CommPortAbs::ErrNotFound},
        {regular, CommPortAbs::ErrSystem},
        {"/dev/null", CommPortAbs::ErrSystem},
    };
    for (const Case& c : cases) {
        PosixCommPort port(quickTiming());
        EXPECT_FALSE(port.isAvailable(c.path.c_str())) << c.path;
        EXPECT_EQ(port.lastError(), c.error) << c.path;
        EXPECT_FALSE(port.open(c.path.c_str())) << c.path;
        EXPECT_EQ(port.lastError(), c.error) << c.path;
        EXPECT_FALSE(port.isOpen());
    }
    EXPECT_NE(logText().find("Can not open "), std::string::npos);
}

TEST_F(PosixCommPortTest, PortNumbersComeFromTheRegistry) {
    auto& registry = Communication::PortNumberRegistry::instance();
    // Registers the pseudo-terminal's path so that it can be opened by number, as done below.
    const int number = registry.numberFor(m_pty.path(), m_pty.path());
    ASSERT_GT(number, 0);
    CommPort port;
    ASSERT_TRUE(port.open(number));
    EXPECT_EQ(port.openOn(), number);
    EXPECT_TRUE(port.close());
    EXPECT_EQ(port.openOn(), 0);

    char name[CommPortAbs::MAX_NAME];
    PosixCommPort posix(quickTiming());
    ASSERT_TRUE(posix.buildFileName(name, sizeof name, number));
    EXPECT_EQ(std::string(name), m_pty.path());
    // Four bytes hold at most three characters and the terminator, so the call has to fail rather
    // than deliver a shortened path.
    EXPECT_FALSE(posix.buildFileName(name, 4, number)) << "a buffer too small for the path";

    // A number nobody handed out names no device.
    int unknown = Communication::PortNumberRegistry::MAX_PORT_NUMBER;
    // Searches downwards from the largest number for one without a path. If all were taken the
    // loop would stop at 0, which the assertion after it catches.
    while (unknown > 0 && !registry.pathOf(unknown).empty())
        --unknown;
    ASSERT_GT(unknown, 0);
    EXPECT_FALSE(posix.open(unknown));
    EXPECT_EQ(posix.lastError(), CommPortAbs::ErrNotFound);
    EXPECT_FALSE(posix.isAvailable(unknown));
    EXPECT_EQ(posix.lastError(), CommPortAbs::ErrNotFound);
    // These values must be refused as numbers outside the valid range. Zero is also what openOn
    // returns for a closed port, so it can never stand for a device.
    for (int outside : {0, -1, 256}) {
        EXPECT_FALSE(posix.buildFileName(name, sizeof name, outside));
        EXPECT_EQ(posix.lastError(), CommPortAbs::ErrNotFound);
    }
}

TEST_F(PosixCommPortTest, PortIsExclusiveOnlyWhileOpen) {
    // Starts at -1, a value the query does not report, so the checks cannot pass on a leftover.
    int exclusive = -1;
    {
        PosixCommPort port(quickTiming());
        ASSERT_TRUE(port.open(m_pty.path().c_str()));
        // Exclusive mode belongs to the terminal and not to one descriptor, so the fixture's own
        // slave descriptor sees what the port has set.
        ASSERT_EQ(::ioctl(m_pty.slave(), TIOCGEXCL, &exclusive), 0);
        EXPECT_EQ(exclusive, 1);
        // The destructor closes the open port.
    }
    ASSERT_EQ(::ioctl(m_pty.slave(), TIOCGEXCL, &exclusive), 0);
    EXPECT_EQ(exclusive, 0);
    PosixCommPort again(quickTiming());
    // Repeats open and close on one object to show that a close leaves both the object and the
    // device ready for use.
    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(again.open(m_pty.path().c_str())) << round;
        EXPECT_TRUE(again.close()) << round;
    }
}

TEST_F(PosixCommPortTest, HalfDuplexWriteChecksTheEcho) {
    PosixCommPort port(quickTiming());
    // The second argument turns half duplex on. It is set before the port opens, so the open has
    // to carry it over.
    ASSERT_TRUE(port.setHandshake(CommPort::HandShakeOff, true, 17, 19));
    ASSERT_TRUE(port.open(m_pty.path().c_str()));
    {
        // Plays a line on which the sender hears its own bytes: in half duplex the write reads
        // them back and compares them.
        Echoer echo(m_pty.master());
        const std::uint8_t frame[] = {0x10, 0x20, 0x30, 0x40};
        EXPECT_TRUE(port.write(frame, sizeof frame));
        EXPECT_EQ(port.lastError(), CommPortAbs::ErrNone);
        EXPECT_EQ(port.bytesAvailable(), 0u) << "the echo is no input";
        EXPECT_TRUE(port.write(frame, 1)) << "a single byte";
        // setRts returns the previous state, so true means the line was already on before this
        // call.
        EXPECT_TRUE(port.setRts(true)) << "RTS is raised again after the write";
        echo.stop();
        ASSERT_TRUE(m_pty.send({0x77}));
        std::uint8_t reply = 0;
        EXPECT_EQ(port.read(&reply, 1, static_cast<unsigned>(WAIT_LIMIT / 1ms)), 1u);
        EXPECT_EQ(reply, 0x77);
    }
    {
        // Flips every bit, so 1 comes back as 0xFE. The number of bytes is right and only their
        // values differ, which must be enough to fail the write.
        Echoer wrongEcho(m_pty.master(), [](std::uint8_t b) { return static_cast<std::uint8_t>(b ^ 0xFF); });
        const std::uint8_t frame[] = {1, 2, 3};
        EXPECT_FALSE(port.write(frame, sizeof frame));
        EXPECT_EQ(port.lastError(), CommPortAbs::ErrEcho);
        wrongEcho.stop();
    }
    // Empties the master end of anything earlier writes left there before the case without an echo
    // begins.
    m_pty.receive(1 << 16, 200ms);
    const std::uint8_t unanswered = 9;
    EXPECT_FALSE(port.write(&unanswered, 1)) << "no echo at all";
    EXPECT_EQ(port.lastError(), CommPortAbs::ErrEcho);
    EXPECT_TRUE(port.isOpen());
    EXPECT_NE(logText().find("sequence: 0/"), std::string::npos);
}

TEST_F(PosixCommPortTest, HalfDuplexWithHardwareHandshakeIsRefused) {
    PosixCommPort port(quickTiming());
    ASSERT_TRUE(port.open(m_pty.path().c_str()));
    // The refused combination must leave the stored handshake as it was, which the check of
    // m_halfDuplex confirms.
    EXPECT_FALSE(port.setHandshake(CommPort::HandShakeHardware, true, 17, 19));
    EXPECT_EQ(port.lastError(), CommPortAbs::ErrInvalid);
    EXPECT_FALSE(port.handshake().m_halfDuplex);
    EXPECT_TRUE(port.setHandshake(CommPort::HandShakeHardware, false, 17, 19));
    termios t{};
    // Read through the slave descriptor to see that the handshake reached the open device at once,
    // without a reopen.
    ASSERT_EQ(::tcgetattr(m_pty.slave(), &t), 0);
    EXPECT_TRUE(t.c_cflag & CRTSCTS);
    EXPECT_TRUE(port.setHandshake(CommPort::HandShakeOff, false, 17, 19));
    ASSERT_EQ(::tcgetattr(m_pty.slave(), &t), 0);
    EXPECT_FALSE(t.c_cflag & CRTSCTS);
    EXPECT_FALSE(port.setHandshake(7, false, 17, 19)) << "an unknown mode";
    EXPECT_EQ(port.lastError(), CommPortAbs::ErrInvalid);
}

TEST_F(PosixCommPortTest, ConfigureOnAClosedPortStoresAndTheOpenAppliesIt) {
    PosixCommPort port(quickTiming());
    EXPECT_TRUE(port.configure(57600, 7, CommPort::ParOdd, CommPort::Stop2));
    EXPECT_EQ(port.configuration().m_baudRate, 57600);
    termios before{};
    ASSERT_EQ(::tcgetattr(m_pty.slave(), &before), 0);
    // Holds because a new pseudo-terminal does not start at 57600; the same speed is then expected
    // after the open.
    EXPECT_NE(cfgetospeed(&before), B57600) << "nothing touched the device yet";

    ASSERT_TRUE(port.open(m_pty.path().c_str()));
    termios t{};
    ASSERT_EQ(::tcgetattr(m_pty.slave(), &t), 0);
    // A pseudo-terminal keeps speed and stop bits but always has 8 bits without parity.
    EXPECT_EQ(cfgetospeed(&t), B57600);
    // The odd-parity flag survives on a pseudo-terminal while PARENB and the 7-bit size do not, so
    // only the former is checked here.
    EXPECT_TRUE(t.c_cflag & PARODD);
    EXPECT_TRUE(t.c_cflag & CSTOPB);
    EXPECT_FALSE(t.c_lflag & (ICANON | ECHO)) << "raw mode";
}

// One line setting and the termios flags it must turn into: the first four fields are the input to
// configure or applyLineSettings, the rest the expected result.
struct LineCase {
    std::int32_t baud;
    std::uint8_t dataBits;
    std::uint8_t parity;
    std::uint8_t stopBits;
    speed_t speed;
    tcflag_t size;
    tcflag_t parityBits;
    bool twoStops;
};

// Mark and space parity both use CMSPAR, which makes the parity bit constant: with PARODD it is 1
// (mark), without it 0 (space). Rows differ enough from their neighbours that a flag left over
// from the previous row shows up when one port runs through them all.
const LineCase LINE_CASES[] = {
    {9600, 8, CommPort::ParNone, CommPort::Stop1, B9600, CS8, 0, false},
    {115200, 8, CommPort::ParEven, CommPort::Stop1, B115200, CS8, PARENB, false},
    {19200, 7, CommPort::ParOdd, CommPort::Stop2, B19200, CS7, PARENB | PARODD, true},
    {38400, 8, CommPort::ParMark, CommPort::Stop1, B38400, CS8, PARENB | PARODD | CMSPAR, false},
    {4800, 6, CommPort::ParSpace, CommPort::Stop2, B4800, CS6, PARENB | CMSPAR, true},
    {921600, 5, CommPort::ParNone, CommPort::Stop1, B921600, CS5, 0, false},
};

TEST(TtyDeviceTest, LineSettingsBecomeTermiosFlags) {
    for (const LineCase& c : LINE_CASES) {
        termios t{};
        t.c_lflag = ICANON | ECHO;
        // Starts from flags the call must clear as well as one it must keep. For 9600 baud without
        // parity and with one stop bit, PARENB and CSTOPB have to disappear, while CRTSCTS has to
        // stay.
        t.c_cflag = CRTSCTS | PARENB | CSTOPB;
        ASSERT_EQ(Communication::TtyDevice::applyLineSettings(t, c.baud, c.dataBits, c.parity, c.stopBits),
                  CommPortAbs::ErrNone)
            << c.baud;
        EXPECT_EQ(cfgetospeed(&t), c.speed) << c.baud;
        EXPECT_EQ(cfgetispeed(&t), c.speed) << c.baud;
        // The character size is a field of several bits, so it is compared under the whole CSIZE
        // mask and not tested bit by bit.
        EXPECT_EQ(t.c_cflag & CSIZE, c.size) << c.baud;
        EXPECT_EQ(t.c_cflag & (PARENB | PARODD | CMSPAR), c.parityBits) << c.baud;
        EXPECT_EQ((t.c_cflag & CSTOPB) != 0, c.twoStops) << c.baud;
        EXPECT_TRUE(t.c_cflag & CLOCAL) << "modem lines never hang the port up";
        EXPECT_TRUE(t.c_cflag & CRTSCTS) << "the handshake is set elsewhere";
        EXPECT_FALSE(t.c_lflag & (ICANON | ECHO)) << "raw mode";
    }
}

// What a pseudo-terminal keeps of them: the speed, the stop bits and the kind of parity.
TEST_F(PosixCommPortTest, LineSettingsReachTheDevice) {
    PosixCommPort port(quickTiming());
    ASSERT_TRUE(port.open(m_pty.path().c_str()));
    // The port stays open throughout, so each setting has to undo the one before: going from mark
    // to space parity must clear PARODD and keep CMSPAR.
    for (const LineCase& c : LINE_CASES) {
        ASSERT_TRUE(port.configure(c.baud, c.dataBits, c.parity, c.stopBits)) << c.baud;
        EXPECT_EQ(port.lastError(), CommPortAbs::ErrNone);
        termios t{};
        ASSERT_EQ(::tcgetattr(m_pty.slave(), &t), 0);
        EXPECT_EQ(cfgetospeed(&t), c.speed) << c.baud;
        // PARENB is masked out on both sides because the pseudo-terminal drops it. Even parity
        // therefore looks the same here as none: both leave 0.
        EXPECT_EQ(t.c_cflag & (PARODD | CMSPAR), c.parityBits & (PARODD | CMSPAR)) << c.baud;
        EXPECT_EQ((t.c_cflag & CSTOPB) != 0, c.twoStops) << c.baud;
        EXPECT_TRUE(t.c_cflag & CLOCAL);
    }
}

TEST_F(PosixCommPortTest, UnsupportedLineSettingsAreRefused) {
    struct Case {
        std::int32_t baud;
        std::uint8_t dataBits;
        std::uint8_t parity;
        std::uint8_t stopBits;
    };
    // Each row has one bad value and is otherwise valid, so a refusal can be traced to that value.
    const Case cases[] = {
        {12345, 8, CommPort::ParNone, CommPort::Stop1}, // no such speed
        {0, 8, CommPort::ParNone, CommPort::Stop1},      {9600, 9, CommPort::ParNone, CommPort::Stop1},
        {9600, 4, CommPort::ParNone, CommPort::Stop1},   {9600, 8, 5, CommPort::Stop1},
        {9600, 8, CommPort::ParNone, CommPort::Stop1_5}, {9600, 8, CommPort::ParNone, 3},
    };
    PosixCommPort port(quickTiming());
    ASSERT_TRUE(port.open(m_pty.path().c_str()));
    for (const Case& c : cases) {
        // The small fields are cast to int because a stream would print a std::uint8_t as a
        // character.
        EXPECT_FALSE(port.configure(c.baud, c.dataBits, c.parity, c.stopBits))
            << c.baud << " " << int(c.dataBits) << " " << int(c.parity) << " " << int(c.stopBits);
        EXPECT_EQ(port.lastError(), CommPortAbs::ErrInvalid);
        EXPECT_TRUE(port.isOpen());
    }
}

TEST_F(PosixCommPortTest, OpenWithRefusedSettingsReleasesTheDevice) {
    PosixCommPort port(quickTiming());
    // On a closed port the settings are only stored, so even 1.5 stop bits are accepted here; the
    // refusal comes when open applies them.
    ASSERT_TRUE(port.configure(9600, 8, CommPort::ParNone, CommPort::Stop1_5));
    EXPECT_FALSE(port.open(m_pty.path().c_str()));
    EXPECT_EQ(port.lastError(), CommPortAbs::ErrInvalid);
    EXPECT_FALSE(port.isOpen());
    PosixCommPort other(quickTiming());
    // Would fail with ErrAccessDenied if the failed open still held the device.
    EXPECT_TRUE(other.open(m_pty.path().c_str()));
}

TEST_F(PosixCommPortTest, PseudoTerminalLinesCountAsAsserted) {
    PosixCommPort port(quickTiming());
    ASSERT_TRUE(port.open(m_pty.path().c_str()));
    EXPECT_TRUE(port.getCts());
    EXPECT_TRUE(port.getDsr());
    // Both setters return the state before the call, so each expectation tells what the previous
    // step left behind: RTS goes off, on, off and DTR on, off, on.
    EXPECT_FALSE(port.setRts(true)) << "RTS starts off";
    EXPECT_TRUE(port.setRts(false));
    EXPECT_TRUE(port.setDtr(false)) << "DTR starts on";
    EXPECT_FALSE(port.setDtr(true));
    EXPECT_TRUE(port.isOpen());
    EXPECT_EQ(port.lastSystemError(), 0);
}

TEST_F(PosixCommPortTest, ObserversHearReceivedBytesOnTheReaderThread) {
    PosixCommPort port(quickTiming());
    std::mutex mutex;
    // A set keeps one entry per distinct thread, so a size of 1 proves that the events came from a
    // single thread however many there were.
    std::set<std::thread::id> threads;
    std::atomic<int> received{0};
    std::atomic<std::size_t> queuedWhenTold{0};
    CallbackObserver observer([&](CommPort::EventSet events) {
        if (events & CommPort::EvReceived) {
            std::lock_guard<std::mutex> lock(mutex);
            threads.insert(std::this_thread::get_id());
            if (received++ == 0)
                queuedWhenTold = port.bytesAvailable();
        }
    });
    // Added before the open so that no early event can be missed.
    port.addObserver(&observer);
    ASSERT_TRUE(port.open(m_pty.path().c_str()));
    ASSERT_TRUE(m_pty.send({1, 2, 3}));
    ASSERT_TRUE(waitUntil([&] { return received > 0; }));
    // The three bytes may arrive in more than one piece, so the first event does not guarantee
    // that all of them are queued yet.
    EXPECT_TRUE(waitUntil([&] { return port.bytesAvailable() == 3; }))
        << "the bytes are queued when announced";
    {
        std::lock_guard<std::mutex> lock(mutex);
        ASSERT_EQ(threads.size(), 1u);
        EXPECT_EQ(*threads.begin(), port.readerThreadId());
        EXPECT_NE(*threads.begin(), std::this_thread::get_id());
    }
    // The observer is declared after the port and so destroyed before it; it must be removed while
    // the port's threads can still call it.
    port.removeObserver(&observer);
}

TEST_F(PosixCommPortTest, ObserversHearTheDrainedTransmitterOnTheEventThread) {
    PosixCommPort port(quickTiming());
    std::mutex mutex;
    std::vector<std::thread::id> threads;
    CallbackObserver observer([&](CommPort::EventSet events) {
        if (events & CommPort::EvSent) {
            std::lock_guard<std::mutex> lock(mutex);
            threads.push_back(std::this_thread::get_id());
        }
    });
    port.addObserver(&observer);
    ASSERT_TRUE(port.open(m_pty.path().c_str()));
    const std::uint8_t bytes[] = {1, 2, 3, 4};
    ASSERT_TRUE(port.write(bytes, sizeof bytes));
    EXPECT_EQ(m_pty.receive(4).size(), 4u);
    // The lock is taken anew for each check and released in between, so the event thread can get
    // in to add its id.
    ASSERT_TRUE(waitUntil([&] {
        std::lock_guard<std::mutex> lock(mutex);
        return !threads.empty();
    }));
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(threads.front(), port.eventThreadId());
}

// An observer that closes its port must neither join its own thread nor wait
// for the other port thread forever; the port can be opened again afterwards.
TEST_F(PosixCommPortTest, ClosingFromInsideAnObserver) {
    // The two triggers cover both port threads: received bytes are announced by the reader thread,
    // a drained transmitter by the event thread.
    for (const CommPort::EventSet trigger : {CommPort::EvReceived, CommPort::EvSent}) {
        PosixCommPort port(quickTiming());
        std::atomic<int> closes{0};
        std::atomic<bool> closeResult{false};
        CallbackObserver observer([&](CommPort::EventSet events) {
            // Only the first matching event closes the port. The reopened port below raises events
            // too, but the counter is past 0 by then, so they leave it open.
            if ((events & trigger) && closes++ == 0) {
                closeResult = port.close();
                // The port is closed for calls made after it, here too.
                std::uint8_t byte = 0;
                EXPECT_EQ(port.read(&byte, 1, 0), 0u);
                EXPECT_EQ(port.lastError(), CommPortAbs::ErrNotOpen);
            }
        });
        port.addObserver(&observer);
        ASSERT_TRUE(port.open(m_pty.path().c_str()));
        const std::uint8_t byte = 0x33;
        if (trigger == CommPort::EvReceived)
            ASSERT_TRUE(m_pty.send({1}));
        else
            ASSERT_TRUE(port.write(&byte, 1));
        ASSERT_TRUE(waitUntil([&] { return !port.isOpen(); })) << trigger;
        // A separate wait, because isOpen may turn false before close has returned and its result
        // is stored.
        EXPECT_TRUE(waitUntil([&] { return closeResult.load(); })) << trigger;
        EXPECT_EQ(closes.load(), 1);

        // Takes the written 0x33 off the master end, so the second round starts with an empty
        // line.
        m_pty.receive(1 << 16, 50ms);
        ASSERT_TRUE(port.open(m_pty.path().c_str())) << trigger;
        ASSERT_TRUE(m_pty.send({0x44}));
        std::uint8_t in = 0;
        EXPECT_EQ(port.read(&in, 1, static_cast<unsigned>(WAIT_LIMIT / 1ms)), 1u);
        EXPECT_EQ(in, 0x44);
        port.removeObserver(&observer);
        EXPECT_TRUE(port.close());
    }
}

// A close from outside while an observer is busy: the observer's own calls
// to the port find it closed instead of deadlocking with the close.
TEST_F(PosixCommPortTest, ClosingWhileAnObserverUsesThePort) {
    PosixCommPort port(quickTiming());
    std::atomic<bool> inside{false};
    std::atomic<bool> done{false};
    CallbackObserver observer([&](CommPort::EventSet events) {
        // exchange returns the old value, so only the first received event goes on. Other events
        // stop at the left operand and leave the flag alone.
        if (!(events & CommPort::EvReceived) || inside.exchange(true))
            return;
        // Keeps the observer busy long enough for the main thread to enter close, so the read and
        // write that follow meet a port being closed. Their results do not matter, only that they
        // return.
        std::this_thread::sleep_for(300ms);
        std::uint8_t buffer[8];
        port.read(buffer, sizeof buffer, 0);
        const std::uint8_t reply = 1;
        port.write(&reply, 1);
        done = true;
    });
    port.addObserver(&observer);
    ASSERT_TRUE(port.open(m_pty.path().c_str()));
    ASSERT_TRUE(m_pty.send({1, 2}));
    ASSERT_TRUE(waitUntil([&] { return inside.load(); }));
    EXPECT_TRUE(port.close());
    EXPECT_TRUE(done.load()) << "close waited for the observer's thread";
    EXPECT_FALSE(port.isOpen());
    port.removeObserver(&observer);
}

TEST_F(PosixCommPortTest, ConcurrentReadersAndWritersShareThePort) {
    PosixCommPort port(quickTiming());
    ASSERT_TRUE(port.open(m_pty.path().c_str()));
    Echoer echo(m_pty.master());
    constexpr int WRITERS = 3;
    constexpr int PER_WRITER = 2000;
    std::vector<std::thread> writers;
    for (int w = 0; w < WRITERS; ++w) {
        // The writer number is captured by value, since the loop variable changes while the
        // threads run.
        writers.emplace_back([&port, w] {
            for (int i = 0; i < PER_WRITER; ++i) {
                const std::uint8_t byte = static_cast<std::uint8_t>(w);
                port.write(&byte, 1);
            }
        });
    }
    // Reads while the writers are still sending. The order of bytes from different writers is
    // open, so only the number per writer is checked: 3 times 2000 makes 6000 bytes.
    const std::vector<std::uint8_t> back = readExactly(port, WRITERS * PER_WRITER);
    for (auto& t : writers)
        t.join();
    ASSERT_EQ(back.size(), static_cast<std::size_t>(WRITERS * PER_WRITER));
    std::vector<int> counts(WRITERS, 0);
    for (std::uint8_t b : back) {
        // Must precede the increment, because the byte is used as an index into a vector of three
        // counters.
        ASSERT_LT(b, WRITERS);
        ++counts[b];
    }
    for (int c : counts)
        EXPECT_EQ(c, PER_WRITER);
}

TEST_F(PosixCommPortTest, CallsOnAClosedPort) {
    PosixCommPort port(quickTiming());
    std::uint8_t byte = 0;
    EXPECT_FALSE(port.write(&byte, 1));
    EXPECT_EQ(port.lastError(), CommPortAbs::ErrNotOpen);
    EXPECT_EQ(port.read(&byte, 1, 10), 0u);
    EXPECT_EQ(port.lastError(), CommPortAbs::ErrNotOpen);
    EXPECT_FALSE(port.close());
    EXPECT_EQ(port.lastError(), CommPortAbs::ErrNotOpen);
    // Succeeds on a closed port as well, so a successful empty write says nothing about whether
    // the port is open.
    EXPECT_TRUE(port.write(&byte, 0)) << "a write of nothing succeeds";
    EXPECT_TRUE(port.setup(&byte, 0));
    EXPECT_FALSE(port.getCts());
    EXPECT_EQ(port.bytesAvailable(), 0u);
}

} // namespace
} // namespace Norvak::SerialTest
