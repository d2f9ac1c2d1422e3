/*
 * Runs the whole receiving side against a simulated receiver and checks which devices it keeps
 * over starts and stops. The fixture puts the simulator's terminal into the port list, where the
 * configuration finds it, and the recorder's messages tell a test when a sensor has been heard.
 * Belts are taken from the tracker after a stop, and each is handed out once per run.
 */
#include "monitoring/sdk/devicetracker.h"
#include "monitoring/sdk/teamvrexconfig.h"
#include "monitoring/teamreceivertestsupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

namespace {

using namespace Norvak;
using namespace Norvak::TeamTest;
using Communication::PortNumberRegistry;
using Communication::PORTS_VARIABLE;
using Monitoring::DeviceTracker;
using Monitoring::HrBelt;
using Monitoring::TeamVrexConfig;
using SerialTest::waitUntil;
using Sim::AntReceiverSim;
using Sim::AntSimTiming;

class TeamVrexConfigTest : public SerialTest::SerialFixture {
protected:
    void SetUp() override {
        SerialFixture::SetUp();
        PortNumberRegistry::instance().clear();
        ASSERT_TRUE(m_sim.start());
        m_ports.set(portList({{TEAM_RECEIVER, m_sim.devicePath()}}));
    }

    // Counts over everything recorded since the fixture was built, so messages of an earlier run
    // count too.
    bool heard(std::uint32_t id, std::size_t atLeast = 1) {
        return waitUntil([&] {
            std::size_t n = 0;
            for (const auto& m : m_recorder.messages())
                n += m.sensorId == id ? 1 : 0;
            return n >= atLeast;
        });
    }

    // Members are destroyed in reverse order: the configuration ends first, while the tracker, the
    // recorder, the port list and the simulator are still there.
    AntReceiverSim m_sim{AntSimTiming::fast()};
    AntTest::ScopedEnv m_ports{PORTS_VARIABLE, ""};
    ProviderRecorder m_recorder;
    // Before the configuration: it must outlive the receiver's run.
    DeviceTracker m_tracker;
    TeamVrexConfig m_config{fastSettings()};
};

TEST_F(TeamVrexConfigTest, BuiltStoppedAndAStopOfAStoppedSideDoesNothing) {
    EXPECT_FALSE(m_config.isRunning());
    m_config.stop();
    m_config.stop();
    EXPECT_FALSE(m_config.isRunning());
    // Four scan periods of 50 ms, time enough for a side that was running to send something.
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(m_sim.stats().framesReceived, 0u);
}

TEST_F(TeamVrexConfigTest, BeltsAreHandedOutInTheOrderHeardOtherSensorsAsTheirKind) {
    m_sim.addBelt(9, Sim::steadyRate(70));
    m_config.start();
    // Belt 3 is added after belt 9 has been heard, which settles the order. Handing out 9 before 3
    // then shows that belts are not sorted by number.
    ASSERT_TRUE(heard(516u << 16 | 9, 3));
    m_sim.addBelt(3, Sim::steadyRate(80));
    m_sim.addSensor(Sim::GPS_SENSOR, 2);
    m_sim.addSensor(Sim::OTHER_SENSOR, 4);
    ASSERT_TRUE(heard(516u << 16 | 3));
    ASSERT_TRUE(heard(515u << 16 | 2));
    // Three broadcasts of the unknown kind, so that its absence from the registry is not just a
    // matter of being early.
    ASSERT_TRUE(heard(514u << 16 | 4, 3));
    m_config.stop();

    HrBelt* first = m_tracker.nextHrBelt();
    HrBelt* second = m_tracker.nextHrBelt();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->getId(), 516u << 16 | 9);
    EXPECT_EQ(second->getId(), 516u << 16 | 3);
    EXPECT_EQ(m_tracker.nextHrBelt(), nullptr);
    EXPECT_EQ(m_tracker.gpsSensors().size(), 1u);
    // Two belts and the GPS sensor; the unknown kind is not kept.
    EXPECT_EQ(m_config.registry().size(), 3u);
    // The belts stay usable after the stop, until the next start.
    EXPECT_STREQ(first->typeName(), "HrBelt");
}

TEST_F(TeamVrexConfigTest, StartAfterStopForgetsTheDevicesSoABeltIsAnnouncedAgain) {
    m_sim.addBelt(9, Sim::steadyRate(70));
    m_config.start();
    ASSERT_TRUE(heard(516u << 16 | 9));
    m_config.stop();
    ASSERT_NE(m_tracker.nextHrBelt(), nullptr);
    ASSERT_EQ(m_config.registry().size(), 1u);

    // heard() would hold at once here because of the first run's messages, so the test waits for
    // the total to grow past this mark.
    const std::size_t from = m_recorder.messages().size();
    m_config.start();
    // The receiver is still being set up: nothing heard yet, and nothing known.
    EXPECT_EQ(m_config.registry().size(), 0u);
    ASSERT_TRUE(waitUntil([&] { return m_recorder.messages().size() > from; }));
    m_config.stop();
    HrBelt* again = m_tracker.nextHrBelt();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->getId(), 516u << 16 | 9);
    EXPECT_EQ(m_tracker.nextHrBelt(), nullptr);
}

TEST_F(TeamVrexConfigTest, StartWhileRunningKeepsTheDevices) {
    m_sim.addBelt(9, Sim::steadyRate(70));
    m_config.start();
    ASSERT_TRUE(heard(516u << 16 | 9));
    // Unlike a start after a stop, this one must neither empty the registry nor announce the belt
    // a second time.
    m_config.start();
    m_config.stop();
    EXPECT_EQ(m_config.registry().size(), 1u);
    ASSERT_NE(m_tracker.nextHrBelt(), nullptr);
    EXPECT_EQ(m_tracker.nextHrBelt(), nullptr);
}

} // namespace
