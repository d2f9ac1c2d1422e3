/*
 * Tests the texts, period summaries and sort order of the rows of a log grid. GridRowsTest writes
 * a user file, opens a user manager on it and makes logs in it; GridRows turns these into nodes,
 * log rows first and then week, month and year rows. shownRows picks positions in that node list
 * and G::sortRows orders them, so the expected numbers in the tests are positions, not log ids.
 * The GridOrder and GridRounding tests need no user and build their nodes or numbers by hand.
 * Tests whose texts depend on the locale skip where it is missing.
 */
#include "managers/analysis/gridorder.h"
#include "managers/analysis/gridrows.h"
#include "storage/traininglog.h"
#include "storage/userdata.h"
#include "toolkit/localesettings.h"
#include "toolkit/localetestutil.h"
#include "usermanagertestutil.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace UserManagerLogsTesting;
using Norvak::SwToolkit::LocaleSettings;
using Norvak::SwToolkit::Testing::ScopedLocaleEnv;
using SpeedUnit = UserManager::SpeedUnit;
namespace G = Norvak::Training::Grid;

// What a test log holds beside the fields the creation sets.
struct LogValues {
    time_type start;
    double te = 0;
    // In metres: 12125 shows as 12.12 km.
    double distance = 0;
    // In metres per second, as is maxSpeed: 3.0 x 3.6 shows as 10.80 km/h.
    double avgSpeed = 0;
    double maxSpeed = 0;
    int avgHr = 0;
    int maxHr = 0;
    int activity = 1;
    bool testLog = false;
};

// A user "Anna" with three activities (two share a name), her display unit
// stored in her file, and logs made the way the download makes them.
class GridRowsTest : public UserManagerLogsTest {
protected:
    // The logs are released before the base class takes down what they came from, and the locale
    // settings before the environment they were built in.
    void TearDown() override {
        m_logs.clear();
        m_locale.reset();
        m_env.reset();
        UserManagerLogsTest::TearDown();
    }

    // Switches the system locale before anything reads it; false when missing.
    bool useLocale(const char* name) {
        if (!ScopedLocaleEnv::installed(name))
            return false;
        // Both are emptied first because an assignment destroys the old object only after the new
        // one is made; the old environment would then end after the new one had begun.
        m_locale.reset();
        m_env.reset();
        m_env = std::make_unique<ScopedLocaleEnv>(name);
        m_locale = std::make_unique<LocaleSettings>();
        return true;
    }

    UserManager& openUser(SpeedUnit unit) {
        {
            UserData user(userFolder + UserData::FILE_NAME);
            // Ids 1 and 3 are both "Running", id 2 is "Cycling"; the tests of merging by name rely
            // on this, and an id such as 99 has no activity at all.
            std::vector<ActivityDataType> activities(3);
            const char* names[] = {"Running", "Cycling", "Running"};
            for (int i = 0; i < 3; ++i) {
                activities[i].id = i + 1;
                activities[i].setName(names[i]);
            }
            user.activities()->set(activities);
            user.speedUnit()->set(unit);
            EXPECT_TRUE(user.save());
        }
        return openManager();
    }

    TrainingLog& makeLog(const LogValues& s) {
        ICreateLog& creator = *manager;
        NewLogHeader header;
        header.trainingEffect = s.te;
        header.startTime = s.start;
        auto log = creator.createLog(header);
        EXPECT_TRUE(log);
        log->trainingEffect()->set(s.te);
        log->distance()->set(s.distance);
        log->avgSpeed()->set(s.avgSpeed);
        log->maxSpeed()->set(s.maxSpeed);
        log->avgHr()->set(s.avgHr);
        log->maxHr()->set(s.maxHr);
        log->activityId()->set(s.activity);
        log->isTestLog()->set(s.testLog);
        EXPECT_TRUE(log->save());
        // Keeps the log alive: the reference returned here and the plain pointers of logs() stay
        // valid until TearDown clears m_logs.
        m_logs.push_back(log);
        return *log;
    }

    // Gives the logs in the order they were made; rebuild keeps it, so nodes()[0] belongs to the
    // first makeLog call.
    std::vector<TrainingLog*> logs() const {
        std::vector<TrainingLog*> list;
        for (const auto& log : m_logs)
            list.push_back(log.get());
        return list;
    }

    // The function goes through this fixture's manager at each call, so it needs a user that is
    // still open when the rows are rebuilt.
    GridRows::ActivityName names() {
        return [this](int id) { return manager->getActivityName(id); };
    }

private:
    std::unique_ptr<ScopedLocaleEnv> m_env;
    std::unique_ptr<LocaleSettings> m_locale;
    std::vector<std::shared_ptr<TrainingLog>> m_logs;
};

// ---- Texts of a log row ----

struct RowCase {
    const char* locale;
    SpeedUnit unit;
    std::vector<std::string> texts; // columns 0 to 13 of the afternoon log
    std::string secondDistance;     // 12375 m
};

// The same two logs are shown under each locale and unit. 12125 m lies half way between 12.12 and
// 12.13 km and goes to the even 12.12; 12375 m goes to 12.38. At 3 m/s a kilometre takes 333.3 s,
// shown as 5'33, and a mile 536.4 s, shown as 8'56. The tenths of the duration follow a comma in
// both locales.
TEST_F(GridRowsTest, LogRowTextsFollowLocaleAndUnits) {
    const std::vector<RowCase> cases = {
        {"en_US.UTF-8",
         SpeedUnit::kmh,
         {"Morning run", "01/02/2005 02:30:00 PM", "2.5", "01:30:30,0", "12.12 km", "Running", "10.80 km/h",
          "18.00 km/h", "500 kcal", "150 bpm", "175 bpm", "01:31", "00:00", "00:01"},
         "12.38 km"},
        {"de_DE.UTF-8",
         SpeedUnit::kmh,
         {"Morning run", "02.01.2005 14:30:00", "2,5", "01:30:30,0", "12,12 km", "Running", "10,80 km/h",
          "18,00 km/h", "500 kcal", "150 bpm", "175 bpm", "01:31", "00:00", "00:01"},
         "12,38 km"},
        {"en_US.UTF-8",
         SpeedUnit::mph,
         {"Morning run", "01/02/2005 02:30:00 PM", "2.5", "01:30:30,0", "7.53 mi", "Running", "6.71 mph",
          "11.18 mph", "500 kcal", "150 bpm", "175 bpm", "01:31", "00:00", "00:01"},
         "7.69 mi"},
        {"de_DE.UTF-8",
         SpeedUnit::minPerKm,
         {"Morning run", "02.01.2005 14:30:00", "2,5", "01:30:30,0", "12,12 km", "Running", "5'33 min/km",
          "3'20 min/km", "500 kcal", "150 bpm", "175 bpm", "01:31", "00:00", "00:01"},
         "12,38 km"},
        {"en_US.UTF-8",
         SpeedUnit::minPerMile,
         {"Morning run", "01/02/2005 02:30:00 PM", "2.5", "01:30:30,0", "7.53 mi", "Running", "8'56 min/mi",
          "5'22 min/mi", "500 kcal", "150 bpm", "175 bpm", "01:31", "00:00", "00:01"},
         "7.69 mi"},
    };
    for (const RowCase& c : cases) {
        SCOPED_TRACE(std::string(c.locale) + " unit " + std::to_string(static_cast<int>(c.unit)));
        if (!useLocale(c.locale))
            GTEST_SKIP() << c.locale << " is not installed (scripts/install-deps generates it)";
        // gtest sets a fixture up once per test, so the cases restart it by hand to get a new user
        // file and no logs. This drops the locale as well, which is why it is set again below.
        TearDown();
        SetUp();
        openUser(c.unit);
        ASSERT_TRUE(useLocale(c.locale));
        TrainingLog& first = makeLog({at(2005, 1, 2, 14, 30), 2.5, 12125, 3.0, 5.0, 150, 175, 1});
        first.descriptiveLogName()->setText("Morning run");
        first.duration()->set(5430);
        first.totalEnergyConsumption()->set(500);
        // Shown in hours and minutes, rounded: 5430 s are 90.5 minutes and give "01:31", 60 s give
        // "00:01".
        first.hrLimitBelowTime()->set(5430);
        first.hrLimitInTime()->set(0);
        first.hrLimitAboveTime()->set(60);
        makeLog({at(2005, 1, 3), 0, 12375, 3.0, 5.0, 0, 0, 2});

        GridRows rows(names());
        rows.rebuild(logs(), GridFilter{});
        ASSERT_GE(rows.nodes().size(), 2u);
        EXPECT_EQ(rows.nodes()[0].texts, c.texts);
        EXPECT_EQ(rows.nodes()[1].texts[4], c.secondDistance);
        // Midnight shows the date alone.
        EXPECT_EQ(rows.nodes()[1].texts[1],
                  std::string(c.locale).starts_with("de") ? "03.01.2005" : "01/03/2005");
        EXPECT_EQ(rows.nodes()[1].texts[5], "Cycling");
    }
}

TEST_F(GridRowsTest, LongNamesKeepFortyNineBytes) {
    openUser(SpeedUnit::kmh);
    TrainingLog& log = makeLog({at(2024, 5, 6, 7, 8)});
    log.descriptiveLogName()->setText(std::string(60, 'x').c_str());
    GridRows rows(names());
    rows.rebuild(logs(), GridFilter{});
    EXPECT_EQ(rows.nodes()[0].texts[0], std::string(49, 'x'));
    // A letter cut in two at the limit is left out whole.
    log.descriptiveLogName()->setText((std::string(48, 'x') + "\xC3\xA4").c_str());
    // The two-byte letter fits behind 47 letters, 49 bytes in all, but behind 48 it would need
    // bytes 49 and 50, so that name ends after its 48 letters.
    TrainingLog& whole = makeLog({at(2024, 5, 7, 7, 8)});
    whole.descriptiveLogName()->setText((std::string(47, 'x') + "\xC3\xA4").c_str());
    rows.rebuild(logs(), GridFilter{});
    EXPECT_EQ(rows.nodes()[0].texts[0], std::string(48, 'x'));
    EXPECT_EQ(rows.nodes()[1].texts[0], std::string(47, 'x') + "\xC3\xA4");
}

TEST_F(GridRowsTest, LapCellsInAnalysisAndRecycleBin) {
    if (!useLocale("en_US.UTF-8"))
        GTEST_SKIP() << "en_US.UTF-8 is not installed";
    openUser(SpeedUnit::kmh);
    ASSERT_TRUE(useLocale("en_US.UTF-8"));
    TrainingLog& log = makeLog({at(2024, 5, 6, 7, 8), 3.0, 12125, 3.0, 4.0, 140, 170});
    std::vector<TrainingLapData> laps(51);
    // splitTime runs from the start of the log, lapTime covers the lap alone: 300.5 s and then
    // 99.5 s bring the second split to 400 s, shown as 00:06:40,0.
    laps[0].splitTime = 300.5;
    laps[0].lapTime = 300.5;
    laps[0].avgHr = 140;
    laps[0].distance = 1234;
    laps[0].avgSpeed = 3.345;
    laps[1].splitTime = 400;
    laps[1].lapTime = 99.5;
    laps[1].avgHr = 120;
    laps[1].distance = 80;
    laps[1].avgSpeed = 0.8; // a pause
    for (int i = 2; i < 51; ++i)
        laps[i].avgSpeed = 2;
    log.laps()->set(laps);

    GridRows analysis(names());
    analysis.rebuild(logs(), GridFilter{});
    const GridNode& row = analysis.nodes()[0];
    ASSERT_EQ(row.laps.size(), 51u);
    const std::vector<std::string> first = {"1",       "00:05:00,5", "00:05:00,5",
                                            "140 bpm", "1.23 km",    "12.04 km/h"};
    // The last cell is empty: 0.8 m/s counts as a pause here, so the analysis leaves its speed
    // out, while the bin below shows 2.88 km/h.
    const std::vector<std::string> second = {"2", "00:06:40,0", "00:01:39,5", "120 bpm", "0.08 km", ""};
    // Each lap takes six cells behind the text columns: number, split time, lap time, average
    // heart rate, distance and speed. Cell k of lap n, counted from 0, stands at TEXT_COLUMNS + 6
    // * n + k.
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(row.cellText(G::TEXT_COLUMNS + k), first[k]) << "column " << k;
        EXPECT_EQ(row.cellText(G::TEXT_COLUMNS + 6 + k), second[k]) << "column " << k;
    }
    // Fifty lap groups: the 51st lap has no column.
    EXPECT_EQ(row.cellText(G::TEXT_COLUMNS + 6 * 49), "50");
    EXPECT_EQ(row.cellText(G::TEXT_COLUMNS + 6 * 50), "");
    EXPECT_EQ(row.cellText(G::COLUMN_COUNT), "");

    // The recycle bin: distances unrounded, every lap's speed shown.
    log.recycledState()->set(1);
    GridRows bin(names());
    // With true a recycled log becomes a row; without it, as further down, it is none.
    bin.rebuild(logs(), GridFilter{}, true);
    ASSERT_EQ(bin.nodes().size(), 4u); // the log and its three periods
    EXPECT_EQ(bin.nodes()[0].texts[4], "12.125 km");
    EXPECT_EQ(bin.nodes()[0].cellText(G::TEXT_COLUMNS + 4), "1.234 km");
    EXPECT_EQ(bin.nodes()[0].cellText(G::TEXT_COLUMNS + 6 + 5), "2.88 km/h");
    // Outside the bin a recycled log is no row at all.
    GridRows hidden(names());
    hidden.rebuild(logs(), GridFilter{});
    EXPECT_TRUE(hidden.nodes().empty());
}

// ---- Period summaries ----

struct Expect {
    int kind;
    int nth; // among the summary rows of that kind
    // Columns used here: 0 period, 1 number of logs, 2 training effect, 4 distance, 6 and 7
    // average and maximum speed, 9 and 10 average and highest heart rate.
    int column;
    std::string text;
};

struct SummaryCase {
    const char* name;
    std::vector<LogValues> logs;
    GridFilter filter;
    std::vector<int> counts; // week, month and year rows
    std::vector<Expect> expect;
};

// A period row adds up distances but averages speeds, training effect and average heart rate over
// the logs that have a value. The maximum speeds 4 and 6 m/s give 5 m/s, shown as 18.00 km/h,
// while the heart rate peak is the highest, 185, and the average heart rates 140 and 150 give 145.
// A log without a training effect does not pull the 3 of the other down to 1.5.
TEST_F(GridRowsTest, SummaryRows) {
    if (!useLocale("en_US.UTF-8"))
        GTEST_SKIP() << "en_US.UTF-8 is not installed";
    using K = G::Kind;
    // Week rows carry the year the week belongs to: Sunday 2 January 2005 falls in week 53 of 2004
    // and Monday 31 December 2007 in week 1 of 2008, while their month and year rows go by the
    // calendar date.
    const std::vector<SummaryCase> cases = {
        {"sameWeekAndMonth",
         {{at(2024, 5, 6, 7)}, {at(2024, 5, 8, 9)}},
         {},
         {1, 1, 1},
         {{K::WeekRow, 0, 1, "2 Logs"},
          {K::MonthRow, 0, 1, "2 Logs"},
          {K::YearRow, 0, 1, "2 Logs"},
          {K::WeekRow, 0, 0, "Week 19 / 2024"},
          {K::MonthRow, 0, 0, "May 2024"},
          {K::YearRow, 0, 0, "2024"}}},
        {"oneLogCountsAsLogs", {{at(2024, 5, 6, 7)}}, {}, {1, 1, 1}, {{K::WeekRow, 0, 1, "1 Logs"}}},
        {"sundaySecondJanuary2005",
         {{at(2005, 1, 2, 10)}},
         {},
         {1, 1, 1},
         {{K::WeekRow, 0, 0, "Week 53 / 2004"},
          {K::MonthRow, 0, 0, "January 2005"},
          {K::YearRow, 0, 0, "2005"}}},
        {"mondayLastDecember2007",
         {{at(2007, 12, 31, 10)}},
         {},
         {1, 1, 1},
         {{K::WeekRow, 0, 0, "Week 1 / 2008"},
          {K::MonthRow, 0, 0, "December 2007"},
          {K::YearRow, 0, 0, "2007"}}},
        {"maxSpeedIsAveragedPeakIsHighest",
         {{at(2024, 5, 6, 7), 1, 5000, 3, 4, 140, 170}, {at(2024, 5, 7, 7), 1, 5000, 3, 6, 150, 185}},
         {},
         {1, 1, 1},
         {{K::WeekRow, 0, 7, "18.00 km/h"}, {K::WeekRow, 0, 10, "185 bpm"}, {K::WeekRow, 0, 9, "145 bpm"}}},
        {"teAndSpeedsIgnoreLogsWithout",
         {{at(2024, 5, 6, 7), 3, 5000, 3, 4}, {at(2024, 5, 7, 7), 0, 0, 0, 0}},
         {},
         {1, 1, 1},
         {{K::WeekRow, 0, 2, "3"}, {K::WeekRow, 0, 6, "10.80 km/h"}, {K::WeekRow, 0, 4, "5 km"}}},
        {"noneHasTheValues",
         {{at(2024, 5, 6, 7)}, {at(2024, 5, 7, 7)}},
         {},
         {1, 1, 1},
         {{K::WeekRow, 0, 2, "0"}, {K::WeekRow, 0, 6, "0.00 km/h"}, {K::WeekRow, 0, 9, "0 bpm"}}},
        // A first log with a peak but no average does not count for "HR avg".
        {"hrCountByAverageForEveryLog",
         {{at(2024, 5, 6, 7), 0, 0, 0, 0, 0, 170}, {at(2024, 5, 7, 7), 0, 0, 0, 0, 150, 160}},
         {},
         {1, 1, 1},
         {{K::WeekRow, 0, 9, "150 bpm"}, {K::MonthRow, 0, 9, "150 bpm"}, {K::WeekRow, 0, 10, "170 bpm"}}},
        // A first log below one whole metre has no distance.
        {"distanceCountByWholeMetresForEveryLog",
         {{at(2024, 5, 6, 7), 0, 0.4, 0, 0}, {at(2024, 5, 7, 7), 0, 5000, 4, 4}},
         {},
         {1, 1, 1},
         {{K::WeekRow, 0, 6, "14.40 km/h"}, {K::YearRow, 0, 7, "14.40 km/h"}}},
        // 2.25 rounds to the even 2.2.
        {"averageTeHalfToEven",
         {{at(2024, 5, 6, 7), 2.0}, {at(2024, 5, 7, 7), 2.5}},
         {},
         {1, 1, 1},
         {{K::WeekRow, 0, 2, "2.2"}}},
        {"activityFilterCountsItsNameOnly",
         {{at(2024, 5, 6, 7), 0, 1000, 0, 0, 0, 0, 1},
          {at(2024, 5, 7, 7), 0, 2000, 0, 0, 0, 0, 2},
          {at(2024, 5, 8, 7), 0, 4000, 0, 0, 0, 0, 3}},
         {1, false},
         {1, 1, 1},
         {{K::WeekRow, 0, 1, "2 Logs"}, {K::WeekRow, 0, 4, "5 km"}}},
        {"testLogsOnly",
         {{at(2024, 5, 6, 7), 0, 1000, 0, 0, 0, 0, 1, true},
          {at(2024, 6, 7, 7), 0, 2000, 0, 0, 0, 0, 1, false}},
         {G::ALL_ACTIVITIES, true},
         {1, 1, 1},
         {{K::MonthRow, 0, 0, "May 2024"}, {K::YearRow, 0, 4, "1 km"}}},
        {"periodsInKeyOrder",
         {{at(2024, 3, 6, 7)}, {at(2023, 12, 7, 7)}, {at(2024, 1, 1, 7)}},
         {},
         {3, 3, 2},
         {{K::WeekRow, 0, 0, "Week 49 / 2023"},
          {K::WeekRow, 1, 0, "Week 1 / 2024"},
          {K::WeekRow, 2, 0, "Week 10 / 2024"},
          {K::MonthRow, 0, 0, "December 2023"},
          {K::YearRow, 1, 0, "2024"}}},
    };
    for (const SummaryCase& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        openUser(SpeedUnit::kmh);
        ASSERT_TRUE(useLocale("en_US.UTF-8"));
        for (const LogValues& s : c.logs)
            makeLog(s);
        GridRows rows(names());
        rows.rebuild(logs(), c.filter);
        std::vector<std::vector<const GridNode*>> byKind(4);
        for (std::size_t i = 0; i < rows.nodes().size(); ++i) {
            const GridNode& row = rows.nodes()[i];
            if (row.kind == G::LogRow) {
                EXPECT_TRUE(byKind[1].empty() && byKind[2].empty() && byKind[3].empty())
                    << "log rows come first";
                continue;
            }
            ASSERT_TRUE(row.kind >= 1 && row.kind <= 3);
            EXPECT_EQ(row.logId, -1);
            EXPECT_TRUE(row.laps.empty());
            // The pointers hold as long as rows is neither rebuilt nor refiltered.
            byKind[static_cast<std::size_t>(row.kind)].push_back(&row);
        }
        EXPECT_EQ((std::vector<int>{int(byKind[1].size()), int(byKind[2].size()), int(byKind[3].size())}),
                  c.counts);
        for (const Expect& e : c.expect) {
            const auto& list = byKind[static_cast<std::size_t>(e.kind)];
            ASSERT_LT(static_cast<std::size_t>(e.nth), list.size()) << "kind " << e.kind;
            EXPECT_EQ(list[static_cast<std::size_t>(e.nth)]->texts[static_cast<std::size_t>(e.column)],
                      e.text)
                << "kind " << e.kind << " row " << e.nth << " column " << e.column;
        }
    }
}

// A period's key is its last millisecond. The week starting Monday 31 December 2007 ends on 6
// January 2008, in another year; February 2024 ends on the 29th, as it is a leap year.
TEST_F(GridRowsTest, PeriodKeysEndTheirPeriods) {
    using Norvak::SwToolkit::DateTimeToTimeType;
    using Norvak::SwToolkit::TimeTypeToDateTime;
    // Sunday 2 January 2005 is the last day of its week.
    EXPECT_EQ(DateTimeToTimeType(G::weekEnd(TimeTypeToDateTime(at(2005, 1, 2, 10)))),
              at(2005, 1, 2, 23, 59, 59, 999));
    EXPECT_EQ(DateTimeToTimeType(G::weekEnd(TimeTypeToDateTime(at(2007, 12, 31)))),
              at(2008, 1, 6, 23, 59, 59, 999));
    EXPECT_EQ(DateTimeToTimeType(G::monthEnd(TimeTypeToDateTime(at(2024, 2, 10, 5)))),
              at(2024, 2, 29, 23, 59, 59, 999));
    EXPECT_EQ(DateTimeToTimeType(G::yearEnd(TimeTypeToDateTime(at(2007, 12, 31)))),
              at(2007, 12, 31, 23, 59, 59, 999));
}

TEST_F(GridRowsTest, ActivitiesMergeByNameAndRefilterCountsAgain) {
    openUser(SpeedUnit::kmh);
    makeLog({at(2024, 5, 6, 7), 0, 1000, 0, 0, 0, 0, 3});
    makeLog({at(2024, 5, 7, 7), 0, 2000, 0, 0, 0, 0, 2});
    makeLog({at(2024, 5, 8, 7), 0, 4000, 0, 0, 0, 0, 1});
    makeLog({at(2024, 5, 9, 7), 0, 8000, 0, 0, 0, 0, 99});
    GridRows rows(names());
    rows.rebuild(logs(), GridFilter{});
    // The logs are met with ids 3, 2, 1 and 99. "Running" therefore gets 3, the first id met, and
    // the later log with id 1 takes 3 too; 99 is in no activity list and gets the name for
    // undefined ones.
    const std::map<std::string, int> expected = {{"Cycling", 2}, {"Running", 3}, {"Undefined Activity", 99}};
    EXPECT_EQ(rows.activityIds(), expected);
    EXPECT_EQ(rows.nodes()[2].activityId, 3); // id 1 carries the first "Running" id met

    // Filtering by 3 means by its name, so the logs at 0 and 2 count.
    rows.refilter(GridFilter{3, false});
    // Refiltering keeps the nodes of all four logs and builds the summaries again: positions 4, 5
    // and 6 are week, month and year.
    ASSERT_EQ(rows.nodes().size(), 7u);
    EXPECT_EQ(rows.nodes()[4].texts[1], "2 Logs");
    // The first flag leaves the logs out, the second adds week rows, the last two month and year
    // rows. The nodes of other activities stay in the list but are not shown.
    EXPECT_EQ(rows.shownRows(GridFilter{3, false}, false, true, false, false), (std::vector<int>{0, 2, 4}));
    EXPECT_EQ(rows.shownRows(GridFilter{3, false}, true, false, true, true), (std::vector<int>{5, 6}));
    EXPECT_TRUE(rows.shownRows(GridFilter{3, false}, true, false, false, false).empty());
}

// Week rows sort after the logs of their week (Date, down), and hiding and
// showing them again gives the same order.
TEST_F(GridRowsTest, WeekRowsReturnToTheirSortedPlaces) {
    openUser(SpeedUnit::kmh);
    makeLog({at(2024, 5, 14, 7)});
    makeLog({at(2024, 5, 6, 7)});
    makeLog({at(2024, 5, 12, 23, 59, 59, 999)}); // the instant the first week ends
    GridRows rows(names());
    rows.rebuild(logs(), GridFilter{});
    ASSERT_EQ(rows.nodes().size(), 7u); // 3 logs, 2 weeks, 1 month, 1 year
    std::vector<int> withWeeks = rows.shownRows(GridFilter{}, false, true, false, false);
    G::sortRows(withWeeks, rows.nodes(), G::COL_DATE, true);
    // With the flag true the oldest comes first. Position 2 and week row 3 share one instant, 12
    // May 23:59:59.999, and the log goes before the week it belongs to; position 4 is the week of
    // 14 May, ending on the 19th.
    EXPECT_EQ(withWeeks, (std::vector<int>{1, 2, 3, 0, 4}));
    std::vector<int> without = rows.shownRows(GridFilter{}, false, false, false, false);
    G::sortRows(without, rows.nodes(), G::COL_DATE, true);
    EXPECT_EQ(without, (std::vector<int>{1, 2, 0}));
    std::vector<int> again = rows.shownRows(GridFilter{}, false, true, false, false);
    G::sortRows(again, rows.nodes(), G::COL_DATE, true);
    EXPECT_EQ(again, withWeeks);
    // Newest first: the week row comes before the log of its last instant.
    G::sortRows(again, rows.nodes(), G::COL_DATE, false);
    EXPECT_EQ(again, (std::vector<int>{4, 0, 3, 2, 1}));
}

// ---- Row order ----

GridNode node(double date, int kind, std::vector<std::string> texts) {
    GridNode n;
    n.date = date;
    n.kind = kind;
    n.texts = std::move(texts);
    // Fills up the missing columns with empty texts, so that a sort key can be taken for any text
    // column.
    n.texts.resize(G::TEXT_COLUMNS);
    return n;
}

struct CompareCase {
    const char* name;
    int column;
    GridNode a;
    GridNode b;
    // Negative means a stands before b; up is the flag false, down the flag true.
    int up;   // sign of the comparison, direction up
    int down; // direction down
};

int sign(int r) {
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

// Up does not mean the same for each column: names and activities run from A to Z, while dates and
// numbers put the largest first, so 151 bpm stands before 150 bpm. Names are compared by bytes,
// which puts "Zed" before "abc" and letters beyond ASCII last.
TEST(GridOrder, CompareTable) {
    if (!ScopedLocaleEnv::installed("en_US.UTF-8"))
        GTEST_SKIP() << "en_US.UTF-8 is not installed";
    ScopedLocaleEnv env("en_US.UTF-8");
    const double t = 45000.5;
    auto cell = [](int column, const std::string& text) {
        std::vector<std::string> texts(G::TEXT_COLUMNS);
        texts[static_cast<std::size_t>(column)] = text;
        return texts;
    };
    // Number cells are compared by value, not as text: an empty cell equals "0 kcal", "09:59:59,9"
    // is below "10:00:00,0", and the pace 4'05 is below 5'33. Date and kind do not break a tie, as
    // the two rows of 150 bpm show.
    const std::vector<CompareCase> cases = {
        {"logAndWeekAtOneInstant", G::COL_DATE, node(t, G::LogRow, {}), node(t, G::WeekRow, {}), 1, -1},
        {"weekAndYearAtOneInstant", G::COL_DATE, node(t, G::WeekRow, {}), node(t, G::YearRow, {}), 1, -1},
        {"earlierDate", G::COL_DATE, node(t - 1, G::YearRow, {}), node(t, G::LogRow, {}), 1, -1},
        {"sameDateSameKind", G::COL_DATE, node(t, G::LogRow, {}), node(t, G::LogRow, {}), 0, 0},
        {"nameUpperBeforeLower", G::COL_NAME, node(t, -1, cell(0, "Zed")), node(t, -1, cell(0, "abc")), -1,
         1},
        {"nameCaseSensitive", G::COL_NAME, node(t, -1, cell(0, "a")), node(t, -1, cell(0, "A")), 1, -1},
        {"nameBytesAboveAscii", G::COL_NAME, node(t, -1, cell(0, "\xC3\x84rger")), node(t, -1, cell(0, "zz")),
         1, -1},
        {"nameEqual", G::COL_NAME, node(t, -1, cell(0, "Run")), node(t, -1, cell(0, "Run")), 0, 0},
        {"activityBytes", G::COL_ACTIVITY, node(t, -1, cell(5, "Cycling")), node(t, -1, cell(5, "Running")),
         -1, 1},
        {"equalNumbers", 9, node(t, -1, cell(9, "150 bpm")), node(t - 3, 1, cell(9, "150 bpm")), 0, 0},
        {"largerNumberFirstUp", 9, node(t, -1, cell(9, "151 bpm")), node(t, -1, cell(9, "150 bpm")), -1, 1},
        {"decimals", 4, node(t, -1, cell(4, "12.38 km")), node(t, -1, cell(4, "12.12 km")), -1, 1},
        {"duration", 3, node(t, -1, cell(3, "01:30:30,0")), node(t, -1, cell(3, "00:45:00,5")), -1, 1},
        {"durationHours", 3, node(t, -1, cell(3, "09:59:59,9")), node(t, -1, cell(3, "10:00:00,0")), 1, -1},
        {"pace", 6, node(t, -1, cell(6, "4'05 min/km")), node(t, -1, cell(6, "5'33 min/km")), 1, -1},
        {"emptyAndZero", 8, node(t, -1, cell(8, "")), node(t, -1, cell(8, "0 kcal")), 0, 0},
    };
    for (const CompareCase& c : cases) {
        SCOPED_TRACE(c.name);
        const G::SortKey a = G::sortKey(c.a, c.column);
        const G::SortKey b = G::sortKey(c.b, c.column);
        EXPECT_EQ(sign(G::treeCompare(a, b, c.column, false)), c.up);
        EXPECT_EQ(sign(G::treeCompare(a, b, c.column, true)), c.down);
        // Swapping the rows must turn the sign round; a comparison that put both first would leave
        // the result of a sort undefined.
        EXPECT_EQ(sign(G::treeCompare(b, a, c.column, false)), -c.up);
    }
}

TEST(GridOrder, TiesKeepStoredOrder) {
    std::vector<GridNode> nodes;
    for (int i = 0; i < 6; ++i)
        nodes.push_back(
            node(100 + i, -1, {"same", "", "", "", "", "", "", "", "", i % 2 ? "150 bpm" : "140 bpm"}));
    for (const bool down : {false, true}) {
        // The list goes in out of order, so equal rows can only come out as 0 to 5 if ties go by
        // position in nodes, and not by the order they were handed in.
        std::vector<int> rows = {5, 3, 1, 4, 2, 0};
        G::sortRows(rows, nodes, G::COL_NAME, down);
        EXPECT_EQ(rows, (std::vector<int>{0, 1, 2, 3, 4, 5}));
        rows = {5, 3, 1, 4, 2, 0};
        G::sortRows(rows, nodes, 9, down);
        // Even positions hold 140 and odd ones 150. Down puts 140 first, up 150; inside each group
        // positions still rise in both directions, so up is not simply down reversed.
        EXPECT_EQ(rows, down ? (std::vector<int>{0, 2, 4, 1, 3, 5}) : (std::vector<int>{1, 3, 5, 0, 2, 4}));
    }
}

// A thousand shuffled rows with many ties give what a stable sort of the
// stored order gives, by every kind of column and in both directions.
TEST(GridOrder, ThousandShuffledRowsMatchStableSort) {
    std::mt19937 random(18);
    std::vector<GridNode> nodes;
    for (int i = 0; i < 1000; ++i) {
        // A thousand rows share 20 dates, 5 names and 7 heart rates, so ties are certain in each
        // sorted column.
        const double date = 40000 + static_cast<int>(random() % 20);
        const int kind = static_cast<int>(random() % 4);
        std::vector<std::string> texts(G::TEXT_COLUMNS);
        texts[0] = std::string(1, static_cast<char>('A' + random() % 5));
        texts[9] = std::to_string(random() % 7) + " bpm";
        // Kind 0 is turned into -1, the value the other tests here give to rows that are no
        // summary.
        nodes.push_back(node(date, kind == 0 ? -1 : kind, texts));
    }
    for (const int column : {G::COL_DATE, G::COL_NAME, 9}) {
        for (const bool down : {false, true}) {
            SCOPED_TRACE(testing::Message() << "column " << column << " down " << down);
            std::vector<G::SortKey> keys;
            for (const GridNode& n : nodes)
                keys.push_back(G::sortKey(n, column));
            // Starts as 0, 1, 2 and so on, the stored order; the stable sort then leaves equal
            // rows in it, which is the rule sortRows has to match.
            std::vector<int> expected(nodes.size());
            for (std::size_t i = 0; i < expected.size(); ++i)
                expected[i] = static_cast<int>(i);
            std::stable_sort(expected.begin(), expected.end(), [&](int a, int b) {
                return G::treeCompare(keys[static_cast<std::size_t>(a)], keys[static_cast<std::size_t>(b)],
                                      column, down) < 0;
            });
            std::vector<int> rows = expected;
            std::shuffle(rows.begin(), rows.end(), random);
            G::sortRows(rows, nodes, column, down);
            EXPECT_EQ(rows, expected);
        }
    }
}

// Rows in stored order, as the grid sorts them: runs in date order or in
// reverse, with ties inside and across them, and runs too short to be
// worth taking. Each sort gives what a stable sort of the stored order gives.
TEST(GridOrder, RowsInRunsMatchStableSort) {
    std::mt19937 random(42);
    // Makes count rows whose dates move by step; a negative step gives a run in reverse. Names
    // repeat A, B, C, so by name the runs are very short, while heart rates rise by one after four
    // rows.
    const auto logs = [](double from, int count, double step) {
        std::vector<GridNode> rows;
        for (int i = 0; i < count; ++i) {
            std::vector<std::string> texts(G::TEXT_COLUMNS);
            texts[0] = std::string(1, static_cast<char>('A' + i % 3));
            texts[9] = std::to_string(140 + i / 4) + " bpm"; // in order, four of each
            rows.push_back(node(from + i * step, G::LogRow, texts));
        }
        return rows;
    };
    const auto join = [](std::vector<std::vector<GridNode>> parts) {
        std::vector<GridNode> all;
        for (auto& part : parts)
            all.insert(all.end(), part.begin(), part.end());
        return all;
    };
    std::vector<GridNode> shuffled = logs(40000, 300, 0.25);
    std::shuffle(shuffled.begin(), shuffled.end(), random);
    std::vector<GridNode> tiedInReverse = logs(40100, 50, -0.5);
    // The row is copied from the vector it goes into, which insert allows. Positions 20 and 21 now
    // have equal dates, and turning the run round must not swap them.
    tiedInReverse.insert(tiedInReverse.begin() + 20,
                         tiedInReverse[20]); // two equal rows inside a reverse run
    std::vector<GridNode> summaries;
    for (int i = 0; i < 40; ++i)
        summaries.push_back(node(40000 + i * 7 + 0.999, G::WeekRow, {}));
    for (int i = 0; i < 10; ++i)
        summaries.push_back(node(40000 + i * 30 + 0.999, G::MonthRow, {}));
    summaries.push_back(node(40000 + 0.999, G::YearRow, {})); // at one instant with a week
    const struct {
        const char* name;
        std::vector<GridNode> nodes;
    } cases[] = {
        {"logs, then the summaries of their periods", join({logs(40000, 400, 0.3), summaries})},
        {"newest first, then summaries", join({logs(40120, 400, -0.3), summaries})},
        {"equal dates across runs", join({logs(40000, 100, 1), logs(40000, 100, 1), logs(40099, 100, -1)})},
        {"ties inside a reverse run", join({logs(40000, 30, 0.5), tiedInReverse, logs(40000, 30, 0.5)})},
        {"too many runs", shuffled},
        {"one row", logs(40000, 1, 1)},
        {"none", {}},
    };
    for (const auto& c : cases) {
        for (const int column : {G::COL_DATE, G::COL_NAME, 9}) {
            for (const bool down : {false, true}) {
                SCOPED_TRACE(testing::Message() << c.name << ", column " << column << ", down " << down);
                std::vector<G::SortKey> keys;
                for (const GridNode& n : c.nodes)
                    keys.push_back(G::sortKey(n, column));
                // Handed in as stored, so runs in the nodes are runs in the list to be sorted; the
                // test before shuffles it.
                std::vector<int> rows(c.nodes.size());
                for (std::size_t i = 0; i < rows.size(); ++i)
                    rows[i] = static_cast<int>(i);
                std::vector<int> expected = rows;
                std::stable_sort(expected.begin(), expected.end(), [&](int a, int b) {
                    return G::treeCompare(keys[static_cast<std::size_t>(a)],
                                          keys[static_cast<std::size_t>(b)], column, down) < 0;
                });
                G::sortRows(rows, c.nodes, column, down);
                EXPECT_EQ(rows, expected);
            }
        }
    }
}

TEST(GridRounding, HalfToEven) {
    struct Case {
        int decimals;
        double value;
        double expected;
    };
    // 12.125 and 12.375 lie exactly half way in binary too, so the digit before the half decides:
    // 12.12 keeps its even 2 and 12.37 goes up to 12.38. 7.534125, about 12.125 km in miles, is no
    // tie and goes to the nearest value. -0.125 gives -0.12, so the sign makes no difference.
    const Case cases[] = {{2, 12.125, 12.12}, {2, 12.375, 12.38},  {1, 2.25, 2.2},     {1, 2.35, 2.4},
                          {4, 3.00005, 3.0},  {2, 7.534125, 7.53}, {2, -0.125, -0.12}, {0, 2.5, 2}};
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(G::RoundHalfEven(c.decimals, c.value), c.expected) << c.value;
}

} // namespace
