/*
 * Drives the chart's tools with simulated mouse input on a chart that is really shown, then checks
 * the values, signals, tip texts and drawn pixels that result. The fixture fixes both axis ranges,
 * so a test can name a spot in axis values and have it turned into a plot pixel for the mouse.
 * Tips depend on time, so those tests either measure how long a text takes to appear or wait past
 * the delay to show that none comes.
 */
#include "charttestsupport.h"
#include "common/chartaccess.h"
#include "platform/chart/chart.h"
#include "qttestapp.h"

#include <QImage>
#include <QTest>
#include <QTextDocument>
#include <QToolTip>
#include <cmath>
#include <gtest/gtest.h>

using namespace Norvak::Platform;

namespace {

class ChartToolsTest : public Norvak::Test::QtAppTest {
protected:
    void SetUp() override {
        QtAppTest::SetUp();
        chart = std::make_unique<TChart>();
        chart->resize(400, 300);
        chart->show();
        // A fatal failure here ends SetUp early, and gtest then skips the test body, so no test
        // sends its mouse events to a window that never appeared.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(chart.get(), Norvak::Test::WAIT_LIMIT_MS));
        chart->leftAxis().setMinMax(0, 100);
        chart->bottomAxis().setMinMax(0, 4);
    }
    void TearDown() override {
        // The tip belongs to the whole application, not to the chart, so one left showing would
        // satisfy the isVisible() checks of a later test.
        QToolTip::hideText();
        chart.reset();
        QtAppTest::TearDown();
    }

    QPoint pixel(double x, double y) { return Norvak::Test::chartPixel(*chart, x, y); }
    QWidget* plot() { return &Norvak::Test::plotOf(*chart); }

    std::unique_ptr<TChart> chart;
};

using Norvak::Test::elapsedUntil;
using Norvak::Test::MOST_OF_THE_TIP_DELAY;

// The text a person reads in the tip shown now.
QString readTip() {
    // The tip's text is parsed as HTML, so "<b>x & y" reads back whole only if its markup was
    // escaped. Likewise a bare line feed would collapse to a blank, so a line break must have been
    // turned into markup.
    QTextDocument document;
    document.setHtml(QToolTip::text());
    return document.toPlainText();
}

TEST_F(ChartToolsTest, MarkTipShowsAfterTheDelayWithTheTextAsItStands) {
    auto* bars = chart->addSeries<TBarSeries>();
    bars->addXY(1, 80, "<b>x & y");
    bars->addXY(3, 80, "second");
    auto* tips = chart->addTool<TMarksTipTool>(nullptr);
    EXPECT_EQ(tips->delay(), 500);

    // From elsewhere: a test before may have left the pointer on this very spot,
    // and a move to where the pointer stands is no move.
    QTest::mouseMove(plot(), QPoint(1, 1));
    auto start = std::chrono::steady_clock::now();
    // Value 40 is halfway up the bar of 80, so the pointer is on the bar's body and not at its
    // top.
    QTest::mouseMove(plot(), pixel(1, 40));
    EXPECT_GE(elapsedUntil(start, [&] { return !tips->shownText().isEmpty(); }), MOST_OF_THE_TIP_DELAY);
    EXPECT_EQ(tips->shownText(), "<b>x & y");
    ASSERT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(readTip(), "<b>x & y");

    // Another point starts the wait again.
    start = std::chrono::steady_clock::now();
    QTest::mouseMove(plot(), pixel(3, 40));
    // Checked straight after the move: the first bar's text must be gone before the second one's
    // delay has run.
    EXPECT_TRUE(tips->shownText().isEmpty());
    EXPECT_GE(elapsedUntil(start, [&] { return readTip() == "second"; }), MOST_OF_THE_TIP_DELAY);

    // Off the points the tip goes.
    QTest::mouseMove(plot(), pixel(2, 90));
    EXPECT_TRUE(tips->shownText().isEmpty());
    // Longer than the 500 ms delay, so a wait still running from the bar before would have shown
    // its tip by now.
    QTest::qWait(600);
    EXPECT_TRUE(tips->shownText().isEmpty());
}

TEST_F(ChartToolsTest, MarkTipUsesTheSeriesMarkTextEventAndItsLines) {
    auto* line = chart->addSeries<TLineSeries>();
    line->addXY(2, 50);
    line->setMarkTextHook([](TChartSeries&, int, QString& text) { text = "14/03/2026\n<i>2 Logs"; });
    chart->addTool<TMarksTipTool>(nullptr)->setDelay(50);
    // Two pixels off the point each way, so the hit needs some tolerance around it.
    QTest::mouseMove(plot(), pixel(2, 50) + QPoint(2, -2));
    ASSERT_TRUE(Norvak::Test::processUntil([] { return QToolTip::isVisible(); }));
    EXPECT_EQ(readTip(), "14/03/2026\n<i>2 Logs");
}

TEST_F(ChartToolsTest, InactiveMarkTipShowsNothing) {
    auto* bars = chart->addSeries<TBarSeries>();
    bars->addXY(1, 80, "a");
    auto* tips = chart->addTool<TMarksTipTool>(nullptr);
    tips->setDelay(50);
    tips->setProperty("Active", false);
    QTest::mouseMove(plot(), pixel(1, 40));
    QTest::qWait(150);
    EXPECT_TRUE(tips->shownText().isEmpty());
}

TEST_F(ChartToolsTest, DraggableLineFollowsTheLeftButton) {
    struct Case {
        bool draggable;
        int grip; // pixels from the line where the press lands
        double expected;
        int drags, ends;
    };
    // Both moves report a drag and the release reports only the end, hence 2 and 1. A press 2
    // pixels away still takes hold of the line, while one 6 pixels away leaves it at 50.
    const Case cases[] = {
        {true, 0, 70, 2, 1}, {true, 2, 70, 2, 1}, {true, 6, 50, 0, 0}, {false, 0, 50, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.draggable << " " << c.grip);
        auto* line = chart->addTool<TColorLineTool>(&chart->leftAxis());
        line->setValue(50);
        line->setDraggable(c.draggable);
        int drags = 0, ends = 0;
        QObject::connect(line, &TColorLineTool::dragged, [&] {
            EXPECT_TRUE(line->isDragging());
            ++drags;
        });
        QObject::connect(line, &TColorLineTool::dragEnded, [&] {
            EXPECT_FALSE(line->isDragging());
            ++ends;
        });
        // Widget y grows downwards, so a positive grip presses below the line.
        const QPoint from = pixel(2, 50) + QPoint(0, c.grip);
        QTest::mousePress(plot(), Qt::LeftButton, {}, from);
        QTest::mouseMove(plot(), pixel(2, 60) + QPoint(0, c.grip));
        QTest::mouseMove(plot(), pixel(2, 70) + QPoint(0, c.grip));
        QTest::mouseRelease(plot(), Qt::LeftButton, {}, pixel(2, 70) + QPoint(0, c.grip));
        // 100 units share at most 300 pixels, so one pixel is worth at least a third of a unit and
        // an exact match can't be expected.
        EXPECT_NEAR(line->value(), c.expected, 1.0);
        EXPECT_EQ(line->property("Value").toDouble(), line->value());
        EXPECT_EQ(drags, c.drags);
        EXPECT_EQ(ends, c.ends);
        // The line stays in the chart, and its handlers refer to locals that end with this pass.
        // Left active, the third case's draggable line, still at 50, could take the fourth case's
        // press.
        line->setActive(false);
    }
}

TEST_F(ChartToolsTest, CancelMouseEndsALineDragWithoutItsEndEvent) {
    auto* line = chart->addTool<TColorLineTool>(&chart->leftAxis());
    line->setValue(50);
    line->setDraggable(true);
    int ends = 0;
    QObject::connect(line, &TColorLineTool::dragEnded, [&] { ++ends; });
    QTest::mousePress(plot(), Qt::LeftButton, {}, pixel(2, 50));
    ASSERT_TRUE(line->isDragging());
    chart->cancelMouse();
    QTest::mouseMove(plot(), pixel(2, 80));
    QTest::mouseRelease(plot(), Qt::LeftButton, {}, pixel(2, 80));
    // Exact, unlike after a drag: no move may have touched the value.
    EXPECT_EQ(line->value(), 50.0);
    EXPECT_EQ(ends, 0);
}

TEST_F(ChartToolsTest, AnnotationDrawsItsTextInABoxWhileActive) {
    // Grid lines crossing the sampled area could count as dark pixels.
    chart->leftAxis().setGridVisible(false);
    chart->bottomAxis().setGridVisible(false);
    auto* note = chart->addTool<TAnnotationTool>(nullptr);
    note->setPosition(QPoint(100, 100));
    // Grabs the chart afresh on each call and counts the dark pixels in a 120 by 40 area starting
    // at the note's position.
    const auto darkPixels = [&] {
        const QImage image = chart->grab().toImage();
        int dark = 0;
        for (int y = 100; y < 140; ++y)
            for (int x = 100; x < 220; ++x)
                dark += qGray(image.pixel(x, y)) < 128;
        return dark;
    };
    EXPECT_EQ(darkPixels(), 0); // no text, no box
    note->setProperty("Text", "Annotation text");
    EXPECT_EQ(note->text(), "Annotation text");
    const int shown = darkPixels();
    EXPECT_GT(shown, 40);
    note->setProperty("Active", false);
    EXPECT_EQ(darkPixels(), 0);
}

} // namespace
