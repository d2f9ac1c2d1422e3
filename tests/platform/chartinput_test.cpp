/*
 * Drives a chart shown on screen with synthetic mouse and wheel events and checks what comes back:
 * which series and point were hit, which signals fired in what order, and how the axis ranges
 * moved. Events go to the plot widget inside the chart, while results are read from the chart, its
 * series and its axes. Most positions are written as axis values and turned into pixels, so a test
 * fixes its axis ranges before it asks for a pixel. Signal handlers write into locals of the test
 * body, which the test then compares.
 */
#include "charttestsupport.h"
#include "common/chartaccess.h"
#include "platform/chart/chart.h"
#include "qttestapp.h"

#include <QTest>
#include <QWheelEvent>
#include <cmath>
#include <gtest/gtest.h>

using namespace Norvak::Platform;

namespace {

// Gives each test its own chart, built after the base set-up and destroyed before the base
// tear-down, because a widget needs a living application around it.
class ChartInputTest : public Norvak::Test::QtAppTest {
protected:
    void SetUp() override {
        QtAppTest::SetUp();
        chart = std::make_unique<TChart>();
        chart->resize(400, 300);
        chart->show();
        // Pixel positions and event delivery depend on a window that is really up. If it does not
        // appear in time, the fatal failure makes the test framework skip the test body, but
        // TearDown still runs.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(chart.get(), Norvak::Test::WAIT_LIMIT_MS));
    }
    void TearDown() override {
        chart.reset();
        QtAppTest::TearDown();
    }

    QPoint pixel(double x, double y) { return Norvak::Test::chartPixel(*chart, x, y); }
    QWidget* plot() { return &Norvak::Test::plotOf(*chart); }

    std::unique_ptr<TChart> chart;
};

// What a handler last heard. An index of -1 with a count of 0 means nothing was heard; the count
// also shows up a signal sent twice for one click.
struct Click {
    TChartSeries* series = nullptr;
    int index = -1;
    Qt::MouseButton button = Qt::NoButton;
    int count = 0;
};

// The clicks or double clicks the series tells, into `into`.
void record(TChartSeries* series, void (TChartSeries::*signal)(int, const TChartMouse&), Click& into) {
    // The handler keeps a reference to `into`, so the Click must outlive every signal the series
    // sends. It also means a test can reset the Click by assignment without connecting again.
    QObject::connect(series, signal, [series, &into](int index, const TChartMouse& mouse) {
        into.series = series;
        into.index = index;
        into.button = mouse.button;
        ++into.count;
    });
}

TEST_F(ChartInputTest, ClicksHitBarsAndLinePointsWithTheirModelIndex) {
    chart->leftAxis().setMinMax(0, 40);
    chart->bottomAxis().setMinMax(0, 6);
    auto* bars = chart->addSeries<TBarSeries>();
    // Inserted out of x order: the index is the insertion index, not the drawn order.
    bars->addXY(3, 30);
    bars->addXY(1, 10);
    bars->addNullXY(2, 35); // not drawn, so never hit
    // This is index 3, not 2: the null value before it is not drawn but still takes up an index.
    bars->addXY(5, 20);
    auto* line = chart->addSeries<TLineSeries>();
    line->addXY(1, 5);
    line->addXY(4, 25);
    line->addXY(5, 15); // over the bar at 5: the line draws later, so it wins
    Click barClick, lineClick;
    record(bars, &TChartSeries::pointClicked, barClick);
    record(line, &TChartSeries::pointClicked, lineClick);

    struct Case {
        double x, y;
        int dx, dy; // pixel offset from the value's pixel
        TChartSeries* series;
        int index;
    };
    // At (4, 25) no bar stands behind the line, so an offset of 4 pixels each way still hits the
    // point and 6 pixels hits nothing. At (5, 15) a click 8 pixels lower is too far from the point
    // but still inside the bar that reaches 20, so the bar answers with index 3.
    const Case cases[] = {
        {3, 15, 0, 0, bars, 0},     {1, 8, 0, 0, bars, 1},   {5, 10, 0, 0, bars, 3},
        {3, 32, 0, 0, nullptr, -1}, // above the bar's top
        {2, 20, 0, 0, nullptr, -1}, // where the null bar would be
        {1, 5, 0, 0, line, 0},      {4, 25, 4, -4, line, 1}, {4, 25, 6, 0, nullptr, -1},
        {5, 15, -3, 3, line, 2},    {5, 15, 0, 8, bars, 3},
    };
    for (const Case& c : cases) {
        barClick = {};
        lineClick = {};
        const QPoint at = pixel(c.x, c.y) + QPoint(c.dx, c.dy);
        QTest::mouseClick(plot(), Qt::LeftButton, {}, at);
        const Click& got = c.series == line ? lineClick : barClick;
        SCOPED_TRACE(testing::Message() << "x " << c.x << " y " << c.y << " +" << c.dx << "," << c.dy);
        if (!c.series) {
            EXPECT_EQ(barClick.count + lineClick.count, 0);
            continue;
        }
        // The sum over both series must be one, so a click on the line's point must not also be
        // told to the bar beneath it.
        EXPECT_EQ(barClick.count + lineClick.count, 1);
        EXPECT_EQ(got.series, c.series);
        EXPECT_EQ(got.index, c.index);
        EXPECT_EQ(got.button, Qt::LeftButton);
    }
}

// The upper bar spans 10 to 30 because it stands on the lower one. The probe at 25 lies above its
// own value of 20, so it hits only if the stacking offset is counted. A miss at 35 must also put
// the index back to -1.
TEST_F(ChartInputTest, StackedBarsAreHitWhereTheyAreDrawn) {
    chart->setMultiBar(TChart::MultiBar::Stacked);
    chart->leftAxis().setMinMax(0, 40);
    chart->bottomAxis().setMinMax(0, 3);
    auto* lower = chart->addSeries<TBarSeries>();
    lower->addXY(1, 10);
    auto* upper = chart->addSeries<TBarSeries>();
    upper->addXY(1, 20);
    int index = -1;
    EXPECT_EQ(chart->seriesAt(pixel(1, 5), &index), lower);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(chart->seriesAt(pixel(1, 25), &index), upper);
    EXPECT_EQ(chart->seriesAt(pixel(1, 35), &index), nullptr);
    EXPECT_EQ(index, -1);
}

TEST_F(ChartInputTest, DoubleClickRaisesTheSeriesDoubleClickWithTheButton) {
    chart->leftAxis().setMinMax(0, 40);
    chart->bottomAxis().setMinMax(0, 3);
    auto* bars = chart->addSeries<TBarSeries>();
    bars->addXY(1, 30);
    bars->addXY(2, 30);
    Click dbl;
    record(bars, &TChartSeries::pointDoubleClicked, dbl);
    QTest::mouseDClick(plot(), Qt::RightButton, {}, pixel(2, 10));
    EXPECT_EQ(dbl.count, 1);
    EXPECT_EQ(dbl.index, 1);
    EXPECT_EQ(dbl.button, Qt::RightButton);
    EXPECT_EQ(dbl.series, bars);
}

TEST_F(ChartInputTest, ChartMouseEventsReachEveryListenerAndSeeButtons) {
    std::vector<std::string> seen;
    QObject::connect(chart.get(), &TChart::mouseDown, [&](const TChartMouse& m) {
        seen.push_back("down " + std::to_string(m.button) + " " + std::to_string(m.x));
    });
    // A second listener (a charter) hears the same press, in the order of connection.
    QObject::connect(chart.get(), &TChart::mouseDown, [&](const TChartMouse&) { seen.push_back("charter"); });
    QObject::connect(chart.get(), &TChart::mouseUp,
                     [&](const TChartMouse& m) { seen.push_back("up " + std::to_string(m.button)); });
    QObject::connect(chart.get(), &TChart::mouseMoved, [&](const TChartMouse& m) {
        seen.push_back("move " + std::to_string(int(m.buttons)) + " " + std::to_string(m.x));
    });
    QTest::mousePress(plot(), Qt::RightButton, {}, QPoint(100, 100));
    QTest::mouseMove(plot(), QPoint(120, 100));
    QTest::mouseRelease(plot(), Qt::RightButton, {}, QPoint(120, 100));
    // Qt::RightButton has the value 2. Press and release report the one button that changed, the
    // move reports the set of buttons held, and x arrives as it was sent to the plot.
    const std::vector<std::string> expected = {"down 2 100", "charter", "move 2 120", "up 2"};
    EXPECT_EQ(seen, expected);
}

TEST_F(ChartInputTest, RightDragPansTheAllowedAxesByTheDraggedDistance) {
    chart->leftAxis().setMinMax(0, 100);
    chart->bottomAxis().setMinMax(0, 10);
    auto* bars = chart->addSeries<TBarSeries>();
    bars->addXY(5, 50);

    struct Case {
        TChart::Panning panning;
        bool horizontal, vertical;
    };
    const Case cases[] = {{TChart::Panning::None, false, false},
                          {TChart::Panning::Horizontal, true, false},
                          {TChart::Panning::Vertical, false, true},
                          {TChart::Panning::Both, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.panning));
        // The case before may have moved the ranges, so each one starts again from the same place.
        chart->leftAxis().setMinMax(0, 100);
        chart->bottomAxis().setMinMax(0, 10);
        chart->setPanning(c.panning);
        const QPoint from = pixel(4, 40);
        const QPoint to = from + QPoint(-60, 30);
        // Worked out before the drag, since panning changes the conversion from pixels to values.
        // Dragging left and down gives positive shifts, so both ranges are expected to rise.
        const double dx =
            chart->bottomAxis().pixelToValue(from.x()) - chart->bottomAxis().pixelToValue(to.x());
        const double dy = chart->leftAxis().pixelToValue(from.y()) - chart->leftAxis().pixelToValue(to.y());
        // Makes sure the expected shift is large enough that a pan cannot be mistaken for standing
        // still.
        ASSERT_GT(dx, 0.5);
        ASSERT_GT(dy, 5.0);
        QTest::mousePress(plot(), Qt::RightButton, {}, from);
        // Two moves show that the shift is measured from the press: adding up both offsets from it
        // would give -80, 40 instead of -60, 30.
        QTest::mouseMove(plot(), from + QPoint(-20, 10));
        QTest::mouseMove(plot(), to);
        QTest::mouseRelease(plot(), Qt::RightButton, {}, to);
        EXPECT_NEAR(chart->bottomAxis().minimum(), c.horizontal ? dx : 0.0, 1e-9);
        EXPECT_NEAR(chart->bottomAxis().maximum(), c.horizontal ? 10 + dx : 10.0, 1e-9);
        EXPECT_NEAR(chart->leftAxis().minimum(), c.vertical ? dy : 0.0, 1e-9);
        EXPECT_NEAR(chart->leftAxis().maximum(), c.vertical ? 100 + dy : 100.0, 1e-9);
        // The value that was under the mouse is under it again.
        if (c.horizontal) {
            EXPECT_NEAR(chart->bottomAxis().valueToPixel(4), to.x(), 0.5);
        }
    }
}

TEST_F(ChartInputTest, LeftDragAndCancelledPanMoveNothing) {
    chart->bottomAxis().setMinMax(0, 10);
    chart->leftAxis().setMinMax(0, 100);
    chart->setPanning(TChart::Panning::Both);
    QTest::mousePress(plot(), Qt::LeftButton, {}, QPoint(200, 150));
    QTest::mouseMove(plot(), QPoint(100, 50));
    QTest::mouseRelease(plot(), Qt::LeftButton, {}, QPoint(100, 50));
    EXPECT_EQ(chart->bottomAxis().minimum(), 0.0);
    EXPECT_EQ(chart->leftAxis().minimum(), 0.0);

    QTest::mousePress(plot(), Qt::RightButton, {}, QPoint(200, 150));
    EXPECT_TRUE(chart->isPanning());
    // Ends the pan while the button is still down, so the move and release that follow must leave
    // the ranges alone.
    chart->cancelMouse();
    EXPECT_FALSE(chart->isPanning());
    QTest::mouseMove(plot(), QPoint(100, 50));
    QTest::mouseRelease(plot(), Qt::RightButton, {}, QPoint(100, 50));
    EXPECT_EQ(chart->bottomAxis().minimum(), 0.0);
    EXPECT_EQ(chart->bottomAxis().maximum(), 10.0);
    EXPECT_EQ(chart->leftAxis().minimum(), 0.0);
}

TEST_F(ChartInputTest, WheelChangesNothingAndGoesOnToTheParent) {
    auto* bars = chart->addSeries<TBarSeries>();
    bars->addXY(1, 10);
    bars->addXY(2, 20);
    chart->setPanning(TChart::Panning::Both);
    // The axes are automatic here, so the chart is laid out before the ranges are read, and again
    // after the wheel so that a late change would show.
    chart->layoutNow();
    const QCPRange x = Norvak::Test::plotAxisOf(chart->bottomAxis())->range();
    const QCPRange y = Norvak::Test::plotAxisOf(chart->leftAxis())->range();
    // Also with the plot's own zoom switched on, the wheel does not reach it.
    Norvak::Test::plotOf(*chart).setInteractions(QCP::iRangeZoom | QCP::iRangeDrag);
    const QPoint at(200, 150);
    // An angle of 120 is one notch of an ordinary mouse wheel.
    QWheelEvent wheel(at, Norvak::Test::plotOf(*chart).mapToGlobal(at), QPoint(), QPoint(0, 120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(plot(), &wheel);
    // Qt offers a wheel event that is left unaccepted to the parent widget, so a page around the
    // chart can still scroll.
    EXPECT_FALSE(wheel.isAccepted());
    chart->layoutNow();
    EXPECT_EQ(Norvak::Test::plotAxisOf(chart->bottomAxis())->range(), x);
    EXPECT_EQ(Norvak::Test::plotAxisOf(chart->leftAxis())->range(), y);
    EXPECT_TRUE(chart->bottomAxis().automatic());
}

TEST_F(ChartInputTest, ZoomResizeAndMarkTextEvents) {
    int zooms = 0, undos = 0, resizes = 0;
    QObject::connect(chart.get(), &TChart::zoomed, [&] { ++zooms; });
    QObject::connect(chart.get(), &TChart::zoomUndone, [&] { ++undos; });
    QObject::connect(chart.get(), &TChart::resized, [&] { ++resizes; });
    chart->bottomAxis().setMinMax(0, 10);
    chart->leftAxis().setMinMax(0, 100);
    // Pixel y grows downwards, so the higher value, 80, belongs to the top left corner. The limits
    // are compared with a tolerance because the corners are rounded to whole pixels.
    chart->zoomTo(QRect(pixel(2, 80), pixel(6, 20)));
    EXPECT_EQ(zooms, 1);
    EXPECT_NEAR(chart->bottomAxis().minimum(), 2, 0.05);
    EXPECT_NEAR(chart->bottomAxis().maximum(), 6, 0.05);
    EXPECT_NEAR(chart->leftAxis().minimum(), 20, 0.5);
    EXPECT_NEAR(chart->leftAxis().maximum(), 80, 0.5);
    chart->undoZoom();
    EXPECT_EQ(undos, 1);
    // Undoing the zoom leaves the axis automatic; it does not bring back the 0 to 10 set before
    // the zoom.
    EXPECT_TRUE(chart->bottomAxis().automatic());
    chart->resize(500, 300);
    EXPECT_EQ(resizes, 1);

    auto* line = chart->addSeries<TLineSeries>();
    line->addXY(1, 2.5);
    line->addXY(2, 3, "second");
    EXPECT_EQ(line->markText(0), QLocale().toString(2.5));
    EXPECT_EQ(line->markText(1), "second");
    // The hook receives the text the mark would have had and changes it in place, so "second" at
    // index 1 becomes "second/1".
    line->setMarkTextHook(
        [](TChartSeries&, int index, QString& text) { text += "/" + QString::number(index); });
    EXPECT_EQ(line->markText(1), "second/1");
}

} // namespace
