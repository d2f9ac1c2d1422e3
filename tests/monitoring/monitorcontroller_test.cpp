#include "common/filesizelimit.h"
#include "common/tempfolder.h"
#include "managers/deviceevents.h"
#include "managers/eventspy.h"
#include "managers/popupmessagemanager.h"
#include "managers/userevents.h"
#include "managers/usermanager/usermanager.h"
#include "monitoring/controller/monitorcontroller.h"
#include "storage/traininglog.h"
#include "storage/userdata.h"
#include "toolkit/clock.h"
#include "toolkit/datetime.h"
#include "toolkit/singleton.h"
#include "toolkit/valueevent.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace Norvak;
using namespace Norvak::Training;
using namespace std::chrono_literals;
using SwToolkit::TValueEvent;
using Test::EventSpy;

constexpr std::uint16_t OWN_BELT = 4711;
constexpr std::uint16_t OTHER_BELT = 99;

// Wall and monotonic time that move only when told; the wall clock may also
// be set back or forward on its own, as a person or a time server does.
class RunClock final : public SwToolkit::IClock {
public:
    RunClock() { SwToolkit::setClock(this); }
    ~RunClock() override { SwToolkit::setClock(nullptr); }
    RunClock(const RunClock&) = delete;
    RunClock& operator=(const RunClock&) = delete;

    std::chrono::steady_clock::time_point monotonicNow() const override { return mono; }
    std::chrono::system_clock::time_point wallNow() const override { return wall; }
    void advance(std::chrono::milliseconds d) {
        mono += d;
        wall += d;
    }

    std::chrono::steady_clock::time_point mono{std::chrono::hours(500)};
    // 14 Nov 2023 22:13:20 UTC
    std::chrono::system_clock::time_point wall{std::chrono::system_clock::from_time_t(1700000000)};
};

// The belt side as the run sees it: belts heard so far are offered in order
// (walked by index) until one is accepted; a reading nested in another, as
// a tick run by the modal belt question is, answers "none" and touches nothing.
class ScriptedBelts final : public IBeltHeartRate {
public:
    ScriptedBelts(ICheckBelt& check, RunClock& clock) : m_check(check), m_clock(clock) {}

    void acquire() {
        m_acquired = m_clock.mono;
        m_seen.clear();
        m_accepted = -1;
    }
    void hear(std::uint16_t id) { m_seen.push_back(id); }

    int getHeartRate() override {
        if (m_inside)
            return 255;
        m_inside = true;
        if (m_accepted < 0) {
            const int seconds = static_cast<int>(
                std::chrono::duration_cast<std::chrono::seconds>(m_clock.mono - m_acquired).count());
            for (std::size_t i = 0; i < m_seen.size(); ++i) {
                offers.push_back({m_seen[i], seconds});
                if (m_check.checkBelt(m_seen[i], seconds)) {
                    m_accepted = static_cast<int>(i);
                    break;
                }
            }
        }
        m_inside = false;
        if (m_accepted < 0)
            return 255;
        return rate;
    }

    std::vector<int> getBeatIntervals() override {
        ++intervalReads;
        std::vector<int> out;
        if (m_accepted >= 0)
            out.swap(intervals);
        m_accepted = -1;
        return out;
    }

    struct Offer {
        std::uint16_t id;
        int seconds;
        bool operator==(const Offer&) const = default;
    };
    int rate = 255;
    std::vector<int> intervals;
    std::vector<Offer> offers;
    int intervalReads = 0;

private:
    ICheckBelt& m_check;
    RunClock& m_clock;
    std::chrono::steady_clock::time_point m_acquired{};
    std::vector<std::uint16_t> m_seen;
    int m_accepted = -1;
    bool m_inside = false;
};

struct UserValues {
    int zone1 = 60, zone2 = 70, zone3 = 80, top = 90; // 120, 140, 160, 180 bpm of 200
    int low = 100, high = 160;
    std::uint16_t belt = OWN_BELT;
    int maxHr = 200;
};

// A user "Anna" on disk, opened by the real user manager, the controller
// given its interfaces without a timer (the test ticks), and the belt side.
class MonitorControllerTest : public Test::TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        userFolder = (dir / "Anna").string() + "/";
        std::filesystem::create_directories(userFolder);
        writeUser(UserValues{});
    }
    void TearDown() override {
        controller.reset();
        users.reset();
        TempFolderTest::TearDown();
    }

    void writeUser(const UserValues& v) {
        users.reset();
        UserData user(userFolder + UserData::FILE_NAME);
        user.nextLogIndex()->set(1);
        user.hrZone1()->set(static_cast<unsigned char>(v.zone1));
        user.hrZone2()->set(static_cast<unsigned char>(v.zone2));
        user.hrZone3()->set(static_cast<unsigned char>(v.zone3));
        user.hrZone4()->set(static_cast<unsigned char>(v.top));
        user.hrLowLimit()->set(static_cast<unsigned char>(v.low));
        user.hrHighLimit()->set(static_cast<unsigned char>(v.high));
        user.beltId()->set(v.belt);
        user.maxHr()->set(static_cast<unsigned char>(v.maxHr));
        ASSERT_TRUE(user.save());
    }

    MonitorControllerImp& start(const UserValues& v = UserValues{}) {
        writeUser(v);
        users = std::make_unique<UserManager>();
        users->openUser(userFolder, false);
        controller = std::make_unique<MonitorControllerImp>(MonitorSettings{0ms, 10});
        controller->setUserManager(users.get(), creator ? creator : users.get());
        belts = std::make_unique<ScriptedBelts>(*controller, clock);
        controller->setBeltSource(belts.get());
        return *controller;
    }

    // The program-state controller's link choice; the belt side takes the
    // link on entering.
    void enter() {
        belts->acquire();
        TValueEvent<int> choice(1);
    }
    void leave(int value = 0) { TValueEvent<int> choice(value); }
    // The own belt is heard and taken at a tick that reads no rate yet.
    void takeOwnBelt() {
        belts->hear(OWN_BELT);
        belts->rate = 255;
        tickFor(1);
        ASSERT_TRUE(controller->recording().get());
    }
    void tickFor(int seconds) {
        for (int i = 0; i < seconds; ++i) {
            clock.advance(1000ms);
            controller->tick();
        }
    }

    std::string logPath(int id) const { return userFolder + std::to_string(id); }
    bool logExists(int id) const { return std::filesystem::exists(logPath(id) + ".dat"); }

    RunClock clock;
    std::string userFolder;
    std::unique_ptr<UserManager> users;
    ICreateLog* creator = nullptr;
    std::unique_ptr<MonitorControllerImp> controller;
    std::unique_ptr<ScriptedBelts> belts;
};

// ---- What one tick counts ----

TEST_F(MonitorControllerTest, EachHeartRateCountsInItsLimitAndZoneClass) {
    // Limits 100..160; zones start at 120, 140, 160 bpm, top 180.
    struct Case {
        int hr;
        int belowL, inL, aboveL;
        int belowZ, z1, z2, z3, aboveZ;
        bool valid;
    };
    const Case cases[] = {
        {29, 0, 0, 0, 0, 0, 0, 0, 0, false},  {30, 1, 0, 0, 1, 0, 0, 0, 0, true},
        {99, 1, 0, 0, 1, 0, 0, 0, 0, true},   {100, 0, 1, 0, 1, 0, 0, 0, 0, true},
        {119, 0, 1, 0, 1, 0, 0, 0, 0, true},  {120, 0, 1, 0, 0, 1, 0, 0, 0, true},
        {160, 0, 1, 0, 0, 0, 0, 1, 0, true},  {161, 0, 0, 1, 0, 0, 0, 1, 0, true},
        {179, 0, 0, 1, 0, 0, 0, 1, 0, true},  {180, 0, 0, 1, 0, 0, 0, 0, 0, true},
        {181, 0, 0, 1, 0, 0, 0, 0, 1, true},  {240, 0, 0, 1, 0, 0, 0, 0, 1, true},
        {241, 0, 0, 0, 0, 0, 0, 0, 0, false},
    };
    MonitorControllerImp& c = start();
    for (const Case& k : cases) {
        SCOPED_TRACE(k.hr);
        enter();
        takeOwnBelt();
        // The second after the belt was taken, at this rate.
        belts->rate = k.hr;
        tickFor(1);
        EXPECT_EQ(c.heartRate().get(), k.hr);
        EXPECT_EQ(c.hrSamples(), (std::vector<std::uint8_t>{255, static_cast<std::uint8_t>(k.hr)}));
        EXPECT_EQ(c.percentOfMax().get(), k.hr * 100 / 200);
        EXPECT_EQ(c.belowLimitCount().get(), k.belowL);
        EXPECT_EQ(c.inLimitCount().get(), k.inL);
        EXPECT_EQ(c.aboveLimitCount().get(), k.aboveL);
        EXPECT_EQ(c.belowZoneCount().get(), k.belowZ);
        EXPECT_EQ(c.zone1Count().get(), k.z1);
        EXPECT_EQ(c.zone2Count().get(), k.z2);
        EXPECT_EQ(c.zone3Count().get(), k.z3);
        EXPECT_EQ(c.aboveZoneCount().get(), k.aboveZ);
        EXPECT_EQ(c.maxHr().get(), k.valid ? k.hr : 0);
        EXPECT_EQ(c.averageHr().get(), k.valid ? k.hr : 0);
        leave();
    }
}

TEST_F(MonitorControllerTest, BoundsOfZeroCountNothingAbove) {
    struct Case {
        const char* name;
        UserValues user;
        int hr;
        int aboveL, aboveZ, percent;
    };
    UserValues noUpper;
    noUpper.high = 0;
    UserValues noTop;
    noTop.top = 0;
    UserValues noMax;
    noMax.maxHr = 0;
    const Case cases[] = {
        {"upper limit 0", noUpper, 200, 0, 1, 100},
        {"top 0", noTop, 200, 1, 0, 100},
        {"maximum 0", noMax, 200, 1, 0, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        MonitorControllerImp& c = start(k.user);
        enter();
        takeOwnBelt();
        belts->rate = k.hr;
        tickFor(1);
        EXPECT_EQ(c.aboveLimitCount().get(), k.aboveL);
        EXPECT_EQ(c.aboveZoneCount().get(), k.aboveZ);
        EXPECT_EQ(c.percentOfMax().get(), k.percent);
        if (k.user.maxHr == 0) {
            for (auto* bound : {&c.zone1Bpm(), &c.zone2Bpm(), &c.zone3Bpm(), &c.topBpm()})
                EXPECT_EQ(bound->get(), 0);
        }
        leave();
    }
}

TEST_F(MonitorControllerTest, RunFiguresFollowTheTicks) {
    MonitorControllerImp& c = start();
    enter();
    EXPECT_EQ(c.zone1Bpm().get(), 120);
    EXPECT_EQ(c.topBpm().get(), 180);
    EXPECT_EQ(c.lowerLimit().get(), 100);
    EXPECT_EQ(c.upperLimit().get(), 160);
    EXPECT_EQ(c.heartRate().get(), 255);
    belts->hear(OWN_BELT);
    const int rates[] = {150, 255, 100, 29, 151};
    for (int hr : rates) {
        belts->rate = hr;
        tickFor(1);
    }
    // 150, 100 and 151 are valid: (150 + 100 + 151) / 3
    EXPECT_EQ(c.averageHr().get(), 133);
    EXPECT_EQ(c.maxHr().get(), 151);
    // Accepted at the first tick, four seconds before the last.
    EXPECT_EQ(c.elapsedSeconds().get(), 4);
    EXPECT_EQ(c.percentOfMax().get(), 75);
}

// The limit and zone times are seconds of the clock that gives the elapsed
// time and the duration: whenever the ticks come, they never run ahead.
TEST_F(MonitorControllerTest, ZoneTimesNeverRunAheadOfTheElapsedTime) {
    using std::chrono::milliseconds;
    struct Case {
        const char* name;
        std::vector<int> gaps; // milliseconds before each tick after the belt was taken
        int leaveAfter;        // milliseconds after the last tick
        int counted;           // the seconds read at a rate
        int seconds;           // the run's stored duration
    };
    const std::vector<Case> cases{
        {"a tick each second, left half a second after the last", std::vector<int>(148, 1000), 500, 148, 148},
        // The time after the last tick has no rate read.
        {"ticks late and bunched", {1300, 1300, 100, 100, 3500, 200, 900}, 999, 7, 8},
        {"ticks faster than the seconds", std::vector<int>(25, 400), 0, 10, 10},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        MonitorControllerImp& c = start();
        enter();
        belts->hear(OWN_BELT);
        belts->rate = 150;  // in the limits, zone 2
        controller->tick(); // takes the belt and reads its rate at once
        ASSERT_TRUE(c.recording().get());
        for (const int gap : k.gaps) {
            clock.advance(milliseconds(gap));
            controller->tick();
            EXPECT_LE(c.inLimitCount().get(), c.elapsedSeconds().get());
            EXPECT_LE(c.zone2Count().get(), c.elapsedSeconds().get());
            // Every second passed at a known rate is counted.
            EXPECT_EQ(c.zone2Count().get(), c.elapsedSeconds().get());
        }
        clock.advance(milliseconds(k.leaveAfter));
        leave();
        std::vector<std::filesystem::path> stored;
        for (const auto& entry : std::filesystem::directory_iterator(userFolder))
            if (entry.path().extension() == ".dat")
                stored.push_back(entry.path());
        ASSERT_EQ(stored.size(), 1u);
        {
            TrainingLog log((stored.front().parent_path() / stored.front().stem()).string());
            ASSERT_TRUE(log.isLoaded());
            EXPECT_DOUBLE_EQ(log.duration()->get(), k.seconds);
            EXPECT_EQ(log.hrLimitBelowTime()->get() + log.hrLimitInTime()->get() +
                          log.hrLimitAboveTime()->get(),
                      k.counted);
            EXPECT_EQ(log.logHrZoneBelowTime()->get() + log.logHrZone1Time()->get() +
                          log.logHrZone2Time()->get() + log.logHrZone3Time()->get() +
                          log.logHrZoneAboveTime()->get(),
                      k.counted);
        }
        std::filesystem::remove(stored.front());
    }
}

TEST_F(MonitorControllerTest, PercentTextShowsDashesWithoutAValue) {
    MonitorControllerImp& c = start();
    char text[32];
    c.percentOfMax().set(0);
    c.percentOfMaxText().getText(text, sizeof text);
    EXPECT_STREQ(text, "---");
    c.percentOfMax().set(75);
    c.percentOfMaxText().getText(text, sizeof text);
    EXPECT_STREQ(text, "75 %");
}

// ---- Which belt records ----

TEST_F(MonitorControllerTest, OwnBeltAtOnceAnotherOnlyAfterTenSecondsAndOnlyOnce) {
    struct Case {
        const char* name;
        std::uint16_t belt;
        int secondsBeforeHeard;
        bool answer;
        int questions;
        bool recording;
        int questionsLater; // after three more ticks
    };
    const Case cases[] = {
        {"own belt in the first second", OWN_BELT, 0, false, 0, true, 0},
        {"other belt at 10 s is not asked yet", OTHER_BELT, 9, true, 0, false, 1},
        {"other belt at 11 s is asked, yes", OTHER_BELT, 10, true, 1, true, 1},
        {"other belt at 11 s is asked, no", OTHER_BELT, 10, false, 1, false, 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        MonitorControllerImp& c = start();
        std::vector<std::uint16_t> asked;
        EventSpy<AcceptBelt&> question([&](AcceptBelt& q) {
            asked.push_back(q.beltId);
            EXPECT_FALSE(q.answer);
            q.answer = k.answer;
        });
        enter();
        belts->hear(k.belt);
        tickFor(k.secondsBeforeHeard);
        tickFor(1);
        EXPECT_EQ(static_cast<int>(asked.size()), k.questions);
        EXPECT_EQ(c.recording().get(), k.recording);
        // A declined belt is offered again but not put to the person again.
        tickFor(3);
        EXPECT_EQ(static_cast<int>(asked.size()), k.questionsLater);
        leave();
    }
}

TEST_F(MonitorControllerTest, DeclinedBeltIsAskedAgainInTheNextRun) {
    start();
    int questions = 0;
    EventSpy<AcceptBelt&> question([&](AcceptBelt&) { ++questions; });
    for (int run = 1; run <= 2; ++run) {
        enter();
        belts->hear(OTHER_BELT);
        tickFor(15);
        EXPECT_EQ(questions, run);
        leave();
    }
}

TEST_F(MonitorControllerTest, TicksOutsideARunDoNothing) {
    MonitorControllerImp& c = start();
    belts->hear(OWN_BELT);
    belts->rate = 120;
    tickFor(3);
    EXPECT_TRUE(belts->offers.empty());
    EXPECT_EQ(c.heartRate().get(), 255);
    EXPECT_FALSE(c.checkBelt(OWN_BELT, 0));
}

// ---- The belt question is modal: ticks run inside it ----

TEST_F(MonitorControllerTest, TicksInsideTheQuestionLeaveTheRunWhole) {
    MonitorControllerImp& c = start();
    int questions = 0;
    EventSpy<AcceptBelt&> question([&](AcceptBelt& q) {
        ++questions;
        // The dialog's loop runs the ticks posted meanwhile.
        for (int i = 0; i < 3; ++i) {
            clock.advance(1000ms);
            c.tick();
        }
        q.answer = true;
    });
    enter();
    belts->hear(OTHER_BELT);
    belts->rate = 150;
    tickFor(11);
    EXPECT_EQ(questions, 1);
    EXPECT_TRUE(c.recording().get());
    // Only the outer tick's reading counts: the ones of the wait are dropped.
    // It was read as the belt was taken, when no time of the run had passed.
    EXPECT_EQ(c.hrSamples(), std::vector<std::uint8_t>{150});
    EXPECT_EQ(c.zone2Count().get(), 0);
    tickFor(1);
    EXPECT_EQ(c.hrSamples(), (std::vector<std::uint8_t>{150, 150}));
    EXPECT_EQ(c.zone2Count().get(), 1);
    EXPECT_EQ(c.elapsedSeconds().get(), 1);
}

TEST_F(MonitorControllerTest, RunEndedDuringTheQuestionStaysEnded) {
    struct Case {
        const char* name;
        int linkChoice; // 0: Cancel shows the calendar; -1: the window closes
        bool answer;
    };
    const Case cases[] = {
        {"cancel", 0, false},
        {"window closed, then yes", -1, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        MonitorControllerImp& c = start();
        EventSpy<RefreshTimeWindow> refreshed;
        std::size_t samplesWhenEnded = 0;
        EventSpy<AcceptBelt&> question([&](AcceptBelt& q) {
            leave(k.linkChoice);
            samplesWhenEnded = c.hrSamples().size();
            q.answer = k.answer;
        });
        enter();
        belts->hear(OTHER_BELT);
        belts->rate = 130;
        tickFor(11);
        EXPECT_FALSE(c.isActive());
        EXPECT_FALSE(c.recording().get());
        EXPECT_EQ(c.heartRate().get(), 255);
        // The tick that asked reads nothing more into the ended run.
        EXPECT_EQ(c.hrSamples().size(), samplesWhenEnded);
        EXPECT_EQ(refreshed.count, 0);
        EXPECT_FALSE(logExists(1));
        // The next run starts clean and stores nothing without a belt.
        enter();
        tickFor(2);
        leave();
        EXPECT_EQ(refreshed.count, 0);
        EXPECT_FALSE(logExists(1));
    }
}

// ---- Storing the run ----

TEST_F(MonitorControllerTest, LeavingWithoutABeltStoresNothing) {
    start();
    EventSpy<RefreshTimeWindow> refreshed;
    enter();
    belts->hear(OTHER_BELT);
    tickFor(5);
    leave();
    EXPECT_EQ(belts->intervalReads, 1);
    EXPECT_EQ(refreshed.count, 0);
    EXPECT_FALSE(logExists(1));
}

TEST_F(MonitorControllerTest, StoredRunReadsBackFromItsFile) {
    MonitorControllerImp& c = start();
    EventSpy<RefreshTimeWindow> refreshed;
    enter();
    tickFor(3); // waiting: these readings are not stored
    belts->hear(OWN_BELT);
    const std::vector<int> rates = {255, 110, 150, 170, 190, 29};
    for (int hr : rates) {
        belts->rate = hr;
        tickFor(1);
    }
    belts->intervals = {812, 790, 805, 1200};
    // The wall clock is set back an hour during the run: the run still lasted
    // what the monotonic clock says.
    clock.wall -= std::chrono::hours(1);
    clock.advance(500ms);
    leave();
    EXPECT_EQ(refreshed.count, 1);
    EXPECT_FALSE(c.isActive());

    ASSERT_TRUE(logExists(1));
    TrainingLog log(logPath(1));
    ASSERT_TRUE(log.isLoaded());
    EXPECT_EQ(log.logType()->get(), 1);
    EXPECT_EQ(log.hrLimitBelow()->get(), 100);
    EXPECT_EQ(log.hrLimitAbove()->get(), 160);
    // 110: below zones, in limits; 150: zone 2, in; 170: zone 3, above; 190: above both.
    EXPECT_EQ(log.hrLimitBelowTime()->get(), 0);
    EXPECT_EQ(log.hrLimitInTime()->get(), 2);
    EXPECT_EQ(log.hrLimitAboveTime()->get(), 2);
    EXPECT_EQ(log.avgHr()->get(), (110 + 150 + 170 + 190) / 4);
    EXPECT_EQ(log.maxHr()->get(), 190);
    // Accepted at the first tick after hearing it; five more ticks and half a second.
    EXPECT_DOUBLE_EQ(log.duration()->get(), 5.0);
    EXPECT_EQ(log.hrZone1()->get(), 60);
    EXPECT_EQ(log.hrZone2()->get(), 70);
    EXPECT_EQ(log.hrZone3()->get(), 80);
    EXPECT_EQ(log.hrZoneAbove()->get(), 90);
    EXPECT_EQ(log.logHrZoneBelowTime()->get(), 1);
    EXPECT_EQ(log.logHrZone1Time()->get(), 0);
    EXPECT_EQ(log.logHrZone2Time()->get(), 1);
    EXPECT_EQ(log.logHrZone3Time()->get(), 1);
    EXPECT_EQ(log.logHrZoneAboveTime()->get(), 1);
    EXPECT_DOUBLE_EQ(log.trainingEffect()->get(), 0.0);
    EXPECT_EQ(log.ibiSamples()->get(), (std::vector<int>{812, 790, 805, 1200}));
    EXPECT_EQ(log.hrSamples()->get(), (std::vector<unsigned char>{255, 110, 150, 170, 190, 29}));
    EXPECT_EQ(log.logFbMaxHr()->get(), 200);
    // The start is the wall clock's local date when the belt was accepted.
    const std::time_t acceptedAt = 1700000000 + 4;
    std::tm tm{};
    localtime_r(&acceptedAt, &tm);
    const SwToolkit::time_type start = log.startTime()->get();
    EXPECT_EQ(start.year, tm.tm_year + 1900);
    EXPECT_EQ(start.month, tm.tm_mon + 1);
    EXPECT_EQ(start.day, tm.tm_mday);
    EXPECT_EQ(start.hour, tm.tm_hour);
    EXPECT_EQ(start.minute, tm.tm_min);
    EXPECT_EQ(start.second, tm.tm_sec);
    EXPECT_EQ(start.millisecond, 0);
    // The models are back to their starting values.
    EXPECT_EQ(c.heartRate().get(), 255);
    EXPECT_EQ(c.zone3Count().get(), 0);
    EXPECT_FALSE(c.recording().get());
}

// A log creator whose logs cannot be written: its folder does not exist.
class UnwritableLogs final : public ICreateLog {
public:
    explicit UnwritableLogs(std::string path) : m_path(std::move(path)) {}
    std::shared_ptr<TrainingLog> createLog(const NewLogHeader&) override {
        return std::make_shared<TrainingLog>(m_path);
    }
    int storeNewLog(const std::shared_ptr<TrainingLog>& log) override {
        return log->save() ? 0 : log->lastSaveError();
    }

private:
    std::string m_path;
};

TEST_F(MonitorControllerTest, RunThatCannotBeStoredIsReported) {
    struct Case {
        const char* name;
        bool refuse; // createLog answers none (a log with the same start exists)
        int refreshes;
    };
    const Case cases[] = {{"refused by createLog", true, 0}, {"not written", false, 1}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        UnwritableLogs unwritable((dir / "gone" / "7").string());
        creator = k.refuse ? nullptr : &unwritable;
        start();
        if (k.refuse) {
            // A log at exactly the start the run will take.
            SwToolkit::time_type taken = SwToolkit::NowTimeType();
            taken.millisecond = 0;
            ASSERT_TRUE(users->createLog(NewLogHeader{0.0, 0, 0, 0, taken}));
        }
        EventSpy<RefreshTimeWindow> refreshed;
        const std::size_t logBefore = errorLog().size();
        enter();
        belts->hear(OWN_BELT);
        belts->rate = 120;
        controller->tick();
        tickFor(2);
        leave();
        const std::string added = errorLog().substr(logBefore);
        // Without a message presenter the popup text goes to the error log too.
        EXPECT_NE(added.find("The monitoring run could not be stored."), std::string::npos) << added;
        EXPECT_NE(added.find("Monitoring run not stored"), std::string::npos) << added;
        EXPECT_EQ(refreshed.count, k.refreshes);
        creator = nullptr;
    }
}

// A run the full disk does not take leaves the index again, as a download's
// log does: no view shows a log that is not there.
TEST_F(MonitorControllerTest, ARunTheDiskDoesNotTakeLeavesNoIndexEntry) {
    start();
    enter();
    belts->hear(OWN_BELT);
    belts->rate = 120;
    controller->tick();
    tickFor(2);
    EventSpy<RefreshTimeWindow> refreshed;
    // The error log cannot grow either: the message is caught on its way.
    struct Told final : IPopupPresenter {
        void present(const std::string& text) override { shown.push_back(text); }
        std::vector<std::string> shown;
    } told;
    SwToolkit::TSingleton<PopupMessageManager>::instance()->setPresenter(&told);
    {
        Norvak::Test::FileSizeLimit full(16);
        leave();
    }
    SwToolkit::TSingleton<PopupMessageManager>::instance()->setPresenter(nullptr);
    EXPECT_TRUE(users->getLogDescriptors().get().empty());
    EXPECT_FALSE(logExists(1));
    EXPECT_EQ(refreshed.count, 1);
    EXPECT_EQ(told.shown, std::vector<std::string>{"The monitoring run could not be stored."});
    // The next start finds no trace of it either.
    controller.reset();
    users = std::make_unique<UserManager>();
    users->openUser(userFolder, false);
    EXPECT_TRUE(users->getLogDescriptors().get().empty());
}

TEST_F(MonitorControllerTest, UserRecordIsTracedAtEachReset) {
    start();
    const std::string log = errorLog();
    EXPECT_NE(log.find("IGetMonitorUserData() returned BeltID:4711"), std::string::npos) << log;
    enter();
    belts->hear(OWN_BELT);
    tickFor(1);
    EXPECT_NE(errorLog().find("Belt equals expected. ID: 4711"), std::string::npos);
}

} // namespace
