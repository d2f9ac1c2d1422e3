// The command protocol over a real serial port: a pseudo-terminal whose master
// side the simulated unit serves.
#include "csptestutil.h"
#include "devices/protocol/cspprotocol.h"
#include "devices/serial/commport.h"
#include "devices/serial/posixcommport.h"
#include "serialtestsupport.h"
#include "sim/cspunit.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <vector>

namespace {

using namespace Norvak::Communication;
using namespace std::chrono_literals;
using Norvak::SerialTest::PtyPair;
using Norvak::Sim::CspUnit;
using Bytes = std::vector<std::uint8_t>;
using Protocol = TCspProtocol<unsigned char>;

// Makes every CommPort of the test a real PosixCommPort with its pauses set to zero. The factory
// has to be set before the test creates its port, and is taken back in TearDown so that it does
// not reach into later tests.
class CspProtocolPtyTest : public Norvak::Test::CspTest {
protected:
    void SetUp() override {
        CspTest::SetUp();
        setCommPortFactory([] {
            PosixCommPort::Timing timing;
            timing.openPause = 0ms;
            timing.joinPause = 0ms;
            return std::unique_ptr<CommPortAbs>(std::make_unique<PosixCommPort>(timing));
        });
    }
    void TearDown() override {
        setCommPortFactory(nullptr);
        CspTest::TearDown();
    }
};

TEST_F(CspProtocolPtyTest, MemoryAndCommandsOverASerialPort) {
    PtyPair pty;
    ASSERT_FALSE(pty.path().empty());
    CspUnit::Config config;
    // Byte order and checksum start must be the same here and in the protocol below, or the unit
    // and the host would not accept each other's frames.
    config.swapBytes = false;
    config.checksumStart = 3;
    config.deviceVersion = {8, 2, 0, 7};
    CspUnit unit(pty.master(), config);

    CommPort port;
    ASSERT_NE(port.impl(), nullptr);
    ASSERT_TRUE(port.impl()->open(pty.path().c_str()));
    std::int32_t failed = 0;
    Protocol protocol(&port, 50, 50, false, 3, 4, 1000, &failed);

    unsigned char version[4];
    ASSERT_TRUE(protocol.command(CspProtocol::GET_DEVICEVERSION, nullptr, 0, version, 4));
    EXPECT_EQ(Bytes(version, version + 4), (Bytes{8, 2, 0, 7}));

    Bytes data(3000);
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<std::uint8_t>(i * 31 + 7);
    // Faults are placed by frame number counted from the unit's start. Adding the present count
    // skips the version request already served.
    const std::size_t first = unit.frameCount();
    unit.faultAt(first + 5, CspUnit::Fault::CorruptChecksum);
    unit.faultAt(first + 20, CspUnit::Fault::DropReply);
    // 0xFA00 + 3000 is 67000, so the transfer crosses 0x10000 and goes from short to long
    // addresses on its way. In chunks of at most 50 bytes it takes at least 60 frames, so the
    // faults at 5 and 20 fall inside it.
    ASSERT_TRUE(protocol.writeTo(0xFA00, data.data(), 3000));
    const Bytes memory = unit.memory();
    EXPECT_TRUE(std::equal(data.begin(), data.end(), memory.begin() + 0xFA00));

    Bytes got(3000);
    unit.faultAt(unit.frameCount() + 30, CspUnit::Fault::LongPayload);
    ASSERT_TRUE(protocol.readFrom(got.data(), 0xFA00, 3000));
    EXPECT_EQ(got, data);
    // Each of the three faults costs one attempt, and the four attempts allowed for a frame absorb
    // it.
    EXPECT_EQ(failed, 3);
    EXPECT_TRUE(port.close());
}

} // namespace
