#include "charttestsupport.h"
#include "common/chartaccess.h"
#include "common/qtmessages.h"
#include "platform/chart/chart.h"
#include "platform/wincolour.h"
#include "qttestapp.h"

#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QScopeGuard>
#include <QTest>
#include <QVBoxLayout>
#include <array>
#include <cmath>
#include <gtest/gtest.h>
#include <utility>
#include <vector>

using namespace Norvak::Platform;

namespace {

using namespace Norvak::Test;

class ChartTest : public Norvak::Test::ChartFixture {
protected:
    void hideGrid() {
        chart->leftAxis().setGridVisible(false);
        chart->bottomAxis().setGridVisible(false);
    }

    // The colour drawn at a value of the given axes, on a fresh image.
    QColor colourAt(double x, double y, TChartAxis* vertical = nullptr) {
        TChartAxis& v = vertical ? *vertical : chart->leftAxis();
        const QImage image = chart->grab().toImage();
        const int px = static_cast<int>(std::lround(chart->bottomAxis().valueToPixel(x)));
        const int py = static_cast<int>(std::lround(v.valueToPixel(y)));
        return image.pixelColor(px, py);
    }

    // The chart made anew inside a window of 400x300, with no height yet.
    // The window frees the chart; the guard keeps the fixture from freeing it too.
    [[nodiscard]] auto flatChartIn(QWidget& window) {
        window.resize(400, 300);
        chart = std::make_unique<TChart>(&window);
        chart->setGeometry(0, 0, 400, 0);
        return qScopeGuard([this] { (void)chart.release(); });
    }
};

QColor win(std::uint32_t colour) {
    return fromWinColour(colour);
}

std::string name(const QColor& c) {
    return c.name().toStdString();
}

// --- bars ---

TEST_F(ChartTest, SeriesMovedToTheStartDrawFirst) {
    hideGrid();
    auto* a = chart->addSeries<TBarSeries>();
    auto* b = chart->addSeries<TBarSeries>();
    auto* c = chart->addSeries<TBarSeries>();
    auto* d = chart->addSeries<TBarSeries>();
    const std::pair<TBarSeries*, std::uint32_t> colours[] = {{a, RED}, {b, GREEN}, {c, BLUE}, {d, YELLOW}};
    for (auto [series, colour] : colours) {
        series->setColour(colour);
        series->addXY(1, 10);
    }
    chart->leftAxis().setMinMax(0, 12);
    EXPECT_EQ(name(colourAt(1, 5)), name(win(YELLOW))); // the last drawn covers the others

    chart->moveSeriesToStart({d, b, nullptr});
    const std::vector<TChartSeries*> order{b, d, a, c};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(chart->series(i), order[static_cast<std::size_t>(i)]) << i;
    EXPECT_EQ(name(colourAt(1, 5)), name(win(BLUE)));
}

struct MultiBarCase {
    TChart::MultiBar mode;
    double dx; // from the bar's x, in bar widths of one series
    double y;
    std::uint32_t expected; // 0x00FFFFFF: the back wall
};

TEST_F(ChartTest, MultiBarModesPlaceBarsOfTwoSeries) {
    // A has 10 at x = 1, 2, 3 and B has 20; the bars are 80 % of the step of 1.
    const MultiBarCase cases[] = {
        // stacked: the first series at the base, the next above it
        {TChart::MultiBar::Stacked, 0.0, 5.0, RED},
        {TChart::MultiBar::Stacked, 0.0, 25.0, GREEN},
        {TChart::MultiBar::Stacked, 0.0, 29.0, GREEN},
        // side by side: A in the left half, B in the right
        {TChart::MultiBar::SideBySide, -0.2, 5.0, RED},
        {TChart::MultiBar::SideBySide, 0.2, 5.0, GREEN},
        {TChart::MultiBar::SideBySide, -0.2, 15.0, 0x00FFFFFF},
        {TChart::MultiBar::SideBySide, 0.2, 15.0, GREEN},
        // none: both from zero at the same place, the later one drawn over
        {TChart::MultiBar::None, 0.0, 5.0, GREEN},
        {TChart::MultiBar::None, 0.0, 25.0, 0x00FFFFFF},
    };
    for (const auto& c : cases) {
        chart = std::make_unique<TChart>();
        chart->resize(400, 300);
        auto* a = chart->addSeries<TBarSeries>();
        auto* b = chart->addSeries<TBarSeries>();
        a->setColour(RED);
        b->setColour(GREEN);
        a->setBarWidth(80, TBarSeries::WidthUnit::Percent);
        b->setBarWidth(80, TBarSeries::WidthUnit::Percent);
        for (double x : {1.0, 2.0, 3.0}) {
            a->addXY(x, 10);
            b->addXY(x, 20);
        }
        chart->leftAxis().setMinMax(0, 40);
        chart->setMultiBar(c.mode);
        SCOPED_TRACE(static_cast<int>(c.mode));
        SCOPED_TRACE(c.y);
        EXPECT_EQ(name(colourAt(2.0 + c.dx, c.y)), name(win(c.expected))) << c.dx;
    }
}

TEST_F(ChartTest, StackedBarsScaleTheAxisToTheStackTop) {
    auto* a = chart->addSeries<TBarSeries>();
    auto* b = chart->addSeries<TBarSeries>();
    a->addXY(1, 10);
    b->addXY(1, 20);
    chart->setMultiBar(TChart::MultiBar::Stacked);
    chart->layoutNow();
    EXPECT_DOUBLE_EQ(chart->leftAxis().minimum(), 0.0);
    EXPECT_DOUBLE_EQ(chart->leftAxis().maximum(), 30.0);
    chart->setMultiBar(TChart::MultiBar::None);
    chart->layoutNow();
    EXPECT_DOUBLE_EQ(chart->leftAxis().maximum(), 20.0);
}

TEST_F(ChartTest, BarsTakeEachPointsColourAndSkipNullPoints) {
    auto* bars = chart->addSeries<TBarSeries>();
    bars->setColour(BLUE);
    EXPECT_EQ(bars->addXY(3, 10, "c", GREEN), 0);
    EXPECT_EQ(bars->addXY(1, 10, "a", RED), 1);
    EXPECT_EQ(bars->addXY(2, 10, "b"), 2);
    EXPECT_EQ(bars->addNullXY(4, 10, "d"), 3);
    chart->leftAxis().setMinMax(0, 20);
    chart->bottomAxis().setMinMax(0, 5);
    hideGrid();
    // Indexes stay in insertion order although the bars are drawn by x.
    EXPECT_EQ(bars->point(0).label, "c");
    EXPECT_TRUE(bars->point(3).isNull());
    EXPECT_EQ(name(colourAt(1, 5)), name(win(RED)));
    EXPECT_EQ(name(colourAt(2, 5)), name(win(BLUE)));
    EXPECT_EQ(name(colourAt(3, 5)), name(win(GREEN)));
    EXPECT_EQ(name(colourAt(4, 5)), name(QColor(Qt::white)));
    bars->setPointColour(3, RED);
    EXPECT_EQ(name(colourAt(4, 5)), name(win(RED)));
}

TEST_F(ChartTest, BarWidthInPixels) {
    auto* bars = chart->addSeries<TBarSeries>();
    bars->setColour(RED);
    bars->setBarWidth(20, TBarSeries::WidthUnit::Pixels);
    bars->addXY(1, 10);
    chart->leftAxis().setMinMax(0, 20);
    chart->bottomAxis().setMinMax(0, 2);
    hideGrid();
    const QImage image = chart->grab().toImage();
    const double centre = chart->bottomAxis().valueToPixel(1);
    const int y = static_cast<int>(chart->leftAxis().valueToPixel(5));
    EXPECT_EQ(image.pixelColor(static_cast<int>(centre) - 7, y), win(RED));
    EXPECT_EQ(image.pixelColor(static_cast<int>(centre) + 7, y), win(RED));
    EXPECT_EQ(image.pixelColor(static_cast<int>(centre) - 13, y), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(static_cast<int>(centre) + 13, y), QColor(Qt::white));
}

// --- lines ---

TEST_F(ChartTest, NullPointLeavesAGapInALine) {
    auto* line = chart->addSeries<TLineSeries>();
    line->setColour(BLUE);
    line->setLineWidth(3);
    for (int x = 0; x <= 4; ++x)
        if (x == 2)
            line->addNullXY(x, 10);
        else
            line->addXY(x, 10);
    chart->leftAxis().setMinMax(0, 20);
    chart->bottomAxis().setMinMax(0, 4);
    hideGrid();
    EXPECT_EQ(name(colourAt(0.5, 10)), name(win(BLUE)));
    EXPECT_EQ(name(colourAt(1.5, 10)), name(QColor(Qt::white)));
    EXPECT_EQ(name(colourAt(2.5, 10)), name(QColor(Qt::white)));
    EXPECT_EQ(name(colourAt(3.5, 10)), name(win(BLUE)));
    line->setPointColour(2, 0x20000000);
    EXPECT_EQ(name(colourAt(1.5, 10)), name(win(BLUE)));
}

TEST_F(ChartTest, LinePointersAreFramedMarkersInTheSeriesColour) {
    auto* line = chart->addSeries<TLineSeries>();
    line->setColour(YELLOW);
    line->addXY(1, 10);
    line->addXY(3, 10);
    chart->leftAxis().setMinMax(0, 20);
    chart->bottomAxis().setMinMax(0, 4);
    hideGrid();
    // Without a pointer only the line is drawn: 3 pixels above it is white.
    const double above = chart->leftAxis().pixelToValue(chart->leftAxis().valueToPixel(10) - 3);
    EXPECT_EQ(name(colourAt(1, above)), name(QColor(Qt::white)));
    TLineSeries::Pointer pointer;
    pointer.visible = true;
    pointer.frameColour = BLUE;
    line->setPointer(pointer);
    EXPECT_EQ(name(colourAt(1, above)), name(win(YELLOW)));
    EXPECT_EQ(name(colourAt(3, above)), name(win(YELLOW)));
    EXPECT_EQ(name(colourAt(2, above)), name(QColor(Qt::white)));
    pointer.visible = false;
    line->setPointer(pointer);
    EXPECT_EQ(name(colourAt(1, above)), name(QColor(Qt::white)));
}

TEST_F(ChartTest, AxisTitleIsDrawnBesideTheAxis) {
    TChartAxis* axis = chart->addAxis(TChartAxis::Side::Right);
    EXPECT_TRUE(axis->title().isEmpty());
    axis->setTitle("Distance");
    chart->layoutNow();
    EXPECT_EQ(Norvak::Test::plotAxisOf(*axis)->label(), "Distance");
    axis->setTitle({});
    chart->layoutNow();
    EXPECT_TRUE(Norvak::Test::plotAxisOf(*axis)->label().isEmpty());
}

TEST_F(ChartTest, AreaIsFilledDownToZero) {
    auto* area = chart->addSeries<TAreaSeries>();
    area->setColour(GREEN);
    area->addXY(0, 10);
    area->addXY(4, 10);
    chart->leftAxis().setMinMax(0, 20);
    hideGrid();
    EXPECT_EQ(name(colourAt(2, 5)), name(win(GREEN)));
    EXPECT_EQ(name(colourAt(2, 15)), name(QColor(Qt::white)));
}

// --- tools ---

TEST_F(ChartTest, TransparentBandBlendsOverTheBackWall) {
    chart->setBackWallColour(GREY);
    chart->leftAxis().setMinMax(0, 100);
    chart->bottomAxis().setMinMax(0, 10);
    hideGrid();
    auto* band = chart->addTool<TColorBandTool>(&chart->leftAxis());
    band->setColour(BLUE);
    band->setTransparency(60);
    EXPECT_TRUE(band->setProperty("StartValue", 20.0));
    EXPECT_TRUE(band->setProperty("EndValue", 40.0));
    // 40 % of the band over 60 % of the wall.
    const QColor wall = win(GREY);
    const QColor blended(static_cast<int>(0.4 * 0 + 0.6 * wall.red()), static_cast<int>(0.6 * wall.green()),
                         static_cast<int>(0.4 * 255 + 0.6 * wall.blue()));
    const QColor inside = colourAt(5, 30);
    EXPECT_NEAR(inside.red(), blended.red(), 3);
    EXPECT_NEAR(inside.green(), blended.green(), 3);
    EXPECT_NEAR(inside.blue(), blended.blue(), 3);
    EXPECT_EQ(name(colourAt(5, 50)), name(wall));
    EXPECT_EQ(name(colourAt(5, 10)), name(wall));
    EXPECT_TRUE(band->setProperty("Active", false));
    EXPECT_EQ(name(colourAt(5, 30)), name(wall));
}

TEST_F(ChartTest, ColourLineFollowsItsValueProperty) {
    chart->leftAxis().setMinMax(0, 100);
    hideGrid();
    auto* line = chart->addTool<TColorLineTool>(&chart->leftAxis());
    line->setColour(RED);
    EXPECT_TRUE(line->setProperty("Value", 30.0));
    EXPECT_EQ(name(colourAt(0.5, 30)), name(win(RED)));
    EXPECT_TRUE(line->setProperty("Value", 70.0));
    EXPECT_EQ(name(colourAt(0.5, 30)), name(QColor(Qt::white)));
    EXPECT_EQ(name(colourAt(0.5, 70)), name(win(RED)));
    EXPECT_DOUBLE_EQ(line->property("Value").toDouble(), 70.0);
}

// --- axes ---

struct SpanCase {
    double start, end;
};

TEST_F(ChartTest, AxisOverPartOfThePlotMapsItsRangeThere) {
    for (const SpanCase c : {SpanCase{0.5, 1.0}, SpanCase{0.0, 0.5}, SpanCase{0.25, 0.75}}) {
        SCOPED_TRACE(c.start);
        chart = std::make_unique<TChart>();
        chart->resize(400, 300);
        TChartAxis* axis = chart->addAxis(TChartAxis::Side::Left);
        axis->setMinMax(10, 20);
        axis->setPosition(c.start, c.end);
        auto* bars = chart->addSeries<TBarSeries>();
        bars->setVerticalAxis(axis);
        bars->setColour(RED);
        bars->addXY(1, 20);
        chart->layoutNow();
        const QRect plot = Norvak::Test::plotOf(*chart).axisRect()->rect();
        EXPECT_NEAR(axis->valueToPixel(20), plot.top() + c.start * plot.height(), 1.0);
        EXPECT_NEAR(axis->valueToPixel(10), plot.top() + c.end * plot.height(), 1.0);
        // Ticks (and so labels and grid lines) only inside [10, 20].
        const QVector<double> ticks = Norvak::Test::plotAxisOf(*axis)->tickVector();
        ASSERT_FALSE(ticks.isEmpty());
        for (double t : ticks) {
            EXPECT_GE(t, 10.0);
            EXPECT_LE(t, 20.0);
        }
        // The bar ends at 20, at the axis' top.
        const QImage image = chart->grab().toImage();
        const int x = static_cast<int>(chart->bottomAxis().valueToPixel(1));
        EXPECT_EQ(name(image.pixelColor(x, static_cast<int>(axis->valueToPixel(19)))), name(win(RED)));
        EXPECT_NE(name(image.pixelColor(x, static_cast<int>(axis->valueToPixel(21)))), name(win(RED)));
    }
}

TEST_F(ChartTest, HorizontalAxisOverPartOfThePlot) {
    chart->bottomAxis().setMinMax(0, 10);
    chart->bottomAxis().setPosition(0.2, 0.6);
    chart->layoutNow();
    const QRect plot = Norvak::Test::plotOf(*chart).axisRect()->rect();
    EXPECT_NEAR(chart->bottomAxis().valueToPixel(0), plot.left() + 0.2 * plot.width(), 1.0);
    EXPECT_NEAR(chart->bottomAxis().valueToPixel(10), plot.left() + 0.6 * plot.width(), 1.0);
}

struct TickerCase {
    const char* what;
    TChartAxis::NextLabel next;
    std::vector<double> ticks; // empty: only the count is checked
    int count;
    bool verify;
};

TEST_F(ChartTest, LabelCallbacksChooseTicksAndEnd) {
    const TickerCase cases[] = {
        {"steps of 2 end past the maximum",
         [](TChartAxis&, int index, double& v, bool& stop) {
             if (index > 0)
                 v += 2;
             stop = false;
         },
         {0, 2, 4, 6, 8, 10},
         6,
         false},
        {"told to stop after three",
         [](TChartAxis&, int index, double& v, bool& stop) {
             v = index;
             stop = index == 3;
         },
         {0, 1, 2},
         3,
         false},
        {"a value that does not advance ends",
         [](TChartAxis&, int, double&, bool& stop) { stop = false; },
         {0},
         1,
         false},
        {"a value that goes back ends",
         [](TChartAxis&, int index, double& v, bool& stop) {
             v = index == 0 ? 5 : 4;
             stop = false;
         },
         {5},
         1,
         false},
        {"values below the minimum are skipped",
         [](TChartAxis&, int index, double& v, bool& stop) {
             v = -3 + 4 * index;
             stop = false;
         },
         {1, 5, 9},
         3,
         false},
        {"a step too small to reach the maximum ends at 1000 labels",
         [](TChartAxis&, int index, double& v, bool& stop) {
             if (index > 0)
                 v += 1e-4;
             stop = false;
         },
         {},
         TChartAxis::MAX_LABELS,
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        chart->leftAxis().setMinMax(0, 10);
        chart->leftAxis().setNextLabelHook(c.next);
        chart->leftAxis().setLabelTextHook(
            [](TChartAxis&, double value, QString& text) { text = QStringLiteral("L%1").arg(value); });
        chart->layoutNow();
        const QVector<double> ticks = Norvak::Test::plotAxisOf(chart->leftAxis())->tickVector();
        EXPECT_EQ(ticks.size(), c.count);
        if (!c.ticks.empty()) {
            EXPECT_EQ(std::vector<double>(ticks.begin(), ticks.end()), c.ticks);
        }
        const QVector<QString> labels = Norvak::Test::plotAxisOf(chart->leftAxis())->tickVectorLabels();
        ASSERT_EQ(labels.size(), ticks.size());
        EXPECT_EQ(labels.front(), QStringLiteral("L%1").arg(ticks.front()));
        EXPECT_EQ(errorLog().find("VERIFY(") != std::string::npos, c.verify) << errorLog();
        TearDown();
    }
}

TEST_F(ChartTest, FirstLabelLeftToTheAxisKeepsItsOwnLabels) {
    chart->leftAxis().setMinMax(0, 10);
    chart->leftAxis().setNextLabelHook([](TChartAxis&, int, double& v, bool&) { v = 3; });
    chart->layoutNow();
    const QVector<double> ticks = Norvak::Test::plotAxisOf(chart->leftAxis())->tickVector();
    EXPECT_GE(ticks.size(), 3);
    EXPECT_DOUBLE_EQ(ticks.front(), 0.0);
    EXPECT_DOUBLE_EQ(ticks.back(), 10.0);
}

// --- the chart ---

TEST_F(ChartTest, ChangesReachThePlotInOneQueuedBatch) {
    auto* line = chart->addSeries<TLineSeries>();
    for (int i = 0; i < 10; ++i)
        line->addXY(i, i);
    EXPECT_EQ(Norvak::Test::plotOf(*chart).plottableCount(), 0);
    QCoreApplication::processEvents();
    ASSERT_EQ(Norvak::Test::plotOf(*chart).plottableCount(), 1);
    EXPECT_EQ(Norvak::Test::plotOf(*chart).graph(0)->dataCount(), 10);
    line->setActive(false);
    QCoreApplication::processEvents();
    EXPECT_EQ(Norvak::Test::plotOf(*chart).plottableCount(), 0);
    chart->removeSeries(line);
    QCoreApplication::processEvents();
    EXPECT_EQ(chart->seriesCount(), 0);
}

// A picture of a widget that holds the chart (a report's panel saved as an
// image) shows the chart as it is right after a change, before the chart's
// own turn: however Qt paints the chart, it is laid out and drawn first.
TEST_F(ChartTest, APictureOfTheParentShowsTheChartAsItIsNow) {
    QWidget panel;
    panel.resize(440, 340);
    chart = std::make_unique<TChart>(&panel);
    // The panel frees the chart.
    const auto owned = qScopeGuard([this] { (void)chart.release(); });
    chart->setGeometry(20, 20, 400, 300);
    hideGrid();
    auto* bars = chart->addSeries<TBarSeries>();
    bars->setColour(RED);
    bars->addXY(1, 10);
    chart->leftAxis().setMinMax(0, 20);
    chart->bottomAxis().setMinMax(0, 2);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel, WAIT_LIMIT_MS));
    ASSERT_TRUE(runPostedCalls(2));
    const QPoint inBar = chart->mapToParent(chartPixel(*chart, 1, 5));
    const std::pair<const char*, QImage (*)(QWidget&)> pictures[] = {
        {"grab", [](QWidget& w) { return w.grab().toImage(); }},
        {"render",
         [](QWidget& w) {
             QImage image(w.size(), QImage::Format_ARGB32);
             image.fill(Qt::black);
             w.render(&image);
             return image;
         }},
    };
    std::uint32_t colour = RED;
    double value = 10;
    for (const auto& [way, picture] : pictures) {
        SCOPED_TRACE(way);
        EXPECT_EQ(name(picture(panel).pixelColor(inBar)), name(win(colour)));
        // The bar's colour and height, and the axis' range: the plot's
        // layout changes with the model.
        colour = colour == RED ? GREEN : RED;
        value = value == 10 ? 18 : 10;
        bars->setColour(colour);
        chart->leftAxis().setMinMax(0, value == 10 ? 20 : 30);
        bars->clear();
        bars->addXY(1, value);
        const QImage now = picture(panel);
        EXPECT_EQ(name(now.pixelColor(inBar)), name(win(colour)));
        const QPoint top = chart->mapToParent(chartPixel(*chart, 1, value));
        EXPECT_EQ(name(now.pixelColor(top + QPoint(0, 2))), name(win(colour)));
        EXPECT_NE(name(now.pixelColor(top - QPoint(0, 3))), name(win(colour)));
    }
}

// Qt tells a chart whose window was never shown of its size at every grab:
// a grab with nothing changed since the last draws nothing anew.
TEST_F(ChartTest, AGrabWithNothingChangedDrawsNothingAnew) {
    auto* bars = chart->addSeries<TBarSeries>();
    bars->setColour(RED);
    bars->addXY(1, 10);
    const QImage first = chart->grab().toImage();
    const int replots = chart->replots();
    EXPECT_GE(replots, 1);
    EXPECT_EQ(chart->grab().toImage(), first);
    EXPECT_EQ(chart->replots(), replots);
    // A new size is one.
    chart->resize(420, 300);
    EXPECT_EQ(chart->grab().width(), 420);
    EXPECT_EQ(chart->replots(), replots + 1);
}

TEST_F(ChartTest, SeriesDrawInListOrder) {
    auto* first = chart->addSeries<TAreaSeries>();
    auto* second = chart->addSeries<TAreaSeries>();
    first->setColour(RED);
    second->setColour(GREEN);
    for (auto* s : {first, second}) {
        s->addXY(0, 10);
        s->addXY(4, 10);
    }
    chart->leftAxis().setMinMax(0, 20);
    EXPECT_EQ(name(colourAt(2, 5)), name(win(GREEN)));
}

TEST_F(ChartTest, PaintOnDrawsIntoAnyPainterAtItsSize) {
    auto* bars = chart->addSeries<TBarSeries>();
    bars->setColour(RED);
    bars->addXY(1, 10);
    chart->leftAxis().setMinMax(0, 20);
    chart->bottomAxis().setMinMax(0, 2);
    chart->layoutNow();
    const double x = chart->bottomAxis().valueToPixel(1);
    const double y = chart->leftAxis().valueToPixel(5);
    QImage page(900, 700, QImage::Format_ARGB32);
    page.fill(Qt::black);
    {
        QPainter painter(&page);
        chart->paintOn(painter, QRectF(50, 50, 800, 600)); // twice the widget's size
    }
    EXPECT_EQ(name(page.pixelColor(static_cast<int>(50 + 2 * x), static_cast<int>(50 + 2 * y))),
              name(win(RED)));
    EXPECT_EQ(page.pixelColor(20, 20), QColor(Qt::black));
    EXPECT_EQ(page.pixelColor(845, 55), QColor(Qt::white));
    // Pixel positions are those of the widget again.
    EXPECT_DOUBLE_EQ(chart->bottomAxis().valueToPixel(1), x);
}

// A kept minimum with an automatic maximum: the smallest value stands above
// the axis start, and a single value still spans a range.
TEST_F(ChartTest, AutomaticMaximumKeepsItsMinimum) {
    auto* line = chart->addSeries<TLineSeries>();
    TChartAxis& left = chart->leftAxis();
    left.setAutomaticMaximum(0.0);
    EXPECT_TRUE(left.automatic());
    EXPECT_FALSE(left.automaticMinimum());
    struct Case {
        std::vector<double> ys;
        double low;
        double high;
    };
    for (const Case& c : {Case{{12, 30, 18}, 0, 30}, Case{{7}, 0, 7}}) {
        line->clear();
        for (std::size_t i = 0; i < c.ys.size(); ++i)
            line->addXY(double(i), c.ys[i]);
        chart->layoutNow();
        EXPECT_DOUBLE_EQ(left.minimum(), c.low);
        EXPECT_DOUBLE_EQ(left.maximum(), c.high);
        EXPECT_DOUBLE_EQ(Norvak::Test::plotAxisOf(left)->range().lower, c.low);
    }
    // Fully automatic again: the smallest value is the start.
    left.setAutomatic(true);
    chart->layoutNow();
    EXPECT_TRUE(left.automaticMinimum());
    EXPECT_DOUBLE_EQ(left.minimum(), 7);
}

// Property adapters set these by name.
TEST_F(ChartTest, AxisMaximumAndSeriesActiveAreProperties) {
    auto* line = chart->addSeries<TLineSeries>();
    line->addXY(0, 10);
    line->addXY(1, 20);
    EXPECT_TRUE(chart->leftAxis().setProperty("Maximum", 50.0));
    EXPECT_FALSE(chart->leftAxis().automatic());
    EXPECT_DOUBLE_EQ(chart->leftAxis().property("Maximum").toDouble(), 50.0);
    chart->layoutNow();
    EXPECT_DOUBLE_EQ(Norvak::Test::plotAxisOf(chart->leftAxis())->range().upper, 50.0);
    EXPECT_EQ(Norvak::Test::plotOf(*chart).plottableCount(), 1);
    EXPECT_TRUE(line->setProperty("Active", false));
    chart->layoutNow();
    EXPECT_EQ(Norvak::Test::plotOf(*chart).plottableCount(), 0);
    EXPECT_FALSE(line->property("Active").toBool());
}

// --- drawing only when there is something to draw on ---

// A chart without a size (a folded frame, a panel not laid out yet) draws
// nothing, so no painter begins on a buffer of no size; it draws once it has
// a size.
TEST_F(ChartTest, AChartDrawsOnlyOnceItHasASize) {
    QtMessageSpy spy;
    QWidget window;
    const auto owned = flatChartIn(window);
    auto* bars = chart->addSeries<TBarSeries>();
    bars->addXY(1, 10);
    bars->addXY(2, 20);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, WAIT_LIMIT_MS));
    // The chart's queued turn has come and gone, and anything it queued.
    ASSERT_TRUE(runPostedCalls(2));
    chart->layoutNow();
    EXPECT_TRUE(chart->grab().isNull());
    EXPECT_TRUE(paintIntoNothing(spy).isEmpty()) << paintIntoNothing(spy).join(u'\n').toStdString();

    int replots = 0;
    QObject::connect(&Norvak::Test::plotOf(*chart), &QCustomPlot::afterReplot, [&] { ++replots; });
    chart->setGeometry(0, 0, 400, 300);
    ASSERT_TRUE(processUntil([&] { return replots > 0; }));
    EXPECT_EQ(Norvak::Test::plotOf(*chart).plottableCount(), 1);
    EXPECT_EQ(name(colourAt(2, 10)), name(win(bars->colour())));
    EXPECT_TRUE(paintIntoNothing(spy).isEmpty()) << paintIntoNothing(spy).join(u'\n').toStdString();
}

// While a chart cannot draw, only the plot's own replot waits for it: a call
// queued to the plot runs, and a resize of the plot reaches it (and a layout
// on it), all without a paint into nothing.
TEST_F(ChartTest, AChartThatCannotDrawHoldsOnlyThePlotsOwnReplot) {
    QtMessageSpy spy;
    QWidget window;
    const auto owned = flatChartIn(window);
    chart->addSeries<TBarSeries>()->addXY(1, 10);
    auto* layout = new QVBoxLayout(&Norvak::Test::plotOf(*chart));
    layout->setContentsMargins(0, 0, 0, 0);
    auto* onPlot = new QWidget;
    layout->addWidget(onPlot);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, WAIT_LIMIT_MS));
    ASSERT_TRUE(runPostedCalls(2));
    ASSERT_FALSE(chart->drawable());
    int replots = 0;
    QObject::connect(&Norvak::Test::plotOf(*chart), &QCustomPlot::afterReplot, [&] { ++replots; });

    bool called = false;
    QMetaObject::invokeMethod(
        &Norvak::Test::plotOf(*chart), [&] { called = true; }, Qt::QueuedConnection);
    Norvak::Test::plotOf(*chart).replot(QCustomPlot::rpQueuedReplot);
    // Two hops: the plot's queued replot asks the chart for a redraw, which
    // takes the chart's next turn.
    ASSERT_TRUE(runPostedCalls(2));
    EXPECT_TRUE(called);
    EXPECT_EQ(replots, 0);

    chart->setGeometry(0, 0, 250, 0);
    EXPECT_EQ(onPlot->width(), 250);
    // The resize's redraw has had its turn.
    ASSERT_TRUE(runPostedCalls(2));
    EXPECT_EQ(replots, 0);
    EXPECT_TRUE(paintIntoNothing(spy).isEmpty()) << paintIntoNothing(spy).join(u'\n').toStdString();

    // The held replot follows once the chart has a size.
    chart->setGeometry(0, 0, 250, 200);
    ASSERT_TRUE(processUntil([&] { return replots > 0; }));
    EXPECT_EQ(Norvak::Test::plotOf(*chart).viewport().size(), QSize(250, 200));
    EXPECT_TRUE(paintIntoNothing(spy).isEmpty()) << paintIntoNothing(spy).join(u'\n').toStdString();
}

// A chart hidden in a shown window does no work for its changes: the plot
// follows when it shows again, before it paints.
TEST_F(ChartTest, AHiddenChartCatchesUpWhenShown) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    chart = std::make_unique<TChart>();
    layout->addWidget(chart.get());
    // The window frees the chart.
    const auto owned = qScopeGuard([&] { (void)chart.release(); });
    window.resize(400, 300);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, WAIT_LIMIT_MS));
    chart->hide();
    QCoreApplication::processEvents();
    int replots = 0;
    QObject::connect(&Norvak::Test::plotOf(*chart), &QCustomPlot::afterReplot, [&] { ++replots; });
    auto* line = chart->addSeries<TLineSeries>();
    line->addXY(0, 1);
    line->addXY(1, 2);
    // The change's redraw has had its turn.
    ASSERT_TRUE(runPostedCalls(2));
    EXPECT_EQ(replots, 0);
    EXPECT_EQ(Norvak::Test::plotOf(*chart).plottableCount(), 0);
    chart->show();
    ASSERT_TRUE(processUntil([&] { return replots > 0; }));
    EXPECT_EQ(replots, 1);
    ASSERT_EQ(Norvak::Test::plotOf(*chart).plottableCount(), 1);
    EXPECT_EQ(Norvak::Test::plotOf(*chart).graph(0)->dataCount(), 2);
}

// A resize draws the chart once, on the chart's own turn, not also at once
// from inside the resize.
TEST_F(ChartTest, AResizeDrawsOnce) {
    auto* bars = chart->addSeries<TBarSeries>();
    bars->addXY(1, 10);
    chart->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(chart.get(), WAIT_LIMIT_MS));
    ASSERT_TRUE(runPostedCalls(2));
    int replots = 0;
    QObject::connect(&Norvak::Test::plotOf(*chart), &QCustomPlot::afterReplot, [&] { ++replots; });
    for (int width : {410, 420}) {
        replots = 0;
        chart->resize(width, 300);
        EXPECT_EQ(replots, 0) << "drawn inside the resize";
        ASSERT_TRUE(processUntil([&] { return replots > 0; }));
        // Whatever the resize and the drawing queued has had its turn.
        ASSERT_TRUE(runPostedCalls(2));
        EXPECT_EQ(replots, 1);
        EXPECT_EQ(Norvak::Test::plotOf(*chart).viewport().size(), QSize(width, 300));
        EXPECT_EQ(Norvak::Test::plotOf(*chart).axisRect()->outerRect().width(), width);
    }
}

// Padding keeps the ends of an axis' range a few pixels inside the plot, so
// bars standing at the ends are drawn with their whole outlines.
TEST_F(ChartTest, PaddingKeepsTheEndsOfTheRangeInsideThePlot) {
    hideGrid();
    chart->leftAxis().setVisible(false);
    chart->bottomAxis().setVisible(false);
    chart->setFixedPlotMargins(QMargins(0, 0, 0, 0));
    auto* bars = chart->addSeries<TBarSeries>();
    bars->setBarWidth(100, TBarSeries::WidthUnit::Percent);
    bars->addXY(1, 10, {}, GREEN);
    bars->addXY(2, 20, {}, GREEN);
    chart->bottomAxis().setMinMax(0.5, 2.5);
    chart->leftAxis().setAutomaticMaximum(0.0);
    // From inside the bars to their left, right and top ends.
    const auto outlines = [&] {
        const QImage image = chart->grab().toImage();
        const QPoint first = chartPixel(*chart, 1, 5);
        const QPoint second = chartPixel(*chart, 2, 10);
        return std::array<QColor, 3>{runEnd(image, first, {-1, 0}), runEnd(image, second, {1, 0}),
                                     runEnd(image, second, {0, -1})};
    };
    const auto cut = outlines();
    EXPECT_FALSE(cut[0] == Qt::black && cut[1] == Qt::black && cut[2] == Qt::black);

    chart->leftAxis().setPadding(0, 2);
    chart->bottomAxis().setPadding(2, 2);
    for (const QColor& end : outlines())
        EXPECT_EQ(end, QColor(Qt::black)) << name(end);
    // The range stays the model's, the picture only leaves room.
    EXPECT_EQ(chart->leftAxis().minimum(), 0.0);
    EXPECT_EQ(chart->leftAxis().maximum(), 20.0);
    EXPECT_NEAR(chart->bottomAxis().valueToPixel(0.5), Norvak::Test::plotOf(*chart).axisRect()->left() + 2,
                1e-9);
}

} // namespace
