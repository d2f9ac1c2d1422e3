/*
 * Tests how belts are heard, offered to a check and polled for a heart rate, with events, a
 * hand-moved clock and a scripted answer in place of a receiver and a person. Constructing an
 * event is what publishes it, and a poll with getHeartRate is what leads to the offers. Reports
 * made on another thread are collected by running the job pump before the recorded states are
 * compared. A run lies between acquire and release, so fixture tests that release early acquire
 * again to give TearDown's release its match.
 */
#include "devices/anttestsupport.h"
#include "devices/devicecontroller.h"
#include "devices/jobpump.h"
#include "monitoring/controller/beltmanager.h"
#include "monitoring/monitoringtestsupport.h"
#include "monitoring/sdk/hrbelt.h"
#include "monitoring/sdk/teamvrexconfig.h"
#include "monitoring/teamreceivertestsupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace {

using namespace Norvak;
using namespace Norvak::Training;
using Monitoring::HrBelt;
using Monitoring::NewHrBeltEvent;
using Monitoring::TeamVrexConfig;
using Monitoring::VrexConfigData;
using Monitoring::VrexConfigEvent;
using Monitoring::VrexConnectionData;
using Monitoring::VrexConnectionEvent;
using Test::ManualClock;
using Test::sensorId;
using namespace std::chrono_literals;

// The monitor controller's belt check: records each offer and answers through
// the test's rule, which may do what the person's answer does.
class FakeCheckBelt : public ICheckBelt {
public:
    // Refuses by default, so a test that needs an accepted belt has to set its own rule.
    std::function<bool(std::uint16_t, int)> rule = [](std::uint16_t, int) { return false; };
    std::vector<std::pair<std::uint16_t, int>> offers;
    int depth = 0;
    int deepest = 0;

    bool checkBelt(std::uint16_t beltId, int seconds) override {
        offers.emplace_back(beltId, seconds);
        // Goes above 1 only if the rule leads back into checkBelt, so deepest shows whether a
        // second question was asked while one was open.
        ++depth;
        deepest = std::max(deepest, depth);
        const bool answer = rule(beltId, seconds);
        --depth;
        return answer;
    }
};

// Collects the state codes as plain integers. The proxy is declared after the list, so the list
// already exists when events can arrive and outlives the proxy.
class StateRecorder {
public:
    StateRecorder() : m_proxy(this, &StateRecorder::onState) {}
    std::vector<int> codes;

private:
    void onState(const BeltManager::StateEvent& e) { codes.push_back(static_cast<int>(e.value.code)); }
    SwToolkit::TValueEventObserverProxy<StateRecorder, BeltManager::StateEvent> m_proxy;
};

class BeltManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_manager.setCheckBelt(&m_check);
        m_manager.acquire();
        // The receiver is set up and listening.
        m_manager.publishDeviceState(DeviceStateCode::BeltListening);
        // This state is delivered before publishDeviceState returns. Without the clear, tests that
        // expect no states would find it in their list.
        m_states.codes.clear();
    }
    void TearDown() override { m_manager.release(); }

    // A belt the receiver has just heard (the test owns it, as the registry would).
    HrBelt& hear(std::uint16_t number) {
        // Held by pointer because tests keep the returned reference while later calls grow the
        // vector.
        m_belts.push_back(std::make_unique<HrBelt>(sensorId(516, number)));
        NewHrBeltEvent announce(m_belts.back().get());
        return *m_belts.back();
    }
    std::vector<int> postedStates() {
        // Gives jobs posted by other threads time to be delivered. Taking the list also empties
        // it, so each call returns only what came since the last one or since a clear.
        m_pump.runFor(30ms);
        return std::exchange(m_states.codes, {});
    }

    // No receiver anywhere: the provider searches and finds nothing.
    AntTest::ScopedEnv m_ports{Communication::PORTS_VARIABLE, ""};
    ManualClock m_clock;
    Norvak::Test::JobPump m_pump;
    StateRecorder m_states;
    FakeCheckBelt m_check;
    std::vector<std::unique_ptr<HrBelt>> m_belts;
    TeamVrexConfig m_config{TeamTest::fastSettings()};
    // Declared last so that it is destroyed first, while the config and the belts it was given
    // still exist. The port variable comes first because it must be set before the config is
    // built.
    BeltManager m_manager{&m_config};
};

TEST_F(BeltManagerTest, AcquireStartsTheReceiverSideAndReleaseStopsIt) {
    EXPECT_TRUE(m_config.isRunning());
    m_manager.release();
    EXPECT_FALSE(m_config.isRunning());
    EXPECT_FALSE(m_manager.isListening());
    m_manager.acquire();
    EXPECT_TRUE(m_config.isRunning());
}

TEST_F(BeltManagerTest, ReceiverReportsBecomeDeviceStates) {
    struct Case {
        const char* what;
        std::function<void()> publish;
        std::vector<int> codes;
        bool listening;
    };
    auto connection = [](int state) {
        return [state] { VrexConnectionEvent e(VrexConnectionData{static_cast<std::uint8_t>(state), 0, 0}); };
    };
    auto outcome = [](int listeners) {
        return [listeners] { VrexConfigEvent e(VrexConfigData{listeners, true}); };
    };
    // Each row gives the report, the codes it must post and whether the manager still listens. A
    // search with one listener posts nothing and keeps the state, while one with none posts 2 and
    // ends listening.
    const Case cases[] = {
        {"opening a port", connection(0), {2}, false},
        {"checking", connection(1), {5}, false},
        {"listening", connection(2), {6}, true},
        {"port failed", connection(3), {5}, false},
        {"unknown state", connection(9), {0}, false},
        {"search without listeners", outcome(0), {2}, false},
        {"search with a listener", outcome(1), {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every row starts from listening, so a false in the last column is the effect of that
        // row's report and not left over from the row before.
        m_manager.publishDeviceState(DeviceStateCode::BeltListening);
        m_states.codes.clear();
        // The reports come on the provider's job thread.
        std::thread(c.publish).join();
        EXPECT_EQ(postedStates(), c.codes);
        EXPECT_EQ(m_manager.isListening(), c.listening);
    }
}

TEST_F(BeltManagerTest, ReportOfAnEndedRunIsNotShown) {
    // The table above shows that this report posts 6 when the pump runs during a run. Here the
    // release comes before the pump does, so the waiting report must be dropped.
    std::thread([] { VrexConnectionEvent e(VrexConnectionData{2, 0, 0}); }).join();
    m_manager.release();
    EXPECT_EQ(postedStates(), std::vector<int>{});
    EXPECT_FALSE(m_manager.isListening());
    m_manager.acquire();
}

TEST_F(BeltManagerTest, RefusedBeltIsOfferedAgainAndALaterBeltAfterIt) {
    hear(5);
    struct Step {
        int advanceMs;
        int hearNumber; // 0 none
        std::vector<std::pair<std::uint16_t, int>> offers;
    };
    // The clock stands at 0, 1500 and 2500 ms, which gives 0, 1 and 2 whole seconds. Belt 6 is
    // first offered with 1 although it was only just heard, so the seconds do not count from when
    // a belt was heard.
    const Step steps[] = {
        {0, 0, {{5, 0}}},
        {1500, 6, {{5, 1}, {6, 1}}},
        {1000, 0, {{5, 2}, {6, 2}}},
    };
    for (const Step& s : steps) {
        m_clock.advance(s.advanceMs);
        if (s.hearNumber)
            hear(static_cast<std::uint16_t>(s.hearNumber));
        m_check.offers.clear();
        EXPECT_EQ(m_manager.getHeartRate(), BeltManager::NO_RATE);
        EXPECT_EQ(m_check.offers, s.offers);
    }
    EXPECT_EQ(postedStates(), std::vector<int>{});

    // The second belt is taken after ten seconds; the first stays refused.
    m_check.rule = [](std::uint16_t id, int seconds) { return id == 6 && seconds > 10; };
    // 2500 + 9000 = 11500 ms, offered as 11 seconds, which passes the rule's limit of more than
    // 10. The rate is set after this step so that it is fresh when polled.
    m_clock.advance(9000);
    m_check.offers.clear();
    m_belts[1]->setHeartRate(77);
    EXPECT_EQ(m_manager.getHeartRate(), 77);
    EXPECT_EQ(m_check.offers, (std::vector<std::pair<std::uint16_t, int>>{{5, 11}, {6, 11}}));
    EXPECT_EQ(postedStates(), std::vector<int>{7});
    // Accepted: no more offers, the state is posted at every poll.
    m_check.offers.clear();
    EXPECT_EQ(m_manager.getHeartRate(), 77);
    EXPECT_TRUE(m_check.offers.empty());
    EXPECT_EQ(postedStates(), std::vector<int>{7});
    // A stale rate answers 255.
    m_clock.advance(6000);
    EXPECT_EQ(m_manager.getHeartRate(), BeltManager::NO_RATE);
}

TEST_F(BeltManagerTest, AcceptedBeltWhileNotListeningAnswers255AndPostsNothing) {
    hear(5).setHeartRate(90);
    m_check.rule = [](std::uint16_t, int) { return true; };
    EXPECT_EQ(m_manager.getHeartRate(), 90);
    // Throws away the state posted by the accepting poll, so the empty list below speaks for the
    // second poll alone.
    postedStates();
    m_manager.publishDeviceState(DeviceStateCode::BeltConnecting);
    m_states.codes.clear();
    EXPECT_EQ(m_manager.getHeartRate(), BeltManager::NO_RATE);
    EXPECT_EQ(postedStates(), std::vector<int>{});
}

TEST_F(BeltManagerTest, WithoutABeltCheckNoBeltIsAccepted) {
    // A null check is allowed and counts as a refusal: the belt has a rate of 90, yet the poll
    // answers 255 and no recording starts.
    m_manager.setCheckBelt(nullptr);
    hear(5).setHeartRate(90);
    EXPECT_EQ(m_manager.getHeartRate(), BeltManager::NO_RATE);
    EXPECT_TRUE(m_manager.getBeatIntervals().empty());
}

TEST_F(BeltManagerTest, TickDuringTheBeltQuestionAnswers255AndTouchesNothing) {
    hear(5);
    std::vector<int> nested;
    // The question's modal loop goes on ticking, and the receiver goes on hearing belts.
    m_check.rule = [&](std::uint16_t id, int) {
        if (id == 5) {
            hear(8);
            // Both nested polls run while belt 5's question is open. They must return 255 at once
            // without calling the check again, which is why deepest stays at 1.
            nested.push_back(m_manager.getHeartRate());
            nested.push_back(m_manager.getHeartRate());
        }
        return false;
    };
    EXPECT_EQ(m_manager.getHeartRate(), BeltManager::NO_RATE);
    EXPECT_EQ(nested, (std::vector<int>{255, 255}));
    EXPECT_EQ(m_check.deepest, 1);
    // The belt heard meanwhile is offered at the next tick, after the first.
    m_check.offers.clear();
    // The rule is still in place, so the question about belt 5 announces another belt 8 during
    // this poll. Even so, number 8 appears only once among the offers.
    EXPECT_EQ(m_manager.getHeartRate(), BeltManager::NO_RATE);
    EXPECT_EQ(m_check.offers, (std::vector<std::pair<std::uint16_t, int>>{{5, 0}, {8, 0}}));
}

TEST_F(BeltManagerTest, CancelInTheBeltQuestionEndsTheRun) {
    HrBelt& belt = hear(5);
    belt.setHeartRate(90);
    // Cancel leaves the live view: the belt side is released before the answer returns.
    m_check.rule = [&](std::uint16_t, int) {
        // The run ends inside the check, so the true returned next must not count: the poll still
        // answers 255 despite the belt's rate of 90.
        m_manager.release();
        return true;
    };
    EXPECT_EQ(m_manager.getHeartRate(), BeltManager::NO_RATE);
    EXPECT_EQ(m_check.offers.size(), 1u);
    // Nothing was recorded for the cancelled run.
    m_clock.advance(3000);
    EXPECT_EQ(m_manager.getBeatIntervals(), std::vector<int>{});
    m_manager.acquire();
}

TEST_F(BeltManagerTest, AcquireForgetsTheBeltAcceptedInTheRunBefore) {
    hear(5).setHeartRate(90);
    m_check.rule = [](std::uint16_t, int) { return true; };
    EXPECT_EQ(m_manager.getHeartRate(), 90);
    // The run ends without its intervals being taken, and a new one begins.
    m_manager.release();
    m_manager.acquire();
    // Listening is restored first, so the 255 below comes from the forgotten belt and not from the
    // state. Belt 5 still exists with its rate, and the rule would accept it if it were offered.
    m_manager.publishDeviceState(DeviceStateCode::BeltListening);
    EXPECT_EQ(m_manager.getHeartRate(), BeltManager::NO_RATE);
    hear(6).setHeartRate(70);
    m_check.offers.clear();
    EXPECT_EQ(m_manager.getHeartRate(), 70);
    EXPECT_EQ(m_check.offers, (std::vector<std::pair<std::uint16_t, int>>{{6, 0}}));
}

TEST_F(BeltManagerTest, BeatIntervalsOfTheAcceptedBeltEndTheRecording) {
    HrBelt& belt = hear(5);
    m_check.rule = [](std::uint16_t, int) { return true; };
    // The answer does not matter here; the poll is needed because it gets the belt accepted, and
    // the recording starts with that, before the first message.
    m_manager.getHeartRate();
    belt.onData(Norvak::Test::beltMessage(1, 10, 2000, 1200, 400, sensorId(516, 5)));
    m_clock.advance(900);
    belt.onData(Norvak::Test::beltMessage(1, 11, 2900, 2000, 1200, sensorId(516, 5)));
    m_clock.advance(3000);
    // Leaving the view releases the belt side first; the belt keeps its recording.
    m_manager.release();
    // The first message gives 2000 - 1200 = 800 and 1200 - 400 = 800, the second adds 2900 - 2000
    // = 900 without repeating the 800 it shares with the first. The closing 3000 is the time on
    // the clock since the last message. Reading empties the recording, so a second call returns
    // nothing.
    EXPECT_EQ(m_manager.getBeatIntervals(), (std::vector<int>{800, 800, 900, 3000}));
    EXPECT_TRUE(m_manager.getBeatIntervals().empty());
    m_manager.acquire();
}

TEST(BeltManager, GoingAwayLeavesTheBeltsToTheirOwner) {
    ManualClock clock;
    Norvak::Test::JobPump pump;
    AntTest::ScopedEnv ports{Communication::PORTS_VARIABLE, ""};
    TeamVrexConfig config(TeamTest::fastSettings());
    FakeCheckBelt check;
    check.rule = [](std::uint16_t, int) { return true; };
    HrBelt belt(sensorId(516, 5));
    belt.setHeartRate(66);
    {
        // The inner scope destroys the manager without a release, before the belt and the config.
        // Both are then checked from outside, which shows that the destructor stops the run and
        // leaves the belt usable.
        BeltManager manager(&config);
        manager.setCheckBelt(&check);
        manager.acquire();
        manager.publishDeviceState(DeviceStateCode::BeltListening);
        NewHrBeltEvent announce(&belt);
        EXPECT_EQ(manager.getHeartRate(), 66);
        // Gone while it still holds the link: the receiver side is stopped.
    }
    EXPECT_FALSE(config.isRunning());
    EXPECT_EQ(belt.heartRate(), 66);
    // Lets jobs that may still be queued run now that the manager is gone.
    pump.runFor(20ms);
}

TEST(BeltManager, LinkSwitchHandsTheLinkToTheBeltSideAndBack) {
    Norvak::Test::JobPump pump;
    AntTest::ScopedEnv ports{Communication::PORTS_VARIABLE, ""};
    TeamVrexConfig config(TeamTest::fastSettings());
    BeltManager belts(&config);
    DeviceController link;
    link.setResources({nullptr, &belts});
    struct Step {
        int choice;
        bool running;
    };
    // Choice 1 starts the belt side, 0 and -1 stop it. The repeated 0 and 1 show that choosing the
    // same link again changes nothing.
    const Step steps[] = {{0, false}, {0, false}, {1, true},   {1, true},
                          {0, false}, {1, true},  {-1, false}, {1, true}};
    for (const Step& s : steps) {
        DeviceController::LinkChoice choice(s.choice);
        EXPECT_EQ(config.isRunning(), s.running) << s.choice;
    }
    // The last step leaves the belt side running, so it is stopped before the objects go.
    DeviceController::LinkChoice leave(-1);
    pump.runFor(20ms);
}

} // namespace
