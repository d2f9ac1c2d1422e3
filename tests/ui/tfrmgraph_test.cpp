#include "common/chartaccess.h"
#include "common/paintedlabels.h"
#include "loggraphfixture.h"
#include "ui/charts/tfrmgraph.h"
#include "zonebandcheck.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QImage>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

using namespace Norvak;
using namespace Norvak::Training;
using Norvak::Test::expectABlankApart;
using Norvak::Test::GraphFields;
using Norvak::Test::Lap;
using Norvak::Test::paintedOnScreen;
using Norvak::Test::PaintedText;
using Norvak::Test::tickLabelsOf;
using Platform::TChartSeries;
using Platform::TColorBandTool;

struct P {
    double x;
    double y;
    bool null = false;
    QString label = {};
};

class GraphWindowTest : public Norvak::Test::LogGraphTest {
protected:
    void TearDown() override {
        graph.reset();
        LogGraphTest::TearDown();
    }

    // The window shown, its chart `chartWidth` pixels wide.
    TfrmGraph& open(const GraphFields& fields, int chartWidth = 598) {
        auto log = graphLog(fields);
        graph = std::make_unique<TfrmGraph>(nullptr, log);
        graph->resize(chartWidth + 232, 582);
        graph->show();
        QCoreApplication::processEvents();
        EXPECT_EQ(graph->Chart->width(), chartWidth);
        return *graph;
    }

    static std::vector<P> points(const TChartSeries& s) {
        std::vector<P> out;
        for (int i = 0; i < s.count(); ++i)
            out.push_back({s.point(i).x, s.point(i).y, s.point(i).isNull(), s.point(i).label});
        return out;
    }

    static void expectPoints(const TChartSeries& s, const std::vector<P>& want, bool labels) {
        const auto got = points(s);
        ASSERT_EQ(got.size(), want.size());
        for (std::size_t i = 0; i < want.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_DOUBLE_EQ(got[i].x, want[i].x);
            EXPECT_NEAR(got[i].y, want[i].y, 1e-9);
            EXPECT_EQ(got[i].null, want[i].null);
            if (labels) {
                EXPECT_EQ(got[i].label, want[i].label);
            }
        }
    }

    // The bottom axis' labels as drawn.
    std::vector<std::pair<double, QString>> timeLabels() {
        graph->Chart->layoutNow();
        Norvak::Test::plotOf(*graph->Chart).replot(QCustomPlot::rpImmediateRefresh);
        QCPAxis* axis = Norvak::Test::plotAxisOf(graph->Chart->bottomAxis());
        std::vector<std::pair<double, QString>> out;
        const auto ticks = axis->tickVector();
        const auto texts = axis->tickVectorLabels();
        for (int i = 0; i < ticks.size(); ++i)
            out.emplace_back(ticks[i], texts.value(i));
        return out;
    }

    std::unique_ptr<TfrmGraph> graph;
};

// On the indicator, where a click lands whatever the text's width.
void click(QWidget* button) {
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(8, button->height() / 2));
}

std::vector<unsigned char> flat(std::size_t n, unsigned char hr) {
    return std::vector<unsigned char>(n, hr);
}

// Two 600 s laps, in kilometres and km/h.
const std::vector<Lap> TWO_LAPS = {{600, 600, 140, 2000, 3.33}, {1200, 600, 150, 1800, 3.0}};

TEST_F(GraphWindowTest, CurvesHoldTheSamplesTheLapEndsAndTheDistanceAtEachLapStart) {
    struct Case {
        const char* name;
        GraphFields fields;
        std::vector<P> hr;
        std::vector<P> speed;
    };
    GraphFields samples;
    samples.samples = {120, 255, 130};
    samples.duration = 3;
    GraphFields laps;
    laps.laps = TWO_LAPS;
    laps.distance = 4000;
    laps.duration = 1250;
    laps.avgSpeed = 3.2;
    GraphFields standing; // a lap without speed still counts its distance
    standing.laps = {{300, 300, 255, 1000, 0.0}, {600, 300, 140, 1000, 2.5}};
    standing.duration = 600;
    GraphFields noLaps; // the distance alone gives one point at the end
    noLaps.samples = {100, 101};
    noLaps.distance = 5000;
    noLaps.duration = 1800;
    noLaps.avgSpeed = 2.78;
    GraphFields merged; // lap ends join the sample curve in x order
    merged.samples = flat(4, 100);
    merged.laps = {{2, 2, 110, 0, 0.0}, {4, 2, 120, 0, 0.0}};
    merged.duration = 4;
    const Case cases[] = {
        {"samples", samples, {{0, 120}, {1, 255, true}, {2, 130}}, {}},
        {"laps",
         laps,
         {{0, 140}, {600, 150}, {1200, 150}},
         {{0, 11.99, false, "km"},
          {600, 10.8, false, "2"},
          {1200, 10.8, false, "3.8"},
          {1250, 11.52, false, "4\nkm"}}},
        {"standing",
         standing,
         {{0, 255, true}, {300, 140}, {600, 140}},
         {{0, 0, true, ""}, {300, 9, false, "1"}, {600, 9, false, "2"}}},
        {"noLaps", noLaps, {{0, 100}, {1, 101}}, {{1800, 10.01, false, "5\nkm"}}},
        {"merged",
         merged,
         {{0, 100}, {0, 110}, {1, 100}, {2, 100}, {2, 120}, {3, 100}, {4, 120}},
         {{0, 0, true, ""}, {2, 0, true, ""}, {4, 0, true, ""}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TfrmGraph& g = open(c.fields);
        expectPoints(*g.serHR, c.hr, false);
        expectPoints(*g.serSpeed, c.speed, true);
        graph.reset();
    }
}

TEST_F(GraphWindowTest, BandsRunBetweenTheLimitsAndTheZonesInBeats) {
    struct Case {
        int fbMaxHr;
        std::vector<std::pair<double, double>> zones; // below, 1, 2, 3, above
    };
    const Case cases[] = {
        {190, {{0, 95}, {95, 114}, {114, 133}, {133, 152}, {152, 250}}},
        {0, {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 250}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fbMaxHr);
        GraphFields f;
        f.fbMaxHr = c.fbMaxHr;
        f.limitBelow = 125;
        f.limitAbove = 165;
        TfrmGraph& g = open(f);
        const TColorBandTool* zones[] = {g.bands.zBelow, g.bands.z1, g.bands.z2, g.bands.z3, g.bands.zAbove};
        for (int i = 0; i < 5; ++i) {
            SCOPED_TRACE(i);
            EXPECT_DOUBLE_EQ(zones[i]->startValue(), c.zones[i].first);
            EXPECT_DOUBLE_EQ(zones[i]->endValue(), c.zones[i].second);
            EXPECT_EQ(zones[i]->transparency(), 60);
        }
        EXPECT_DOUBLE_EQ(g.bands.lBelow->startValue(), 0);
        EXPECT_DOUBLE_EQ(g.bands.lBelow->endValue(), 125);
        EXPECT_DOUBLE_EQ(g.bands.lIn->startValue(), 125);
        EXPECT_DOUBLE_EQ(g.bands.lIn->endValue(), 165);
        EXPECT_DOUBLE_EQ(g.bands.lAbove->startValue(), 165);
        EXPECT_DOUBLE_EQ(g.bands.lAbove->endValue(), 250);
        EXPECT_DOUBLE_EQ(g.LinePeakHR->value(), 180);
        EXPECT_DOUBLE_EQ(g.LineAvgHR->value(), 140);
        EXPECT_EQ(g.clblPeak->text(), "180");
        EXPECT_EQ(g.clblAvg->text(), "140");
        graph.reset();
    }
}

TEST_F(GraphWindowTest, WhatTheLogLacksEndsConstructionSwitchedOff) {
    struct Case {
        const char* name;
        int limitAbove;
        double distance;
        bool limits;
        bool speed;
    };
    const Case cases[] = {
        {"both", 160, 4000, true, true},
        {"no limits", 0, 4000, false, true},
        {"no distance", 160, 0, true, false},
        {"neither", 0, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GraphFields f;
        f.laps = TWO_LAPS;
        f.limitAbove = c.limitAbove;
        f.distance = c.distance;
        f.avgSpeed = 3.0;
        TfrmGraph& g = open(f);
        EXPECT_EQ(g.rdbLimits->isChecked(), c.limits);
        EXPECT_EQ(g.rdbOff->isChecked(), !c.limits);
        EXPECT_FALSE(g.rdbZones->isChecked());
        EXPECT_EQ(g.rdbLimits->isEnabled(), c.limits);
        EXPECT_EQ(g.rdbZones->isEnabled(), c.limits);
        EXPECT_TRUE(g.rdbOff->isEnabled());
        for (const TColorBandTool* band : {g.bands.lBelow, g.bands.lIn, g.bands.lAbove})
            EXPECT_EQ(band->isActive(), c.limits);
        for (const TColorBandTool* band :
             {g.bands.zBelow, g.bands.z1, g.bands.z2, g.bands.z3, g.bands.zAbove})
            EXPECT_FALSE(band->isActive());
        for (const QLabel* label : {g.lblLimitBelow, g.lblLimitIn, g.lblLimitAbove})
            EXPECT_EQ(shown(label), c.limits);
        for (const QLabel* label : {g.lblZBelow, g.lblZ1, g.lblZ2, g.lblZ3, g.lblZAbove})
            EXPECT_FALSE(shown(label));

        EXPECT_EQ(g.chbSpeed->isChecked(), c.speed);
        EXPECT_EQ(g.chbSpeed->isEnabled(), c.speed);
        EXPECT_EQ(g.chbAvgSpeed->isChecked(), c.speed);
        EXPECT_EQ(g.chbAvgSpeed->isEnabled(), c.speed);
        EXPECT_EQ(g.serSpeed->isActive(), c.speed);
        EXPECT_EQ(g.LineAvgSpeed->isActive(), c.speed);
        EXPECT_EQ(g.clblAvgSpeed->isActive(), c.speed);
        EXPECT_EQ(g.clblAvgSpeedTitle->isActive(), c.speed);
        EXPECT_DOUBLE_EQ(g.Chart->leftAxis().startPosition(), c.speed ? 0.45 : 0.0);
        EXPECT_EQ(g.speedAxis->isVisible(), c.speed);
        EXPECT_EQ(g.distanceAxis->isVisible(), c.speed);
        EXPECT_TRUE(g.chbPeakHRLevel->isChecked());
        EXPECT_TRUE(g.chbAvgHRLevel->isChecked());
        EXPECT_TRUE(g.LinePeakHR->isActive());
        EXPECT_TRUE(g.LineAvgHR->isActive());
        graph.reset();
    }
}

TEST_F(GraphWindowTest, TheRadioButtonsChooseTheBandsAndTheirDurationLabels) {
    GraphFields f;
    TfrmGraph& g = open(f);
    struct Step {
        QRadioButton* button;
        bool limits;
        bool zones;
    };
    const Step steps[] = {{g.rdbZones, false, true}, {g.rdbOff, false, false}, {g.rdbLimits, true, false}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.button->text().toStdString());
        click(s.button);
        ASSERT_TRUE(s.button->isChecked());
        for (const TColorBandTool* band : {g.bands.lBelow, g.bands.lIn, g.bands.lAbove})
            EXPECT_EQ(band->isActive(), s.limits);
        for (const TColorBandTool* band :
             {g.bands.zBelow, g.bands.z1, g.bands.z2, g.bands.z3, g.bands.zAbove})
            EXPECT_EQ(band->isActive(), s.zones);
        for (const QLabel* label : {g.lblLimitBelow, g.lblLimitIn, g.lblLimitAbove})
            EXPECT_EQ(label->isVisible(), s.limits);
        for (const QLabel* label : {g.lblZBelow, g.lblZ1, g.lblZ2, g.lblZ3, g.lblZAbove})
            EXPECT_EQ(label->isVisible(), s.zones);
    }
}

TEST_F(GraphWindowTest, TheLineBoxesFollowTheirCheckedStateAlsoWhenCodeSetsIt) {
    GraphFields f;
    f.laps = TWO_LAPS;
    f.distance = 4000;
    TfrmGraph& g = open(f);
    click(g.chbPeakHRLevel);
    EXPECT_FALSE(g.LinePeakHR->isActive());
    EXPECT_FALSE(g.clblPeak->isActive());
    EXPECT_FALSE(g.clblPeakTitle->isActive());
    EXPECT_TRUE(g.LineAvgHR->isActive());
    // Checked by code, as the speed switch does with "Average speed".
    g.chbPeakHRLevel->setChecked(true);
    EXPECT_TRUE(g.LinePeakHR->isActive());
    g.chbAvgHRLevel->setChecked(false);
    EXPECT_FALSE(g.LineAvgHR->isActive());
    EXPECT_FALSE(g.clblAvg->isActive());
    EXPECT_FALSE(g.clblAvgTitle->isActive());
    g.chbAvgSpeed->setChecked(false);
    EXPECT_FALSE(g.LineAvgSpeed->isActive());
    EXPECT_FALSE(g.clblAvgSpeed->isActive());
    EXPECT_TRUE(g.serSpeed->isActive());
}

TEST_F(GraphWindowTest, SwitchingTheSpeedOffAndOnAgainShowsTheAverageSpeedWhateverItsBoxShowedBefore) {
    GraphFields f;
    f.laps = TWO_LAPS;
    f.distance = 4000;
    TfrmGraph& g = open(f);
    click(g.chbAvgSpeed);
    ASSERT_FALSE(g.LineAvgSpeed->isActive());

    click(g.chbSpeed);
    EXPECT_FALSE(g.serSpeed->isActive());
    // The distances under the time axis go with the curve.
    g.Chart->layoutNow();
    EXPECT_FALSE(g.distanceAxis->isVisible());
    EXPECT_FALSE(Norvak::Test::plotAxisOf(*g.distanceAxis)->visible());
    EXPECT_FALSE(g.chbAvgSpeed->isChecked());
    EXPECT_FALSE(g.chbAvgSpeed->isEnabled());
    EXPECT_FALSE(g.LineAvgSpeed->isActive());
    EXPECT_FALSE(g.clblAvgSpeedTitle->isActive());
    EXPECT_DOUBLE_EQ(g.Chart->leftAxis().startPosition(), 0.0);
    const double fullTop = g.HrPixel(250);
    click(g.chbAvgSpeed); // disabled: nothing happens
    EXPECT_FALSE(g.chbAvgSpeed->isChecked());

    click(g.chbSpeed);
    EXPECT_TRUE(g.serSpeed->isActive());
    g.Chart->layoutNow();
    EXPECT_TRUE(Norvak::Test::plotAxisOf(*g.distanceAxis)->visible());
    EXPECT_TRUE(g.chbAvgSpeed->isChecked());
    EXPECT_TRUE(g.chbAvgSpeed->isEnabled());
    EXPECT_TRUE(g.LineAvgSpeed->isActive());
    EXPECT_TRUE(g.clblAvgSpeed->isActive());
    EXPECT_DOUBLE_EQ(g.Chart->leftAxis().startPosition(), 0.45);
    EXPECT_GT(g.HrPixel(250), fullTop + 50);
}

TEST_F(GraphWindowTest, TheAverageSpeedReadsInTheUnitAndItsLineLiesThere) {
    GraphFields f;
    f.laps = TWO_LAPS;
    f.distance = 4000;
    f.avgSpeed = 3.33;
    TfrmGraph& g = open(f);
    EXPECT_EQ(g.clblAvgSpeed->text(), "11.99 km/h");
    EXPECT_DOUBLE_EQ(g.LineAvgSpeed->value(), 11.99);
}

TEST_F(GraphWindowTest, TimeLabelsStepByTheChartWidthAndAlwaysEnd) {
    struct Case {
        double duration;
        int width;
        int step;  // by the chart's width
        int drawn; // longer where labels at that step would come closer than a blank
        int count;
        std::vector<QString> first;
    };
    const Case cases[] = {
        {3600, 598, 600, 600, 7, {" ", "0:10", "0:20", "0:30"}},
        {600, 700, 60, 60, 11, {" ", "0:01", "0:02"}},
        {9000, 598, 900, 900, 11, {" ", "0:15", "0:30"}},
        {12 * 3600, 598, 7200, 7200, 7, {" ", "2:00", "4:00"}},
        {48 * 3600, 598, 18000, 21600, 9, {" ", "6:00", "12:00", "18:00", "0:00", "6:00"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.duration);
        GraphFields f;
        f.duration = c.duration;
        TfrmGraph& g = open(f, c.width);
        EXPECT_EQ(g.labelStep(), c.step);
        const auto labels = timeLabels();
        EXPECT_EQ(g.drawnLabelStep(), c.drawn);
        ASSERT_EQ(static_cast<int>(labels.size()), c.count);
        for (std::size_t i = 0; i < labels.size(); ++i)
            EXPECT_DOUBLE_EQ(labels[i].first, static_cast<double>(i) * c.drawn);
        for (std::size_t i = 0; i < c.first.size(); ++i)
            EXPECT_EQ(labels[i].second, c.first[i]);
        expectABlankApart(
            tickLabelsOf(paintedOnScreen(*g.Chart), *Norvak::Test::plotAxisOf(g.Chart->bottomAxis())),
            Qt::Horizontal);
        graph.reset();
    }
}

// Runs of 1 km laps of five minutes in the window at its default size: the
// lap distances under the time axis keep a blank between them as the window
// draws them, the unit stands at the start and the total at the end, the
// total before the last lap's distance right beside it. From 22 to 23 laps
// the first lap's "1" comes close to the unit.
TEST_F(GraphWindowTest, LapDistancesUnderTheTimeAxisKeepABlankApart) {
    struct Case {
        int laps;
        double afterTheLast; // seconds from the last lap's end to the log's
        const char* total;
    };
    const Case cases[] = {{24, 57, "24.19\nkm"}, {22, 100, "22.19\nkm"}, {23, 40, "23.19\nkm"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.laps);
        GraphFields f;
        for (int i = 1; i <= c.laps; ++i)
            f.laps.push_back({300.0 * i, 300.0, 150, 1000, 1000.0 / 300.0});
        f.duration = c.laps * 300 + c.afterTheLast;
        f.distance = c.laps * 1000 + 190;
        f.avgSpeed = f.distance / f.duration;
        TfrmGraph& g = open(f, 664);
        EXPECT_TRUE(Norvak::Test::plotAxisOf(*g.distanceAxis)->tickLabelFont().bold());
        const std::vector<PaintedText> labels =
            tickLabelsOf(paintedOnScreen(*g.Chart), *Norvak::Test::plotAxisOf(*g.distanceAxis));
        // Every other lap at least keeps its distance.
        ASSERT_GE(labels.size(), 10u);
        EXPECT_EQ(labels.front().text.toStdString(), "km");
        EXPECT_EQ(labels.back().text.toStdString(), c.total);
        const QString lastLap = QString::number(c.laps);
        EXPECT_TRUE(std::none_of(labels.begin(), labels.end(),
                                 [&](const PaintedText& l) { return l.text == lastLap; }));
        expectABlankApart(labels, Qt::Horizontal);
        graph.reset();
    }
}

// In the smallest window the step the width gives would run the bold time
// labels together: they take a longer step that keeps them a blank apart.
TEST_F(GraphWindowTest, TimeLabelsKeepABlankApartInTheSmallestWindow) {
    GraphFields f;
    f.duration = 7257;
    TfrmGraph& g = open(f, 700 - 232);
    const auto labels = timeLabels();
    EXPECT_GT(g.drawnLabelStep(), g.labelStep());
    ASSERT_GE(labels.size(), 3u);
    for (std::size_t i = 1; i < labels.size(); ++i)
        EXPECT_DOUBLE_EQ(labels[i].first - labels[i - 1].first, g.drawnLabelStep());
    const std::vector<PaintedText> painted =
        tickLabelsOf(paintedOnScreen(*g.Chart), *Norvak::Test::plotAxisOf(g.Chart->bottomAxis()));
    EXPECT_EQ(painted.size(), labels.size());
    expectABlankApart(painted, Qt::Horizontal);
}

TEST(LogLabelStep, IsTheFirstStepThatFitsOrWholeHoursAndNeverZero) {
    struct Case {
        int width;
        int perLabel;
        double seconds;
        int step;
    };
    const Case cases[] = {
        {443, 20, 45 * 60, 300},     {598, 50, 3600, 600}, {1000, 50, 1200, 60}, {598, 50, 12 * 3600, 7200},
        {598, 50, 48 * 3600, 18000}, {0, 50, 3600, 3600},  {598, 50, 0, 60},     {30, 50, 3 * 3600, 3 * 3600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(logLabelStep(c.width, c.perLabel, c.seconds), c.step);
    }
}

TEST_F(GraphWindowTest, AnnotationsStandBesideTheirHeartRatesAndThePeakKeepsItsDistance) {
    struct Case {
        int maxHr;
        int avgHr;
        bool avgShown;
        bool peakMoves;
    };
    const Case cases[] = {{180, 120, true, false}, {150, 149, true, true}, {150, 149, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.avgHr);
        GraphFields f;
        f.maxHr = c.maxHr;
        f.avgHr = c.avgHr;
        TfrmGraph& g = open(f);
        if (!c.avgShown)
            click(g.chbAvgHRLevel);
        g.PlaceBandLabels();
        const int avgTop = static_cast<int>(std::trunc(g.HrPixel(c.avgHr) - 5));
        const int peakTop = static_cast<int>(std::trunc(g.HrPixel(c.maxHr) - 5));
        EXPECT_EQ(g.clblAvg->position(), QPoint(0, avgTop));
        // Up only as far as it must to end, its frame's row and a blank, above the average's box.
        const int blank = QFontMetrics(g.clblPeak->font()).horizontalAdvance(QLatin1Char(' '));
        const int clear = avgTop - (g.clblPeak->boxSize().height() + 1 + blank);
        EXPECT_EQ(g.clblPeak->position(), QPoint(0, c.peakMoves ? clear : peakTop));
        EXPECT_EQ(g.clblPeakTitle->position(), QPoint(0, 20));
        EXPECT_EQ(g.clblAvgTitle->position(), QPoint(0, 40));
        graph.reset();
    }
}

// The rows where a box's frame runs along its top or bottom edge in a chart
// picture: a run of the frame's grey from `left` (past the box's softened
// corner) at least `least` wide, top to bottom.
std::vector<int> frameRows(const QImage& image, const QColor& frame, int left, int least) {
    std::vector<int> rows;
    for (int y = 0; y < image.height(); ++y) {
        int run = 0;
        for (int x = left; x < image.width() && image.pixelColor(x, y) == frame; ++x)
            ++run;
        if (run >= least)
            rows.push_back(y);
    }
    return rows;
}

// The peak's and the average's boxes at the plot's left edge, as painted
// from the smallest window to the size it opens at: the peak's box stands
// above the average's with a blank between them, never over it.
TEST_F(GraphWindowTest, ThePeakAndAverageBoxesKeepABlankApartAsPaintedAtEverySize) {
    // With the speed curve shown the heart rates get the lower part of the chart.
    GraphFields f;
    f.maxHr = 147;
    f.avgHr = 132;
    f.samples = flat(1200, 140);
    f.laps = TWO_LAPS;
    f.distance = 3800;
    f.duration = 1250;
    f.avgSpeed = 3.2;
    for (const QSize size : {QSize(700, 500), QSize(760, 530), QSize(830, 556), QSize(896, 582)}) {
        SCOPED_TRACE(size.width());
        graph = std::make_unique<TfrmGraph>(nullptr, graphLog(f));
        graph->resize(size);
        graph->show();
        QCoreApplication::processEvents();
        ASSERT_EQ(graph->size(), size);
        const QImage image = graph->Chart->grab().toImage();
        if (const char* out = std::getenv("ZOLT_GRAPH_PNG"))
            image.save(QStringLiteral("%1-%2.png").arg(out).arg(size.width()));
        const QSize box = graph->clblPeak->boxSize();
        const int blank = QFontMetrics(graph->clblPeak->font()).horizontalAdvance(QLatin1Char(' '));
        // Peak top, peak bottom, average top, average bottom: two whole boxes.
        ASSERT_TRUE(graph->chbSpeed->isChecked());
        const std::vector<int> rows = frameRows(image, QColor(128, 128, 128), 1, box.width() - 2);
        ASSERT_EQ(rows.size(), 4u) << "the boxes' frames cross or hide each other";
        EXPECT_GE(rows[1] - rows[0], box.height() - 1);
        EXPECT_EQ(rows[1] - rows[0], rows[3] - rows[2]) << "a box is cut";
        EXPECT_GE(rows[2] - rows[1] - 1, blank) << "less than a blank between the boxes";
        // Each box by its own line: the average's at its heart rate, the peak's above.
        EXPECT_NEAR(rows[2], graph->HrPixel(132) - 5, 1.0);
        EXPECT_LE(rows[0], graph->HrPixel(147) - 5);
        graph.reset();
    }
}

TEST_F(GraphWindowTest, BandLabelsStandRightOfThePlotAtTheirBandsWithoutOverlapping) {
    GraphFields f;
    f.limitBelow = 120;
    f.limitAbove = 160;
    f.zonePercents = {50, 60, 61, 80}; // zone 2 is one beat high
    TfrmGraph& g = open(f);
    g.PlaceBandLabels();
    const int x = g.Chart->plotRect().right() + 5;
    const int h = g.lblZ2->font().pixelSize();
    EXPECT_EQ(h, 16);
    for (const QLabel* label : {g.lblLimitAbove, g.lblLimitIn, g.lblLimitBelow, g.lblZAbove, g.lblZ3, g.lblZ2,
                                g.lblZ1, g.lblZBelow})
        EXPECT_EQ(label->x(), x);
    const int inTop = static_cast<int>(std::trunc(g.HrMidPixel(120, 160)));
    EXPECT_EQ(g.lblLimitIn->y(), inTop);
    EXPECT_EQ(g.lblLimitBelow->y(), std::max(static_cast<int>(std::trunc(g.HrMidPixel(120, 20))), inTop + h));
    EXPECT_EQ(g.lblLimitAbove->y(), std::min(static_cast<int>(std::trunc(g.HrPixel(160) - h)), inTop - h));
    // 114 to 115 is far too thin for a label: zone 1's goes down, zone 3's up.
    const int z2Top = static_cast<int>(std::trunc(g.HrMidPixel(114, 115)));
    auto top = [](double pixel) { return static_cast<int>(std::trunc(pixel)); };
    EXPECT_EQ(g.lblZ2->y(), z2Top);
    EXPECT_EQ(g.lblZ1->y(), z2Top + h);
    EXPECT_EQ(g.lblZBelow->y(), std::max(top(g.HrMidPixel(95, 20)), z2Top + 2 * h));
    const int z3Top = std::min(top(g.HrMidPixel(115, 152)), z2Top - h);
    EXPECT_EQ(g.lblZ3->y(), z3Top);
    EXPECT_EQ(g.lblZAbove->y(), std::min(top(g.HrPixel(152) - h / 2), z3Top - h));
}

TEST_F(GraphWindowTest, DurationsReadAsHoursMinutesAndSeconds) {
    GraphFields f;
    f.duration = 3725;
    f.limitTimes = {0, 825, 90061};
    f.zoneTimes = {1, 59, 60, 3599, 3600};
    TfrmGraph& g = open(f);
    EXPECT_EQ(g.lblLimitBelow->text(), "00:00:00");
    EXPECT_EQ(g.lblLimitIn->text(), "00:13:45");
    EXPECT_EQ(g.lblLimitAbove->text(), "25:01:01");
    EXPECT_EQ(g.lblZBelow->text(), "00:00:01");
    EXPECT_EQ(g.lblZ1->text(), "00:00:59");
    EXPECT_EQ(g.lblZ2->text(), "00:01:00");
    EXPECT_EQ(g.lblZ3->text(), "00:59:59");
    EXPECT_EQ(g.lblZAbove->text(), "01:00:00");
    EXPECT_EQ(g.clblDuration->text(), "01:02:05");
    EXPECT_EQ(g.windowTitle(), "Graph window");
    EXPECT_EQ(g.lblPageTitle->text(), "06/05/2024 09:00:00");
}

TEST_F(GraphWindowTest, ZonesShowThroughWhereTheCurveIsNotAndA255SampleIsAGap) {
    TfrmGraph& g = open(Norvak::Test::zonesWithAGap());
    click(g.rdbZones);
    Norvak::Test::expectZoneBandThroughTheGap(*g.Chart, {120, 130});
}

TEST_F(GraphWindowTest, ALogWithoutSamplesAndLapsOpensWithEmptyCurves) {
    GraphFields f;
    TfrmGraph& g = open(f);
    EXPECT_TRUE(g.isVisible());
    EXPECT_EQ(g.serHR->count(), 0);
    EXPECT_EQ(g.serSpeed->count(), 0);
    EXPECT_FALSE(timeLabels().empty());
}

// The chart is drawn once when the window opens, however often the window
// lays it out and places things by it on the way, and once for each resize.
TEST_F(GraphWindowTest, OpeningAndEachResizeDrawTheChartOnce) {
    GraphFields f;
    f.samples = flat(1200, 140);
    f.laps = TWO_LAPS;
    f.distance = 3800;
    f.duration = 1250;
    f.avgSpeed = 3.2;
    graph = std::make_unique<TfrmGraph>(nullptr, graphLog(f));
    graph->resize(598 + 232, 582);
    graph->show();
    // What the opening set off, and what that set off in turn.
    ASSERT_TRUE(Norvak::Test::runPostedCalls(5));
    EXPECT_EQ(graph->Chart->replots(), 1);
    for (int width : {608, 598}) {
        SCOPED_TRACE(width);
        const int before = graph->Chart->replots();
        graph->resize(width + 232, 582);
        ASSERT_TRUE(Norvak::Test::runPostedCalls(5));
        EXPECT_EQ(graph->Chart->replots() - before, 1);
        // Drawn at the new size, with what the window places by the plot.
        EXPECT_EQ(Norvak::Test::plotOf(*graph->Chart).viewport().width(), width);
        EXPECT_EQ(graph->lblLimitIn->x(), graph->Chart->plotRect().right() + 5);
    }
}

// A long heart-rate curve is drawn strip by strip, for its pen, at every
// size of the window: drawn whole, each of its long lines costs the painter
// many times over (pixel for pixel the two are the same, so only the strips
// tell them apart).
TEST_F(GraphWindowTest, TheHeartRateCurveIsDrawnInStrips) {
    GraphFields f;
    for (int i = 0; i < 3600; ++i)
        f.samples.push_back(static_cast<unsigned char>(120 + (i * 37 % 50)));
    f.duration = 3600;
    for (const int width : {598, 1100}) {
        SCOPED_TRACE(width);
        TfrmGraph& g = open(f, width);
        g.Chart->grab();
        ASSERT_GT(g.serHR->count(), 0);
        // The line crosses the plot: at least a strip for each 32 pixels of it.
        EXPECT_GE(Norvak::Test::stripsOf(*g.serHR), g.Chart->plotRect().width() / 32);
        graph.reset();
    }
}

TEST_F(GraphWindowTest, CloseClosesTheWindow) {
    GraphFields f;
    TfrmGraph& g = open(f);
    QTest::mouseClick(g.btnClose, Qt::LeftButton);
    EXPECT_FALSE(g.isVisible());
}

} // namespace
