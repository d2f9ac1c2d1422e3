// Step lines, colour lines drawn behind the series and annotations with
// their own font, frame and fill, as the log graphs draw them.
#include "charttestsupport.h"
#include "platform/chart/chart.h"
#include "platform/chart/chartcolours.h"
#include "platform/wincolour.h"
#include "qttestapp.h"

#include <QImage>
#include <QTest>
#include <gtest/gtest.h>

using namespace Norvak::Platform;
using Norvak::Test::BLUE;
using Norvak::Test::GREEN;
using Norvak::Test::RED;

namespace {

class ChartStylesTest : public Norvak::Test::QtAppTest {
protected:
    void SetUp() override {
        QtAppTest::SetUp();
        chart = std::make_unique<TChart>();
        chart->resize(400, 300);
        chart->show();
        // A failed assertion here makes googletest skip the test body, so no test reads pixels
        // from a window that never appeared; TearDown still runs.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(chart.get(), Norvak::Test::WAIT_LIMIT_MS));
        chart->leftAxis().setMinMax(0, 100);
        chart->bottomAxis().setMinMax(0, 10);
    }
    void TearDown() override {
        chart.reset();
        QtAppTest::TearDown();
    }

    // Takes axis values; the overload below takes a pixel, for offsets that are counted in pixels
    // from a known spot.
    QColor at(const QImage& image, double x, double y) {
        return QColor(image.pixel(Norvak::Test::chartPixel(*chart, x, y)));
    }
    QColor at(const QImage& image, const QPoint& p) { return QColor(image.pixel(p)); }

    std::unique_ptr<TChart> chart;
};

TEST_F(ChartStylesTest, AStepLineHoldsEachValueUntilTheNextPoint) {
    for (bool stairs : {false, true}) {
        SCOPED_TRACE(stairs);
        auto* line = chart->addSeries<TLineSeries>();
        line->setColour(RED);
        // Three pixels of width keep the tested pixel on the line even when rounding puts it one
        // off.
        line->setLineWidth(3);
        line->setStairs(stairs);
        EXPECT_EQ(line->stairs(), stairs);
        line->addXY(0, 20);
        line->addXY(10, 80);
        const QImage image = chart->grab().toImage();
        // Halfway the step line is still at 20; the straight one is at 50.
        EXPECT_EQ(at(image, 5, 20) == fromWinColour(RED), stairs);
        EXPECT_EQ(at(image, 5, 50) == fromWinColour(RED), !stairs);
        // Without this the straight line of the first pass would still cross (5, 50) in the second
        // picture, where the step line must leave that spot free.
        chart->removeSeries(line);
    }
}

TEST_F(ChartStylesTest, AColourLineBehindTheSeriesLeavesTheCurveOnTopAndTakesItsPen) {
    // The curve runs upright at x = 5 and crosses the level at y = 50, so the pixel at the
    // crossing tells which of the two was painted last.
    auto* curve = chart->addSeries<TLineSeries>();
    curve->setColour(RED);
    curve->setLineWidth(3);
    curve->addXY(5, 0);
    curve->addXY(5, 100);
    auto* level = chart->addTool<TColorLineTool>(&chart->leftAxis());
    level->setColour(GREEN);
    level->setValue(50);
    level->setPen(5, Qt::SolidLine);
    QImage image = chart->grab().toImage();
    EXPECT_EQ(at(image, 5, 50), fromWinColour(GREEN)); // in front by default
    // At x = 2 the level is clear of the curve. Five pixels reach 2 to each side of the centre, so
    // an offset of 2 is green and 4 is not.
    const QPoint centre = Norvak::Test::chartPixel(*chart, 2, 50);
    EXPECT_EQ(at(image, centre + QPoint(0, 2)), fromWinColour(GREEN)); // five pixels wide
    EXPECT_NE(at(image, centre + QPoint(0, 4)), fromWinColour(GREEN));

    level->setDrawBehind(true);
    EXPECT_TRUE(level->drawnBehind());
    image = chart->grab().toImage();
    EXPECT_EQ(at(image, 5, 50), fromWinColour(RED));
    // Away from the curve the level must still show: it went behind the series, not out of the
    // picture.
    EXPECT_EQ(at(image, 2, 50), fromWinColour(GREEN));
}

TEST_F(ChartStylesTest, AnAnnotationWithoutFillShowsWhatLiesUnderItsBox) {
    // A blue wall tells a see-through box from one filled white.
    chart->setBackWallColour(BLUE);
    auto* note = chart->addTool<TAnnotationTool>(nullptr);
    note->setText("Peak");
    const QPoint topLeft = Norvak::Test::chartPixel(*chart, 5, 50);
    note->setPosition(topLeft);
    QFont small = chart->font();
    small.setPixelSize(10);
    note->setFont(small);
    // Measured with the small font in place; the height also serves the later comparison with the
    // large font.
    const QSize smallBox = note->boxSize();
    // Just inside the frame, left of the text: the fill.
    const QPoint inside = topLeft + QPoint(2, smallBox.height() / 2);
    QImage image = chart->grab().toImage();
    EXPECT_EQ(at(image, inside), QColor(Qt::white));
    // A limit on lightness accepts a frame pixel that is not pure black.
    EXPECT_LT(at(image, topLeft).lightness(), 60); // the black frame

    // With neither fill nor frame, both the inner pixel and the corner must show the wall.
    note->setFill(clNone, 0);
    note->setFrameColour(clNone);
    image = chart->grab().toImage();
    EXPECT_EQ(at(image, inside), fromWinColour(BLUE));
    EXPECT_EQ(at(image, topLeft), fromWinColour(BLUE));

    // Half white over blue: red goes from 0 to about (0 + 255) / 2 = 128, while blue is 255 in
    // both and stays.
    note->setFill(0x00FFFFFF, 50);
    image = chart->grab().toImage();
    EXPECT_NEAR(at(image, inside).red(), 128, 2);
    EXPECT_NEAR(at(image, inside).blue(), 255, 2);

    QFont large = small;
    large.setPixelSize(24);
    note->setFont(large);
    // The box follows its font: going from 10 to 24 pixels must add more than 10 to the height.
    EXPECT_GT(note->boxSize().height(), smallBox.height() + 10);
    EXPECT_GT(note->boxSize().width(), smallBox.width());
}

} // namespace
