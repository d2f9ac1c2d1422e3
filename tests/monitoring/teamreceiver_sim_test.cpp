// The simulated team receiver itself, driven over its pseudo-terminal with raw
// bytes: the program's code plays no part here.
#include "devices/serialtestsupport.h"
#include "sim/antreceiver.h"
#include "sim/ptyio.h"
#include "sim/simbelt.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <map>
#include <unistd.h>

namespace {

using namespace Norvak::Sim;
using namespace std::chrono_literals;

TEST(SimBelt, BroadcastCarriesCountAndTheLastThreeBeats) {
    SimBelt belt(258, steadyRate(120)); // a beat every 500 ms
    EXPECT_EQ(belt.sensorId(), 516u << 16 | 258);
    struct Case {
        std::int64_t ms;
        std::uint8_t count;
        std::uint16_t t0, t1, t2;
    };
    const Case cases[] = {
        {0, 0, 0, static_cast<std::uint16_t>(-500), static_cast<std::uint16_t>(-1000)},
        {499, 0, 0, static_cast<std::uint16_t>(-500), static_cast<std::uint16_t>(-1000)}, // a repeat
        {500, 1, 500, 0, static_cast<std::uint16_t>(-500)},
        {1700, 3, 1500, 1000, 500},
        {65600, 131, 65500 & 0xFFFF, 65000, 64500}, // times wrap at 65536
        {66000, 132, 66000 & 0xFFFF, 65500, 65000},
        {128100, 0, 128000 & 0xFFFF, 127500 & 0xFFFF, 127000 & 0xFFFF}, // the count wraps at 256
    };
    for (const Case& c : cases) {
        const auto p = belt.payloadAt(c.ms);
        SCOPED_TRACE(c.ms);
        EXPECT_EQ(p[0], 120);
        EXPECT_EQ(p[1], c.count);
        EXPECT_EQ(p[2] | p[3] << 8, c.t0);
        EXPECT_EQ(p[4] | p[5] << 8, c.t1);
        EXPECT_EQ(p[6] | p[7] << 8, c.t2);
    }
}

TEST(SimBelt, KeepsTheTrueIntervalsOfItsCurve) {
    SimBelt belt(1, rampRate(60, 120, 10));
    belt.payloadAt(20000);
    const std::vector<int> iv = belt.trueIntervals();
    ASSERT_GT(iv.size(), 25u);
    EXPECT_EQ(iv.front(), 1000);
    EXPECT_EQ(iv.back(), 500);
    // Never longer than the interval before it while the rate climbs.
    for (std::size_t i = 1; i < iv.size(); ++i)
        EXPECT_LE(iv[i], iv[i - 1]);
}

class RawHost {
public:
    explicit RawHost(const std::string& path) : m_fd(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK)) {}
    ~RawHost() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool ok() const { return m_fd >= 0; }
    void send(const std::vector<std::uint8_t>& frame) { writeAll(m_fd, frame.data(), frame.size()); }
    // Good frames read within the time, by id; bad ones counted.
    std::vector<std::vector<std::uint8_t>> read(std::chrono::milliseconds span, unsigned* bad = nullptr) {
        std::vector<std::vector<std::uint8_t>> frames;
        std::array<std::uint8_t, 512> buf{};
        const auto end = std::chrono::steady_clock::now() + span;
        while (std::chrono::steady_clock::now() < end) {
            const std::size_t n = readFor(m_fd, buf.data(), buf.size(), 20);
            for (std::size_t i = 0; i < n; ++i) {
                const auto r = m_reader.push(buf[i]);
                if (r == AntWire::FrameReader::Result::Good)
                    frames.push_back(m_reader.frame());
                else if (r == AntWire::FrameReader::Result::Bad && bad)
                    ++*bad;
            }
        }
        return frames;
    }

private:
    int m_fd;
    AntWire::FrameReader m_reader;
};

TEST(TeamReceiverSim, SendsEachSensorAboutFourTimesASecondInScanMode) {
    AntReceiverSim sim(AntSimTiming::fast());
    ASSERT_TRUE(sim.start());
    sim.addBelt(258, steadyRate(90));
    sim.addSensor(GPS_SENSOR, 2);
    sim.addSensor(OTHER_SENSOR, 3);
    RawHost host(sim.devicePath());
    ASSERT_TRUE(host.ok());
    // Nothing before the channel is open.
    EXPECT_TRUE(host.read(100ms).empty());
    host.send({0xA4, 0x01, 0x55, 0x00, 0xF0});
    // Fast timing: sensor time runs ten times as fast, so one real second holds 40 broadcasts each.
    const auto frames = host.read(1000ms);
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames.front(), AntWire::frame(0x40, {0x00, 0x55, 0x00}));
    std::map<std::uint32_t, int> perSensor;
    for (std::size_t i = 1; i < frames.size(); ++i) {
        const auto& f = frames[i];
        ASSERT_EQ(f[1], 13);
        ASSERT_EQ(f[2], 0x4E);
        EXPECT_EQ(f[3], 0);
        perSensor[static_cast<std::uint32_t>(f[7]) << 24 | f[6] << 16 | f[4] << 8 | f[5]]++;
    }
    ASSERT_EQ(perSensor.size(), 3u);
    for (const auto& [id, n] : perSensor) {
        EXPECT_GE(n, 25) << std::hex << id;
        EXPECT_LE(n, 50) << std::hex << id;
    }
    EXPECT_TRUE(perSensor.count(516u << 16 | 258));
    EXPECT_TRUE(perSensor.count(515u << 16 | 2));
    EXPECT_TRUE(perSensor.count(514u << 16 | 3));
}

TEST(TeamReceiverSim, FaultsAndComingAndGoing) {
    AntReceiverSim sim(AntSimTiming::fast());
    ASSERT_TRUE(sim.start());
    sim.addBelt(1, steadyRate(60));
    RawHost host(sim.devicePath());
    host.send({0xA4, 0x01, 0x55, 0x00, 0xF0});
    host.read(200ms);
    sim.corruptChecksums(2);
    unsigned bad = 0;
    host.read(200ms, &bad);
    EXPECT_EQ(bad, 2u);

    sim.shortenSensorMessages(1);
    auto frames = host.read(200ms);
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames.front()[1], 9);

    sim.addBelt(2, steadyRate(70));
    ASSERT_TRUE(sim.removeSensor(516u << 16 | 1));
    EXPECT_FALSE(sim.removeSensor(516u << 16 | 1));
    host.read(50ms); // what was under way
    frames = host.read(300ms);
    ASSERT_FALSE(frames.empty());
    for (const auto& f : frames)
        EXPECT_EQ(f[5], 2);
    // The belt taken off keeps its beats.
    EXPECT_FALSE(sim.trueIntervals(1).empty());

    sim.silenceSensor(516u << 16 | 2, 10000ms);
    host.read(50ms);
    EXPECT_TRUE(host.read(300ms).empty());

    const unsigned lostBefore = sim.stats().lostMessages;
    sim.loseSensorMessages(3);
    sim.addBelt(3, steadyRate(80));
    host.read(300ms);
    EXPECT_EQ(sim.stats().lostMessages, lostBefore + 3);
}

TEST(TeamReceiverSim, SilentReceiverAnswersNothing) {
    AntReceiverSim sim(AntSimTiming::fast());
    ASSERT_TRUE(sim.start());
    sim.setSilent(true);
    RawHost host(sim.devicePath());
    host.send({0xA4, 0x02, 0x4D, 0x00, 0x3D, 0xD6});
    EXPECT_TRUE(host.read(200ms).empty());
    EXPECT_EQ(sim.stats().ignoredRequests, 1u);
    sim.setSilent(false);
    host.send({0xA4, 0x02, 0x4D, 0x00, 0x3D, 0xD6});
    const auto frames = host.read(200ms);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0][2], 0x3D);
}

} // namespace
