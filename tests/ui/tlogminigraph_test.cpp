/*
 * Opens the small graph frame of a training log on a shown window and checks what it draws: curve
 * points, colour bands, lines, time labels and the window behind its button. A test describes the
 * log in a GraphFields, open() turns that into a log, a host widget and an expanded frame, and the
 * test then reads the chart's series, axes and tools. Host and frame are kept in the fixture, so a
 * test that reopens the frame for each case frees both at the end of a round, the frame first.
 */
#include "common/chartaccess.h"
#include "common/modalpoller.h"
#include "common/paintedlabels.h"
#include "loggraphfixture.h"
#include "ui/charts/tfrmgraph.h"
#include "ui/charts/tlogminigraph.h"
#include "zonebandcheck.h"

#include <QApplication>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <cmath>
#include <vector>

namespace {

using namespace Norvak;
using namespace Norvak::Training;
using Norvak::Test::GraphFields;
using Norvak::Test::Lap;
using Platform::TColorBandTool;

class MiniGraphTest : public Norvak::Test::LogGraphTest {
protected:
    void TearDown() override {
        // The frame is a child of the host, and a QWidget deletes its children. Freed the other
        // way round, the host would take the frame with it and this pointer would delete it a
        // second time.
        mini.reset();
        host.reset();
        LogGraphTest::TearDown();
    }

    // The frame on a shown host, as a details frame holds it, expanded, its
    // chart `width` pixels wide.
    TLogMiniGraph& open(const GraphFields& fields, int width = 443) {
        auto log = graphLog(fields);
        host = std::make_unique<QWidget>();
        host->resize(width, TLogMiniGraph::EXPANDED_HEIGHT);
        // Owned twice, by the host as its parent and by this pointer, which works as long as the
        // frame goes first: a dying child takes itself off its parent's list.
        mini = std::make_unique<TLogMiniGraph>(host.get(), log);
        mini->setGeometry(0, 0, width, TLogMiniGraph::COLLAPSED_HEIGHT);
        mini->ShowDetails();
        host->show();
        // Lets the pending show and resize events run, so that callers measure a frame already
        // laid out.
        QCoreApplication::processEvents();
        return *mini;
    }

    // The time axis as it would be drawn: each tick's position in seconds with its text. The plot
    // fills both vectors during a replot, so the layout and an immediate replot come first;
    // otherwise the labels of an earlier state could be read. A tick without a text gives an empty
    // string.
    std::vector<std::pair<double, QString>> timeLabels() {
        mini->Chart->layoutNow();
        Norvak::Test::plotOf(*mini->Chart).replot(QCustomPlot::rpImmediateRefresh);
        QCPAxis* axis = Norvak::Test::plotAxisOf(mini->Chart->bottomAxis());
        std::vector<std::pair<double, QString>> out;
        const auto ticks = axis->tickVector();
        const auto texts = axis->tickVectorLabels();
        for (int i = 0; i < ticks.size(); ++i)
            out.emplace_back(ticks[i], texts.value(i));
        return out;
    }

    std::unique_ptr<QWidget> host;
    std::unique_ptr<TLogMiniGraph> mini;
};

// Clicks 8 pixels from the left edge, where a radio button has its indicator. The middle of a wide
// button may lie beyond its text, where a click has no effect.
void clickMini(QWidget* button) {
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(8, button->height() / 2));
}

TEST_F(MiniGraphTest, TheCurveHoldsTheSamplesAndTheLapEndsWith255AsGaps) {
    struct P {
        double x;
        double y;
        bool null;
    };
    struct Case {
        const char* name;
        std::vector<unsigned char> samples;
        std::vector<Lap> laps;
        std::vector<P> points;
    };
    // A sample's x is its index, a lap's x its first number. Where both fall on the same x, the
    // sample comes first: in "merged" x = 1 holds 100 and then the lap's 110, which makes four
    // points of three samples and one lap.
    const Case cases[] = {
        {"samples", {120, 255, 130}, {}, {{0, 120, false}, {1, 255, true}, {2, 130, false}}},
        {"manual laps",
         {},
         {{600, 600, 140, 0, 0}, {1200, 600, 255, 0, 0}, {1800, 600, 150, 0, 0}},
         {{600, 140, false}, {1200, 255, true}, {1800, 150, false}}},
        {"merged",
         {100, 100, 100},
         {{1, 1, 110, 0, 0}},
         {{0, 100, false}, {1, 100, false}, {1, 110, false}, {2, 100, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GraphFields f;
        f.samples = c.samples;
        f.laps = c.laps;
        TLogMiniGraph& g = open(f);
        EXPECT_FALSE(g.isHidden());
        // Fatal, since the loop below reads the series by the indices of the expected points.
        ASSERT_EQ(g.Series1->count(), static_cast<int>(c.points.size()));
        for (std::size_t i = 0; i < c.points.size(); ++i) {
            SCOPED_TRACE(i);
            const auto& p = g.Series1->point(static_cast<int>(i));
            EXPECT_DOUBLE_EQ(p.x, c.points[i].x);
            EXPECT_DOUBLE_EQ(p.y, c.points[i].y);
            // A gap keeps its x and its y of 255; only the null mark sets it apart from a real
            // value.
            EXPECT_EQ(p.isNull(), c.points[i].null);
        }
        // open() replaces the host before the frame, so a frame left over from this round would be
        // deleted along with its old host and then once more through mini.
        mini.reset();
        host.reset();
    }
}

TEST_F(MiniGraphTest, AFrameOfGraphCollapsedAtFirstOpensTo250Pixels) {
    GraphFields f;
    f.samples = {120, 121};
    auto log = graphLog(f);
    {
        // Built without a host and never opened, so these are the values the constructor leaves.
        TLogMiniGraph collapsed(nullptr, log);
        EXPECT_FALSE(collapsed.isExpanded());
        EXPECT_EQ(collapsed.expandedHeight(), 250);
        EXPECT_EQ(collapsed.lblTitle->text(), "Graph");
    }
    TLogMiniGraph& g = open(f);
    EXPECT_EQ(g.btnDetailGraph->text(), "Open more detailed graph ...");
    EXPECT_EQ(g.rdbZones->toolTip(), "Show Heart Rate zones as background");
    EXPECT_EQ(g.height(), 250);
    EXPECT_EQ(g.btnDetailGraph->height(), 26);
    EXPECT_EQ(g.btnDetailGraph->y(), TLogValues::CONTENT_TOP);
    EXPECT_EQ(g.Chart->geometry().top(), TLogValues::CONTENT_TOP + 26);
    // QRect::bottom() is the last row inside: the chart fills the 250 pixel frame down to row 249.
    EXPECT_EQ(g.Chart->geometry().bottom(), 249);
}

// The chart is drawn once for each resize of the frame, though the frame
// lays it out to fit the heart-rate axis to its height first.
TEST_F(MiniGraphTest, EachResizeDrawsTheChartOnce) {
    GraphFields f;
    f.samples = std::vector<unsigned char>(1200, 140);
    f.duration = 1200;
    TLogMiniGraph& g = open(f);
    // Work still waiting from the opening runs before the first count is taken, or its drawing
    // would be added to the first resize.
    ASSERT_TRUE(Norvak::Test::runPostedCalls(5));
    // The frame opens 443 wide, so both steps really change the width; setting the size it already
    // has would send no resize event.
    for (int width : {453, 443}) {
        SCOPED_TRACE(width);
        const int before = g.Chart->replots();
        g.resize(width, g.height());
        ASSERT_TRUE(Norvak::Test::runPostedCalls(5));
        EXPECT_EQ(g.Chart->replots() - before, 1);
        EXPECT_EQ(Norvak::Test::plotOf(*g.Chart).viewport().width(), width);
    }
}

TEST_F(MiniGraphTest, BandsLinesAndTheTimeAxisFollowTheLog) {
    struct Case {
        int fbMaxHr;
        std::vector<std::pair<double, double>> zones;
    };
    // With a maximum of 190 the zones meet at 50, 60, 70 and 80 percent of it: 95, 114, 133 and
    // 152. With 0 these bounds all fall to 0, and the last band alone covers the axis up to 250.
    const Case cases[] = {
        {190, {{0, 95}, {95, 114}, {114, 133}, {133, 152}, {152, 250}}},
        {0, {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 250}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fbMaxHr);
        GraphFields f;
        f.samples = {120};
        f.fbMaxHr = c.fbMaxHr;
        f.limitBelow = 125;
        f.limitAbove = 165;
        f.duration = 2700;
        TLogMiniGraph& g = open(f);
        const TColorBandTool* zones[] = {g.bands.zBelow, g.bands.z1, g.bands.z2, g.bands.z3, g.bands.zAbove};
        for (int i = 0; i < 5; ++i) {
            SCOPED_TRACE(i);
            EXPECT_DOUBLE_EQ(zones[i]->startValue(), c.zones[i].first);
            EXPECT_DOUBLE_EQ(zones[i]->endValue(), c.zones[i].second);
        }
        EXPECT_DOUBLE_EQ(g.bands.lBelow->endValue(), 125);
        EXPECT_DOUBLE_EQ(g.bands.lIn->startValue(), 125);
        EXPECT_DOUBLE_EQ(g.bands.lIn->endValue(), 165);
        EXPECT_DOUBLE_EQ(g.bands.lAbove->startValue(), 165);
        EXPECT_DOUBLE_EQ(g.bands.lAbove->endValue(), 250);
        // Peak and average are not set above; 180 and 140 are what the log has when a test leaves
        // them alone.
        EXPECT_DOUBLE_EQ(g.PeakLine->value(), 180);
        EXPECT_DOUBLE_EQ(g.AvgLine->value(), 140);
        // The axis ends at the log's duration, though its only sample stands at 0.
        EXPECT_DOUBLE_EQ(g.Chart->bottomAxis().maximum(), 2700);
        // 20 bpm stands 12 pixels above the bottom of the plot, 250 at its top.
        g.Chart->layoutNow();
        const QRect plot = g.Chart->plotRect();
        EXPECT_NEAR(g.Chart->leftAxis().valueToPixel(20), plot.bottom() + 1 - 12, 1);
        EXPECT_NEAR(g.Chart->leftAxis().valueToPixel(250), plot.top(), 1);
        mini.reset();
        host.reset();
    }
}

TEST_F(MiniGraphTest, TheRadioButtonsChooseTheBandsAndALogWithoutLimitsEndsInOff) {
    struct Case {
        int limitAbove;
        // The button to click, as a pointer to the frame's member, or null to check the state
        // right after opening.
        QRadioButton* TLogMiniGraph::*click;
        bool limits;
        bool zones;
        bool enabled;
    };
    const Case cases[] = {
        {160, nullptr, true, false, true},
        {160, &TLogMiniGraph::rdbZones, false, true, true},
        {160, &TLogMiniGraph::rdbOff, false, false, true},
        {0, nullptr, false, false, false},
        {0, &TLogMiniGraph::rdbZones, false, false, false}, // disabled: nothing changes
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.limitAbove);
        GraphFields f;
        f.samples = {120};
        f.limitAbove = c.limitAbove;
        TLogMiniGraph& g = open(f);
        if (c.click)
            clickMini(g.*c.click);
        EXPECT_EQ(g.rdbLimits->isChecked(), c.limits);
        EXPECT_EQ(g.rdbZones->isChecked(), c.zones);
        // Exactly one button is checked: Off whenever neither of the others is.
        EXPECT_EQ(g.rdbOff->isChecked(), !c.limits && !c.zones);
        EXPECT_EQ(g.rdbLimits->isEnabled(), c.enabled);
        EXPECT_EQ(g.rdbZones->isEnabled(), c.enabled);
        EXPECT_TRUE(g.rdbOff->isEnabled());
        for (const TColorBandTool* band : {g.bands.lBelow, g.bands.lIn, g.bands.lAbove})
            EXPECT_EQ(band->isActive(), c.limits);
        for (const TColorBandTool* band :
             {g.bands.zBelow, g.bands.z1, g.bands.z2, g.bands.z3, g.bands.zAbove})
            EXPECT_EQ(band->isActive(), c.zones);
        mini.reset();
        host.reset();
    }
}

TEST_F(MiniGraphTest, TimeLabelsStepByTheChartWidthAndAlwaysEnd) {
    struct Case {
        double duration;
        int width;
        int step;
        std::vector<QString> labels;
    };
    // Labels run from 0 to the duration inclusive: 2700 s in steps of 300 give 9 steps and 10
    // labels, 12 hours in steps of 7200 give 7. Hours start again at 0 after a day, so 48 hours
    // show "0:00" three times.
    const Case cases[] = {
        {2700, 443, 300, {"0:00", "0:05", "0:10", "0:15", "0:20", "0:25", "0:30", "0:35", "0:40", "0:45"}},
        {12 * 3600, 200, 7200, {"0:00", "2:00", "4:00", "6:00", "8:00", "10:00", "12:00"}},
        {48 * 3600,
         443,
         10800,
         {"0:00", "3:00", "6:00", "9:00", "12:00", "15:00", "18:00", "21:00", "0:00", "3:00", "6:00", "9:00",
          "12:00", "15:00", "18:00", "21:00", "0:00"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.duration);
        GraphFields f;
        f.samples = {120};
        f.duration = c.duration;
        TLogMiniGraph& g = open(f, c.width);
        ASSERT_EQ(g.Chart->width(), c.width);
        EXPECT_EQ(g.labelStep(), c.step);
        const auto labels = timeLabels();
        ASSERT_EQ(labels.size(), c.labels.size());
        for (std::size_t i = 0; i < labels.size(); ++i) {
            EXPECT_DOUBLE_EQ(labels[i].first, static_cast<double>(i) * c.step);
            EXPECT_EQ(labels[i].second, c.labels[i]);
        }
        mini.reset();
        host.reset();
    }
    EXPECT_EQ(logTimeLabel(25 * 3600), "1:00");
}

// On a narrow frame the turned time labels, each as wide as a line is high,
// take a longer step than the width gives where they would touch.
TEST_F(MiniGraphTest, TurnedTimeLabelsKeepABlankApartOnANarrowFrame) {
    GraphFields f;
    f.samples = {120};
    f.duration = 2700;
    TLogMiniGraph& g = open(f, 100);
    const auto labels = timeLabels();
    EXPECT_GT(g.drawnLabelStep(), g.labelStep());
    // With fewer than two labels the check of the gaps between them would have nothing to compare.
    ASSERT_GE(labels.size(), 2u);
    const std::vector<Norvak::Test::PaintedText> painted = Norvak::Test::tickLabelsOf(
        Norvak::Test::paintedOnScreen(*g.Chart), *Norvak::Test::plotAxisOf(g.Chart->bottomAxis()));
    // Every tick label is really painted, so the blanks do not come from labels left out.
    EXPECT_EQ(painted.size(), labels.size());
    Norvak::Test::expectABlankApart(painted, Qt::Horizontal);
}

TEST_F(MiniGraphTest, ZonesShowThroughWhereTheCurveIsNotAndA255SampleIsAGap) {
    TLogMiniGraph& g = open(Norvak::Test::zonesWithAGap(), 443);
    clickMini(g.rdbZones);
    Norvak::Test::expectZoneBandThroughTheGap(*g.Chart, {125});
}

TEST_F(MiniGraphTest, ALogWithoutSamplesAndLapsHidesTheFrame) {
    GraphFields f;
    TLogMiniGraph& g = open(f);
    // isHidden() tells that the frame itself was hidden; a child merely waiting for its host to
    // show would not count.
    EXPECT_TRUE(g.isHidden());
    EXPECT_EQ(g.Series1->count(), 0);
}

TEST_F(MiniGraphTest, TheButtonOpensTheGraphWindowOfTheSameLogModally) {
    GraphFields f;
    f.samples = {120, 125, 130};
    f.laps = {{3, 3, 125, 1000, 2.0}};
    f.distance = 1000;
    TLogMiniGraph& g = open(f);
    bool seen = false;
    // Must exist before the click below: the click opens a modal window and returns only after
    // that window has closed, so the checks have to run from inside its event loop.
    const Norvak::Test::ModalPoller answer([&](QWidget* modal) {
        auto* window = dynamic_cast<TfrmGraph*>(modal);
        if (!window)
            return false;
        seen = true;
        EXPECT_EQ(window->parentWidget(), &g);
        EXPECT_EQ(window->serHR->count(), 5); // three samples, the lap's start and end
        EXPECT_EQ(window->serSpeed->count(), 2);
        // Ends the modal loop, which lets the click on the detail button return.
        QTest::mouseClick(window->btnClose, Qt::LeftButton);
        return true;
    });
    QTest::mouseClick(g.btnDetailGraph, Qt::LeftButton);
    // Without this the test would pass when no graph window came up, as none of the checks above
    // would have run.
    EXPECT_TRUE(seen);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

} // namespace
