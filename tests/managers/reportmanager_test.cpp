// The report totals over logs made by the real user manager and read back
// through the log cache, and the year and week choices under a fixed clock.
#include "common/localclock.h"
#include "common/tempfolder.h"
#include "managers/reportmanager.h"
#include "managers/userevents.h"
#include "managers/usermanager/usermanager.h"
#include "storage/logmanager.h"
#include "storage/secretprotector.h"
#include "storage/traininglog.h"
#include "storage/userdata.h"
#include "toolkit/singleton.h"
#include "toolkit/valueevent.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace Norvak;
using namespace Norvak::Training;
using Norvak::Test::at;
using SwToolkit::time_type;

// What makeLog writes into one log. The defaults let a test name just the fields it needs;
// designated initializers have to keep the order in which the fields stand here.
struct LogSpec {
    double te = 0;
    double duration = 0;
    int activity = 1;
    double bike = 0;
    double foot = 0;
    double gps = 0;
    // In makeLog's order, from below the zones to above them. A shorter list leaves the remaining
    // zones unset; more than five entries would run past makeLog's list.
    std::vector<int> zones = {};
    double distance = 0;
    int energy = 0;
    int day = 10; // of March 2007
};

ActivityDataType activity(int id, const std::string& name, int colour) {
    ActivityDataType a;
    a.id = id;
    a.setName(name);
    a.colour = colour;
    return a;
}

// Runs a real UserManager on files in the test's folder. A test calls openUser first, then makeLog
// for each log, then report, which builds the ReportManager on first use.
class ReportManagerTest : public Norvak::Test::TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        std::filesystem::create_directories(dir / "config");
        // The key folder and the clock hold for the whole process, so they are set before the
        // UserManager is built and put back in TearDown.
        Storage::SecretProtector::setKeyFolder((dir / "config").string());
        clock.set(at(2007, 3, 15, 12));
        SwToolkit::setClock(&clock);
        users = std::make_unique<UserManager>();
    }
    // Goes from the users of things to the things used: reports holds a pointer to users, so it
    // goes first. The global clock pointer is cleared while the clock member still exists.
    void TearDown() override {
        logs.clear();
        reports.reset();
        users.reset();
        SwToolkit::setClock(nullptr);
        Storage::SecretProtector::setKeyFolder("");
        TempFolderTest::TearDown();
    }

    void openUser(const std::vector<ActivityDataType>& activities) {
        // Constructing the event is what sends it; the variable is not used again. It comes first
        // because the user file below is written into the folder of the new user.
        SwToolkit::TValueEvent<CreateNewUser> created(CreateNewUser{"Anna", dir.string() + "/"});
        const std::string folder = (dir / "Anna").string() + "/";
        {
            // Lives in its own block, so this object is gone before the manager opens the same
            // folder.
            UserData user(folder + UserData::FILE_NAME);
            user.activities()->set(activities);
            // Lies above the ids the tests use, 1 to 5 and the unknown 77.
            user.nextActivityIndex()->set(100);
            ASSERT_TRUE(user.save());
        }
        users->openUser(folder, true);
        ASSERT_TRUE(users->isUserOpen());
    }

    void makeLog(const LogSpec& s) {
        // The number of logs made so far goes into the start time, so logs of the same day still
        // differ.
        NewLogHeader header;
        // One start per log: the user manager refuses a second log of the same start.
        header.startTime = at(2007, 3, s.day, 9, static_cast<int>(logs.size()));
        auto log = users->createLog(header);
        ASSERT_NE(log, nullptr);
        log->trainingEffect()->set(s.te);
        log->duration()->set(s.duration);
        log->activityId()->set(s.activity);
        log->bikeDistance()->set(s.bike);
        log->footDistance()->set(s.foot);
        log->gpsDistance()->set(s.gps);
        log->distance()->set(s.distance);
        log->totalEnergyConsumption()->set(s.energy);
        const std::vector<ModelToolkit::IValueModel<int>*> zones{
            log->logHrZoneBelowTime(), log->logHrZone1Time(), log->logHrZone2Time(), log->logHrZone3Time(),
            log->logHrZoneAboveTime()};
        for (std::size_t i = 0; i < s.zones.size(); ++i)
            zones[i]->set(s.zones[i]);
        ASSERT_TRUE(log->save());
        // Keeping the log moves the next start time on and lets a test change the log or ask for
        // its file name later.
        logs.push_back(log);
    }

    // The report of March 2007.
    ReportManager& report() {
        // Only the first call builds the manager. The period is set and the totals are recomputed
        // on each call.
        if (!reports)
            reports = std::make_unique<ReportManager>(users.get());
        reports->getStartTime().set(at(2007, 3, 1));
        reports->getEndTime().set(at(2007, 3, 31));
        reports->getRecomputeCommand()();
        return *reports;
    }

    // Turns each activity into "name/id/colour", such as "Running/3/333", so one comparison shows
    // which of several namesakes a total stands under, and in what order the totals come.
    static std::vector<std::pair<std::string, double>> totals(ReportManager& r) {
        std::vector<std::pair<std::string, double>> out;
        for (const auto& [a, seconds] : r.getActivityTotals().get())
            out.emplace_back(a.nameText() + "/" + std::to_string(a.id) + "/" + std::to_string(a.colour),
                             seconds);
        return out;
    }

    // Declared before users and reports and so destroyed after them.
    Norvak::Test::LocalClock clock;
    std::unique_ptr<UserManager> users;
    std::unique_ptr<ReportManager> reports;
    std::vector<std::shared_ptr<TrainingLog>> logs;
};

// Ids 2 and 3 share a name, as do 1 and 5, but their colours differ, so a total shows which
// namesake it was filed under.
const std::vector<ActivityDataType> ACTIVITIES{
    activity(1, "Undefined Activity", 111), activity(2, "Running", 222), activity(3, "Running", 333),
    activity(4, "Cycling", 444), activity(5, "Undefined Activity", 555)};

TEST_F(ReportManagerTest, TrainingEffectClassesTruncateAndOnlyOneToFiveCount) {
    openUser(ACTIVITIES);
    // The duration follows from the effect, so each log can be told by its time: 0.0 gives 100,
    // 1.0 gives 200, 4.99 gives 599, 5.0 gives 600 and 5.5 gives 650.
    for (double te : {0.0, 1.0, 4.99, 5.0, 5.5})
        makeLog({.te = te, .duration = 100.0 * (te + 1), .activity = 2});
    ReportManager& r = report();
    EXPECT_EQ(r.getTotalNbrOfLogs().get(), 5);
    EXPECT_DOUBLE_EQ(r.getTotalDuration().get(), 100 + 200 + 599 + 600 + 650);
    // 4.99 is cut to class 4 and 5.0 is class 5. 0.0 and 5.5 fall in no class, although 5.5 would
    // be cut to 5, so they appear in the totals above but not here.
    const std::vector<double> durations{200, 0, 0, 599, 600};
    const std::vector<int> counts{1, 0, 0, 1, 1};
    for (int k = 1; k <= 5; ++k) {
        EXPECT_DOUBLE_EQ(r.getTEZoneDuration(k).get(), durations[k - 1]) << k;
        EXPECT_EQ(r.getTEZoneCount(k).get(), counts[k - 1]) << k;
    }
    // Compares addresses: the getter by number has to hand out the very model of the named getter,
    // not one with an equal value.
    EXPECT_EQ(&r.getTEZoneDuration(3), &r.getTEZone3Duration());
    EXPECT_EQ(&r.getTEZoneCount(5), &r.getTEZone5Count());
}

struct TotalsCase {
    const char* name;
    std::vector<LogSpec> logs;
    std::vector<std::pair<std::string, double>> activities;
    double bike, foot, gps;
};

class ReportTotals : public ReportManagerTest, public ::testing::WithParamInterface<TotalsCase> {};

TEST_P(ReportTotals, SumsActivitiesAndWholeMetreDistances) {
    openUser(ACTIVITIES);
    for (const LogSpec& s : GetParam().logs)
        makeLog(s);
    ReportManager& r = report();
    // Order counts here. Undefined Activity comes after Cycling although its logs were made first,
    // and it takes 5 from its namesake with id 5 and 7 from the unknown id 77, which makes 12
    // under id 1.
    EXPECT_EQ(totals(r), GetParam().activities);
    EXPECT_DOUBLE_EQ(r.getBikeDistance().get(), GetParam().bike);
    EXPECT_DOUBLE_EQ(r.getFootDistance().get(), GetParam().foot);
    EXPECT_DOUBLE_EQ(r.getGpsDistance().get(), GetParam().gps);
}

// Activities of one name share a total under the id of the first log: ids 3 and 2 are both
// Running, so 60 + 30 = 90 stands under 3. Bike, foot and gps sums are cut to whole metres after
// each log, not once at the end. Foot goes from 1.6 to 1, then from 2.6 to 2; gps goes from 2.5 to
// 2, from 4.5 to 4 and from 4.6 to 4; three times 0.9 on the bike stays 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReportTotals,
    ::testing::Values(TotalsCase{"SameNameOneTotalUnderTheFirstId",
                                 {{.duration = 60, .activity = 3},
                                  {.duration = 30, .activity = 2},
                                  {.duration = 10, .activity = 4}},
                                 {{"Running/3/333", 90}, {"Cycling/4/444", 10}},
                                 0,
                                 0,
                                 0},
                      TotalsCase{"UndefinedIsLastAndTakesTheNamesakeAndUnknownIds",
                                 {{.duration = 5, .activity = 5},
                                  {.duration = 7, .activity = 77},
                                  {.duration = 10, .activity = 4}},
                                 {{"Cycling/4/444", 10}, {"Undefined Activity/1/111", 12}},
                                 0,
                                 0,
                                 0},
                      TotalsCase{"UndefinedAloneIsStillListed",
                                 {{.duration = 5, .activity = 1}},
                                 {{"Undefined Activity/1/111", 5}},
                                 0,
                                 0,
                                 0},
                      TotalsCase{"UndefinedWithoutTimeIsLeftOut",
                                 {{.duration = 0, .activity = 1}, {.duration = 9, .activity = 2}},
                                 {{"Running/2/222", 9}},
                                 0,
                                 0,
                                 0},
                      TotalsCase{"EveryPartialDistanceSumLosesItsFraction",
                                 {{.activity = 2, .bike = 0.9, .foot = 1.6, .gps = 2.5},
                                  {.activity = 2, .bike = 0.9, .foot = 1.6, .gps = 2.5},
                                  {.activity = 2, .bike = 0.9, .gps = 0.6}},
                                 {{"Running/2/222", 0}},
                                 0,
                                 2,
                                 4},
                      TotalsCase{"NoLogsNoTotals", {}, {}, 0, 0, 0}),
    [](const ::testing::TestParamInfo<TotalsCase>& info) { return std::string(info.param.name); });

TEST_F(ReportManagerTest, ZonesDistanceEnergyAndThePeriodBounds) {
    openUser(ACTIVITIES);
    makeLog({.activity = 2, .zones = {1, 2, 3, 4, 5}, .distance = 1500.5, .energy = 300, .day = 1});
    makeLog({.activity = 2, .zones = {10, 20, 30, 40, 50}, .distance = 1000, .energy = 200, .day = 31});
    makeLog({.activity = 2, .zones = {100, 100, 100, 100, 100}, .energy = 1000, .day = 1});
    logs.back()->trainingEffect()->set(2); // still counted: its start is what counts
    // Outside the period.
    NewLogHeader april;
    // The period's end is given as 31 March without an hour, yet the log of that day at 9 counts.
    // This one, at hour 0 of the next day, does not.
    april.startTime = at(2007, 4, 1, 0);
    auto outside = users->createLog(april);
    ASSERT_NE(outside, nullptr);
    ReportManager& r = report();
    EXPECT_EQ(r.getTotalNbrOfLogs().get(), 3);
    // Each figure sums the three logs of March, such as 1 + 10 + 100 = 111 below the zones and 5 +
    // 50 + 100 = 155 above them.
    const std::vector<double> zones{111, 122, 133, 144, 155};
    const std::vector<ModelToolkit::IValueModel<double>*> models{&r.getHRZoneBelowTime(), &r.getHRZone1Time(),
                                                                 &r.getHRZone2Time(), &r.getHRZone3Time(),
                                                                 &r.getHRZoneAboveTime()};
    for (std::size_t i = 0; i < zones.size(); ++i)
        EXPECT_DOUBLE_EQ(models[i]->get(), zones[i]) << i;
    // 1500.5 + 1000, with the third log adding 0. This sum keeps its fraction, unlike the bike,
    // foot and gps sums.
    EXPECT_DOUBLE_EQ(r.getTotalDistance().get(), 2500.5);
    EXPECT_DOUBLE_EQ(r.getEnergyConsumption().get(), 1500);
}

TEST_F(ReportManagerTest, ALogTheCacheCannotLoadIsLeftOut) {
    openUser(ACTIVITIES);
    makeLog({.duration = 10, .activity = 2});
    makeLog({.duration = 20, .activity = 4});
    // The name is taken now, because the log objects are dropped on the next line.
    const std::string lost = logs[1]->fileName();
    logs.clear();
    // With the test's pointers and the cache both emptied, the report has to load the logs from
    // disk, where one file is then missing.
    SwToolkit::TSingleton<LogManager>::instance()->clear();
    ASSERT_TRUE(std::filesystem::remove(lost));
    ReportManager& r = report();
    EXPECT_EQ(r.getTotalNbrOfLogs().get(), 1);
    EXPECT_DOUBLE_EQ(r.getTotalDuration().get(), 10);
    // The activity of the lost log gets no entry at all, not one with 0 seconds.
    EXPECT_EQ(totals(r), (std::vector<std::pair<std::string, double>>{{"Running/2/222", 10}}));
}

TEST_F(ReportManagerTest, ChangeOfUserResetsTheYearAndRecomputes) {
    openUser(ACTIVITIES);
    makeLog({.duration = 10, .activity = 2});
    ReportManager& r = report();
    EXPECT_EQ(r.getTotalNbrOfLogs().get(), 1);
    // Differs from the clock's year, so the reset to 2007 can be seen.
    r.getYear().set(2005);
    SwToolkit::TValueEvent<CreateNewUser> created(CreateNewUser{"Bea", dir.string() + "/"});
    // Opened before ChangeUser is sent, so the totals recomputed on that event are those of Bea,
    // who has no logs. Nothing calls the recompute command here.
    users->openUser((dir / "Bea").string() + "/", true);
    SwToolkit::TValueEvent<ChangeUser> changed(ChangeUser{"Bea"});
    EXPECT_EQ(r.getYear().get(), 2007);
    EXPECT_EQ(r.getWeek().get(), 11); // 15 March 2007
    EXPECT_EQ(r.getTotalNbrOfLogs().get(), 0);
    EXPECT_DOUBLE_EQ(r.getTotalDuration().get(), 0);
    EXPECT_TRUE(r.getActivityTotals().get().empty());
}

struct WeekCase {
    time_type today;
    int year; // selected after construction; 0 keeps the current year
    // Counts from 1, so the selected index is one less.
    int week;
    int weeks;
};

class ReportWeeks : public ReportManagerTest, public ::testing::WithParamInterface<WeekCase> {};

TEST_P(ReportWeeks, DefaultWeekIsTodaysIsoWeekKeptInsideTheYear) {
    clock.set(GetParam().today);
    // Built after the clock is set, since the constructor takes the default year and week from it.
    // No user is open; the year and week choices do not need one.
    ReportManager r(users.get());
    if (GetParam().year != 0)
        r.getYear().set(GetParam().year);
    EXPECT_EQ(static_cast<int>(r.getWeekList().get().size()), GetParam().weeks);
    EXPECT_EQ(r.getWeek().get(), GetParam().week);
    EXPECT_EQ(r.getWeekSelection().selected(), GetParam().week - 1);
}

// ISO weeks can belong to the neighbouring year, and the default is then moved inside the calendar
// year. 1 January 2027 lies in week 53 of 2026 and becomes week 1; 30 December 2024 lies in week 1
// of 2025 and becomes 52, the last week of 2024.
INSTANTIATE_TEST_SUITE_P(Cases, ReportWeeks,
                         ::testing::Values(WeekCase{at(2025, 6, 2), 0, 23, 52},
                                           WeekCase{at(2026, 1, 6), 0, 2, 53},
                                           WeekCase{at(2027, 1, 1), 0, 1, 52},
                                           WeekCase{at(2024, 12, 30), 0, 52, 52},
                                           // Another year keeps today's number.
                                           WeekCase{at(2025, 6, 2), 2015, 23, 53},
                                           // Week 53 of 2026 in a 52-week year: its last week.
                                           WeekCase{at(2026, 12, 31), 2025, 52, 52}));

TEST_F(ReportManagerTest, YearListRunsFrom2004AndWeekLabelsShowTheirMonday) {
    clock.set(at(2010, 5, 5));
    ReportManager r(users.get());
    const auto years = r.getYearList().get();
    // 2004 to 2010 with both ends included, so a year's index is the year less 2004.
    ASSERT_EQ(years.size(), 7u);
    EXPECT_EQ(years.front(), (std::pair<int, std::string>{2004, "2004"}));
    EXPECT_EQ(years.back(), (std::pair<int, std::string>{2010, "2010"}));
    EXPECT_EQ(r.getYear().get(), 2010);
    EXPECT_EQ(r.getYearSelection().selected(), 6);
    // 2010 starts on a Friday: week 1 is the Monday 4 January.
    EXPECT_EQ(r.getWeekList().get().front().second, "W01 04.01");
    // 2009 starts on a Thursday: 53 weeks, week 1 from 29 December 2008.
    r.getYearSelection().select(5);
    EXPECT_EQ(r.getWeekList().get().size(), 53u);
    // The label gives day and month alone; this Monday lies in the calendar year before the one
    // selected.
    EXPECT_EQ(r.getWeekList().get().front().second, "W01 29.12");
    // This week runs to 3 January 2010, the day before week 1 of 2010 begins.
    EXPECT_EQ(r.getWeekList().get().back().second, "W53 28.12");
}

TEST_F(ReportManagerTest, AClockBefore2004GivesNoYears) {
    clock.set(at(2003, 6, 1));
    ReportManager r(users.get());
    EXPECT_TRUE(r.getYearList().get().empty());
    // An empty list has nothing to select, which reads as -1 and not as index 0.
    EXPECT_EQ(r.getYearSelection().selected(), -1);
}

} // namespace
