/*
 * Runs the receiver manager against simulated receivers that are offered to it through an
 * environment variable of name=path pairs. Tests fill that list, start the manager and wait for
 * runs of notification codes, then compare the port it reports with the counters the simulators
 * keep. The list can change while the manager runs, which is how loss and return of a receiver are
 * played. The simulators and the variable have to outlive the manager, so it is always ended
 * first.
 */
#include "devices/anttestsupport.h"
#include "devices/protocol/vrexmanager.h"
#include "devices/serial/posixcommport.h"
#include "devices/serialtestsupport.h"
#include "sim/antreceiver.h"

#include <memory>

namespace {

using namespace Norvak;
using namespace Norvak::AntTest;
using namespace Norvak::Communication;
using namespace Norvak::SerialTest;
using Norvak::Sim::AntReceiverSim;
using Norvak::Sim::AntSimStats;
using Norvak::Sim::AntSimTiming;

const std::string USB_RECEIVER = "Norvak Vrex USB receiver";
const std::string TEAM_RECEIVER = "Norvak Vrex Team receiver";

// The 50 ms check period is what the sleeps below are measured against: 300 ms leaves room for
// about six checks, enough to show that a code is not repeated.
VrexManagerSettings fastSettings() {
    VrexManagerSettings s;
    s.checkPeriod = 50ms;
    s.channel = fastChannelSettings();
    return s;
}

// Joins the pairs as name=path;name=path. The separator goes in front of each entry but the first,
// so one pair has no semicolon and no pairs give an empty string.
std::string portList(const std::vector<std::pair<std::string, std::string>>& ports) {
    std::string list;
    for (const auto& [name, path] : ports)
        list += (list.empty() ? "" : ";") + name + "=" + path;
    return list;
}

class VrexManagerTest : public SerialTest::SerialFixture {
protected:
    void SetUp() override {
        SerialFixture::SetUp();
        // Numbers follow the order of the list below, so the tests know which port is lower.
        PortNumberRegistry::instance().clear();
    }
    void TearDown() override {
        // Ended here, while the simulated receivers, the ports variable and the recorder still
        // exist; those members are destroyed only after TearDown.
        m_manager.reset();
        SerialFixture::TearDown();
    }

    // Starts a simulated receiver; it lives as long as the test.
    AntReceiverSim& receiver() {
        // Held by pointer, so a reference handed out earlier stays valid when the vector grows
        // with the next receiver.
        m_sims.push_back(std::make_unique<AntReceiverSim>(AntSimTiming::fast()));
        // EXPECT and not ASSERT, because ASSERT returns without a value and this function has to
        // return a reference.
        EXPECT_TRUE(m_sims.back()->start());
        return *m_sims.back();
    }
    // The constructor already starts the manager, so no call to start() follows. The assignment
    // builds the new manager before it drops an old one, so a test that starts several must reset
    // the old one first.
    void startManager() { m_manager = std::make_unique<VrexManager>(fastSettings()); }

    std::vector<std::unique_ptr<AntReceiverSim>> m_sims;
    // Set before any manager thread reads it; later changes replace the value in place.
    ScopedEnv m_ports{PORTS_VARIABLE, ""};
    // Keeps the codes in order of arrival. A count taken beforehand, or the end of an earlier run,
    // serves as the point from which a later wait looks.
    NotificationRecorder m_codes;
    // Declared last and so destroyed first, even where TearDown has not reset it.
    std::unique_ptr<VrexManager> m_manager;
};

TEST_F(VrexManagerTest, PrefersTheOrdinaryReceiverOverATeamReceiver) {
    AntReceiverSim& team = receiver();
    AntReceiverSim& usb = receiver();
    // The team receiver comes first and gets the lower number, so a manager that took the first
    // candidate would fail the name check below.
    m_ports.set(portList({{TEAM_RECEIVER, team.devicePath()}, {USB_RECEIVER, usb.devicePath()}}));
    startManager();
    ASSERT_TRUE(m_codes.waitForRun({NOTIFY_NO_RECEIVER, NOTIFY_RECEIVER_FOUND, NOTIFY_CHANNEL_OPEN}));
    const PortInfo info = m_manager->portInfo();
    EXPECT_EQ(info.m_friendlyName, USB_RECEIVER);
    EXPECT_EQ(info.m_portNumber, PortNumberRegistry::instance().numberOfPath(usb.devicePath()));
    EXPECT_TRUE(usb.stats().channelOpen);
    // Not one frame may reach the port that was passed over: the choice is made by name, without
    // talking to the receiver.
    EXPECT_EQ(team.stats().framesReceived, 0u);
    EXPECT_EQ(m_codes.codes().front(), NOTIFY_NO_RECEIVER);
}

TEST_F(VrexManagerTest, ChoosesAmongCandidatePortsByName) {
    struct Case {
        const char* what;
        std::vector<std::string> names; // in port-number order
        int chosen;                     // index into names, -1 none
    };
    const Case cases[] = {
        {"first ordinary receiver", {USB_RECEIVER, USB_RECEIVER}, 0},
        {"ordinary after team", {TEAM_RECEIVER, USB_RECEIVER}, 1},
        {"last of the team receivers", {TEAM_RECEIVER, TEAM_RECEIVER}, 1},
        {"maker in another case", {"norvak Vrex USB receiver"}, -1},
        {"no Vrex in the name", {"Norvak USB Serial Port", "Communications Port"}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PortInfo expected;
        {
            // Numbering starts afresh in each case, so the ports are numbered in the order of the
            // case's names.
            PortNumberRegistry::instance().clear();
            std::vector<std::unique_ptr<AntReceiverSim>> sims;
            std::vector<std::pair<std::string, std::string>> ports;
            for (const std::string& name : c.names) {
                sims.push_back(std::make_unique<AntReceiverSim>(AntSimTiming::fast()));
                ASSERT_TRUE(sims.back()->start());
                ports.emplace_back(name, sims.back()->devicePath());
            }
            m_ports.set(portList(ports));
            // The recorder still holds the codes of earlier cases; the waits below look only from
            // this index on.
            const std::size_t from = m_codes.count();
            startManager();
            if (c.chosen >= 0) {
                ASSERT_TRUE(m_codes.waitForRun({NOTIFY_RECEIVER_FOUND, NOTIFY_CHANNEL_OPEN}, from));
                // Two ports may carry the same name, as in the first and third cases, so the
                // number is what tells them apart.
                EXPECT_EQ(m_manager->portInfo().m_portNumber,
                          PortNumberRegistry::instance().numberOfPath(
                              ports[static_cast<std::size_t>(c.chosen)].second));
                // The channel is open on the chosen port alone: with two team receivers and chosen
                // = 1, the first must be closed and the second open.
                for (std::size_t i = 0; i < sims.size(); ++i)
                    EXPECT_EQ(sims[i]->stats().channelOpen, static_cast<int>(i) == c.chosen) << i;
            } else {
                // Several checks pass without a candidate: the lack is told once,
                // nothing else is published and nothing opened.
                ASSERT_TRUE(m_codes.waitForRun({NOTIFY_NO_RECEIVER}, from));
                std::this_thread::sleep_for(300ms);
                const std::vector<std::uint32_t> codes = m_codes.codes();
                EXPECT_EQ(std::vector<std::uint32_t>(codes.begin() + static_cast<std::ptrdiff_t>(from),
                                                     codes.end()),
                          std::vector<std::uint32_t>{NOTIFY_NO_RECEIVER});
                for (const auto& sim : sims)
                    EXPECT_EQ(sim->stats().framesReceived, 0u);
            }
            // The manager has to end before the simulators go out of scope at the closing brace.
            m_manager.reset();
        }
    }
}

TEST_F(VrexManagerTest, SkipsAReceiverPortInUse) {
    AntReceiverSim& usb = receiver();
    AntReceiverSim& team = receiver();
    m_ports.set(portList({{USB_RECEIVER, usb.devicePath()}, {TEAM_RECEIVER, team.devicePath()}}));
    PosixCommPort other;
    // Held open by the test, the port is busy for the manager. By name the ordinary receiver would
    // win, so only its being in use explains the team receiver's turn.
    ASSERT_TRUE(other.open(usb.devicePath().c_str()));
    startManager();
    ASSERT_TRUE(m_codes.waitForRun({NOTIFY_RECEIVER_FOUND, NOTIFY_CHANNEL_OPEN}));
    EXPECT_EQ(m_manager->portInfo().m_friendlyName, TEAM_RECEIVER);
    EXPECT_TRUE(team.stats().channelOpen);
    other.close();
}

TEST_F(VrexManagerTest, ReportsAnUnpluggedReceiverAndTakesItBackWhenItReturns) {
    AntReceiverSim& usb = receiver();
    m_ports.set(portList({{USB_RECEIVER, usb.devicePath()}}));
    startManager();
    // The result is the index just behind the run. Handing it to the next wait keeps codes already
    // seen from matching again.
    auto end = m_codes.waitForRun({NOTIFY_RECEIVER_FOUND, NOTIFY_CHANNEL_OPEN});
    ASSERT_TRUE(end);

    ASSERT_TRUE(usb.unplug());
    // The list is emptied as well, so later checks find no candidate.
    m_ports.set("");
    end = m_codes.waitForRun({NOTIFY_NO_RECEIVER}, *end);
    ASSERT_TRUE(end);
    EXPECT_EQ(m_manager->portInfo().m_portNumber, 0);
    // Reported once, however many checks pass without a receiver.
    std::this_thread::sleep_for(300ms);
    // The count equals the end of the last run only if nothing was published after it.
    EXPECT_EQ(m_codes.count(), *end);

    const std::string path = usb.replug();
    ASSERT_FALSE(path.empty());
    // Listed under the path that replug() returned, so the test does not rely on the old one
    // coming back.
    m_ports.set(portList({{USB_RECEIVER, path}}));
    ASSERT_TRUE(m_codes.waitForRun({NOTIFY_RECEIVER_FOUND, NOTIFY_CHANNEL_OPEN}, *end));
    EXPECT_EQ(m_manager->portInfo().m_friendlyName, USB_RECEIVER);
    EXPECT_TRUE(usb.stats().channelOpen);
}

// The receiver's simulator ends while its port is open, and another program's
// terminal gets its number. A team receiver, busy until then, is the witness
// that later checks ran: the ordinary receiver's name would have won.
TEST_F(VrexManagerTest, ATerminalTakingTheNumberOfAVanishedReceiverIsNotSetUp) {
    AntReceiverSim& usb = receiver();
    AntReceiverSim& team = receiver();
    // Taken before the unplug, because the same path is wanted again for the stranger's terminal.
    const std::string usbPath = usb.devicePath();
    m_ports.set(portList({{USB_RECEIVER, usbPath}, {TEAM_RECEIVER, team.devicePath()}}));
    PosixCommPort busy;
    // Busy until the stranger is in place; otherwise the manager could settle on the team receiver
    // before the case is set up.
    ASSERT_TRUE(busy.open(team.devicePath().c_str()));
    startManager();
    auto end = m_codes.waitForRun({NOTIFY_RECEIVER_FOUND, NOTIFY_CHANNEL_OPEN});
    ASSERT_TRUE(end);
    ASSERT_EQ(m_manager->portInfo().m_friendlyName, USB_RECEIVER);

    // The list is left as it is, so later checks still meet the dead path under the ordinary
    // receiver's name.
    ASSERT_TRUE(usb.unplug());
    end = m_codes.waitForRun({NOTIFY_NO_RECEIVER}, *end);
    ASSERT_TRUE(end);
    const std::unique_ptr<PtyPair> stranger = ptyAt(usbPath);
    // Terminal numbers are shared by the whole system, so another process may get this one first.
    // The case cannot be staged then.
    if (!stranger)
        GTEST_SKIP() << "another process holds " << usbPath;
    busy.close();

    // Whichever comes first: the witness set up, or bytes for the stranger.
    ASSERT_TRUE(waitUntil([&] { return team.stats().channelOpen || pendingBytes(*stranger) != 0; }));
    // If the stranger's bytes ended the wait, the test stops here with a clear message and does
    // not run into the next wait's time limit.
    ASSERT_EQ(pendingBytes(*stranger), 0) << "set-up bytes went into " << usbPath;
    ASSERT_TRUE(m_codes.waitForRun({NOTIFY_RECEIVER_FOUND, NOTIFY_CHANNEL_OPEN}, *end))
        << ::testing::PrintToString(m_codes.codes());
    EXPECT_EQ(m_manager->portInfo().m_friendlyName, TEAM_RECEIVER);
    EXPECT_TRUE(team.stats().channelOpen);
    // Looked at again once the channel is open, as bytes could also have come after the first
    // look.
    EXPECT_EQ(pendingBytes(*stranger), 0) << "set-up bytes went into " << usbPath;
}

TEST_F(VrexManagerTest, StartAndStopAreIdempotentAndStoppedManagerHandsOutANullChannel) {
    startManager(); // no receiver listed
    ASSERT_TRUE(m_codes.waitForRun({NOTIFY_NO_RECEIVER}));
    EXPECT_TRUE(m_manager->isRunning());
    // Neither this second start nor the two stops may publish anything; the comparison of all
    // codes at the end covers them.
    m_manager->start();
    m_manager->stop();
    m_manager->stop();
    EXPECT_FALSE(m_manager->isRunning());
    const std::uint8_t one = 1;
    // After the stop channel() still returns an object, so a caller needs no null check: a write
    // fails and a read gives 0 bytes.
    EXPECT_FALSE(m_manager->channel()->write(&one, 1));
    std::uint8_t buffer[4];
    EXPECT_EQ(m_manager->channel()->read(buffer, sizeof buffer, 10), 0u);
    EXPECT_EQ(m_manager->portInfo().m_portNumber, 0);
    // With nothing open, suspending must simply do nothing and publish no code.
    m_manager->suspendChannel();
    EXPECT_EQ(m_codes.codes(), (std::vector<std::uint32_t>{NOTIFY_NO_RECEIVER}));
}

// How many checks the suspension lasts is the channel's own count, tested with the channel.
TEST_F(VrexManagerTest, SuspendedChannelClosesAndReopensOnLaterChecks) {
    AntReceiverSim& usb = receiver();
    m_ports.set(portList({{USB_RECEIVER, usb.devicePath()}}));
    startManager();
    ASSERT_TRUE(m_codes.waitForRun({NOTIFY_RECEIVER_FOUND, NOTIFY_CHANNEL_OPEN}));
    m_manager->suspendChannel();
    // Waiting for the close comes first, because an open channel alone would also be seen if the
    // suspension had done nothing.
    ASSERT_TRUE(usb.waitFor([](const AntSimStats& s) { return s.channelCloses == 1; }, LIMIT));
    // Reopened with its broadcast.
    EXPECT_TRUE(usb.waitFor([](const AntSimStats& s) { return s.broadcasts == 2 && s.channelOpen; }, LIMIT));
}

TEST_F(VrexManagerTest, FiftyStartStopCyclesEndCleanly) {
    AntReceiverSim& usb = receiver();
    m_ports.set(portList({{USB_RECEIVER, usb.devicePath()}}));
    m_manager = std::make_unique<VrexManager>(fastSettings());
    // The constructor has started the manager; it is stopped so that the first cycle begins from
    // rest like the others.
    m_manager->stop();
    for (int i = 0; i < 50; ++i) {
        SCOPED_TRACE(i);
        const std::size_t from = m_codes.count();
        m_manager->start();
        // Stopped at different moments: at once, while setting up, with the channel open.
        if (i % 3 == 1) {
            // The wait varies with i: 20 ms at 1, 80 ms at 4, none at 7 and 120 ms at 13, so the
            // stop falls into different stages of the set-up.
            std::this_thread::sleep_for(std::chrono::milliseconds(20 * (i % 7)));
        } else if (i % 3 == 2) {
            ASSERT_TRUE(m_codes.waitForRun({NOTIFY_RECEIVER_FOUND, NOTIFY_CHANNEL_OPEN}, from));
        }
        m_manager->stop();
        ASSERT_FALSE(m_manager->isRunning());
    }
    // The receiver's port was left closed: a last start takes it up again.
    const std::size_t from = m_codes.count();
    // Had one of the cycles left the port open, it would count as in use and this start would find
    // no receiver.
    m_manager->start();
    ASSERT_TRUE(m_codes.waitForRun({NOTIFY_RECEIVER_FOUND, NOTIFY_CHANNEL_OPEN}, from));
    EXPECT_TRUE(usb.stats().channelOpen);
}

} // namespace
