/*
 * Tests a training chart made of five class bands, bars and a line, all fed by published training
 * logs. The fixture supplies the chart with two extra axes, and each test builds the graph itself
 * once the state its case needs is in place. Tests with logs open a user, make the graph and then
 * publish; they read heights from the series, the kept logs from samples() and the totals from a
 * spied event. Other cases switch the shared presentation views and check what the graph hides,
 * remembers and shows again, or send mouse events to the plot.
 */
#include "calendarlogfixture.h"
#include "managers/eventspy.h"
#include "ui/charts/gahrbars.h"
#include "ui/charts/gasecondaryviewpoint.h"
#include "ui/charts/gatraininggraph.h"

#include <QTest>
#include <cmath>

namespace {

using namespace Norvak;
using namespace Norvak::Training;
using Norvak::Test::calendarAt;
using Norvak::Test::dayOf;
using Norvak::Test::EventSpy;
using Norvak::Test::LogFields;
using Platform::TChartAxis;
namespace Sw = Norvak::SwToolkit;
using Graph = GATrainingGraph;

class TrainingGraphTest : public Norvak::Test::CalendarLogTest {
protected:
    void SetUp() override {
        CalendarLogTest::SetUp();
        // The views get a known state before the graph exists, so these calls drive nothing under
        // test. A new graph is visible even though TimeView stands here; it is a later change back
        // to TimeView that hides it.
        presentation->getTrainingView()->set(PresentationManager::TimeView);
        presentation->getSecondaryView()->select(0);
        effect = chart->addAxis(TChartAxis::Side::Left);
        activity = chart->addAxis(TChartAxis::Side::Right);
        activity->setMinMax(0.5, 10);
    }

    void TearDown() override {
        // The graph goes first because m_zoneBars and m_secondary may hold raw pointers to the
        // other two. The views are set back only when all three are gone, so that change reaches
        // none of them, and the base teardown runs last.
        graph.reset();
        zones.reset();
        points.reset();
        presentation->getTrainingView()->set(PresentationManager::TimeView);
        presentation->getSecondaryView()->select(0);
        CalendarLogTest::TearDown();
    }

    // Left to each test, since some need a user, zone bars or points in place first. The graph is
    // given the chart and both axes by reference, so they have to outlive it.
    void make() { graph = std::make_unique<Graph>(*chart, *effect, *activity); }

    // Heights in series order, so back() is the bar of the last log on the date axis.
    std::vector<double> barYs() const {
        std::vector<double> values;
        for (int i = 0; i < graph->bars().count(); ++i)
            values.push_back(graph->bars().point(i).y);
        return values;
    }

    // Both come from the chart's addAxis() and are not deleted here.
    TChartAxis* effect = nullptr;
    TChartAxis* activity = nullptr;
    std::unique_ptr<Graph> graph;
    std::unique_ptr<GAHRZonesBar> zones;
    std::unique_ptr<GASecondaryViewPoint> points;
};

TEST_F(TrainingGraphTest, SeriesAreMadeVisibleInBandOrder) {
    make();
    EXPECT_TRUE(graph->visible());
    const std::vector<std::pair<QString, std::uint32_t>> bands{{"Overreaching training (5)", 0x6464FF},
                                                               {"Highly improving training (4)", 0xBE5700},
                                                               {"Improving training (3)", 0xD1894D},
                                                               {"Maintaining training (2)", 0xDEAB80},
                                                               {"Minor Training (1)", 0xF1DDCC}};
    // Bands run from class 5 down to class 1: band i stands for class 5 - i. The totals in the
    // cumulator event run the other way, with class 1 at index 0.
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(graph->band(i).title(), bands[static_cast<std::size_t>(i)].first);
        EXPECT_EQ(graph->band(i).colour(), bands[static_cast<std::size_t>(i)].second);
        EXPECT_EQ(graph->band(i).verticalAxis(), effect);
        EXPECT_TRUE(graph->band(i).isActive());
    }
    EXPECT_EQ(graph->bars().title(), "Training Effect");
    EXPECT_EQ(graph->bars().verticalAxis(), effect);
    EXPECT_EQ(graph->bars().barWidth(), 7);
    EXPECT_EQ(graph->line().title(), "Activity Class");
    EXPECT_EQ(graph->line().verticalAxis(), activity);
    EXPECT_EQ(graph->line().lineWidth(), 4);
    // Bands first, so the bars and the line draw over them.
    EXPECT_EQ(chart->series(0), &graph->band(0));
    EXPECT_EQ(chart->series(5), &graph->bars());
}

TEST_F(TrainingGraphTest, BarHeightsFollowPeakEpocOrTrainingEffect) {
    struct Row {
        const char* what;
        double epoc, effect, activityClass, bar;
    };
    // A limit is its factor times (activity class + 0.5), so class 5 gives 5.5. For effect 5 that
    // is 28.8 * 5.5 = 158.4, and the baseline of 15 makes a bar of 173.4.
    const double e4 = 28.8 * 5.5;
    // Between whole effects the height is interpolated: 3.5 at class 5 lies midway between 8 * 5.5
    // = 44 and 18.2667 * 5.5 = 100.4667, so 72.2333 + 15 = 87.2333. An EPOC other than 0 wins over
    // the effect and only gets the 15 added. EPOC 300 at class 1 would pass the top of 28.8 * 1.5
    // + 45 = 88.2 and is held at 99 percent of it, 87.318. EPOC -15 would give 0 and becomes
    // 0.7333.
    const std::vector<Row> rows{
        {"effect 3.5 at class 5 without EPOC", 0, 3.5, 5, 87.23333333333333},
        {"EPOC 300 at class 1 is kept under the top band", 300, 0, 1, 87.318},
        {"EPOC 50 as it stands", 50, 3.5, 5, 65},
        {"effect 5 at class 5", 0, 5.0, 5, e4 + 15},
        {"effect 1 at class 5", 0, 1.0, 5, 15},
        {"effect 1.5 at class 5", 0, 1.5, 5, 0.5 * 2.6666666666666665 * 5.5 + 15},
        {"effect under 1 gives the baseline", 0, 0.9, 5, 15},
        {"an EPOC of -15 is raised to a sliver", -15, 2, 5, 0.05 * 2.6666666666666665 * 5.5},
    };
    openUser();
    make();
    int day = 1;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Each row is checked twice: on the bare calculation, then on the bar drawn from a
        // published log with the same values.
        EXPECT_NEAR(Graph::barValue(row.epoc, row.effect, row.activityClass), row.bar, 1e-9);
        // Each row gets a later day, which keeps its bar and its line point the last ones in their
        // series.
        const auto log = makeLog({.start = calendarAt(2024, 5, day++),
                                  .trainingEffect = row.effect,
                                  .activityClass = row.activityClass,
                                  .peakEpoc = row.epoc});
        publish({log});
        ASSERT_FALSE(barYs().empty());
        EXPECT_NEAR(barYs().back(), row.bar, 1e-9);
        EXPECT_EQ(graph->line().point(graph->line().count() - 1).y, row.activityClass);
    }
}

TEST_F(TrainingGraphTest, BandsMarkTheClassesAndTheTopStaysFlat) {
    openUser();
    make();
    publish({makeLog({.start = calendarAt(2024, 5, 1), .activityClass = 1}),
             makeLog({.start = calendarAt(2024, 5, 2), .activityClass = 5}),
             makeLog({.start = calendarAt(2024, 5, 3), .activityClass = 2})});
    // The top band takes the highest class among the logs, here 5, for all three points: 28.8 *
    // 5.5 + 45 = 203.4. With each log's own class it would dip to 88.2 at the first one.
    const std::vector<double> top(3, 28.8 * 5.5 + 45);
    for (int i = 0; i < 3; ++i)
        EXPECT_DOUBLE_EQ(graph->band(0).point(i).y, top[static_cast<std::size_t>(i)]) << i;
    // Class 2 at the third log: E(4) + 15, E(3) + 15, E(2) + 15, E(1) + 15.
    const double k[] = {28.8, 18.266666666666666, 8, 2.6666666666666665};
    // With class 2 the factor is 2.5, so bands 1 to 4 end at 87, 60.67, 35 and 21.67. A higher
    // band index therefore means a lower edge.
    for (int b = 1; b < 5; ++b)
        EXPECT_DOUBLE_EQ(graph->band(b).point(2).y, k[b - 1] * 2.5 + 15) << b;
    EXPECT_EQ(graph->bars().point(2).label.split('\n').at(0), "Training Effect: 0");
    EXPECT_EQ(graph->bars().point(2).label.split('\n').at(1), "Activity Class: 2");
}

TEST_F(TrainingGraphTest, TotalsCountTheClassesInsideTheVisibleRange) {
    openUser();
    make();
    // Only logs between these two dates count towards the totals, so the range has to stand before
    // the publish.
    chart->bottomAxis().setMinMax(dayOf(2024, 6, 1), dayOf(2024, 6, 30));
    EventSpy<TECumulatorContent> spy;
    const auto inside = [&](int day, double effect, double duration) {
        return makeLog({.start = calendarAt(2024, 6, day), .duration = duration, .trainingEffect = effect});
    };
    publish({inside(1, 5.0, 100), inside(2, 4.99, 200), inside(3, 0.9, 400), inside(4, 2.5, 800),
             inside(5, 2.2, 1600),
             // Off the axis: drawn, but counted nowhere.
             makeLog({.start = calendarAt(2024, 7, 2), .duration = 3200, .trainingEffect = 3})});
    ASSERT_EQ(spy.count, 1);
    // The index is the whole part of the effect less one. 5.0 goes to index 4 with 100 s, 4.99
    // still to index 3 with 200 s, and 2.5 and 2.2 share index 1 with 800 + 1600 = 2400 s. The 400
    // s at effect 0.9 belong to no class and are left out.
    const double expected[5] = {0, 2400, 0, 200, 100};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(spy.values.back().seconds[i], expected[i]) << i;
    // All six logs get a bar, including the one off the axis and the one below class 1.
    EXPECT_EQ(graph->bars().count(), 6);
    // A repeated event draws nothing again and publishes the same totals.
    publish(made);
    EXPECT_EQ(graph->bars().count(), 6);
    EXPECT_EQ(graph->band(0).count(), 6);
    EXPECT_EQ(graph->line().count(), 6);
    ASSERT_EQ(spy.count, 2);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(spy.values.back().seconds[i], expected[i]) << i;
    clearViews();
    EXPECT_EQ(graph->bars().count(), 0);
    EXPECT_EQ(graph->band(4).count(), 0);
    EXPECT_TRUE(graph->samples().empty());
}

TEST_F(TrainingGraphTest, TheSameLogsAreSkippedAsByTheOtherViews) {
    openUser();
    make();
    presentation->getTestLogFilter()->set(true);
    // Only the first log passes: the second is no test log while the filter asks for them, the
    // third is recycled, and the fourth has id 0.
    publish({makeLog({.start = calendarAt(2024, 5, 1), .testLog = true}),
             makeLog({.start = calendarAt(2024, 5, 2)}),
             makeLog({.start = calendarAt(2024, 5, 3), .testLog = true, .recycled = 1}),
             makeLog({.start = calendarAt(2024, 5, 4), .testLog = true, .id = 0})});
    // Set back before the ASSERT, which would leave the test early and keep the filter on. The
    // samples still show the last publish.
    presentation->getTestLogFilter()->set(false);
    ASSERT_EQ(graph->samples().size(), 1u);
    EXPECT_EQ(graph->samples().begin()->second.logId, made[0]->logId()->get());
}

TEST_F(TrainingGraphTest, TheEffectViewTakesThePlaceOfBarsAndPoints) {
    openUser();
    zones = std::make_unique<GAHRZonesBar>(*chart, &chart->leftAxis());
    points = std::make_unique<GASecondaryViewPoint>(*chart, *chart->addAxis(TChartAxis::Side::Right));
    make();
    // The graph learns of the views it replaces through these pointers, which stay owned by the
    // fixture.
    graph->m_zoneBars = zones.get();
    graph->m_secondary = points.get();
    presentation->getSecondaryView()->select(1);
    presentation->getDurationView()->set(PresentationManager::HrZones);
    points->setVisible(true);
    // Without visible zone bars there would be nothing for the graph to hide and remember.
    ASSERT_TRUE(zones->visible());
    presentation->getTrainingView()->set(PresentationManager::TrainingEffect);
    EXPECT_TRUE(graph->visible());
    EXPECT_TRUE(graph->bars().isActive());
    EXPECT_TRUE(activity->isVisible());
    EXPECT_FALSE(zones->visible());
    EXPECT_FALSE(points->visible());
    // What was visible on entering the effect view is remembered, and the return to TimeView below
    // shows it again.
    EXPECT_EQ(graph->rememberedBars(), zones.get());
    presentation->getTrainingView()->set(PresentationManager::TimeView);
    EXPECT_FALSE(graph->visible());
    EXPECT_FALSE(graph->bars().isActive());
    EXPECT_FALSE(graph->band(2).isActive());
    EXPECT_FALSE(activity->isVisible());
    EXPECT_TRUE(zones->visible());
    EXPECT_TRUE(points->visible());
    // Hidden, the graph's marks carry no text.
    publish({makeLog({.start = calendarAt(2024, 5, 1), .trainingEffect = 2})});
    EXPECT_TRUE(graph->bars().markText(0).isEmpty());
    // No new publish is needed: the bar drawn while hidden gets its text once the graph is shown.
    presentation->getTrainingView()->set(PresentationManager::TrainingEffect);
    EXPECT_FALSE(graph->bars().markText(0).isEmpty());
}

TEST_F(TrainingGraphTest, WithoutRememberedBarsTheDurationViewShowsItsSet) {
    zones = std::make_unique<GAHRZonesBar>(*chart, &chart->leftAxis());
    make();
    graph->m_zoneBars = zones.get();
    // Hidden beforehand, the zone bars are not remembered, so the way back has to choose them by
    // the duration view instead.
    zones->setVisible(false);
    presentation->getTrainingView()->set(PresentationManager::TrainingEffect);
    EXPECT_EQ(graph->rememberedBars(), nullptr);
    presentation->getTrainingView()->set(PresentationManager::TimeView);
    EXPECT_TRUE(zones->visible());
}

TEST_F(TrainingGraphTest, ClicksOnABarOpenTheLogMenuOrItsDetails) {
    openUser();
    make();
    // A start at midnight puts the bar exactly on dayOf(2024, 6, 10), the position the click is
    // computed from.
    const auto log = makeLog({.start = calendarAt(2024, 6, 10, 0), .trainingEffect = 3, .activityClass = 5});
    publish({log});
    chart->bottomAxis().setMinMax(dayOf(2024, 6, 1), dayOf(2024, 6, 20));
    effect->setMinMax(0, 200);
    std::vector<int> menus;
    graph->m_onLogMenu = [&](int id) { menus.push_back(id); };
    EventSpy<LogDetailsData> details;
    // The pixel positions below depend on the layout, so it is brought up to date after the axis
    // ranges change.
    chart->layoutNow();
    // Half the height lands inside the bar: effect 3 at class 5 gives 8 * 5.5 + 15 = 59, so the
    // click is at 29.5 on an axis from 0 to 200.
    const double y = graph->bars().point(0).y / 2;
    const QPoint bar(static_cast<int>(std::lround(chart->bottomAxis().valueToPixel(dayOf(2024, 6, 10)))),
                     static_cast<int>(std::lround(effect->valueToPixel(y))));
    QTest::mouseClick(plot(), Qt::LeftButton, {}, bar);
    EXPECT_TRUE(menus.empty());
    QTest::mouseClick(plot(), Qt::RightButton, {}, bar);
    EXPECT_EQ(menus, std::vector<int>{log->logId()->get()});
    QTest::mouseDClick(plot(), Qt::LeftButton, {}, bar);
    ASSERT_EQ(details.count, 1);
    EXPECT_EQ(details.values[0].logId, log->logId()->get());
    // Beside the bar nothing answers.
    QTest::mouseClick(plot(), Qt::RightButton, {}, bar + QPoint(30, 0));
    EXPECT_EQ(menus.size(), 1u);
}

} // namespace
