#include "charttestsupport.h"
#include "common/chartaccess.h"
#include "platform/chart/chart.h"
#include "platform/chart/chartpie.h"
#include "platform/wincolour.h"
#include "qttestapp.h"

#include <QImage>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <numbers>

using namespace Norvak::Platform;

namespace {

using namespace Norvak::Test;

class ChartPieTest : public Norvak::Test::QtAppTest {
protected:
    void SetUp() override {
        QtAppTest::SetUp();
        chart = std::make_unique<TChart>();
        chart->resize(400, 300);
        chart->leftAxis().setVisible(false);
        chart->bottomAxis().setVisible(false);
        pie = chart->addSeries<TPieSeries>();
        // Out of order on purpose: the slices sort biggest first.
        pie->addXY(0, 30, "thirty", GREEN);
        pie->addXY(1, 3, "three", GREY);
        pie->addXY(2, 50, "fifty", RED);
        pie->addXY(3, 4, "four", YELLOW);
        pie->addXY(4, 10, "ten", BLUE);
        pie->addXY(5, 3, "three too", GREY);
    }
    void TearDown() override {
        chart.reset();
        QtAppTest::TearDown();
    }

    // The pixel at `angle` degrees (counter-clockwise from three o'clock) and
    // half the radius from the pie's centre.
    QPoint at(double angle) {
        chart->layoutNow();
        const QRectF area = Norvak::Test::plotOf(*chart).axisRect()->rect();
        const double r = std::min(area.width(), area.height()) / 4.0;
        const double a = angle * std::numbers::pi / 180.0;
        return (area.center() + QPointF(std::cos(a) * r, -std::sin(a) * r)).toPoint();
    }

    std::unique_ptr<TChart> chart;
    TPieSeries* pie = nullptr;
};

TEST_F(ChartPieTest, SlicesRunBiggestFirstWithSmallOnesMergedIntoOther) {
    const auto slices = pie->slices();
    ASSERT_EQ(slices.size(), 4u);
    const int indexes[] = {2, 0, 4, -1};
    const double percents[] = {50, 30, 10, 10};
    for (std::size_t i = 0; i < slices.size(); ++i) {
        EXPECT_EQ(slices[i].index, indexes[i]);
        EXPECT_DOUBLE_EQ(slices[i].percent, percents[i]);
    }
    EXPECT_EQ(slices[3].label, "Other");
    EXPECT_DOUBLE_EQ(slices[3].value, 10.0);
    EXPECT_EQ(slices[3].colour, fromWinColour(YELLOW)); // the biggest merged slice's
    EXPECT_EQ(TPieSeries::percentText(slices[0]), QLocale().toString(50) + " %");

    pie->setOtherThreshold(0);
    EXPECT_EQ(pie->slices().size(), 6u);
}

TEST_F(ChartPieTest, BiggestSliceIsDrawnFromTheRotationAndHit) {
    struct Case {
        double rotation;
        double angle;
        std::uint32_t colour;
        int index;
    };
    // 50 % from the rotation, then 30 %, 10 % and the 10 % "other".
    const Case cases[] = {{0, 90, RED, 2},      {0, 270 - 36, GREEN, 0}, {0, 306, BLUE, 4},
                          {0, 342, YELLOW, -1}, {180, 270, RED, 2},      {180, 90 - 36, GREEN, 0},
                          {90, 180, RED, 2},    {90, 0, GREEN, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rotation << " at " << c.angle);
        pie->setRotation(c.rotation);
        const QPoint pixel = at(c.angle);
        const QImage image = chart->grab().toImage();
        EXPECT_EQ(image.pixelColor(pixel), fromWinColour(c.colour));
        int index = -1;
        chart->seriesAt(pixel, &index);
        EXPECT_EQ(index, c.index);
    }
}

TEST_F(ChartPieTest, ExplodedBiggestSliceMovesOutAndShadowFallsBehind) {
    chart->layoutNow();
    const QRectF area = Norvak::Test::plotOf(*chart).axisRect()->rect();
    const double room = std::min(area.width(), area.height()) / 2.0;
    // Just inside the whole pie's edge, straight below the centre, in the red half.
    pie->setRotation(180);
    const QPoint rim = (area.center() + QPointF(0, room - 10)).toPoint();
    EXPECT_EQ(chart->grab().toImage().pixelColor(rim), fromWinColour(RED));
    pie->setExplodeBiggest(30);
    // The pie shrinks to leave room; the exploded slice still reaches down there.
    EXPECT_EQ(chart->grab().toImage().pixelColor(rim), fromWinColour(RED));
    // The other slices are smaller now: just inside the old rim at the top is background.
    const QPoint top = (area.center() - QPointF(0, room - 10)).toPoint();
    EXPECT_EQ(chart->grab().toImage().pixelColor(top), QColor(Qt::white));

    pie->setExplodeBiggest(0);
    pie->setShadow(true);
    const QImage image = chart->grab().toImage();
    // The shadow shows below right of the pie's rim.
    const double r = room - 4 - 2;
    const QPoint shadow = (area.center() + QPointF(r * 0.7071 + 2, r * 0.7071 + 2)).toPoint();
    EXPECT_EQ(image.pixelColor(shadow), QColor(128, 128, 128));
}

// A pie with nothing to show draws nothing at all: no shadow disc, no rim.
TEST_F(ChartPieTest, APieWithoutValuesDrawsNothing) {
    pie->setShadow(true);
    pie->setExplodeBiggest(15);
    struct Case {
        const char* name;
        std::vector<double> values;
        bool nullPoint;
    };
    const Case cases[] = {
        {"no points", {}, false}, {"zeros and below", {0, -5, 0}, false}, {"a null point only", {}, true}};
    for (const Case& c : cases) {
        pie->clear();
        for (std::size_t i = 0; i < c.values.size(); ++i)
            pie->addXY(static_cast<double>(i), c.values[i], "slice", RED);
        if (c.nullPoint)
            pie->addNullXY(9, 20, "gap");
        EXPECT_TRUE(pie->slices().empty()) << c.name;
        const QImage image = chart->grab().toImage();
        const QRect area = Norvak::Test::plotOf(*chart).axisRect()->rect();
        int drawn = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                drawn += image.pixelColor(x, y) != QColor(Qt::white) ? 1 : 0;
        EXPECT_EQ(drawn, 0) << c.name;
    }
    // Values again: the pie and its shadow are back.
    pie->clear();
    pie->addXY(0, 5, "five", RED);
    const QImage image = chart->grab().toImage();
    EXPECT_EQ(image.pixelColor(at(90)), fromWinColour(RED));
}

} // namespace

namespace {

TEST_F(ChartPieTest, LegendListsSlicesWithTheirShareOrSeriesByTitle) {
    chart->setLegend(TChart::Legend::Points);
    chart->layoutNow();
    // The share stands left of the name.
    auto pct = [](int share) { return QLocale().toString(share) + " % "; };
    EXPECT_EQ(chart->legendTexts(),
              QStringList({pct(50) + "fifty", pct(30) + "thirty", pct(10) + "ten", pct(10) + "Other"}));
    EXPECT_TRUE(Norvak::Test::plotOf(*chart).legend->visible());

    pie->setActive(false);
    auto* bars = chart->addSeries<TBarSeries>();
    bars->setTitle("Bars");
    bars->addXY(1, 1, "one");
    bars->addNullXY(2, 1, "gap");
    bars->addXY(3, 1, "three");
    auto* line = chart->addSeries<TLineSeries>();
    line->setTitle("Line");
    line->addXY(1, 1);
    chart->layoutNow();
    EXPECT_EQ(chart->legendTexts(), QStringList({"one", "three"})); // the first active series' points
    chart->setLegend(TChart::Legend::Series);
    chart->layoutNow();
    EXPECT_EQ(chart->legendTexts(), QStringList({"Bars", "Line"}));
    // A series taken away takes its line along at once, before the next sync.
    chart->removeSeries(line);
    EXPECT_EQ(chart->legendTexts(), QStringList({"Bars"}));
    chart->setLegend(TChart::Legend::None);
    chart->layoutNow();
    EXPECT_TRUE(chart->legendTexts().isEmpty());
    EXPECT_FALSE(Norvak::Test::plotOf(*chart).legend->visible());
    chart->grab(); // draws with every kind of legend item gone
}

TEST_F(ChartPieTest, ALegendRightOfThePieCoversNoSliceAndMayBeSeeThrough) {
    pie->setExplodeBiggest(15);
    pie->setShadow(true);
    chart->setLegend(TChart::Legend::Points);
    const QColor back(200, 220, 240);
    chart->setBackgroundColour(back);
    for (bool right : {false, true}) {
        SCOPED_TRACE(right ? "right" : "inside");
        chart->setLegendAlignment(right ? TChart::LegendAlignment::Right : TChart::LegendAlignment::Inside);
        chart->grab();
        const QRect legend = chart->legendRect();
        ASSERT_FALSE(legend.isEmpty());
        EXPECT_TRUE(chart->rect().contains(legend));
        // Beside the pie: no slice, exploded or not, and no shadow under it.
        EXPECT_EQ(pie->pieRect().intersects(QRectF(legend)), !right);
        if (right) {
            EXPECT_GE(legend.left(), pie->pieRect().right());
        }
    }
    // Framed and filled white at first; see-through with neither.
    const QPoint corner = chart->legendRect().bottomRight() - QPoint(2, 2);
    EXPECT_EQ(chart->grab().toImage().pixelColor(corner), QColor(Qt::white));
    chart->setLegendTransparent(true);
    EXPECT_EQ(chart->grab().toImage().pixelColor(corner), back);
    EXPECT_EQ(chart->grab().toImage().pixelColor(chart->legendRect().bottomRight()), back);
    // Inverted: the last line first.
    const QStringList texts = chart->legendTexts();
    chart->setLegendInverted(true);
    chart->layoutNow();
    QStringList reversed = texts;
    std::reverse(reversed.begin(), reversed.end());
    EXPECT_EQ(chart->legendTexts(), reversed);
}

} // namespace
