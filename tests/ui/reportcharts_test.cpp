// The report charts and the adapters that bind the report's models to their
// points.
#include "managers/reportmanager.h"
#include "platform/chart/chart.h"
#include "platform/chart/chartpie.h"
#include "reportchartcheck.h"
#include "storage/userdata.h"
#include "toolkit/valuemodel.h"
#include "ui/reports/reportadapters.h"
#include "ui/reports/reportcharts.h"
#include "uitestapp.h"

#include <QCoreApplication>
#include <QImage>
#include <QLocale>
#include <array>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>

namespace {

using namespace Norvak;
using namespace Norvak::Training;
using BuilderToolkit::TPrAdChartSeries;
using BuilderToolkit::TPrAdChartXSeries;
using BuilderToolkit::TPrAdPieSeries;
using ModelToolkit::TValueModel;

// Gives the chart tests an application, which widgets need before they can be built, and a fixed
// default locale, so that the expected texts do not depend on the machine. The locale is
// process-wide, so the previous one is kept and put back after each test.
class ReportChartsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { Norvak::Test::uiTestApp(); }
    void SetUp() override {
        m_locale = QLocale();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
    }
    void TearDown() override { QLocale::setDefault(m_locale); }
    QLocale m_locale;
};

ActivityDataType activity(int id, const char* name, int colour) {
    ActivityDataType a;
    a.id = id;
    a.setName(name);
    a.colour = colour;
    return a;
}

TEST_F(ReportChartsTest, ZoneMarksShowShareAndTimeOrZeroPercent) {
    TTfraReportZones zones;
    ASSERT_EQ(zones.serZones->count(), 5);
    EXPECT_EQ(zones.serZones->point(0).label, "HR Below");
    EXPECT_EQ(zones.serZones->point(4).label, "HR Above");
    // The share is taken of the sum of all zones: 5400 of 5400 + 1800 seconds is 75 %, and 5400
    // seconds are written as 01:30.
    zones.serZones->setY(1, 5400);
    zones.serZones->setY(2, 1800);
    EXPECT_EQ(zones.serZones->markText(1), "75 %\n01:30");
    // A zone without time gets the share alone, with no second line for the time.
    EXPECT_EQ(zones.serZones->markText(0), "0 %");
    QString text = "7200";
    // The text goes in as the axis would write it and comes back replaced: 7200 seconds become two
    // hours.
    zones.Chart1GetAxisLabel(*zones.rightAxis, 7200, text);
    EXPECT_EQ(text, "02:00");
}

TEST_F(ReportChartsTest, TrainingEffectMarksAndAxisTexts) {
    TTfraReportTE te;
    ASSERT_EQ(te.serTE->count(), 5);
    te.serTE->setX(2, 5400);
    te.serTE->setX(3, 5400);
    // Two classes of 5400 seconds each make 50 %. Share and time stand on one line here, where the
    // zone marks break the line between them.
    EXPECT_EQ(te.serTE->markText(2), "50 %  01:30");
    EXPECT_EQ(te.serTE->markText(0), "0 %");
    // 3.5 shows that a value between whole numbers has a name too; 6 has none, so the text passed
    // in stays as it was.
    for (const auto& [value, expected] : std::vector<std::pair<double, QString>>{
             {1, "Minor"}, {3.5, "Improving"}, {5, "Overreaching"}, {6, "6"}}) {
        QString text = QString::number(value);
        te.Chart1GetAxisLabel(te.Chart1->leftAxis(), value, text);
        EXPECT_EQ(text, expected) << value;
    }
    QString bottom = "3600";
    te.Chart1GetAxisLabel(te.Chart1->bottomAxis(), 3600, bottom);
    EXPECT_EQ(bottom, "01:00");
}

TEST_F(ReportChartsTest, SmallActivitiesMergeIntoOther) {
    TTfraReportActivities activities;
    TValueModel<ReportManager::ActivityTotals> totals;
    // The seconds add up to 10000, so the shares are 60, 2, 1 and 37 %; the 2 % and the 1 % are
    // the ones merged.
    totals.set({{activity(2, "Running", 0x0000FF), 6000},
                {activity(3, "Gym", 0x00FF00), 200},
                {activity(4, "Joga", 0xFF0000), 100},
                {activity(5, "Cycling", 0x00FFFF), 3700}});
    TPrAdPieSeries<ReportManager::ActivityTotal> pie(&totals, activities.serActivities);
    // The series keeps a point for each activity; merging shows in slices() and leaves the points
    // alone.
    ASSERT_EQ(activities.serActivities->count(), 4);
    EXPECT_DOUBLE_EQ(activities.serActivities->point(0).y, 100.0); // minutes
    EXPECT_EQ(activities.serActivities->point(0).label, "Running");
    EXPECT_EQ(activities.serActivities->point(0).colour, 0x0000FFu);
    const auto slices = activities.serActivities->slices();
    ASSERT_EQ(slices.size(), 3u);
    EXPECT_EQ(slices[0].label, "Running");
    EXPECT_EQ(slices[1].label, "Cycling");
    EXPECT_EQ(slices[2].label, "Other");
    // 200 + 100 seconds are 300, which is 5 minutes.
    EXPECT_DOUBLE_EQ(slices[2].value, 5.0);
    // An empty list has to take the old points away, not leave the last drawing's slices behind.
    totals.set({});
    EXPECT_EQ(activities.serActivities->count(), 0);
    EXPECT_TRUE(activities.serActivities->slices().empty());
}

TEST_F(ReportChartsTest, PointAdaptersSetValueLabelAndColourAndIgnoreMissingPoints) {
    TTfraReportTE te;
    TTfraReportZones zones;
    TValueModel<double> seconds{90.0};
    TValueModel<int> count{0};
    // This adapter follows two models: the seconds give the bar its length and the count gives the
    // label, which replaces the text passed in.
    TPrAdChartXSeries<double> teBar(&seconds, &count, te.serTE, "ignored", 1, 128, 171, 222);
    TPrAdChartSeries<double> zoneBar(&seconds, zones.serZones, "Zone 1", 1, 154, 220, 114);
    EXPECT_DOUBLE_EQ(te.serTE->point(1).x, 90.0);
    EXPECT_EQ(te.serTE->point(1).label, "0  logs");
    // 128 + 256 * 171 + 65536 * 222: red is in the lowest byte, as in the sum written out for the
    // zone bar below.
    EXPECT_EQ(te.serTE->point(1).colour, 14592896u);
    EXPECT_DOUBLE_EQ(zones.serZones->point(1).y, 90.0);
    EXPECT_EQ(zones.serZones->point(1).colour, static_cast<std::uint32_t>(154 + 256 * 220 + 65536 * 114));
    // Each model is changed by itself: the count must renew the label, the seconds the lengths of
    // both bars.
    count.set(3);
    seconds.set(120.0);
    EXPECT_EQ(te.serTE->point(1).label, "3  logs");
    EXPECT_DOUBLE_EQ(te.serTE->point(1).x, 120.0);
    EXPECT_DOUBLE_EQ(zones.serZones->point(1).y, 120.0);

    // Beyond the points: nothing changes, now or later.
    TPrAdChartSeries<double> beyond(&seconds, zones.serZones, "x", 5, 1, 2, 3);
    TPrAdChartXSeries<double> beyondX(&seconds, &count, te.serTE, "x", 7, 1, 2, 3);
    // The two adapters without a point are still bound here, so this change reaches them as well
    // and must neither add a point nor write to another.
    seconds.set(10.0);
    EXPECT_EQ(zones.serZones->count(), 5);
    EXPECT_EQ(te.serTE->count(), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_NE(zones.serZones->point(i).label, "x");
}

// Each chart at its size in the reports view: every zone and class keeps
// its mark, the legends stand beside the bars and the pie, and no axis
// label meets another or a legend.
TEST_F(ReportChartsTest, EveryMarkAndLabelStaysInThePictureAndClearOfTheLegends) {
    // One set of report values. The two arrays have five entries because the zone and
    // training-effect charts hold five points each; the number of activities may vary.
    struct Case {
        const char* name;
        std::array<double, 5> zones;    // seconds per zone, below to above
        std::array<double, 5> classes;  // seconds per training-effect class
        std::vector<double> activities; // minutes per activity
    };
    // The cases differ in what crowds a chart: two long bars side by side, one bar with all the
    // time and marks of 0 % on the rest, equal bars, and large totals with longer time texts.
    const Case cases[] = {
        {"two tallest nearly equal",
         {600, 36000, 35400, 1800, 7200},
         {1800, 0, 36000, 34000, 600},
         {600, 580, 20}},
        {"one above all", {0, 0, 0, 0, 5400}, {0, 0, 5400, 0, 0}, {90}},
        {"all equal",
         {3600, 3600, 3600, 3600, 3600},
         {3600, 3600, 3600, 3600, 3600},
         {60, 60, 60, 60, 60, 60}},
        {"a year",
         {90000, 400000, 720000, 360000, 54000},
         {36000, 360000, 720000, 540000, 18000},
         {6000, 5000, 4000, 3000, 2000, 1000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TTfraReportZones zones;
        TTfraReportTE te;
        TTfraReportActivities activities;
        zones.resize(400, 200);
        te.resize(396, 200);
        activities.resize(400, 213);
        for (int i = 0; i < 5; ++i) {
            zones.serZones->setY(i, c.zones[static_cast<std::size_t>(i)]);
            te.serTE->setX(i, c.classes[static_cast<std::size_t>(i)]);
            // The counts run from 3 to 7, so the last class carries "7  logs", the text looked for
            // at the front of the legend below.
            te.serTE->setLabel(i, QStringLiteral("%1  logs").arg(i + 3));
        }
        // With time to show the report frame lets both time axes scale.
        te.Chart1->bottomAxis().setAutomatic(true);
        zones.rightAxis->setAutomatic(true);
        // Empties the series first, so that the slices come from this case's values alone.
        activities.serActivities->clear();
        for (std::size_t i = 0; i < c.activities.size(); ++i)
            activities.serActivities->addXY(0, c.activities[i], QStringLiteral("Activity %1").arg(i + 1),
                                            static_cast<std::uint32_t>(0x203040 * (i + 1)));
        for (ReportChartFrame* frame : std::initializer_list<ReportChartFrame*>{&zones, &te, &activities}) {
            SCOPED_TRACE(frame->objectName().toStdString());
            frame->show();
            QCoreApplication::processEvents(); // the queued redraw with the new values
            const QImage picture = frame->grab().toImage();
            // With the variable set, each picture is also written to disk, its value being the
            // start of the path: "out" gives names such as "out-all equal-" followed by the
            // frame's name.
            if (const char* out = std::getenv("ZOLT_CHART_PNG"))
                picture.save(QStringLiteral("%1-%2-%3.png").arg(out, c.name, frame->objectName()));
            // The chart's geometry is in the coordinates of the frame and is held against the
            // picture of the frame; the readability check takes the chart's own rectangle, which
            // starts at 0, 0.
            const QRect chart = frame->Chart1->geometry();
            EXPECT_TRUE(picture.rect().contains(chart));
            Norvak::Test::expectReadable(*frame->Chart1, frame->Chart1->rect());
        }
        // The legends list what they stand for: class 5 on top, shares first.
        EXPECT_EQ(te.Chart1->legendTexts().front(), "7  logs");
        EXPECT_TRUE(activities.Chart1->legendTexts().front().endsWith(" % Activity 1"));
    }
}

TEST_F(ReportChartsTest, DemonstrationFills) {
    TTfraReportActivities activities;
    activities.FillDemo(20);
    ASSERT_EQ(activities.serActivities->count(), 14);
    EXPECT_TRUE(activities.serActivities->point(0).label.startsWith("Running "));
    EXPECT_TRUE(activities.serActivities->point(0).label.endsWith(" km"));
    EXPECT_EQ(activities.serActivities->point(1).label, "Hiking");
    TTfraReportTE te;
    // A new frame already holds five points, so they are cleared to show that the five counted
    // afterwards come from the demonstration fill.
    te.serTE->clear();
    te.FillDemo();
    ASSERT_EQ(te.serTE->count(), 5);
    EXPECT_EQ(te.serTE->point(4).label, "1 Logs");
    // 255 + 256 * 100 + 65536 * 100, again with red in the lowest byte.
    EXPECT_EQ(te.serTE->point(4).colour, 6579455u);
    EXPECT_LT(te.serTE->point(4).x, 3.0);
}

} // namespace
