/*
 * Checks the secondary points of the calendar chart, which draw one chosen value of the logs, such
 * as distance, weight or speed, on an extra axis at the right. The choice arrives through the
 * selection model of the secondary view and the logs through publish(), and the points then fill
 * one series per grouping, from single logs up to years. The display units are settings of the
 * process, so tests set them before they build points and publish, and the fixture puts them back.
 * Most tests therefore go through the same steps: open the user, set units, make(), choose,
 * publish, then read the series or the axis.
 */
#include "calendarlogfixture.h"
#include "platform/wincolour.h"
#include "toolkit/localetestutil.h"
#include "ui/charts/gasecondaryviewpoint.h"

#include <QTest>
#include <algorithm>
#include <cmath>
#include <optional>

namespace {

using namespace Norvak;
using namespace Norvak::Training;
using Norvak::Test::calendarAt;
using Norvak::Test::dayOf;
using Norvak::Test::LogFields;
using Platform::TChartAxis;
using Platform::TChartSeries;
using Platform::TLineSeries;
using Point = GASecondaryViewPoint;
namespace Sw = Norvak::SwToolkit;

// The points on the chart's own axis, with the display units of the test.
class SecondaryTest : public Norvak::Test::CalendarLogTest {
protected:
    // The base set-up comes first, because the chart and the presentation manager used here belong
    // to the base fixture. The units are noted before a test can change them, and choice 0 means
    // that no other data is shown.
    void SetUp() override {
        CalendarLogTest::SetUp();
        m_distance = Units::CurrentDistanceUnit();
        m_speed = Units::CurrentSpeedUnit();
        m_weight = Units::WeightUnit::currentUnit();
        presentation->getSecondaryView()->select(0);
        axis = chart->addAxis(TChartAxis::Side::Right);
    }

    // The points hold references to the chart and the axis, so they go before the base fixture
    // takes those down. Going first also means that they no longer react when the choice and the
    // units are put back.
    void TearDown() override {
        points.reset();
        presentation->getSecondaryView()->select(0);
        Units::CurrentDistanceUnit() = m_distance;
        Units::CurrentSpeedUnit() = m_speed;
        Units::WeightUnit::currentUnit() = m_weight;
        CalendarLogTest::TearDown();
    }

    // If points exist already, the new ones are built before the old are destroyed, and for that
    // moment both are alive. Loops therefore call points.reset() at the end of each turn.
    void make() { points = std::make_unique<Point>(*chart, *axis); }
    // Shown points of the distances in kilometres, one per log.
    void showDistancesPerLog() {
        openUser();
        Units::CurrentDistanceUnit() = Units::DistanceUnit::unit_type::km;
        make();
        points->setPeriod(0);
        // Chosen before setVisible(true), because asking for visible points while the choice is 0
        // leaves them hidden.
        choose(1);
        points->setVisible(true);
    }
    void choose(int choice) { presentation->getSecondaryView()->select(choice); }

    // The y of each point of a grouping.
    std::vector<double> ys(int type) const {
        std::vector<double> values;
        const TChartSeries* s = points->element().series(type);
        for (int i = 0; i < s->count(); ++i)
            values.push_back(s->point(i).y);
        return values;
    }

    TChartAxis* axis = nullptr;
    std::unique_ptr<Point> points;

private:
    Units::DistanceUnit::unit_type m_distance{};
    Units::SpeedUnit::unit_type m_speed{};
    Units::WeightUnit::unit_type m_weight{};
};

TEST_F(SecondaryTest, PointsStartHiddenAsYellowRectanglesThatSumOrAverage) {
    make();
    const TLogBookPointElement& e = points->element();
    EXPECT_FALSE(points->visible());
    // A log without the value does not pull an average down: 2.5 m/s beside a log without speed
    // stays 9 km/h for the week, not 4.5.
    EXPECT_TRUE(e.m_zeroNotCounted);
    EXPECT_EQ(e.m_countText, "Logs");
    EXPECT_EQ(e.m_periodTexts[0], " in day");
    EXPECT_EQ(e.m_periodTexts[3], " in year");
    // Indexed by the choice: 0 adds the logs of a period up, 1 averages them. Distance (1) and
    // energy (6) are sums, while training effect, resting heart rate, weight, feeling and speed
    // (2, 3, 4, 5, 7) are averages.
    EXPECT_EQ(e.m_calcs, (std::vector<TLogBookBase::LogBookCalcs>{0, 0, 1, 1, 1, 1, 0, 1}));
    for (int type = 0; type < 6; ++type) {
        SCOPED_TRACE(type);
        const auto* s = static_cast<const TLineSeries*>(e.series(type));
        EXPECT_FALSE(s->isActive());
        // The low byte is red, as in Windows colours, so 0x00D5D5 is red 0xD5 and green 0xD5
        // without blue, which is yellow.
        EXPECT_EQ(s->colour(), 0x00D5D5u);
        EXPECT_EQ(s->verticalAxis(), axis);
        EXPECT_TRUE(s->pointer().visible);
        EXPECT_EQ(s->pointer().horizontalSize, 4);
        EXPECT_EQ(s->pointer().verticalSize, 4);
        EXPECT_EQ(s->pointer().frameColour, 0u);
        EXPECT_EQ(s->pointer().style, TLineSeries::PointerStyle::Rectangle);
    }
}

TEST_F(SecondaryTest, NoOtherDataKeepsPointsAndAxisHidden) {
    make();
    // Going to a value and back makes sure that the return to 0 hides the points, not just the
    // start with 0.
    choose(1);
    choose(0);
    EXPECT_FALSE(axis->isVisible());
    // Without a chosen value the request itself is refused, so visible() stays false too.
    points->setVisible(true);
    EXPECT_FALSE(points->visible());
    EXPECT_FALSE(points->element().visible());
    EXPECT_FALSE(points->element().current()->isActive());
    EXPECT_FALSE(axis->isVisible());
}

TEST_F(SecondaryTest, TheChoiceShowsItsValueOnTheTitledAxis) {
    openUser();
    make();
    points->setPeriod(0);
    // One log carries three of the values. The loop can then change the choice and see other
    // points without publishing again.
    publish(
        {makeLog({.start = calendarAt(2024, 3, 4), .trainingEffect = 3.5, .restingHr = 48, .feeling = 2})});
    struct Row {
        int choice;
        const char* title;
        double y;
    };
    for (const Row& row : {Row{2, "Training Effect", 3.5}, Row{3, "Resting HR", 48}, Row{5, "Feeling", 2}}) {
        SCOPED_TRACE(row.title);
        // A choice other than 0 shows points and axis by itself; setVisible has not been called
        // here.
        choose(row.choice);
        EXPECT_TRUE(axis->isVisible());
        EXPECT_EQ(axis->title(), row.title);
        EXPECT_EQ(points->element().current()->title(), row.title);
        EXPECT_EQ(points->element().m_valueIndex, row.choice);
        EXPECT_TRUE(points->element().current()->isActive());
        EXPECT_EQ(ys(LogBook::EachLog), std::vector<double>{row.y});
    }
    choose(0);
    EXPECT_FALSE(axis->isVisible());
    EXPECT_FALSE(points->element().current()->isActive());
    // The axis goes and comes with the points, as the training-effect view
    // hides and shows them.
    choose(3);
    // Hiding leaves the choice at 3, which is why setVisible(true) below brings the points back at
    // once.
    points->setVisible(false);
    EXPECT_FALSE(points->element().current()->isActive());
    EXPECT_FALSE(axis->isVisible());
    points->setVisible(true);
    EXPECT_TRUE(points->visible());
    EXPECT_TRUE(points->element().current()->isActive());
    EXPECT_TRUE(axis->isVisible());
}

// The value axis counts from zero: no value stands on the date axis as if it
// were none, and one log in view still spans a scale.
TEST_F(SecondaryTest, TheValueAxisStartsAtZero) {
    showDistancesPerLog();
    // The date range takes in both logs published below, so both count for the scale.
    chart->bottomAxis().setMinMax(dayOf(2024, 3, 1), dayOf(2024, 3, 14));
    publish({makeLog({.start = calendarAt(2024, 3, 4), .distance = 12000})});
    // The axis limits are read right away, so the layout must not wait for the event loop.
    chart->layoutNow();
    EXPECT_DOUBLE_EQ(axis->minimum(), 0.0);
    // 12000 m are 12 km, and the scale ends at the largest value. The second log moves that end to
    // 30, while the start stays at 0.
    EXPECT_DOUBLE_EQ(axis->maximum(), 12.0);
    publish({makeLog({.start = calendarAt(2024, 3, 5), .distance = 30000})});
    chart->layoutNow();
    EXPECT_DOUBLE_EQ(axis->minimum(), 0.0);
    EXPECT_DOUBLE_EQ(axis->maximum(), 30.0);
    // The smaller distance stands well above the axis start.
    EXPECT_GT(axis->valueToPixel(0.0) - axis->valueToPixel(12.0), 50.0);
}

// A point's tip gives its value with the unit, per log and per period.
TEST_F(SecondaryTest, TipsShowTheValueWithItsUnit) {
    // The expected texts have a decimal point, which a locale with a decimal comma would change.
    const Sw::Testing::ScopedLocaleEnv classic("C");
    using S = Units::SpeedUnit::unit_type;
    struct Row {
        const char* what;
        int choice;
        S speedUnit;
        LogFields fields;
        const char* value;
    };
    // Speeds are stored in metres per second: 2.5 times 3.6 is 9.00 km/h, and 1000 m at 2.5 m/s
    // take 400 s, which is 6'40 per kilometre. Each row has a day of its own because a log start
    // is unique.
    const std::vector<Row> rows{
        {"distance", 1, S::kmh, {.start = calendarAt(2024, 3, 4), .distance = 10550}, "10.55 km"},
        {"training effect", 2, S::kmh, {.start = calendarAt(2024, 3, 5), .trainingEffect = 3.2}, "3.2"},
        {"resting heart rate", 3, S::kmh, {.start = calendarAt(2024, 3, 6), .restingHr = 48}, "48 bpm"},
        {"weight", 4, S::kmh, {.start = calendarAt(2024, 3, 7), .weight = 72.5}, "72.5 kg"},
        {"feeling", 5, S::kmh, {.start = calendarAt(2024, 3, 8), .feeling = 2}, "2"},
        {"energy", 6, S::kmh, {.start = calendarAt(2024, 3, 9), .energy = 640}, "640 kcal"},
        {"speed", 7, S::kmh, {.start = calendarAt(2024, 3, 10), .avgSpeed = 2.5}, "9.00 km/h"},
        {"pace", 7, S::minPerKm, {.start = calendarAt(2024, 3, 11), .avgSpeed = 2.5}, "6'40 min/km"},
    };
    openUser();
    Units::CurrentDistanceUnit() = Units::DistanceUnit::unit_type::km;
    Units::WeightUnit::currentUnit() = Units::WeightUnit::unit_type::kg;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Units::CurrentSpeedUnit() = row.speedUnit;
        // New points for each row hold just the log published below, so the tip can ask for index
        // 0.
        make();
        choose(row.choice);
        points->setVisible(true);
        publish({makeLog(row.fields)});
        const QString value = QString::fromLatin1(row.value);
        const TLogBookPointElement& e = points->element();
        // Asks for the current series at each call, so the same lambda serves the single logs and
        // the weeks.
        const auto tip = [&e] {
            QString text;
            e.SeriesGetMarkText(e.current(), 0, text);
            return text;
        };
        points->setPeriod(0);
        EXPECT_TRUE(tip().endsWith(QStringLiteral("\n") + value)) << tip().toStdString();
        // In a period the value is followed by a line with the number of logs, so it no longer
        // ends the text as it does for a single log.
        points->setPeriod(1);
        EXPECT_TRUE(tip().contains(QStringLiteral("\n") + value + QStringLiteral("\n1 Logs ")))
            << tip().toStdString();
        points.reset();
        choose(0);
    }
}

// Two logs of one week, at the weekly grouping, in the units of the row.
struct ValueCase {
    const char* what;
    int choice;
    Units::DistanceUnit::unit_type distanceUnit;
    Units::SpeedUnit::unit_type speedUnit;
    Units::WeightUnit::unit_type weightUnit;
    LogFields first;
    LogFields second;
    // Expected y of the one point that the two logs make in their week, in the units of the row.
    double week;
};

TEST_F(SecondaryTest, PeriodPointsSumOrAverageInTheCurrentUnits) {
    using D = Units::DistanceUnit::unit_type;
    using S = Units::SpeedUnit::unit_type;
    using W = Units::WeightUnit::unit_type;
    // 4 March 2024 is a Monday, so both days fall into one week, and its point stands at that
    // Monday.
    const auto mon = calendarAt(2024, 3, 4);
    const auto wed = calendarAt(2024, 3, 6);
    // Where the second log has no value, the result shows whether it was counted. 70 kg become
    // 154.322 lb (70 times 2.2046) and not half of that, and 2.5 m/s become 1000 / 150 = 6.67
    // min/km.
    const std::vector<ValueCase> cases{
        {"10 km and none", 1, D::km, S::kmh, W::kg, {.start = mon, .distance = 10000}, {.start = wed}, 10},
        {"distances add up",
         1,
         D::km,
         S::kmh,
         W::kg,
         {.start = mon, .distance = 10000},
         {.start = wed, .distance = 5500},
         15.5},
        {"resting heart rates average",
         3,
         D::km,
         S::kmh,
         W::kg,
         {.start = mon, .restingHr = 50},
         {.start = wed, .restingHr = 60},
         55},
        {"70 kg in pounds", 4, D::km, S::kmh, W::lb, {.start = mon, .weight = 70}, {.start = wed}, 154.322},
        {"kilograms average",
         4,
         D::km,
         S::kmh,
         W::kg,
         {.start = mon, .weight = 70},
         {.start = wed, .weight = 74},
         72},
        {"2.5 m/s in km/h", 7, D::km, S::kmh, W::kg, {.start = mon, .avgSpeed = 2.5}, {.start = wed}, 9},
        {"2.5 m/s in min/km",
         7,
         D::km,
         S::minPerKm,
         W::kg,
         {.start = mon, .avgSpeed = 2.5},
         {.start = wed},
         6.666666666666667},
        {"energy adds up",
         6,
         D::km,
         S::kmh,
         W::kg,
         {.start = mon, .energy = 500},
         {.start = wed, .energy = 700},
         1200},
        {"training effects average",
         2,
         D::km,
         S::kmh,
         W::kg,
         {.start = mon, .trainingEffect = 2.0},
         {.start = wed, .trainingEffect = 3.0},
         2.5},
    };
    openUser();
    int hour = 1;
    for (const ValueCase& c : cases) {
        SCOPED_TRACE(c.what);
        Units::CurrentDistanceUnit() = c.distanceUnit;
        Units::CurrentSpeedUnit() = c.speedUnit;
        Units::WeightUnit::currentUnit() = c.weightUnit;
        make();
        // The grouping and the choice are set before any log arrives, so the points have to be
        // built up from the published logs alone.
        points->setPeriod(1);
        choose(c.choice);
        // A log start is unique: each case at an hour of its own.
        LogFields first = c.first;
        LogFields second = c.second;
        first.start.hour = second.start.hour = static_cast<int16_t>(hour++);
        publish({makeLog(first), makeLog(second)});
        // Guards the index below and shows that the logs of earlier cases, which lie in the same
        // week, are not in the new points.
        ASSERT_EQ(ys(LogBook::Week).size(), 1u);
        EXPECT_NEAR(ys(LogBook::Week)[0], c.week, 1e-9);
        EXPECT_EQ(points->element().series(LogBook::Week)->point(0).x, dayOf(2024, 3, 4));
        EXPECT_TRUE(points->element().series(LogBook::Week)->isActive());
        points.reset();
        choose(0);
    }
}

TEST_F(SecondaryTest, SpeedsConvertToEveryUnit) {
    using S = Units::SpeedUnit::unit_type;
    struct Row {
        S unit;
        double v;
        double shown;
    };
    // A pace divides by the speed, so speed 0 has to give 0. The feet units have factors rounded
    // on their own, 3.2808 per second, 196.85 per minute and 11811 per hour: 8.202 times 60 is
    // 492.12, not 492.125, so with this tolerance one cannot be derived from another.
    const std::vector<Row> rows{
        {S::mps, 2.5, 2.5},
        {S::kmh, 2.5, 9.0},
        {S::mph, 2.5, 2.5 * 2.2369363},
        {S::minPerMile, 2.5, 1000.0 / (2.5 * 37.2822715)},
        {S::minPerMile, 0.0, 0.0},
        {S::minPerKm, 2.5, 6.666666666666667},
        {S::minPerKm, 0.0, 0.0},
        {S::mPerMin, 2.5, 150.0},
        {S::ftPerHour, 2.5, 29527.5},
        {S::ftPerMin, 2.5, 492.125},
        {S::ftPerSec, 2.5, 8.202},
        {S::kt, 2.5, 2.5},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(static_cast<int>(row.unit));
        Units::CurrentSpeedUnit() = row.unit;
        EXPECT_NEAR(Point::convertSpeed(row.v), row.shown, 1e-9);
    }
}

TEST_F(SecondaryTest, TheCalendarsLogFilterHoldsForThePoints) {
    openUser();
    make();
    points->setPeriod(0);
    choose(1);
    struct Row {
        const char* what;
        LogFields fields;
        bool testOnly;
        bool drawn;
    };
    // The filter works in one direction only as far as test logs go: with it on, a plain log is
    // left out and a test log is drawn. The id 0 and the recycled mark keep a log out even with
    // the filter off.
    const std::vector<Row> rows{
        {"plain log", {.start = calendarAt(2024, 3, 4), .distance = 1000}, false, true},
        {"log id 0", {.start = calendarAt(2024, 3, 5), .id = 0, .distance = 1000}, false, false},
        {"recycled", {.start = calendarAt(2024, 3, 6), .recycled = 1, .distance = 1000}, false, false},
        {"not a test log, test logs only", {.start = calendarAt(2024, 3, 7), .distance = 1000}, true, false},
        {"test log, test logs only",
         {.start = calendarAt(2024, 3, 8), .testLog = true, .distance = 1000},
         true,
         true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        presentation->getTestLogFilter()->set(row.testOnly);
        const auto log = makeLog(row.fields);
        // Taken after the filter is set, so that whatever the filter change does to the points is
        // not put down to the publishing. The points stay for the whole loop, hence the comparison
        // with earlier counts.
        const std::size_t before = points->samples().size();
        const int drawnBefore = points->element().series(LogBook::EachLog)->count();
        publish({log});
        EXPECT_EQ(points->samples().size(), before + (row.drawn ? 1 : 0));
        EXPECT_EQ(points->element().series(LogBook::EachLog)->count(), drawnBefore + (row.drawn ? 1 : 0));
    }
    // The filter belongs to the shared presentation manager, so it must not stay on for later
    // tests.
    presentation->getTestLogFilter()->set(false);
}

TEST_F(SecondaryTest, RepeatedLogsAddNothingUntilTheViewsAreCleared) {
    openUser();
    // In metres the stored distance and the shown value are the same number, 4200.
    Units::CurrentDistanceUnit() = Units::DistanceUnit::unit_type::m;
    make();
    points->setPeriod(0);
    choose(1);
    const auto log = makeLog({.start = calendarAt(2024, 3, 4), .activity = 3, .distance = 4200});
    publish({log});
    // The samples are keyed by log id, so the second publishing finds the log there already.
    // Otherwise the same log would be drawn twice and counted twice in sums.
    publish({log});
    EXPECT_EQ(ys(LogBook::EachLog), std::vector<double>{4200});
    const Point::Sample& sample = points->samples().at(log->logId()->get());
    EXPECT_EQ(sample.start, Sw::TimeTypeToDateTime(calendarAt(2024, 3, 4)));
    EXPECT_EQ(sample.activityId, 3);
    // The values are indexed by the choice, so index 0, the choice of no data, holds 0 and the
    // distance is at index 1.
    EXPECT_EQ(sample.values[0], 0.0);
    EXPECT_EQ(sample.values[1], 4200.0);
    clearViews();
    EXPECT_TRUE(points->samples().empty());
    EXPECT_TRUE(points->element().items().empty());
    EXPECT_EQ(ys(LogBook::EachLog), std::vector<double>{});
    // After the clearing the id is unknown again, so the same log is taken as a new one.
    publish({log});
    EXPECT_EQ(ys(LogBook::EachLog), std::vector<double>{4200});
}

TEST_F(SecondaryTest, LevelsBecomeGroupings) {
    make();
    // The levels are the user's four steps, while the points have six series, so a level must not
    // be used as a series number.
    const std::vector<std::pair<int, int>> rows{
        {0, LogBook::EachLog}, {1, LogBook::Week}, {2, LogBook::Month}, {3, LogBook::Year}};
    for (auto [level, type] : rows) {
        points->setPeriod(level);
        EXPECT_EQ(points->element().currentType(), type) << level;
    }
}

TEST_F(SecondaryTest, APointIsDrawnOnItsAxisAndAnswersNoClick) {
    showDistancesPerLog();
    bool clicked = false;
    // The three callbacks share one flag, since it does not matter which of them a click would
    // reach.
    points->m_onLogClick = [&](int, double) { clicked = true; };
    points->m_onPeriodClick = [&](Sw::TDateTime, Sw::TDateTime) { clicked = true; };
    points->m_onPeriodDblClick = [&](Sw::TDateTime, Sw::TDateTime) { clicked = true; };
    // Hour 0 puts each log at the start of its day, where dayOf places the pixels looked at below.
    publish({makeLog({.start = calendarAt(2024, 3, 4, 0), .distance = 10000}),
             makeLog({.start = calendarAt(2024, 3, 10, 0), .distance = 20000})});
    // Fixed ranges, set after publishing because new logs change the scale of the value axis. The
    // scale to 40 is also wider than the data, whose largest value is 20.
    chart->bottomAxis().setMinMax(dayOf(2024, 3, 1), dayOf(2024, 3, 14));
    axis->setMinMax(0, 40);
    const QImage image = chart->grab().toImage();
    // Keeps the picture in the folder of the test, where it can be looked at when a colour check
    // fails.
    image.save(QString::fromStdString((dir / "points.png").string()));
    const QColor fill = Platform::fromWinColour(Point::POINT_COLOUR);
    for (auto [x, y] : {std::pair{dayOf(2024, 3, 4), 10.0}, std::pair{dayOf(2024, 3, 10), 20.0}}) {
        const QPoint at(static_cast<int>(std::lround(chart->bottomAxis().valueToPixel(x))),
                        static_cast<int>(std::lround(axis->valueToPixel(y))));
        EXPECT_EQ(QColor(image.pixel(at)), fill) << y;
        // The dark frame four to five pixels out (smoothed), nothing yellow beyond it.
        const int frame =
            std::min(qGray(image.pixel(at + QPoint(4, 0))), qGray(image.pixel(at + QPoint(5, 0))));
        EXPECT_LT(frame, 0x80) << y;
        // Seven pixels above the centre lies outside the rectangle of half-size 4 and its frame.
        EXPECT_NE(QColor(image.pixel(at + QPoint(0, -7))), fill) << y;
        // A right click and a left double click, both at the centre of the point, where a point
        // that took clicks would surely be hit.
        QTest::mouseClick(plot(), Qt::RightButton, {}, at);
        QTest::mouseDClick(plot(), Qt::LeftButton, {}, at);
    }
    // The same place on the left axis' scale is not where the point is.
    EXPECT_NE(QColor(pixel(image, dayOf(2024, 3, 4), 10.0)), fill);
    EXPECT_FALSE(clicked);
}

} // namespace
