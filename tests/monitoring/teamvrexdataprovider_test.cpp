/*
 * Runs the data provider against simulated receivers: finding the port by name, checking the
 * receiver and setting it up, publishing its broadcasts, and letting go of it on a stop or an
 * unplug. The tests watch from both ends, the recorder for what is published and the simulator's
 * counters for what was sent and received. The recorder gathers reports over a whole test, so
 * tests with several rounds note the current position and search from there. To compare sent with
 * published, the sensors are taken off first, so that the sent count stands still.
 */
#include "devices/serial/portenumeration.h"
#include "devices/serial/posixcommport.h"
#include "monitoring/sdk/teamvrexdataprovider.h"
#include "monitoring/teamreceivertestsupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <thread>

namespace {

using namespace Norvak;
using namespace Norvak::TeamTest;
using Communication::PortNumberRegistry;
using Communication::PORTS_VARIABLE;
using Monitoring::TeamVrexDataProvider;
using Monitoring::TeamVrexSettings;
using SerialTest::waitUntil;
using Sim::AntReceiverSim;
using Sim::AntSimTiming;
using Bytes = std::vector<std::uint8_t>;

class TeamVrexDataProviderTest : public SerialTest::SerialFixture {
protected:
    void SetUp() override {
        SerialFixture::SetUp();
        // Numbers follow the order of the port list.
        PortNumberRegistry::instance().clear();
    }
    // Members are destroyed after TearDown, so without the reset the provider would still be
    // running while the base fixture tears down.
    void TearDown() override {
        m_provider.reset();
        SerialFixture::TearDown();
    }

    // The simulators are held by pointer, so a reference handed out earlier stays valid when the
    // vector grows.
    AntReceiverSim& receiver(AntSimTiming timing = AntSimTiming::fast()) {
        m_sims.push_back(std::make_unique<AntReceiverSim>(timing));
        EXPECT_TRUE(m_sims.back()->start());
        return *m_sims.back();
    }
    // The new provider is built before the assignment destroys an old one, so tests that start
    // several reset the old one first; otherwise two would exist for a moment.
    void startProvider(const TeamVrexSettings& settings = fastSettings()) {
        m_provider = std::make_unique<TeamVrexDataProvider>(settings);
        m_provider->start();
    }
    // The reports from the first scan that tries a port up to a running listener.
    void waitForRunning(std::size_t from = 0) {
        // Both reports must stand side by side at or after `from`, so an earlier set-up does not
        // count. A failed ASSERT leaves just this helper, and the calling test goes on.
        ASSERT_GE(m_recorder.waitForRun({connection(2), outcome(1, true)}, from), 0)
            << ::testing::PrintToString(m_recorder.reports());
    }

    // Declared before the provider and so destroyed after it: the simulators, the port list and
    // the recorder outlast its thread.
    std::vector<std::unique_ptr<AntReceiverSim>> m_sims;
    AntTest::ScopedEnv m_ports{PORTS_VARIABLE, ""};
    ProviderRecorder m_recorder;
    std::unique_ptr<TeamVrexDataProvider> m_provider;
};

// The checking steps of a receiver that answers the version request on try `answered`.
std::vector<Report> checkingSteps(int answered) {
    std::vector<Report> r;
    for (int k = 1; k <= answered; ++k)
        r.push_back(connection(1, k, 20));
    // The count goes on from the answered try, and that step is reported twice. An answer on try 3
    // gives 1, 2, 3 and then 3, 4, 5, 6, 7, 8, each out of 20.
    for (int i = 0; i < 6; ++i)
        r.push_back(connection(1, answered + i, 20));
    return r;
}

TEST_F(TeamVrexDataProviderTest, IsBuiltStoppedAndTouchesNoPortUntilStarted) {
    AntReceiverSim& team = receiver();
    m_ports.set(portList({{TEAM_RECEIVER, team.devicePath()}}));
    TeamVrexDataProvider provider(fastSettings());
    // Six scan periods of 50 ms: a provider that began scanning when built would have reached the
    // port by now.
    std::this_thread::sleep_for(300ms);
    EXPECT_FALSE(provider.isRunning());
    EXPECT_EQ(team.stats().framesReceived, 0u);
    EXPECT_TRUE(m_recorder.reports().empty());
}

TEST_F(TeamVrexDataProviderTest, SetsTheReceiverUpInReceiveScanMode) {
    AntReceiverSim& team = receiver();
    m_ports.set(portList({{TEAM_RECEIVER, team.devicePath()}}));
    startProvider();
    waitForRunning();

    // The whole list is compared, not searched for a run, so a repeated or additional report fails
    // the test. With an answer on the first try it holds 1 + 7 + 2 = 10 reports.
    std::vector<Report> expected{connection(0)};
    for (const Report& r : checkingSteps(1))
        expected.push_back(r);
    expected.push_back(connection(2));
    expected.push_back(outcome(1, true));
    EXPECT_EQ(m_recorder.reports(), expected);

    const Bytes version{0xA4, 0x02, 0x4D, 0x00, 0x3D, 0xD6};
    // The version is asked for twice, first to see whether the receiver answers and again after
    // the reset, before the channel is set up. The period goes low byte first: 0x9A, 0x19 is
    // 0x199A = 6554. The frequency is an offset from 2400 MHz, so 65 means 2465 MHz.
    const std::vector<Bytes> setUp{
        version,
        {0xA4, 0x01, 0x4A, 0x00, 0xEF}, // reset
        version,
        Sim::AntWire::frame(0x4D, {0x00, 0x54}),                   // capabilities
        Sim::AntWire::frame(0x42, {0x00, 0x00, 0x01}),             // receive channel, network 1
        Sim::AntWire::frame(0x51, {0x00, 0x00, 0x00, 0x00, 0x02}), // any device, transmission type 2
        Sim::AntWire::frame(0x44, {0x00, 12}),                     // search time-out
        {0xA4, 0x03, 0x43, 0x00, 0x9A, 0x19, 0x67},                // period 6554
        Sim::AntWire::frame(0x45, {0x00, 65}),                     // 2465 MHz
        {0xA4, 0x01, 0x55, 0x00, 0xF0},                            // open in receive-scan mode
    };
    // Equality fixes the order and also rules out repeats: a receiver that answers at once gets
    // each request just as often as listed.
    EXPECT_EQ(team.hostFrames(), setUp);
    EXPECT_TRUE(team.stats().channelOpen);
    EXPECT_TRUE(team.stats().scanMode);
}

TEST_F(TeamVrexDataProviderTest, CountsTheCheckingStepsFromTheTryThatWasAnswered) {
    AntReceiverSim& team = receiver();
    // Two version requests go unanswered.
    team.ignoreFrames(2);
    m_ports.set(portList({{TEAM_RECEIVER, team.devicePath()}}));
    startProvider();
    waitForRunning();
    std::vector<Report> expected{connection(0)};
    for (const Report& r : checkingSteps(3))
        expected.push_back(r);
    expected.push_back(connection(2));
    expected.push_back(outcome(1, true));
    EXPECT_EQ(m_recorder.reports(), expected);
}

TEST_F(TeamVrexDataProviderTest, ChoosesThePortByName) {
    struct Case {
        const char* what;
        std::vector<std::string> names; // in enumeration order
        int tried;                      // index into names, -1 none
        bool team;
    };
    // A port is tried if its name holds both the maker and Vrex. Among those a name with Team wins
    // wherever it stands, and without one the later port is taken.
    const Case cases[] = {
        {"team receiver first", {TEAM_RECEIVER, VREX_RECEIVER}, 0, true},
        {"team receiver after another", {VREX_RECEIVER, TEAM_RECEIVER}, 1, true},
        {"two without Team: the later one", {VREX_RECEIVER, VREX_RECEIVER}, 1, false},
        {"Vrex without the maker", {"Acme Vrex Team receiver"}, -1, false},
        {"maker without Vrex", {"Norvak Team receiver"}, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // SetUp clears the registry once per test, but each case brings new terminals, whose
        // numbers must again follow the order of its own list.
        PortNumberRegistry::instance().clear();
        std::vector<std::unique_ptr<AntReceiverSim>> sims;
        std::vector<std::pair<std::string, std::string>> ports;
        for (const std::string& name : c.names) {
            sims.push_back(std::make_unique<AntReceiverSim>(AntSimTiming::fast()));
            ASSERT_TRUE(sims.back()->start());
            ports.emplace_back(name, sims.back()->devicePath());
        }
        m_ports.set(portList(ports));
        const std::size_t from = m_recorder.reports().size();
        startProvider();
        if (c.tried >= 0) {
            ASSERT_GE(m_recorder.waitForRun({connection(2), outcome(1, c.team)}, from), 0);
            // Bytes must have reached the chosen receiver and no other, so trying the wrong port
            // first fails even if the right one is set up in the end.
            for (std::size_t i = 0; i < sims.size(); ++i)
                EXPECT_EQ(sims[i]->stats().framesReceived > 0, static_cast<int>(i) == c.tried) << i;
        } else {
            // Several scans pass: nothing is published, no port is touched.
            std::this_thread::sleep_for(300ms);
            EXPECT_EQ(m_recorder.reports().size(), from);
            for (const auto& sim : sims)
                EXPECT_EQ(sim->stats().framesReceived, 0u);
        }
        // The simulators belong to this round and end with it, so the provider has to let go of
        // their ports before that.
        m_provider.reset();
    }
}

TEST_F(TeamVrexDataProviderTest, SilentReceiverFailsAfterFourteenTriesAndIsTriedAgain) {
    AntReceiverSim& team = receiver();
    team.setSilent(true);
    m_ports.set(portList({{TEAM_RECEIVER, team.devicePath()}}));
    // Nothing ever answers: the tries may be short.
    TeamVrexSettings settings = fastSettings();
    // Fourteen tries then take about 1.4 s instead of the 14 s that the usual 1000 ms would need.
    settings.connectionTimeout = 100ms;
    startProvider(settings);
    std::vector<Report> expected{connection(0)};
    for (int k = 1; k <= 14; ++k)
        expected.push_back(connection(1, k, 20));
    expected.push_back(connection(3));
    expected.push_back(outcome(0, true));
    const long end = m_recorder.waitForRun(expected);
    ASSERT_GE(end, 0) << ::testing::PrintToString(m_recorder.reports());
    // The position after the run equals its length only if the run began at 0, so nothing was
    // published before the first scan.
    EXPECT_EQ(end, static_cast<long>(expected.size()));
    // A silent receiver books the requests as ignored, not as version requests. There may be more
    // than 14, as the next scan can already be under way.
    EXPECT_EQ(team.stats().versionRequests, 0u);
    EXPECT_GE(team.stats().ignoredRequests, 14u);
    // The next scan tries again.
    EXPECT_GE(m_recorder.waitForRun({connection(0), connection(1, 1, 20)}, static_cast<std::size_t>(end)), 0);
}

TEST_F(TeamVrexDataProviderTest, RefusedSetUpRequestFailsThePort) {
    const std::uint8_t refused[] = {0x42, 0x51, 0x44, 0x43, 0x45, 0x55};
    // These are the requests that follow the capabilities request in the set-up, in the order they
    // are sent. Each round refuses one, so the steps before it succeed and the failure comes from
    // that one.
    for (std::uint8_t id : refused) {
        SCOPED_TRACE(static_cast<int>(id));
        PortNumberRegistry::instance().clear();
        AntReceiverSim team(AntSimTiming::fast());
        ASSERT_TRUE(team.start());
        // A well-formed channel response with an error code.
        team.setResponseCode(id, Sim::INVALID_MESSAGE);
        m_ports.set(portList({{TEAM_RECEIVER, team.devicePath()}}));
        const std::size_t from = m_recorder.reports().size();
        startProvider();
        ASSERT_GE(m_recorder.waitForRun({connection(3), outcome(0, true)}, from), 0)
            << ::testing::PrintToString(m_recorder.reports());
        // With the provider gone the list of reports is final, so the next check can look once,
        // with a limit of 0 ms, and still be sure that no running state was reported in this
        // round.
        m_provider.reset();
        EXPECT_EQ(m_recorder.waitForRun({connection(2)}, from, 0ms), -1);
        EXPECT_FALSE(team.stats().scanMode);
    }
}

// Each published message is a broadcast the simulated belt really sent: its
// beat count and beat times match three consecutive beats of the belt.
void expectBeltMessagesMatch(const std::vector<Monitoring::VrexData>& messages, std::uint16_t number,
                             const std::vector<std::int64_t>& beats) {
    std::size_t seen = 0;
    for (const Monitoring::VrexData& m : messages) {
        if (m.sensorId != (516u << 16 | number))
            continue;
        ++seen;
        // The times are 16 bits wide with the low byte first, so the belt's beats are cut to 16
        // bits as well before they are compared: a beat at 66000 ms is sent as 464.
        const std::uint16_t t0 = static_cast<std::uint16_t>(m.data[2] | m.data[3] << 8);
        const std::uint16_t t1 = static_cast<std::uint16_t>(m.data[4] | m.data[5] << 8);
        const std::uint16_t t2 = static_cast<std::uint16_t>(m.data[6] | m.data[7] << 8);
        bool found = false;
        // `i` is the newest of three beats, so it starts at 2. The first two entries lie before
        // the count begins: at a steady 120 a count of 3 goes with beats[5], beats[4] and
        // beats[3], at 1500, 1000 and 500 ms. The count wraps at 256, hence the mask.
        for (std::size_t i = 2; i < beats.size() && !found; ++i) {
            found = static_cast<std::uint16_t>(beats[i] & 0xFFFF) == t0 &&
                    static_cast<std::uint16_t>(beats[i - 1] & 0xFFFF) == t1 &&
                    static_cast<std::uint16_t>(beats[i - 2] & 0xFFFF) == t2 &&
                    static_cast<std::uint8_t>((i - 2) & 0xFF) == m.data[1];
        }
        EXPECT_TRUE(found) << "belt " << number << " count " << int(m.data[1]) << " t0 " << t0;
        EXPECT_TRUE(m.data[0] >= 30 && m.data[0] <= 240);
        EXPECT_EQ(m.time, 0u);
    }
    // Without this, a belt that was never heard would pass, as the loop would have had nothing to
    // compare.
    EXPECT_GT(seen, 0u) << "belt " << number;
}

TEST_F(TeamVrexDataProviderTest, PublishesEverySensorBroadcastAndDropsBrokenFrames) {
    AntReceiverSim& team = receiver();
    team.addBelt(258, Sim::steadyRate(150));
    team.addBelt(7, Sim::rampRate(60, 180, 5));
    team.addSensor(Sim::GPS_SENSOR, 3);
    team.addSensor(Sim::OTHER_SENSOR, 4);
    m_ports.set(portList({{TEAM_RECEIVER, team.devicePath()}}));
    startProvider();
    waitForRunning();
    // Lets the stream get going, so that the faults fall among good frames and not at its start.
    ASSERT_TRUE(waitUntil([&] { return m_recorder.messageCount() >= 20; }));

    // One fault after the other, so no frame carries two.
    const unsigned before = team.stats().sensorMessages;
    // The wait after it lets three more messages go out, which uses up the corrupt ones before the
    // next fault is asked for.
    team.corruptChecksums(3);
    ASSERT_TRUE(waitUntil([&] { return team.stats().sensorMessages >= before + 3; }));
    team.shortenSensorMessages(2);
    ASSERT_TRUE(waitUntil([&] { return team.stats().shortMessages == 2; }));
    team.loseSensorMessages(2);
    ASSERT_TRUE(waitUntil([&] {
        const auto s = team.stats();
        return s.shortMessages == 2 && s.lostMessages == 2 && s.sensorMessages > 60;
    }));
    for (std::uint32_t id : {516u << 16 | 258, 516u << 16 | 7, 515u << 16 | 3, 514u << 16 | 4})
        ASSERT_TRUE(team.removeSensor(id));
    // Read once no sensor is left to send. The three corrupt and two short frames are in this
    // number but the two lost ones are not, so 70 sent would mean 65 published.
    const unsigned sent = team.stats().sensorMessages;
    // Everything sent but the three bad and the two short frames arrives.
    ASSERT_TRUE(waitUntil([&] { return m_recorder.messageCount() >= sent - 5; }));
    // The wait above ends as soon as enough messages are there; the pause gives surplus ones time
    // to turn up before the exact comparison.
    std::this_thread::sleep_for(200ms);
    const std::vector<Monitoring::VrexData> messages = m_recorder.messages();
    EXPECT_EQ(messages.size(), sent - 5);

    std::set<std::uint32_t> ids;
    for (const auto& m : messages)
        ids.insert(m.sensorId);
    // Sensors that are not belts are published too. An id read from a broken frame would show up
    // here as a fifth entry.
    EXPECT_EQ(ids,
              (std::set<std::uint32_t>{516u << 16 | 258, 516u << 16 | 7, 515u << 16 | 3, 514u << 16 | 4}));
    expectBeltMessagesMatch(messages, 258, team.trueBeats(258));
    expectBeltMessagesMatch(messages, 7, team.trueBeats(7));
}

TEST_F(TeamVrexDataProviderTest, ThirtyTwoBeltsAtSpeedLoseNothing) {
    AntReceiverSim& team = receiver();
    // The ramps start at different rates, from 61 for the first belt to 92 for the last, so the
    // belts do not beat in step.
    for (std::uint16_t n = 1; n <= 32; ++n)
        team.addBelt(n, Sim::rampRate(60 + n, 160, 20));
    m_ports.set(portList({{TEAM_RECEIVER, team.devicePath()}}));
    startProvider();
    waitForRunning();
    // About 1300 broadcasts a second in fast timing.
    ASSERT_TRUE(waitUntil([&] { return team.stats().sensorMessages >= 3000; }));
    for (std::uint16_t n = 1; n <= 32; ++n)
        ASSERT_TRUE(team.removeSensor(516u << 16 | n));
    const unsigned sent = team.stats().sensorMessages;
    // Rules out frames dropped on the simulator's side, so a shortfall in the count below has to
    // come from the receiving side.
    ASSERT_EQ(team.stats().framesDropped, 0u);
    ASSERT_TRUE(waitUntil([&] { return m_recorder.messageCount() >= sent; }));
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(m_recorder.messageCount(), sent);
    // Ends the provider before the log is read, so that what it logs while stopping is included.
    m_provider.reset();
    // One receive job at a time: the job ring never filled up.
    EXPECT_EQ(logText().find("VERIFY"), std::string::npos) << logText();
}

TEST_F(TeamVrexDataProviderTest, StopsCleanlyWhileBroadcastsStreamIn) {
    AntReceiverSim& team = receiver();
    for (std::uint16_t n = 1; n <= 16; ++n)
        team.addBelt(n, Sim::steadyRate(100 + n));
    m_ports.set(portList({{TEAM_RECEIVER, team.devicePath()}}));
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        const std::size_t from = m_recorder.reports().size();
        startProvider();
        waitForRunning(from);
        const std::size_t heard = m_recorder.messageCount();
        // Fifty messages beyond those already recorded show that the stream is flowing in this
        // round when the stop comes.
        ASSERT_TRUE(waitUntil([&] { return m_recorder.messageCount() > heard + 50; }));
        // Port events keep coming while the listener goes.
        m_provider->stop();
        // Once stop() has returned nothing more may be published. Sixteen belts at about 40
        // broadcasts a second each would bring some 32 messages in the 50 ms that follow, so a
        // listener still at work would show.
        const std::size_t after = m_recorder.messageCount();
        std::this_thread::sleep_for(50ms);
        EXPECT_EQ(m_recorder.messageCount(), after);
        m_provider.reset();
    }
    EXPECT_EQ(logText().find("VERIFY"), std::string::npos) << logText();
}

TEST_F(TeamVrexDataProviderTest, BroadcastsSplitOverSeveralReadsArePublishedWhole) {
    AntReceiverSim& team = receiver();
    team.addBelt(258, Sim::steadyRate(120));
    team.addBelt(9, Sim::steadyRate(75));
    m_ports.set(portList({{TEAM_RECEIVER, team.devicePath()}}));
    startProvider();
    waitForRunning();
    // Switched on after the set-up, so the replies to the set-up requests arrive as usual and the
    // forty broadcasts waited for below are the ones that come in pieces.
    team.setTrickle(true);
    const unsigned before = team.stats().sensorMessages;
    ASSERT_TRUE(waitUntil([&] { return team.stats().sensorMessages >= before + 40; }));
    ASSERT_TRUE(team.removeSensor(516u << 16 | 258));
    ASSERT_TRUE(team.removeSensor(516u << 16 | 9));
    const unsigned sent = team.stats().sensorMessages;
    ASSERT_TRUE(waitUntil([&] { return m_recorder.messageCount() >= sent; }));
    std::this_thread::sleep_for(100ms);
    const std::vector<Monitoring::VrexData> messages = m_recorder.messages();
    // No allowance is made for losses here: every broadcast sent, split or not, must come out
    // exactly once.
    EXPECT_EQ(messages.size(), sent);
    expectBeltMessagesMatch(messages, 258, team.trueBeats(258));
    expectBeltMessagesMatch(messages, 9, team.trueBeats(9));
}

TEST_F(TeamVrexDataProviderTest, ShortBroadcastPublishesNothing) {
    AntReceiverSim& team = receiver();
    team.addBelt(258, Sim::steadyRate(60));
    m_ports.set(portList({{TEAM_RECEIVER, team.devicePath()}}));
    startProvider();
    waitForRunning();
    ASSERT_TRUE(waitUntil([&] { return m_recorder.messageCount() >= 3; }));
    // From now on every broadcast comes short: those sent whole before are
    // all that is ever published.
    team.shortenSensorMessages(1000000);
    // Both counters come from one snapshot; read separately, a broadcast could slip in between and
    // spoil the difference. Later short broadcasts raise both alike, so the difference holds: 12
    // sent with 2 short gives 10, and so does 22 with 12.
    const auto sent = team.stats();
    const std::size_t whole = sent.sensorMessages - sent.shortMessages;
    ASSERT_TRUE(waitUntil([&] { return m_recorder.messageCount() >= whole; }));
    // Ten more short broadcasts must go out first, otherwise the unchanged count below could
    // simply mean that none had been sent yet.
    ASSERT_TRUE(waitUntil([&] { return team.stats().shortMessages >= sent.shortMessages + 10; }));
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(m_recorder.messageCount(), whole);
}

TEST_F(TeamVrexDataProviderTest, UnpluggedReceiverIsDroppedAndTakenBackWhenReplugged) {
    AntReceiverSim& team = receiver();
    team.addBelt(1, Sim::steadyRate(70));
    m_ports.set(portList({{TEAM_RECEIVER, team.devicePath()}}));
    startProvider();
    waitForRunning();
    ASSERT_TRUE(waitUntil([&] { return m_recorder.messageCount() >= 3; }));

    const std::size_t from = m_recorder.reports().size();
    ASSERT_TRUE(team.unplug());
    const long dropped = m_recorder.waitForRun({outcome(0, false)}, from);
    ASSERT_GE(dropped, 0) << ::testing::PrintToString(m_recorder.reports());
    // Only the drop was reported: nothing to try while the receiver is out.
    EXPECT_EQ(static_cast<std::size_t>(dropped), from + 1);

    // The terminal may come back under another path, so the port list is written again with the
    // path returned here.
    const std::string path = team.replug();
    ASSERT_FALSE(path.empty());
    m_ports.set(portList({{TEAM_RECEIVER, path}}));
    const std::size_t messages = m_recorder.messageCount();
    // The search starts behind the drop, so the set-up from before the unplugging cannot satisfy
    // it.
    waitForRunning(static_cast<std::size_t>(dropped));
    EXPECT_TRUE(waitUntil([&] { return m_recorder.messageCount() > messages + 3; }));
}

// The team receiver's simulator ends while the provider listens, and another
// program's terminal gets its number. An ordinary receiver, busy until then,
// is the witness that later scans ran: the team receiver's name would have won.
TEST_F(TeamVrexDataProviderTest, ATerminalTakingTheNumberOfAVanishedReceiverIsNotSetUp) {
    AntReceiverSim& team = receiver();
    AntReceiverSim& witness = receiver();
    // Copied while the receiver is still there, because the path is needed again after it has been
    // unplugged.
    const std::string teamPath = team.devicePath();
    m_ports.set(portList({{TEAM_RECEIVER, teamPath}, {VREX_RECEIVER, witness.devicePath()}}));
    // Holding the witness's port open keeps it from being set up until the stranger is in place.
    // Freed earlier, it could be taken by a scan that never saw the stranger.
    Communication::PosixCommPort busy;
    ASSERT_TRUE(busy.open(witness.devicePath().c_str()));
    startProvider();
    waitForRunning();

    const std::size_t from = m_recorder.reports().size();
    ASSERT_TRUE(team.unplug());
    const long dropped = m_recorder.waitForRun({outcome(0, false)}, from);
    ASSERT_GE(dropped, 0) << ::testing::PrintToString(m_recorder.reports());
    // The system may have given the number to another process in the meantime. The situation
    // cannot be built then, so the test is skipped, not failed.
    const std::unique_ptr<SerialTest::PtyPair> stranger = SerialTest::ptyAt(teamPath);
    if (!stranger)
        GTEST_SKIP() << "another process holds " << teamPath;
    busy.close();

    // Whichever comes first: the witness set up, or bytes for the stranger.
    ASSERT_TRUE(
        waitUntil([&] { return witness.stats().scanMode || SerialTest::pendingBytes(*stranger) != 0; }));
    // Looked at now and once more at the end, so bytes sent to the stranger while the witness is
    // being set up are noticed too.
    ASSERT_EQ(SerialTest::pendingBytes(*stranger), 0) << "set-up bytes went into " << teamPath;
    ASSERT_GE(m_recorder.waitForRun({connection(2), outcome(1, false)}, static_cast<std::size_t>(dropped)), 0)
        << ::testing::PrintToString(m_recorder.reports());
    EXPECT_TRUE(witness.stats().scanMode);
    EXPECT_EQ(SerialTest::pendingBytes(*stranger), 0) << "set-up bytes went into " << teamPath;
}

TEST_F(TeamVrexDataProviderTest, StopDuringSetUpReturnsWithinOneReplyTimeOut) {
    // A second per version try; the tries and the wait after the reset last
    // a minute, so a stop that waits for them stands out from one that waits
    // out one try, however busy the machine.
    TeamVrexSettings settings;
    settings.scanPeriod = 50ms;
    settings.connectionTries = 60;
    settings.resetWaitSteps = 60;
    struct Case {
        const char* what;
        bool silent;
        Report stopAfter;
    };
    // The same report marks two different moments. With a silent receiver, step 2 is the second
    // version try; with one that answered the first try, the steps run 1, 1, 2, and it belongs to
    // the work after the answer.
    const Case cases[] = {
        {"while a silent receiver is checked", true, connection(1, 2, 20)},
        {"while the receiver restarts", false, connection(1, 2, 20)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PortNumberRegistry::instance().clear();
        AntReceiverSim team(AntSimTiming::fast());
        ASSERT_TRUE(team.start());
        team.setSilent(c.silent);
        m_ports.set(portList({{TEAM_RECEIVER, team.devicePath()}}));
        const std::size_t from = m_recorder.reports().size();
        startProvider(settings);
        ASSERT_GE(m_recorder.waitForRun({c.stopAfter}, from), 0);
        if (!c.silent) {
            // The report alone does not show that the reset has arrived, so the simulator's
            // counter is awaited before the stop is timed.
            ASSERT_TRUE(waitUntil([&] { return team.stats().resets == 1; }));
        }
        const auto start = std::chrono::steady_clock::now();
        m_provider->stop();
        // One try of 1 s plus 15 s for a busy machine makes 16 s, still far below the minute that
        // sitting out all the tries or the whole restart would take.
        EXPECT_LT(SerialTest::elapsedSince(start), settings.connectionTimeout + 15s);
        EXPECT_FALSE(m_provider->isRunning());
        const std::vector<Report> reports = m_recorder.reports();
        // Counts from this round's start: a stop in the middle of the set-up must not let it run
        // on to a working connection.
        EXPECT_EQ(
            std::count(reports.begin() + static_cast<std::ptrdiff_t>(from), reports.end(), connection(2)), 0);
        m_provider.reset();
    }
}

TEST_F(TeamVrexDataProviderTest, StopAndStartAgainSetsTheReceiverUpAfresh) {
    AntReceiverSim& team = receiver();
    m_ports.set(portList({{TEAM_RECEIVER, team.devicePath()}}));
    startProvider();
    waitForRunning();
    m_provider->stop();
    EXPECT_FALSE(m_provider->isRunning());
    // The port was closed: it can be opened by anybody again.
    std::vector<Communication::PortInfo> ports;
    Communication::enumeratePorts(ports, true);
    EXPECT_EQ(
        std::count_if(ports.begin(), ports.end(),
                      [](const Communication::PortInfo& p) { return p.m_friendlyName == TEAM_RECEIVER; }),
        1);
    const std::size_t from = m_recorder.reports().size();
    // The same provider object is started again, not a new one, so nothing left over from the
    // first run may get in the way.
    m_provider->start();
    waitForRunning(from);
    // One reset for each set-up: a second start that took the receiver to be ready still would
    // leave this at 1.
    EXPECT_EQ(team.stats().resets, 2u);
}

} // namespace
