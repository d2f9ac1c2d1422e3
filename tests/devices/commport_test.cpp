/*
 * Checks how CommPort hands its calls to the platform port that its factory builds, what it
 * refuses by itself, and when settings take effect. Most tests install a factory that makes a
 * FakePort and keeps a plain pointer to it in m_fake; they then call CommPort and look at what the
 * fake recorded, or change the fake's results to see a failure come back. The factory must be set
 * before the CommPort is constructed, because the platform port is built at that point. Refused
 * calls are also looked up in the log text, which holds the failed condition.
 */
#include "devices/serial/commport.h"
#include "devices/serial/posixcommport.h"
#include "serialtestsupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace Norvak::SerialTest {
namespace {

using Communication::CommPort;
using Communication::CommPortAbs;

// A platform port that records what reaches it.
class FakePort : public CommPortAbs {
public:
    // The bytes are recorded even when writeResult is false, so a test can see that a failing
    // write did reach the port.
    bool write(const std::uint8_t* data, std::size_t length) override {
        written.insert(written.end(), data, data + length);
        return writeResult;
    }
    // Copies from the start of toRead each time and takes nothing away, so repeated reads give the
    // same bytes. A request for more than toRead holds comes back short.
    std::size_t read(std::uint8_t* dest, std::size_t length, unsigned timeoutMs) override {
        lastTimeout = timeoutMs;
        const std::size_t n = std::min(length, toRead.size());
        std::memcpy(dest, toRead.data(), n);
        return n;
    }
    // Sets the open flag and port number itself, as isOpen and openOn report them. The number is
    // fixed at 4, the only one buildFileName accepts.
    bool open(const char* fileName) override {
        openedName = fileName;
        m_open = true;
        m_portNumber = 4;
        return true;
    }
    bool isAvailable(const char* fileName) override {
        probedName = fileName;
        return true;
    }
    // Zero is the number openOn gives for a closed port.
    bool close() override {
        m_open = false;
        m_portNumber = 0;
        return true;
    }
    std::size_t bytesAvailable() override { return 0; }
    void flushInput() override {}
    bool setRts(bool) override { return false; }
    bool setDtr(bool) override { return true; }
    bool getCts() override { return cts; }
    bool getDsr() override { return true; }
    // Only counts the call. The settings are held by the base class, where tests read them through
    // configuration().
    bool doConfigurate() override {
        ++configurations;
        return configureResult;
    }
    bool doSetHandshaking() override {
        ++handshakes;
        return true;
    }
    // Refusing every number but 4 gives the tests a port that has no file name. The size check
    // leaves ample room for the copy below, which needs 11 bytes with its terminator.
    bool buildFileName(char* fileName, std::size_t nameSize, int portNumber) override {
        if (portNumber != 4 || nameSize < 16)
            return false;
        std::strcpy(fileName, "/dev/fake4");
        return true;
    }

    std::vector<std::uint8_t> written;
    // Three bytes, fewer than the tests ask for, so that a short read can be seen.
    std::vector<std::uint8_t> toRead{1, 2, 3};
    unsigned lastTimeout = 0;
    std::string openedName;
    std::string probedName;
    // Tests clear these results to make the matching call fail.
    bool writeResult = true;
    bool configureResult = true;
    bool cts = true;
    int configurations = 0;
    int handshakes = 0;
};

// Records the events and the order in which observers were called.
struct EventLog : CommPort::Observer {
    // Several logs share one order vector, which shows the sequence across observers, while seen
    // holds the sets of one observer. The vector is held by reference and must outlive the logs.
    EventLog(std::vector<int>& order, int id) : order(order), id(id) {}
    void notify(const CommPort::EventSet& events) override {
        order.push_back(id);
        seen.push_back(events);
    }
    std::vector<int>& order;
    int id;
    std::vector<CommPort::EventSet> seen;
};

class CommPortTest : public SerialFixture {
protected:
    // The factory from useFakePorts captures this fixture, so it has to be removed before the
    // fixture goes away.
    void TearDown() override {
        Communication::setCommPortFactory(nullptr);
        SerialFixture::TearDown();
    }
    // Call this before creating the CommPort; a port that already exists keeps the implementation
    // it has.
    void useFakePorts() {
        Communication::setCommPortFactory([this] {
            auto port = std::make_unique<FakePort>();
            // The pointer is taken before ownership passes to the CommPort. It is valid only while
            // that CommPort lives, and a second one would replace it.
            m_fake = port.get();
            return port;
        });
    }

    FakePort* m_fake = nullptr;
};

TEST_F(CommPortTest, DefaultFactoryBuildsThePosixPort) {
    CommPort port;
    EXPECT_NE(dynamic_cast<Communication::PosixCommPort*>(port.impl()), nullptr);
    EXPECT_FALSE(port.isOpen());
    EXPECT_EQ(port.openOn(), 0);
}

// The factory returns a null pointer, and every call must then give its failing result (false, 0
// or no bytes) instead of following the pointer.
TEST_F(CommPortTest, WithoutAPlatformPortEveryCallFails) {
    Communication::setCommPortFactory([] { return std::unique_ptr<CommPortAbs>(); });
    CommPort port;
    EXPECT_EQ(port.impl(), nullptr);
    std::uint8_t byte = 0;
    EXPECT_FALSE(port.open(1));
    EXPECT_FALSE(port.close());
    EXPECT_FALSE(port.configure(9600, 8, CommPort::ParNone, CommPort::Stop1));
    EXPECT_FALSE(port.setHandshake(CommPort::HandShakeOff, false, 17, 19));
    EXPECT_FALSE(port.isAvailable(1));
    EXPECT_FALSE(port.isOpen());
    EXPECT_FALSE(port.getCts());
    EXPECT_EQ(port.openOn(), 0);
    EXPECT_FALSE(port.write(&byte, 1));
    EXPECT_EQ(port.read(&byte, 1, 0), 0u);
    EXPECT_FALSE(port.setup(&byte, 1));
    EventLog* none = nullptr;
    port.addObserver(none);
    port.removeObserver(none);
    // One entry is enough here: it shows that the missing implementation was reported, not passed
    // over in silence.
    EXPECT_NE(logText().find("VERIFY(m_pImpl)"), std::string::npos);
}

// Takes one port through open, write, read, probe and close, comparing the fake's record and
// CommPort's result at each step.
TEST_F(CommPortTest, ForwardsToThePlatformPort) {
    useFakePorts();
    CommPort port;
    ASSERT_NE(m_fake, nullptr);
    ASSERT_TRUE(port.open(4));
    EXPECT_EQ(m_fake->openedName, "/dev/fake4");
    EXPECT_TRUE(port.isOpen());
    EXPECT_EQ(port.openOn(), 4);

    const std::uint8_t bytes[] = {0xA4, 0x01};
    EXPECT_TRUE(port.write(bytes, 2));
    EXPECT_EQ(m_fake->written, (std::vector<std::uint8_t>{0xA4, 0x01}));
    m_fake->writeResult = false;
    EXPECT_FALSE(port.write(bytes, 1));

    std::uint8_t in[8] = {};
    // Eight bytes are asked for and three are there, so the count must be 3, not 8.
    EXPECT_EQ(port.read(in, 8, 1234), 3u);
    EXPECT_EQ(m_fake->lastTimeout, 1234u);
    EXPECT_EQ(in[2], 3);

    m_fake->cts = false;
    EXPECT_FALSE(port.getCts());
    EXPECT_TRUE(port.isAvailable(4));
    EXPECT_EQ(m_fake->probedName, "/dev/fake4");
    EXPECT_TRUE(port.close());
    EXPECT_FALSE(port.isOpen());
    EXPECT_EQ(port.openOn(), 0);
}

TEST_F(CommPortTest, NullBuffersNeverReachThePort) {
    useFakePorts();
    CommPort port;
    ASSERT_TRUE(port.open(4));
    // Taken after open, so the later comparison counts only what setup did.
    const int configurations = m_fake->configurations;
    // Null is refused even with a length of 0.
    EXPECT_FALSE(port.write(nullptr, 0));
    EXPECT_EQ(port.read(nullptr, 3, 0), 0u);
    EXPECT_FALSE(port.setup(nullptr, 0));
    EXPECT_TRUE(m_fake->written.empty());
    EXPECT_EQ(m_fake->configurations, configurations);
    const std::string log = logText();
    EXPECT_NE(log.find("VERIFY(data)"), std::string::npos);
    EXPECT_NE(log.find("VERIFY(dest)"), std::string::npos);
}

// Port 5 gets no name from buildFileName, so neither open nor isAvailable may go on to the fake;
// both recorded names stay empty.
TEST_F(CommPortTest, ANumberWithoutAFileNameOpensNothing) {
    useFakePorts();
    CommPort port;
    EXPECT_FALSE(port.open(5));
    EXPECT_FALSE(port.isAvailable(5));
    EXPECT_TRUE(m_fake->openedName.empty());
    EXPECT_TRUE(m_fake->probedName.empty());
    EXPECT_NE(logText().find("buildFileName(fileName, MAX_NAME, portNumber)"), std::string::npos);
}

TEST_F(CommPortTest, SettingsOnAClosedPortAreStoredForTheNextOpen) {
    useFakePorts();
    CommPort port;
    EXPECT_TRUE(port.configure(115200, 7, CommPort::ParEven, CommPort::Stop2));
    EXPECT_TRUE(port.setHandshake(CommPort::HandShakeHardware, false, 0x11, 0x13));
    // Both calls succeeded, yet nothing was applied: while the port is closed the values are only
    // stored.
    EXPECT_EQ(m_fake->configurations, 0);
    EXPECT_EQ(m_fake->handshakes, 0);
    const auto c = m_fake->configuration();
    EXPECT_EQ(c.m_baudRate, 115200);
    EXPECT_EQ(c.m_dataBits, 7);
    EXPECT_EQ(c.m_parity, CommPort::ParEven);
    EXPECT_EQ(c.m_stopBits, CommPort::Stop2);
    const auto h = m_fake->handshake();
    EXPECT_EQ(h.m_handshake, CommPort::HandShakeHardware);
    EXPECT_FALSE(h.m_halfDuplex);
    EXPECT_EQ(h.m_xonChar, 0x11);
    EXPECT_EQ(h.m_xoffChar, 0x13);

    // setup refuses a null pointer, so it is given the address of a real byte along with a length
    // of 0.
    const std::uint8_t none = 0;
    EXPECT_TRUE(port.setup(&none, 0));
    EXPECT_EQ(m_fake->configurations, 0);
}

TEST_F(CommPortTest, SettingsOnAnOpenPortAreAppliedAtOnce) {
    useFakePorts();
    CommPort port;
    ASSERT_TRUE(port.open(4));
    EXPECT_TRUE(port.configure(19200, 8, CommPort::ParNone, CommPort::Stop1));
    // Exactly one, so opening the fake didn't add a call of its own.
    EXPECT_EQ(m_fake->configurations, 1);
    m_fake->configureResult = false;
    EXPECT_FALSE(port.configure(19200, 8, CommPort::ParNone, CommPort::Stop1));
    EXPECT_TRUE(port.setHandshake(CommPort::HandShakeOff, true, 17, 19));
    EXPECT_EQ(m_fake->handshakes, 1);

    // setup applies both again and fails with the line settings.
    const std::uint8_t none = 0;
    // The line settings are applied first and their failure ends setup, so the handshake count
    // stays at 1.
    EXPECT_FALSE(port.setup(&none, 0));
    EXPECT_EQ(m_fake->handshakes, 1);
    m_fake->configureResult = true;
    EXPECT_TRUE(port.setup(&none, 0));
    EXPECT_EQ(m_fake->handshakes, 2);
}

TEST_F(CommPortTest, HalfDuplexWithAHandshakeIsRefused) {
    useFakePorts();
    CommPort port;
    // The characters 1 and 2 differ from the defaults 17 and 19 and from the refused call, so it's
    // plain which values were kept.
    ASSERT_TRUE(port.setHandshake(CommPort::HandShakeOff, false, 1, 2));
    EXPECT_FALSE(port.setHandshake(CommPort::HandShakeHardware, true, 17, 19));
    EXPECT_EQ(port.lastError(), CommPortAbs::ErrInvalid);
    const auto kept = m_fake->handshake();
    EXPECT_EQ(kept.m_handshake, CommPort::HandShakeOff);
    EXPECT_FALSE(kept.m_halfDuplex);
    EXPECT_EQ(kept.m_xonChar, 1);
    EXPECT_EQ(kept.m_xoffChar, 2);

    // Half duplex is fine by itself; only the combination with a handshake is turned down.
    EXPECT_TRUE(port.setHandshake(CommPort::HandShakeOff, true, 17, 19));
    EXPECT_TRUE(m_fake->handshake().m_halfDuplex);
}

TEST_F(CommPortTest, DefaultsOfANewPort) {
    useFakePorts();
    CommPort port;
    const auto c = m_fake->configuration();
    EXPECT_EQ(c.m_baudRate, 9600);
    EXPECT_EQ(c.m_dataBits, 8);
    EXPECT_EQ(c.m_parity, CommPort::ParNone);
    EXPECT_EQ(c.m_stopBits, CommPort::Stop1);
    const auto h = m_fake->handshake();
    EXPECT_EQ(h.m_handshake, CommPort::HandShakeOff);
    EXPECT_FALSE(h.m_halfDuplex);
    // 17 and 19 are 0x11 and 0x13, the usual XON and XOFF control characters.
    EXPECT_EQ(h.m_xonChar, 17);
    EXPECT_EQ(h.m_xoffChar, 19);
    EXPECT_EQ(port.lastError(), 0);
}

TEST_F(CommPortTest, ObserversGetEveryNonEmptySetOldestFirst) {
    useFakePorts();
    CommPort port;
    std::vector<int> order;
    EventLog first(order, 1);
    EventLog second(order, 2);
    port.addObserver(&first);
    port.addObserver(&second);

    // An empty event set is dropped before it reaches an observer.
    m_fake->notifyObservers(0);
    EXPECT_TRUE(order.empty());

    m_fake->notifyObservers(CommPort::EvReceived | CommPort::EvCts);
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    // Both events arrive together in one call, not as two.
    EXPECT_EQ(second.seen, (std::vector<CommPort::EventSet>{CommPort::EvReceived | CommPort::EvCts}));

    port.removeObserver(&first);
    m_fake->notifyObservers(CommPort::EvSent);
    // Only the second observer adds an entry now: the 1, 2 of the first round is followed by a
    // single 2.
    EXPECT_EQ(order, (std::vector<int>{1, 2, 2}));
    EXPECT_EQ(first.seen.size(), 1u);
}

} // namespace
} // namespace Norvak::SerialTest
