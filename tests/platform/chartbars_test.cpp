#include "charttestsupport.h"
#include "platform/chart/chart.h"
#include "platform/wincolour.h"
#include "qttestapp.h"

#include <QImage>
#include <cmath>
#include <gtest/gtest.h>
#include <qcustomplot.h>

using namespace Norvak::Platform;

namespace {

using namespace Norvak::Test;

class ChartBarsTest : public Norvak::Test::QtAppTest {
protected:
    void SetUp() override {
        QtAppTest::SetUp();
        chart = std::make_unique<TChart>();
        chart->resize(400, 300);
        chart->leftAxis().setGridVisible(false);
        chart->bottomAxis().setGridVisible(false);
    }
    void TearDown() override {
        chart.reset();
        QtAppTest::TearDown();
    }
    QPoint pixel(double x, double y) { return Norvak::Test::chartPixel(*chart, x, y); }

    std::unique_ptr<TChart> chart;
};

TEST_F(ChartBarsTest, HorizontalBarsRunAlongTheHorizontalAxis) {
    auto* bars = chart->addSeries<TBarSeries>();
    bars->setHorizontal(true);
    bars->setColour(RED);
    bars->addXY(30, 1);
    bars->addXY(10, 2, {}, GREEN);
    chart->layoutNow();
    // Automatic scaling: the lengths on the horizontal axis, the places on the vertical one.
    EXPECT_DOUBLE_EQ(chart->bottomAxis().maximum(), 30.0);
    EXPECT_LT(chart->leftAxis().minimum(), 1.0);
    EXPECT_GT(chart->leftAxis().maximum(), 2.0);
    EXPECT_LT(chart->leftAxis().maximum(), 2.5);

    struct Case {
        double x, y;
        std::uint32_t colour;
        int index; // hit test
    };
    const Case cases[] = {
        {15, 1, RED, 0}, {29, 1, RED, 0}, {15, 1.45, WHITE, -1}, {5, 2, GREEN, 1}, {15, 2, WHITE, -1}};
    const QImage image = chart->grab().toImage();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        const QPoint at = pixel(c.x, c.y);
        EXPECT_EQ(image.pixelColor(at), fromWinColour(c.colour));
        int index = -1;
        EXPECT_EQ(chart->seriesAt(at, &index) != nullptr, c.index >= 0);
        EXPECT_EQ(index, c.index);
    }
}

TEST_F(ChartBarsTest, StackedHorizontalBarsFollowEachOther) {
    chart->setMultiBar(TChart::MultiBar::Stacked);
    auto* first = chart->addSeries<TBarSeries>();
    first->setHorizontal(true);
    first->setColour(RED);
    first->addXY(10, 1);
    auto* second = chart->addSeries<TBarSeries>();
    second->setHorizontal(true);
    second->setColour(GREEN);
    second->addXY(20, 1);
    chart->layoutNow();
    EXPECT_DOUBLE_EQ(chart->bottomAxis().maximum(), 30.0);
    const QImage image = chart->grab().toImage();
    EXPECT_EQ(image.pixelColor(pixel(5, 1)), fromWinColour(RED));
    EXPECT_EQ(image.pixelColor(pixel(25, 1)), fromWinColour(GREEN));
}

} // namespace

namespace {

TEST_F(ChartBarsTest, AxisPrintsASeriesPointLabelsAtTheirPlace) {
    auto* bars = chart->addSeries<TBarSeries>();
    bars->addXY(3, 10, "third");
    bars->addXY(1, 20, "first");
    bars->addNullXY(2, 5, "null"); // not drawn, not labelled
    bars->addXY(9, 30, "outside");
    chart->bottomAxis().setMinMax(0, 5);
    chart->bottomAxis().setLabelSeries(bars);
    chart->bottomAxis().onLabelText = [](TChartAxis&, double value, QString& text) {
        text += "@" + QString::number(value);
    };
    chart->layoutNow();
    QCPAxis* axis = chart->bottomAxis().plotAxis();
    EXPECT_EQ(axis->tickVector(), QVector<double>({1, 3}));
    EXPECT_EQ(axis->tickVectorLabels(), QVector<QString>({"first@1", "third@3"}));

    // Horizontal bars label the vertical axis at their y.
    bars->setHorizontal(true);
    chart->leftAxis().setMinMax(0, 25);
    chart->leftAxis().setLabelSeries(bars);
    chart->layoutNow();
    EXPECT_EQ(chart->leftAxis().plotAxis()->tickVector(), QVector<double>({10, 20}));
    EXPECT_EQ(chart->leftAxis().plotAxis()->tickVectorLabels(), QVector<QString>({"third", "first"}));

    chart->bottomAxis().setLabelSeries(nullptr);
    chart->layoutNow();
    EXPECT_GT(axis->tickVector().size(), 2);
}

} // namespace
