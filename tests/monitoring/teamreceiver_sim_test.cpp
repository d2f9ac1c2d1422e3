// The simulated team receiver itself, driven over its pseudo-terminal with raw
// bytes: the program's code plays no part here.
#include "devices/serialtestsupport.h"
#include "sim/antreceiver.h"
#include "sim/ptyio.h"
#include "sim/simbelt.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <functional>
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

// A frame's sensor: its number (bytes 4 and 5) and type (bytes 6 and 7).
std::uint32_t sensorOf(const std::vector<std::uint8_t>& f) {
    return static_cast<std::uint32_t>(f[7]) << 24 | f[6] << 16 | f[4] << 8 | f[5];
}

class RawHost {
public:
    using Frames = std::vector<std::vector<std::uint8_t>>;

    explicit RawHost(const std::string& path) : m_fd(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK)) {}
    ~RawHost() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool ok() const { return m_fd >= 0; }
    // The broadcasts read so far, good or bad.
    unsigned broadcastsRead() const { return m_broadcasts; }
    void send(const std::vector<std::uint8_t>& frame) { writeAll(m_fd, frame.data(), frame.size()); }
    // Good frames read within the time; bad ones counted.
    Frames read(std::chrono::milliseconds span, unsigned* bad = nullptr) {
        Frames frames;
        const auto end = std::chrono::steady_clock::now() + span;
        while (std::chrono::steady_clock::now() < end)
            readSome(frames, bad);
        return frames;
    }
    // Good frames read until `done` holds for them or a test has waited long
    // enough; bad ones counted.
    Frames readUntil(const std::function<bool(const Frames&)>& done, unsigned* bad = nullptr) {
        Frames frames;
        const auto end = std::chrono::steady_clock::now() + Norvak::Test::WAIT_LIMIT;
        while (!done(frames) && std::chrono::steady_clock::now() < end)
            readSome(frames, bad);
        return frames;
    }

private:
    void readSome(Frames& frames, unsigned* bad) {
        std::array<std::uint8_t, 512> buf{};
        const std::size_t n = readFor(m_fd, buf.data(), buf.size(), 20);
        for (std::size_t i = 0; i < n; ++i) {
            const auto r = m_reader.push(buf[i]);
            if (r == AntWire::FrameReader::Result::Pending)
                continue;
            if (m_reader.id() == AntWire::BROADCAST_DATA_ID)
                ++m_broadcasts;
            if (r == AntWire::FrameReader::Result::Good)
                frames.push_back(m_reader.frame());
            else if (bad)
                ++*bad;
        }
    }

    int m_fd;
    unsigned m_broadcasts = 0;
    AntWire::FrameReader m_reader;
};

// Sensor time runs ten times as fast in fast timing: each sensor broadcasts
// every 22 to 28 ms of real time, never sooner.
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
    const auto opened = std::chrono::steady_clock::now();
    host.send({0xA4, 0x01, 0x55, 0x00, 0xF0});
    constexpr int EACH = 40;
    std::map<std::uint32_t, int> perSensor;
    const auto frames = host.readUntil([&](const RawHost::Frames& got) {
        perSensor.clear();
        for (std::size_t i = 1; i < got.size(); ++i)
            perSensor[sensorOf(got[i])]++;
        return perSensor.size() == 3 && std::all_of(perSensor.begin(), perSensor.end(),
                                                    [](const auto& s) { return s.second >= EACH; });
    });
    const auto took = std::chrono::steady_clock::now() - opened;
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames.front(), AntWire::frame(0x40, {0x00, 0x55, 0x00}));
    for (std::size_t i = 1; i < frames.size(); ++i) {
        const auto& f = frames[i];
        ASSERT_EQ(f[1], 13);
        ASSERT_EQ(f[2], 0x4E);
        EXPECT_EQ(f[3], 0);
    }
    ASSERT_EQ(perSensor.size(), 3u);
    EXPECT_TRUE(perSensor.count(516u << 16 | 258));
    EXPECT_TRUE(perSensor.count(515u << 16 | 2));
    EXPECT_TRUE(perSensor.count(514u << 16 | 3));
    // Each sensor keeps its own pace: none ran ahead while another reached its count.
    for (const auto& [id, n] : perSensor) {
        EXPECT_GE(n, EACH) << std::hex << id;
        EXPECT_LE(n, EACH + 8) << std::hex << id;
    }
    EXPECT_GE(took, EACH * 22ms);
}

TEST(TeamReceiverSim, FaultsAndComingAndGoing) {
    AntReceiverSim sim(AntSimTiming::fast());
    ASSERT_TRUE(sim.start());
    sim.addBelt(1, steadyRate(60));
    RawHost host(sim.devicePath());
    host.send({0xA4, 0x01, 0x55, 0x00, 0xF0});
    const auto broadcasts = [](std::size_t n) {
        return [n](const RawHost::Frames& got) {
            return std::count_if(got.begin(), got.end(), [](const auto& f) { return f[2] == 0x4E; }) >=
                   static_cast<std::ptrdiff_t>(n);
        };
    };
    ASSERT_FALSE(host.readUntil(broadcasts(1)).empty());

    // Two corrupt frames, and good ones after them.
    sim.corruptChecksums(2);
    unsigned bad = 0;
    host.readUntil([&](const RawHost::Frames&) { return bad >= 2; }, &bad);
    EXPECT_EQ(bad, 2u);
    ASSERT_GE(host.readUntil(broadcasts(3), &bad).size(), 3u);
    EXPECT_EQ(bad, 2u);

    // One short frame among whole ones.
    sim.shortenSensorMessages(1);
    std::size_t cut = 0;
    host.readUntil([&](const RawHost::Frames& got) {
        cut = static_cast<std::size_t>(
            std::count_if(got.begin(), got.end(), [](const auto& f) { return f[1] == 9; }));
        return cut == 1 && got.back()[1] == 13;
    });
    EXPECT_EQ(cut, 1u);
    EXPECT_EQ(sim.stats().shortMessages, 1u);

    // Taken off before the next comes: no frame of the first follows the second's first.
    ASSERT_TRUE(sim.removeSensor(516u << 16 | 1));
    EXPECT_FALSE(sim.removeSensor(516u << 16 | 1));
    sim.addBelt(2, steadyRate(70));
    const auto after = host.readUntil([](const RawHost::Frames& got) {
        return std::count_if(got.begin(), got.end(), [](const auto& f) { return f[5] == 2; }) >= 5;
    });
    const auto second = std::find_if(after.begin(), after.end(), [](const auto& f) { return f[5] == 2; });
    ASSERT_NE(second, after.end());
    for (auto f = second; f != after.end(); ++f)
        EXPECT_EQ((*f)[5], 2);
    // The belt taken off keeps its beats.
    EXPECT_FALSE(sim.trueIntervals(1).empty());

    // Silenced: once what was sent before has come, nothing more comes.
    sim.silenceSensor(516u << 16 | 2, 600000ms);
    const unsigned sent = sim.stats().sensorMessages;
    host.readUntil([&](const RawHost::Frames&) { return host.broadcastsRead() >= sent; });
    EXPECT_EQ(host.broadcastsRead(), sent);
    EXPECT_TRUE(host.read(300ms).empty());
    EXPECT_EQ(sim.stats().sensorMessages, sent);

    const unsigned lostBefore = sim.stats().lostMessages;
    sim.loseSensorMessages(3);
    sim.addBelt(3, steadyRate(80));
    host.readUntil([&](const RawHost::Frames&) { return sim.stats().lostMessages >= lostBefore + 3; });
    host.readUntil(broadcasts(2));
    EXPECT_EQ(sim.stats().lostMessages, lostBefore + 3);
}

TEST(TeamReceiverSim, SilentReceiverAnswersNothing) {
    AntReceiverSim sim(AntSimTiming::fast());
    ASSERT_TRUE(sim.start());
    sim.setSilent(true);
    RawHost host(sim.devicePath());
    host.send({0xA4, 0x02, 0x4D, 0x00, 0x3D, 0xD6});
    ASSERT_TRUE(Norvak::SerialTest::waitUntil([&] { return sim.stats().ignoredRequests == 1; }));
    EXPECT_TRUE(host.read(200ms).empty());
    sim.setSilent(false);
    host.send({0xA4, 0x02, 0x4D, 0x00, 0x3D, 0xD6});
    auto frames = host.readUntil([](const RawHost::Frames& got) { return !got.empty(); });
    // Once, and nothing after it.
    const auto more = host.read(200ms);
    frames.insert(frames.end(), more.begin(), more.end());
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0][2], 0x3D);
    EXPECT_EQ(sim.stats().ignoredRequests, 1u);
}

} // namespace
