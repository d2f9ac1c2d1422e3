/*
 * Tests the log book chart elements, which take dated items and draw them in six groupings: per
 * item, log, day, week, month and year. The first tests feed items straight into the element and
 * check bar heights, period counts, tips, click callbacks and stored items. Others grab the chart
 * as an image and sample pixels, and the last group sends real mouse events to a shown chart. The
 * series are filled for all groupings at once, while only the current one is active and shown, so
 * most tests choose a grouping before they look at tips or pixels.
 */
#include "common/chartaccess.h"
#include "ui/charts/logbookbase.h"
#include "ui/charts/logbookcharter.h"

#include "../platform/charttestsupport.h"

#include "managers/eventspy.h"
#include "managers/viewevents.h"
#include "platform/wincolour.h"
#include "uitestapp.h"

#include <QImage>
#include <QLocale>
#include <QTest>
#include <QTextDocument>
#include <QToolTip>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <utility>
#include <vector>

namespace {

using namespace Norvak::Training;
using Norvak::Platform::TChart;
using Norvak::Platform::TChartSeries;
namespace Sw = Norvak::SwToolkit;

// The result counts in days with the time as a fraction, so adding 7 moves it by a week.
Sw::TDateTime bookAt(int y, int m, int d, int h = 0, int mi = 0) {
    return Sw::TimeTypeToDateTime({static_cast<int16_t>(y), static_cast<int16_t>(m), static_cast<int16_t>(d),
                                   static_cast<int16_t>(h), static_cast<int16_t>(mi), 0, 0});
}

// The last millisecond of a day as a fraction of a day. Added to midnight it gives 23:59:59.999,
// the end that month and year ranges use.
const double lastMs = (86400000.0 - 1.0) / 86400000.0;

// Date and position are the same here, so a drawn log stands at its own time on the bottom axis.
LogBookItem item(Sw::TDateTime date, std::vector<double> values, int logId = -1) {
    LogBookItem i;
    i.date = date;
    i.position = date;
    i.values = std::move(values);
    i.logId = logId;
    return i;
}

// Gives each test a new chart with a bar element on it, under a fixed locale.
class LogBookTest : public Norvak::Test::UiTest {
protected:
    void SetUp() override {
        m_locale = QLocale();
        // The expected tips are written as day/month/year, so the default locale is fixed here and
        // the previous one is put back in TearDown.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
        chart = std::make_unique<TChart>();
        chart->resize(500, 300);
        element = std::make_unique<TLogBookBarElement>(*chart, nullptr);
        element->m_countText = "Logs";
        // These texts begin with a blank and the tip adds one of its own, which is why the
        // expected tips have two blanks, as in "2 Logs  in day".
        element->m_periodTexts = {" in day", " in week", " in month", " in year"};
    }
    void TearDown() override {
        // The element was built on a reference to the chart, so it has to go before the chart
        // does.
        element.reset();
        chart.reset();
        QLocale::setDefault(m_locale);
    }

    TChartSeries* s(int type) const { return element->series(type); }

    // Starts from the point's own label and lets the element rewrite it through the reference.
    QString tip(int type, int index) const {
        QString text = s(type)->point(index).label;
        element->SeriesGetMarkText(s(type), index, text);
        return text;
    }

    std::unique_ptr<TChart> chart;
    std::unique_ptr<TLogBookBarElement> element;
    QLocale m_locale;
};

// One period's bar and count after a few items of one day.
struct PeriodCase {
    const char* what;
    std::vector<double> values;
    // When set, a value of 0 is left out of both the count and the average.
    bool zeroNotCounted;
    // One rule for each value index: in the cases below 0 sums and 1 averages. An index past the
    // end of the list sums.
    std::vector<std::uint8_t> calcs;
    int valueIndex;
    double bar;
    int count;
    const char* dayTip;
};

// Combines the chart fixture with a parameter, so every case starts with a new chart and element.
class LogBookPeriods : public LogBookTest, public ::testing::WithParamInterface<PeriodCase> {};

TEST_P(LogBookPeriods, BarCountAndTip) {
    const PeriodCase& c = GetParam();
    element->m_zeroNotCounted = c.zeroNotCounted;
    element->m_calcs = c.calcs;
    element->m_valueIndex = c.valueIndex;
    element->SetVisible(true);
    element->SetPeriodType(LogBook::Day);
    int hour = 8;
    for (double v : c.values) {
        // The places before the tested index are filled with 99, so a bar made from the wrong
        // value stands out. For index 1 and value 2 the item holds 99 and 2.
        std::vector<double> values(static_cast<std::size_t>(c.valueIndex) + 1, 99.0);
        values.back() = v;
        // The hour serves as the log id too, and it gives every log its own time within the same
        // day.
        element->AddItem(item(bookAt(2024, 3, 5, hour), values, hour));
        ++hour;
    }
    // All items fall on one day, so day, week, month and year each have a single bar of the same
    // height.
    for (int type : {LogBook::Day, LogBook::Week, LogBook::Month, LogBook::Year}) {
        ASSERT_EQ(s(type)->count(), 1) << type;
        EXPECT_DOUBLE_EQ(s(type)->point(0).y, c.bar) << type;
        EXPECT_EQ(element->periodCount(type, s(type)->point(0).x), c.count);
    }
    EXPECT_EQ(s(LogBook::Day)->point(0).x, bookAt(2024, 3, 5));
    // A bar stands at the start of its period. 5 March 2024 is a Tuesday, so its week starts on
    // Monday 4 March.
    EXPECT_EQ(s(LogBook::Week)->point(0).x, bookAt(2024, 3, 4));
    // Every log keeps its point here, even a zero that the periods leave out: 0, 4 and 6 give
    // three points but a count of 2.
    EXPECT_EQ(s(LogBook::EachLog)->count(), static_cast<int>(c.values.size()));
    EXPECT_EQ(tip(LogBook::Day, 0), QString::fromUtf8(c.dayTip));
}

// Worked results: 600 + 900 is 1500; 0, 4 and 6 average to (4 + 6) / 2 = 5 because the zero isn't
// counted. A lone zero still gets a bar, with height 0 and count 0.
INSTANTIATE_TEST_SUITE_P(
    Values, LogBookPeriods,
    ::testing::Values(
        PeriodCase{"two logs summed", {600, 900}, false, {0}, 0, 1500, 2, "05/03/2024\n2 Logs  in day"},
        PeriodCase{"zeros not counted", {0, 4, 6}, true, {1}, 0, 5, 2, "05/03/2024\n2 Logs  in day"},
        PeriodCase{"only zero", {0}, true, {1}, 0, 0, 0, "05/03/2024\n0 Logs  in day"},
        // a value index beyond the rules sums
        PeriodCase{"index beyond the rules", {2, 3}, false, {2}, 1, 5, 2, "05/03/2024\n2 Logs  in day"}));

// Weeks begin on Monday, so a Sunday belongs to the week that started six days earlier, even
// across a month or year boundary.
TEST_F(LogBookTest, PeriodTipsAndTheWeekOfASunday) {
    element->SetVisible(true);
    element->SetPeriodType(LogBook::Week);
    // A Sunday whose Monday lies in the year before, and one in the month before.
    element->AddItem(item(bookAt(2023, 1, 1, 10), {1.0}, 1));
    element->AddItem(item(bookAt(2024, 3, 3, 10), {2.0}, 2));
    ASSERT_EQ(s(LogBook::Week)->count(), 2);
    EXPECT_EQ(s(LogBook::Week)->point(0).x, bookAt(2022, 12, 26));
    EXPECT_EQ(s(LogBook::Week)->point(1).x, bookAt(2024, 2, 26));
    // The second date is the Monday after the week, its start plus 7 days, and not the Sunday.
    EXPECT_EQ(tip(LogBook::Week, 1), "26/02/2024 - 04/03/2024\n1 Logs  in week");
    // Tips of groupings not shown are empty.
    EXPECT_EQ(tip(LogBook::Month, 0), "");
    // The grouping is switched before each tip is read, because a series that isn't the current
    // one gives an empty text.
    element->SetPeriodType(LogBook::Month);
    EXPECT_EQ(tip(LogBook::Month, 1), "3/2024\n1 Logs  in month");
    element->SetPeriodType(LogBook::Year);
    EXPECT_EQ(tip(LogBook::Year, 0), "2023\n1 Logs  in year");
    element->SetPeriodType(LogBook::EachLog);
    // The log tip ends with a line break after the time even though no text follows; the item tip
    // below has none.
    EXPECT_EQ(tip(LogBook::EachLog, 0), "01/01/2023 10:00\n");
    element->SetPeriodType(LogBook::EachItem);
    EXPECT_EQ(tip(LogBook::EachItem, 1), "03/03/2024 10:00");
}

// NoValue and a list too short for the value index are treated alike: the item is kept and can be
// found, but no series gets a point for it.
TEST_F(LogBookTest, AnItemWithoutItsValueIsStoredButNotDrawn) {
    element->m_valueIndex = 1;
    element->AddItem(item(bookAt(2024, 3, 5, 9), {5.0, LogBook::NoValue}, 7));
    element->AddItem(item(bookAt(2024, 3, 6, 9), {5.0}, 8)); // too few values
    element->AddItem(item(bookAt(2024, 3, 7, 9), {5.0, 3.0}, 9));
    // Only the third item has a value at index 1, so each of the six series holds a single point.
    for (int type = 0; type < 6; ++type)
        EXPECT_EQ(s(type)->count(), 1) << type;
    LogBookItem found;
    ASSERT_TRUE(element->FindItem(bookAt(2024, 3, 5, 9), found));
    EXPECT_EQ(found.logId, 7);
    ASSERT_TRUE(element->FindItem(bookAt(2024, 3, 6, 9), found));
    EXPECT_EQ(found.logId, 8);
    // 0.001 of a day is 86.4 seconds; FindItem doesn't accept a time that far from the item's.
    EXPECT_FALSE(element->FindItem(bookAt(2024, 3, 5, 9) + 0.001, found));
    // Assigning the index alone doesn't redraw anything; the series change with Rebuild, which
    // works from the stored items.
    element->m_valueIndex = 0;
    element->Rebuild(); // every stored item drawn again
    EXPECT_EQ(s(LogBook::EachLog)->count(), 3);
    EXPECT_EQ(s(LogBook::Day)->count(), 3);
    // With index 0 all three items have the value 5, and the month sums them to 15.
    EXPECT_EQ(s(LogBook::Month)->point(0).y, 15.0);
    element->ClearAll();
    EXPECT_EQ(s(LogBook::Month)->count(), 0);
    EXPECT_TRUE(element->items().empty());
}

// The grouping and the visibility are separate: a series is active when its grouping is current
// and the element is visible.
TEST_F(LogBookTest, PeriodTypeAndVisibility) {
    // After creation: month current, nothing decided yet.
    EXPECT_EQ(element->currentType(), LogBook::Month);
    element->SetVisible(true);
    for (int type = 0; type < 6; ++type)
        EXPECT_EQ(s(type)->isActive(), type == LogBook::Month) << type;
    element->SetPeriodType(LogBook::Week);
    for (int type = 0; type < 6; ++type)
        EXPECT_EQ(s(type)->isActive(), type == LogBook::Week) << type;
    // The groupings are 0 to 5, so 6 names none of them. The current grouping stays, and its
    // visibility is applied again.
    element->SetPeriodType(6); // keeps the grouping
    EXPECT_EQ(element->currentType(), LogBook::Week);
    EXPECT_TRUE(s(LogBook::Week)->isActive());
    element->SetVisible(false);
    EXPECT_FALSE(s(LogBook::Week)->isActive());
    element->SetPeriodType(LogBook::Day); // chosen, not shown
    EXPECT_EQ(element->currentType(), LogBook::Day);
    EXPECT_FALSE(s(LogBook::Day)->isActive());
    // An inactive current grouping comes back per visibility.
    element->SetVisible(true);
    // Switched off directly on the series, without the element knowing. The call with 6 then turns
    // it on again.
    s(LogBook::Day)->setActive(false);
    element->SetPeriodType(6);
    EXPECT_TRUE(s(LogBook::Day)->isActive());
}

// Which button counts depends on the series: right on a log or a period, left on a single item.
// Periods are reported as a start and an end.
TEST_F(LogBookTest, ClicksNameTheLogOrThePeriod) {
    std::vector<std::pair<int, double>> itemClicks;
    std::vector<std::pair<double, double>> periodClicks;
    std::vector<std::pair<double, double>> periodDblClicks;
    element->OnItemClick = [&](int id, double x) { itemClicks.emplace_back(id, x); };
    element->OnPeriodClick = [&](double a, double b) { periodClicks.emplace_back(a, b); };
    element->OnPeriodDblClick = [&](double a, double b) { periodDblClicks.emplace_back(a, b); };
    // The evening of a leap day, a Thursday, so it is also the last day of its month. A month
    // range that ended at the midnight of 29 February would miss it.
    const Sw::TDateTime date = bookAt(2024, 2, 29, 18);
    element->AddItem(item(date, {30.0}, 42));

    element->SeriesClick(s(LogBook::EachLog), 0, Qt::LeftButton); // left on a log: nothing
    element->SeriesClick(s(LogBook::EachLog), 0, Qt::RightButton);
    element->SeriesClick(s(LogBook::EachItem), 0, Qt::LeftButton);
    // Two entries from three clicks: the right click on the log and the left click on the item,
    // both with the log's id and its position.
    EXPECT_EQ(itemClicks, (std::vector<std::pair<int, double>>{{42, date}, {42, date}}));

    element->SeriesClick(s(LogBook::Week), 0, Qt::LeftButton); // left on a period: nothing
    element->SeriesClick(s(LogBook::Day), 0, Qt::RightButton);
    element->SeriesClick(s(LogBook::Week), 0, Qt::RightButton);
    element->SeriesClick(s(LogBook::Month), 0, Qt::RightButton);
    element->SeriesClick(s(LogBook::Year), 0, Qt::RightButton);
    const Sw::TDateTime monday = bookAt(2024, 2, 26);
    // Day and week ranges end at the midnight that opens the next period; month and year ranges
    // end at the last millisecond of their last day.
    EXPECT_EQ(periodClicks,
              (std::vector<std::pair<double, double>>{{bookAt(2024, 2, 29), bookAt(2024, 3, 1)},
                                                      {monday, monday + 7},
                                                      // the log of the month's last evening lies inside
                                                      {bookAt(2024, 2, 1), bookAt(2024, 2, 29) + lastMs},
                                                      {bookAt(2024, 1, 1), bookAt(2024, 12, 31) + lastMs}}));

    // One second in days. The left double click on a week or a year reports a start that is one
    // second earlier.
    const double second = 1.0 / 86400.0;
    for (int type : {LogBook::Day, LogBook::Week, LogBook::Month, LogBook::Year})
        element->SeriesDblClick(s(type), 0, Qt::LeftButton);
    // The right button goes to a wider range: a day gives its month and a week gives its year. A
    // month or a year gives 0 and 0.
    for (int type : {LogBook::Day, LogBook::Week, LogBook::Month, LogBook::Year})
        element->SeriesDblClick(s(type), 0, Qt::RightButton);
    EXPECT_EQ(periodDblClicks, (std::vector<std::pair<double, double>>{
                                   {bookAt(2024, 2, 29), bookAt(2024, 3, 1)},
                                   {monday - second, monday + 7},
                                   {bookAt(2024, 2, 1), bookAt(2024, 2, 29) + lastMs},
                                   {bookAt(2024, 1, 1) - second, bookAt(2024, 12, 31) + lastMs},
                                   {bookAt(2024, 2, 1), bookAt(2024, 2, 29) + lastMs},
                                   {bookAt(2024, 1, 1), bookAt(2024, 12, 31) + lastMs},
                                   {0, 0},
                                   {0, 0}}));
}

// The left double click on a log or item publishes LogDetailsData with the log's id, which the spy
// records; the right one publishes nothing.
TEST_F(LogBookTest, DoubleClickOnALogOpensItsDetails) {
    Norvak::Test::EventSpy<LogDetailsData> spy;
    element->AddItem(item(bookAt(2024, 2, 29, 18), {30.0}, 42));
    element->SeriesDblClick(s(LogBook::EachLog), 0, Qt::RightButton);
    EXPECT_EQ(spy.count, 0);
    element->SeriesDblClick(s(LogBook::EachLog), 0, Qt::LeftButton);
    element->SeriesDblClick(s(LogBook::EachItem), 0, Qt::LeftButton);
    ASSERT_EQ(spy.count, 2);
    EXPECT_EQ(spy.values[0].logId, 42);
    // Unset callbacks are skipped.
    element->SeriesClick(s(LogBook::Week), 0, Qt::RightButton);
    element->SeriesDblClick(s(LogBook::Week), 0, Qt::LeftButton);
}

// The points element takes items and groups them like the bars, but a click on it doesn't reach
// OnItemClick even when that is set.
TEST_F(LogBookTest, PointsOnlyCarryTexts) {
    TLogBookPointElement points(*chart, nullptr);
    int clicks = 0;
    points.OnItemClick = [&](int, double) { ++clicks; };
    points.AddItem(item(bookAt(2024, 2, 29, 18), {30.0}, 42));
    points.SeriesClick(points.series(LogBook::EachItem), 0, Qt::LeftButton);
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(points.series(LogBook::Day)->count(), 1);
}

TEST_F(LogBookTest, TheShownGroupingIsDrawn) {
    // Grid lines could run through a sampled pixel and change its colour.
    chart->leftAxis().setGridVisible(false);
    chart->bottomAxis().setGridVisible(false);
    element->SetVisible(true);
    element->SetPeriodType(LogBook::Month);
    element->AddItem(item(bookAt(2024, 1, 10), {4.0}, 1));
    element->AddItem(item(bookAt(2024, 1, 20), {6.0}, 2));
    element->AddItem(item(bookAt(2024, 3, 5), {3.0}, 3));
    // Both axes get fixed ranges before the grab, so a date and a value map to a known place in
    // the image.
    chart->leftAxis().setMinMax(0, 12);
    chart->bottomAxis().setMinMax(bookAt(2023, 12, 1), bookAt(2024, 5, 1));
    const QImage image = chart->grab().toImage();
    auto pixel = [&](double x, double y) {
        return image.pixelColor(static_cast<int>(std::lround(chart->bottomAxis().valueToPixel(x))),
                                static_cast<int>(std::lround(chart->leftAxis().valueToPixel(y))));
    };
    // Windows colours keep red in the lowest byte, so 255 is pure red.
    const QColor red = Norvak::Platform::fromWinColour(255);
    // January's bar is 10 high: the sample at 9 lies inside it and the one at 11 above it. March's
    // bar is 3 high, sampled at 2 and 4.
    EXPECT_EQ(pixel(bookAt(2024, 1, 1), 9.0), red); // January: 4 + 6
    EXPECT_EQ(pixel(bookAt(2024, 1, 1), 11.0), Qt::white);
    EXPECT_EQ(pixel(bookAt(2024, 3, 1), 2.0), red);
    EXPECT_EQ(pixel(bookAt(2024, 3, 1), 4.0), Qt::white);
    EXPECT_EQ(pixel(bookAt(2024, 2, 1), 1.0), Qt::white); // no February bar
    // Per log, January's month bar gives way to the bars of its two logs.
    element->SetPeriodType(LogBook::EachLog);
    const QImage perLog = chart->grab().toImage();
    auto logPixel = [&](double x, double y) {
        return perLog.pixelColor(static_cast<int>(std::lround(chart->bottomAxis().valueToPixel(x))),
                                 static_cast<int>(std::lround(chart->leftAxis().valueToPixel(y))));
    };
    // The log of 10 January has the value 4, so 3 lies inside its bar and 5 above. The place of
    // the month bar at 1 January is now empty.
    EXPECT_EQ(logPixel(bookAt(2024, 1, 10), 3.0), red);
    EXPECT_EQ(logPixel(bookAt(2024, 1, 10), 5.0), Qt::white);
    EXPECT_EQ(logPixel(bookAt(2024, 1, 1), 3.0), Qt::white);
}

TEST_F(LogBookTest, MovedToTheStartTheElementDrawsUnderOtherSeries) {
    chart->leftAxis().setGridVisible(false);
    chart->bottomAxis().setGridVisible(false);
    // Made before the element, this series would be covered by its bars.
    element.reset();
    // Both series have a bar at 1 January: this one is 5 high, the element's month bar 10.
    auto* other = chart->addSeries<Norvak::Platform::TBarSeries>();
    other->setColour(0x0000FF00); // green
    other->setBarWidth(25, Norvak::Platform::TBarSeries::WidthUnit::Pixels);
    other->addXY(bookAt(2024, 1, 1), 5.0);
    element = std::make_unique<TLogBookBarElement>(*chart, nullptr);
    element->SetVisible(true);
    element->SetPeriodType(LogBook::Month);
    element->AddItem(item(bookAt(2024, 1, 10), {10.0}, 1));
    chart->leftAxis().setMinMax(0, 12);
    chart->bottomAxis().setMinMax(bookAt(2023, 12, 1), bookAt(2024, 3, 1));
    // Grabs the chart anew on every call, because the drawing order changes between the samples.
    auto colourAt = [&](double y) {
        const QImage image = chart->grab().toImage();
        return image.pixelColor(
            static_cast<int>(std::lround(chart->bottomAxis().valueToPixel(bookAt(2024, 1, 1)))),
            static_cast<int>(std::lround(chart->leftAxis().valueToPixel(y))));
    };
    const QColor red = Norvak::Platform::fromWinColour(255);
    const QColor green = Norvak::Platform::fromWinColour(0x0000FF00);
    // Series are drawn in the order of their index, later ones on top. At height 3 both bars
    // overlap, and the element's red covers the green.
    ASSERT_EQ(chart->series(0), other);
    EXPECT_EQ(colourAt(3.0), red);

    element->MoveSeriesToStart();
    // The element's series keep a fixed order from the widest period to the single item, and the
    // foreign series moves from index 0 to 6.
    const int order[] = {LogBook::Year, LogBook::Month,   LogBook::Week,
                         LogBook::Day,  LogBook::EachLog, LogBook::EachItem};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(chart->series(i), s(order[i])) << i;
    EXPECT_EQ(chart->series(6), other);
    // At 3 the green bar now lies on top; at 8, above its height of 5, the red one still shows.
    EXPECT_EQ(colourAt(3.0), green);
    EXPECT_EQ(colourAt(8.0), red);
}

TEST_F(LogBookTest, BevelledBarsInEveryGrouping) {
    element->SetVisible(true);
    element->AddItem(item(bookAt(2024, 1, 10), {10.0}, 1));
    chart->leftAxis().setMinMax(0, 12);
    chart->bottomAxis().setMinMax(bookAt(2023, 12, 1), bookAt(2024, 3, 1));
    const QColor red = Norvak::Platform::fromWinColour(255);
    // The first colour left of the middle of the shown bar that is not the bar's.
    auto leftEdge = [&](double x) {
        const QImage image = chart->grab().toImage();
        QPoint p(static_cast<int>(std::lround(chart->bottomAxis().valueToPixel(x))),
                 static_cast<int>(std::lround(chart->leftAxis().valueToPixel(5.0))));
        // Makes sure that the walk starts on the bar, halfway up its height of 10; otherwise the
        // first colour read would say nothing about an edge.
        EXPECT_EQ(image.pixelColor(p), red);
        // Walks left while the colour is the bar's own; the check on x stops it at the border of
        // the image.
        while (image.pixelColor(p) == red && p.x() > 0)
            p.rx()--;
        return image.pixelColor(p);
    };
    // No grouping has been chosen yet, so the month bar is shown, and it stands at 1 January.
    const QColor outline = leftEdge(bookAt(2024, 1, 1));
    EXPECT_EQ(outline.green(), 0); // red darkened by the outline
    EXPECT_LT(outline.red(), 255);
    element->SetBarStyle(8);
    // One item gives a bar at a different place in each grouping: the month at 1 January, the week
    // at Monday 8 January, the log at its own day.
    for (auto [type, x] : {std::pair{LogBook::Month, bookAt(2024, 1, 1)},
                           {LogBook::Week, bookAt(2024, 1, 8)},
                           {LogBook::EachLog, bookAt(2024, 1, 10)}}) {
        SCOPED_TRACE(type);
        element->SetPeriodType(type);
        const QColor lit = leftEdge(x);
        EXPECT_EQ(lit.red(), 255);
        EXPECT_GT(lit.green(), 64); // red mixed with white
    }
    // The outline colour reaches every series, the shown one and the others.
    element->SetBarStyle(0);
    // Set while the log grouping is shown, so the week and month series checked below were hidden
    // when the colour changed.
    element->SetBarPenColor(0x00FF0000); // blue
    for (auto [type, x] :
         {std::pair{LogBook::Week, bookAt(2024, 1, 8)}, {LogBook::Month, bookAt(2024, 1, 1)}}) {
        SCOPED_TRACE(type);
        element->SetPeriodType(type);
        const QColor edge = leftEdge(x); // blue blended with the bar's red
        EXPECT_GT(edge.blue(), 64);
        EXPECT_EQ(edge.green(), 0);
    }
}

// The mouse on the shown chart, as a person uses it.
class LogBookMouseTest : public LogBookTest {
protected:
    void SetUp() override {
        LogBookTest::SetUp();
        chart->show();
        // Mouse events need a window that is really on screen, so the items and axes follow after
        // it is exposed.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(chart.get(), Norvak::Test::WAIT_LIMIT_MS));
        element->OnItemClick = [this](int id, double x) { itemClicks.emplace_back(id, x); };
        element->OnPeriodClick = [this](double a, double b) { periodClicks.emplace_back(a, b); };
        element->SetVisible(true);
        // The logs of 28 and 26 February share a week, which adds up to 30 + 10 = 40. The one of 6
        // March is alone in the next week with 20.
        element->AddItem(item(logDate, {30.0}, 42));
        element->AddItem(item(bookAt(2024, 2, 26, 7), {10.0}, 43));
        element->AddItem(item(bookAt(2024, 3, 6, 7), {20.0}, 44));
        // An upper end of 50 leaves free space above the highest week bar, so a test can also
        // click beside it.
        chart->leftAxis().setMinMax(0, 50);
        chart->bottomAxis().setMinMax(bookAt(2024, 2, 20), bookAt(2024, 3, 15));
    }
    void TearDown() override {
        // The tooltip belongs to the application and not to the chart, so one left open would
        // still be visible to the next test.
        QToolTip::hideText();
        LogBookTest::TearDown();
    }
    QPoint pixel(double x, double y) { return Norvak::Test::chartPixel(*chart, x, y); }
    QWidget* plot() { return &Norvak::Test::plotOf(*chart); }
    // As a person double clicks: a click, then the double click and its release.
    void doubleClick(Qt::MouseButton button, QPoint at) {
        QTest::mouseClick(plot(), button, {}, at);
        QTest::mouseDClick(plot(), button, {}, at);
        QTest::mouseRelease(plot(), button, {}, at);
    }

    const Sw::TDateTime logDate = bookAt(2024, 2, 28, 18);
    const Sw::TDateTime monday = bookAt(2024, 2, 26);
    std::vector<std::pair<int, double>> itemClicks;
    std::vector<std::pair<double, double>> periodClicks;
};

TEST_F(LogBookMouseTest, RightClickOnALogBarNamesTheLog) {
    element->SetPeriodType(LogBook::EachLog);
    // Lays the chart out with the new grouping before pixel() turns dates and values into widget
    // positions.
    chart->layoutNow();
    // The log's bar is 30 high, so 15 hits it and 35 passes above it. Of the three clicks only the
    // last one counts.
    QTest::mouseClick(plot(), Qt::LeftButton, {}, pixel(logDate, 15));  // left: nothing
    QTest::mouseClick(plot(), Qt::RightButton, {}, pixel(logDate, 35)); // above the bar
    QTest::mouseClick(plot(), Qt::RightButton, {}, pixel(logDate, 15));
    EXPECT_EQ(itemClicks, (std::vector<std::pair<int, double>>{{42, logDate}}));
    EXPECT_TRUE(periodClicks.empty());
}

TEST_F(LogBookMouseTest, RightClickOnAWeekBarNamesTheWeek) {
    element->SetPeriodType(LogBook::Week);
    chart->layoutNow();
    // The week of 26 February holds 30 + 10; the next one 20.
    QTest::mouseClick(plot(), Qt::RightButton, {}, pixel(monday, 45));
    QTest::mouseClick(plot(), Qt::LeftButton, {}, pixel(monday, 35));
    QTest::mouseClick(plot(), Qt::RightButton, {}, pixel(monday, 35));
    QTest::mouseClick(plot(), Qt::RightButton, {}, pixel(monday + 7, 15));
    EXPECT_EQ(periodClicks,
              (std::vector<std::pair<double, double>>{{monday, monday + 7}, {monday + 7, monday + 14}}));
    EXPECT_TRUE(itemClicks.empty());
}

TEST_F(LogBookMouseTest, DoubleClickOnALogBarOpensTheLog) {
    Norvak::Test::EventSpy<LogDetailsData> spy;
    element->SetPeriodType(LogBook::EachLog);
    chart->layoutNow();
    // The double click begins with an ordinary right click, which names the log. That explains the
    // one entry in itemClicks at the end.
    doubleClick(Qt::RightButton, pixel(logDate, 15)); // right: no details
    EXPECT_EQ(spy.count, 0);
    doubleClick(Qt::LeftButton, pixel(logDate, 35)); // beside the bar
    EXPECT_EQ(spy.count, 0);
    doubleClick(Qt::LeftButton, pixel(logDate, 15));
    ASSERT_EQ(spy.count, 1);
    EXPECT_EQ(spy.values[0].logId, 42);
    EXPECT_EQ(itemClicks, (std::vector<std::pair<int, double>>{{42, logDate}})); // the right press
}

TEST_F(LogBookMouseTest, HoverOverAWeekBarShowsItsTextAsItStands) {
    // The charter brings the tips, as on the calendar.
    TLogBookCharter charter(*chart);
    Norvak::Platform::TMarksTipTool* tips = charter.marksTip();
    ASSERT_NE(tips, nullptr);
    EXPECT_EQ(tips->delay(), 500);
    element->m_countText = "<b>x";
    element->SetPeriodType(LogBook::Week);
    chart->layoutNow();
    // Taken before the mouse moves, so the measured time includes the whole delay of the tip.
    const auto start = std::chrono::steady_clock::now();
    QTest::mouseMove(plot(), pixel(monday, 20));
    // A lower bound alone: the tip must not appear much before its delay is over, while a slow
    // machine may take longer.
    EXPECT_GE(Norvak::Test::elapsedUntil(start, [&] { return !tips->shownText().isEmpty(); }),
              Norvak::Test::MOST_OF_THE_TIP_DELAY);
    // The count text replaces "Logs", and the week holds the logs of 26 and 28 February, hence 2.
    const QString expected = "26/02/2024 - 04/03/2024\n2 <b>x  in week";
    EXPECT_EQ(tips->shownText(), expected);
    ASSERT_TRUE(QToolTip::isVisible());
    // The tags and the two blanks come out as typed.
    QTextDocument read;
    // A tooltip can show its text as rich text, where a tag would vanish and two blanks would
    // shrink to one. Reading the HTML back as plain text gives what the person sees.
    read.setHtml(QToolTip::text());
    EXPECT_EQ(read.toPlainText(), expected);
}

} // namespace
