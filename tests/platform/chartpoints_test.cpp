/*
 * Paints points and their marks in an off-screen picture of the chart and compares single pixels,
 * pixel counts and bounding boxes with what the series was told. The fixture pins both axes, so
 * pixelOf can turn a point's values into the spot where it must appear. Each test grabs the chart
 * before it asks for pixels or mark rectangles, so both belong to the state just painted.
 */
#include "charttestsupport.h"
#include "common/chartaccess.h"
#include "platform/chart/chart.h"
#include "platform/chart/chartpoints.h"
#include "platform/wincolour.h"
#include "qttestapp.h"

#include <QFont>
#include <QImage>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>

using namespace Norvak::Platform;

namespace {

// The bytes run blue, green, red: 0x0050AA20 is red 0x20, green 0xAA, blue 0x50.
constexpr std::uint32_t GREEN = 0x0050AA20;
constexpr std::uint32_t PURPLE = 0x00AA2080;

class PointSeriesTest : public Norvak::Test::QtAppTest {
protected:
    void SetUp() override {
        QtAppTest::SetUp();
        chart = std::make_unique<TChart>();
        chart->resize(400, 300);
        // The wide left margin is where the marks of points at x = 0 get painted and searched for.
        chart->setChartMargins(QMargins(80, 10, 10, 10));
        // A grid line through a tested spot would spoil the checks for a white background.
        chart->leftAxis().setGridVisible(false);
        chart->bottomAxis().setGridVisible(false);
        chart->leftAxis().setMinMax(0, 100);
        chart->bottomAxis().setMinMax(0, 10);
        points = chart->addSeries<TPointSeries>();
        points->setPointSize(QSize(22, 4));
    }
    void TearDown() override {
        chart.reset();
        QtAppTest::TearDown();
    }
    QPoint pixelOf(double x, double y) const {
        return {static_cast<int>(std::lround(chart->bottomAxis().valueToPixel(x))),
                static_cast<int>(std::lround(chart->leftAxis().valueToPixel(y)))};
    }

    std::unique_ptr<TChart> chart;
    TPointSeries* points = nullptr;
};

TEST_F(PointSeriesTest, EachPointIsARectangleOfItsSizeInItsOwnColour) {
    points->addXY(5, 30, {}, GREEN);
    points->addXY(5, 70, {}, PURPLE);
    points->addNullXY(5, 50);
    const QImage image = chart->grab().toImage();
    struct Case {
        double y;
        int dx, dy;
        QColor expected;
    };
    // A rectangle of 22 by 4 reaches about 11 pixels sideways and 2 up or down, so offsets of 10
    // and 1 are still inside while 14 and 4 are outside.
    const Case cases[] = {
        {30, 0, 0, fromWinColour(GREEN)},   {30, 10, 0, fromWinColour(GREEN)},
        {30, -10, 1, fromWinColour(GREEN)}, {30, 14, 0, QColor(Qt::white)},
        {30, 0, 4, QColor(Qt::white)},      {70, 0, 0, fromWinColour(PURPLE)},
        {50, 0, 0, QColor(Qt::white)}, // the null point is not drawn
    };
    for (const Case& c : cases) {
        const QPoint at = pixelOf(5, c.y) + QPoint(c.dx, c.dy);
        EXPECT_EQ(image.pixelColor(at), c.expected) << c.y << " " << c.dx << " " << c.dy;
    }
}

TEST_F(PointSeriesTest, MarksStandLeftOfTheirPointInThePointsColourAlsoOutsideThePlot) {
    // At x = 0 the point sits on the plot's left edge, so a mark left of it shows only if it is
    // not clipped to the plot.
    points->addXY(0, 40, {}, PURPLE);
    points->setMarkStyle(TChartSeries::MarkStyle::Value);
    points->setValueFormat(QStringLiteral("0"));
    QFont font;
    font.setPixelSize(24);
    font.setBold(true);
    points->setMarksFont(font);
    // Searches 25 rows around the point and stops 12 pixels short of it, because the point's own
    // rectangle reaches 11 to the left and has the same colour.
    auto purplePixelsLeftOfPlot = [&] {
        const QImage image = chart->grab().toImage();
        const QPoint at = pixelOf(0, 40);
        int n = 0;
        for (int x = 0; x < at.x() - 12; ++x)
            for (int y = at.y() - 12; y <= at.y() + 12; ++y)
                n += image.pixelColor(x, y) == fromWinColour(PURPLE) ? 1 : 0;
        return n;
    };
    // With marks off nothing may match, which proves that the later count comes from the mark
    // alone.
    EXPECT_EQ(purplePixelsLeftOfPlot(), 0);
    points->setMarksVisible(true);
    EXPECT_GT(purplePixelsLeftOfPlot(), 20);
}

// The bounding box of the pixels of one colour left of the plot.
QRect colourBox(const QImage& image, const QColor& colour, int right) {
    // Uniting with a null rectangle yields the other one, so the first match sets the box; without
    // a match it stays empty, which the callers assert against.
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < right; ++x)
            if (image.pixelColor(x, y) == colour)
                box |= QRect(x, y, 1, 1);
    return box;
}

TEST_F(PointSeriesTest, MarksOfCloseValuesMoveApartTheHigherUpwards) {
    QFont font;
    font.setPixelSize(27);
    font.setBold(true);
    points->setMarksFont(font);
    points->setMarkStyle(TChartSeries::MarkStyle::Value);
    points->setValueFormat(QStringLiteral("0"));
    points->setMarksVisible(true);
    points->addXY(0, 50, {}, GREEN);
    points->addXY(0, 50, {}, PURPLE);
    struct Case {
        double green, purple;
        bool apart; // far enough apart to stand at their own heights
    };
    // Two units of 100 are under 6 pixels on a chart 300 high, far less than the 27 pixel font, so
    // the marks for 50 and 52 would overlap if they were not moved.
    const Case cases[] = {{50, 52, false}, {52, 50, false}, {50, 50, false}, {20, 80, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.green << " " << c.purple);
        points->setY(0, c.green);
        points->setY(1, c.purple);
        const QImage image = chart->grab().toImage();
        const QRectF green = points->markRect(0);
        const QRectF purple = points->markRect(1);
        ASSERT_FALSE(green.isEmpty());
        ASSERT_FALSE(purple.isEmpty());
        EXPECT_FALSE(green.intersects(purple));
        // The higher value's mark above; of two at one height the later point's.
        const bool purpleAbove = c.purple >= c.green;
        // Pixel rows grow downwards, so above means a smaller bottom than the other's top. With
        // green 52 and purple 50 the comparison must come out false.
        EXPECT_EQ(purple.bottom() <= green.top(), purpleAbove);
        // As drawn: the figures' pixels do not meet either.
        const int plotLeft = Norvak::Test::plotOf(*chart).axisRect()->rect().left();
        const QRect greenDrawn = colourBox(image, fromWinColour(GREEN), plotLeft);
        const QRect purpleDrawn = colourBox(image, fromWinColour(PURPLE), plotLeft);
        ASSERT_FALSE(greenDrawn.isEmpty());
        ASSERT_FALSE(purpleDrawn.isEmpty());
        EXPECT_FALSE(greenDrawn.intersects(purpleDrawn));
        // Only marks with room keep their point's height; the close ones are shifted, so their
        // centres are not checked.
        if (c.apart) {
            EXPECT_NEAR(green.center().y(), pixelOf(0, c.green).y(), 1.0);
            EXPECT_NEAR(purple.center().y(), pixelOf(0, c.purple).y(), 1.0);
        }
    }
}

} // namespace
